#pragma once
// The real hourglide-server for end-to-end tests: started on a free loopback
// port with a fresh data folder, stopped with the object.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace hourglide::test {

// The one application object the Qt parts need; made on first use.
inline QCoreApplication& TestApp() {
  static int argc = 1;
  static char name[] = "hourglide-tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

class HourglideServerProcess {
 public:
  // Starts the server; Port() is 0 and Error() says why when it failed.
  explicit HourglideServerProcess(bool demo = false) {
    TestApp();
    if (!FData.isValid()) {
      FError = "no temporary folder";
      return;
    }
    QStringList args{"--data", FData.path(), "--port", "0"};
    if (demo) args << "--demo";
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(HOURGLIDE_SERVER_BINARY, args);
    if (!FProcess.waitForStarted(10000)) {
      FError = "cannot start " HOURGLIDE_SERVER_BINARY;
      return;
    }
    std::string out;
    QElapsedTimer timer;
    timer.start();
    while (out.find('\n') == std::string::npos && timer.elapsed() < 20000) {
      FProcess.waitForReadyRead(200);
      out += FProcess.readAllStandardOutput().toStdString();
    }
    const auto at = out.find("listening on ");
    if (at == std::string::npos) {
      FError = "the server said: " + out + FProcess.readAllStandardError().toStdString();
      return;
    }
    const std::string address = out.substr(at + 13, out.find('\n', at) - at - 13);
    const auto colon = address.rfind(':');
    FAddress = address.substr(0, colon);
    FPort = std::stoi(address.substr(colon + 1));
  }

  ~HourglideServerProcess() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) {
      FProcess.kill();
      FProcess.waitForFinished(5000);
    }
  }

  HourglideServerProcess(const HourglideServerProcess&) = delete;
  HourglideServerProcess& operator=(const HourglideServerProcess&) = delete;

  const std::string& Address() const { return FAddress; }
  int Port() const { return FPort; }
  const std::string& Error() const { return FError; }
  std::string DataPath() const { return FData.path().toStdString(); }

 private:
  QTemporaryDir FData;
  QProcess FProcess;
  std::string FAddress;
  int FPort = 0;
  std::string FError;
};

}  // namespace hourglide::test
