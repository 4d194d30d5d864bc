#pragma once
// The real hourglide-server for end-to-end tests: started on a free loopback
// port with a fresh data folder, stopped with the object.
// Test targets that use it define HOURGLIDE_SERVER_BINARY.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

#include "support/qt_test_app.h"
#include "support/temp_dir.h"

namespace hourglide::test {

class HourglideServerProcess {
 public:
  // Starts the server; Port() is 0 and Error() says why when it failed.
  // Passwords are hashed at the cheapest cost so that logins stay fast;
  // extra arguments follow the others.
  explicit HourglideServerProcess(bool demo = false, const QStringList& extra = {}) {
    TestApp();
    if (FData.Path().empty()) {
      FError = "no temporary folder";
      return;
    }
    QStringList args{"--data", QString::fromStdString(FData.Path()), "--port", "0", "--password-cost", "minimal"};
    if (demo) args << "--demo";
    args << extra;
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(HOURGLIDE_SERVER_BINARY, args);
    if (!FProcess.waitForStarted(10000)) {
      FError = "cannot start " HOURGLIDE_SERVER_BINARY;
      return;
    }
    std::string out;
    QElapsedTimer timer;
    timer.start();
    // A new database announces its Administrator password first.
    while ((out.find("listening on ") == std::string::npos || out.find('\n', out.find("listening on ")) == std::string::npos) &&
           timer.elapsed() < 20000 && FProcess.state() != QProcess::NotRunning) {
      FProcess.waitForReadyRead(200);
      out += FProcess.readAllStandardOutput().toStdString();
    }
    FStartOutput = out;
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
    if (!Stop()) {
      FProcess.kill();
      FProcess.waitForFinished(5000);
    }
  }

  // Asks the server to stop (SIGTERM) and waits for it; false if it is still running.
  bool Stop() {
    FProcess.terminate();
    return FProcess.waitForFinished(10000);
  }

  HourglideServerProcess(const HourglideServerProcess&) = delete;
  HourglideServerProcess& operator=(const HourglideServerProcess&) = delete;

  const std::string& Address() const { return FAddress; }
  int Port() const { return FPort; }
  const std::string& Error() const { return FError; }
  // What the server has logged so far (its standard error).
  const std::string& Log() {
    FLog += FProcess.readAllStandardError().toStdString();
    return FLog;
  }
  bool Running() const { return FProcess.state() == QProcess::Running; }
  // The data folder, with a trailing "/".
  const std::string& DataPath() const { return FData.Path(); }
  // The first Administrator password of a new database (without --demo).
  std::string AdminPassword() const {
    std::string text;
    if (FILE* f = std::fopen((FData.Path() + "initial-admin-password").c_str(), "r")) {
      char buffer[128];
      while (std::fgets(buffer, sizeof buffer, f)) text += buffer;
      std::fclose(f);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  // What the server printed on standard output up to "listening on".
  const std::string& StartOutput() const { return FStartOutput; }

 private:
  TempDir FData;
  QProcess FProcess;
  std::string FAddress;
  int FPort = 0;
  std::string FError;
  std::string FStartOutput;
  std::string FLog;
};

}  // namespace hourglide::test
