#pragma once
// A self-signed certificate and its key for one test, made by the openssl
// command into a test's folder.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace hourglide::test {

struct SelfSignedCertificate {
  // Files <folder><name>.crt and <folder><name>.key; subjectAltNames as
  // openssl writes them ("DNS:localhost,IP:127.0.0.1"). Error() says why
  // when they could not be made.
  SelfSignedCertificate(const std::string& folder, const std::string& name, const std::string& subjectAltNames) {
    Certificate = folder + name + ".crt";
    Key = folder + name + ".key";
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", QString::fromStdString("/CN=" + name), "-addext",
                              QString::fromStdString("subjectAltName=" + subjectAltNames), "-keyout",
                              QString::fromStdString(Key), "-out", QString::fromStdString(Certificate)});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
      Error = "openssl req failed: " + openssl.readAll().toStdString() + openssl.errorString().toStdString();
  }

  std::string Certificate;
  std::string Key;
  std::string Error;
};

}  // namespace hourglide::test
