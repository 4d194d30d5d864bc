#pragma once
// The real hourglide-server for the desktop client's tests: a fresh data
// folder, any free port at the first start, and the same port and data
// again after a stop, so that a client can find it back.
// Targets that use it define HOURGLIDE_SERVER_BINARY.
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <string>

#include "support/temp_dir.h"

namespace hourglide::test {

class AppServer {
 public:
  explicit AppServer(bool demo = true) : FDemo(demo) {}
  ~AppServer() { Stop(); }
  AppServer(const AppServer&) = delete;
  AppServer& operator=(const AppServer&) = delete;

  // Starts the server (on Port() after the first start); false with Error() on failure.
  bool Start(int port = -1) {
    if (port >= 0) FPort = port;
    QStringList args{"--data", QString::fromStdString(FData.Path()), "--port", QString::number(FPort)};
    if (FDemo && !FSeeded) args << "--demo";
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(HOURGLIDE_SERVER_BINARY, args);
    if (!FProcess.waitForStarted(10000)) return fail("cannot start " HOURGLIDE_SERVER_BINARY);
    std::string out;
    QElapsedTimer timer;
    timer.start();
    while (out.find("listening on ") == std::string::npos || out.find('\n', out.find("listening on ")) == std::string::npos) {
      if (timer.elapsed() > 20000 || FProcess.state() == QProcess::NotRunning)
        return fail("the server said: " + out + FProcess.readAllStandardError().toStdString());
      FProcess.waitForReadyRead(100);
      out += FProcess.readAllStandardOutput().toStdString();
    }
    const auto at = out.find("listening on ") + 13;
    const std::string address = out.substr(at, out.find('\n', at) - at);
    FPort = std::stoi(address.substr(address.rfind(':') + 1));
    FSeeded = true;
    return true;
  }

  // SIGTERM and wait: the server closes its connections in order.
  void Stop() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) {
      FProcess.kill();
      FProcess.waitForFinished(5000);
    }
  }

  // Runs "hourglide-server admin --data DIR <args>"; its exit status.
  int Admin(const QStringList& args) {
    QProcess admin;
    admin.start(HOURGLIDE_SERVER_BINARY, QStringList{"admin", "--data", QString::fromStdString(FData.Path())} + args);
    admin.waitForFinished(20000);
    return admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
  }

  int Port() const { return FPort; }
  const std::string& DataPath() const { return FData.Path(); }
  const std::string& Error() const { return FError; }

 private:
  bool fail(const std::string& why) {
    FError = why;
    return false;
  }

  TempDir FData;
  QProcess FProcess;
  int FPort = 0;
  bool FDemo;
  bool FSeeded = false;
  std::string FError;
};

}  // namespace hourglide::test
