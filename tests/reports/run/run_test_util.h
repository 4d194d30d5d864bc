#pragma once
// Shared by the report run tests: the demo server with a connection, the
// demo's approved weeks, hourglide-sql's sums, and totals read off prepared
// pages.
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/date_time.h"
#include "datasets/client/link_client_dataset.h"
#include "datasets/sql/sql_literals.h"
#include "reports/engine/prepared_report.h"
#include "reports/run/report_figures.h"
#include "serverlink/client/link_client_socket.h"
#include "support/gui_test_app.h"
#include "support/hourglide_server_process.h"
#include "support/qt_test_app.h"

namespace hourglide::test {

// A demo server (one per test program) and a connection to it, logged in
// as the administrator (the demo's password "admin").
class DemoServer {
 public:
  // Made on first use; stopped when the test program's tests are over.
  static DemoServer& Get() {
    static DemoServer* server = [] {
      GuiApp();
      auto* made = new DemoServer;
      ::testing::AddGlobalTestEnvironment(new Stopper(made));
      return made;
    }();
    return *server;
  }
  HourglideServerProcess process{true};
  TLinkClientSocket socket;

  // hourglide-sql's answer to one statement as the administrator: the first
  // field of the first row.
  std::string Sql(const std::string& statement) const {
    QProcess sql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOURGLIDE_PASSWORD", "admin");
    sql.setProcessEnvironment(env);
    sql.setStandardInputFile(QProcess::nullDevice());
    sql.start(HOURGLIDE_SQL_BINARY, {"--port", QString::number(process.Port()), "--user", "Administrator", "--csv",
                                     "-c", QString::fromStdString(statement)});
    sql.waitForFinished(30000);
    const std::string out = sql.readAllStandardOutput().toStdString();
    EXPECT_EQ(sql.exitCode(), 0) << statement << "\n" << sql.readAllStandardError().toStdString();
    const size_t first = out.find('\n');
    if (first == std::string::npos) return {};
    std::string value = out.substr(first + 1, out.find('\n', first + 1) - first - 1);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }

 private:
  struct Stopper : ::testing::Environment {
    explicit Stopper(DemoServer* s) : server(s) {}
    void TearDown() override {
      server->socket.SetActive(false);
      server->process.Stop();
    }
    DemoServer* server;
  };

  DemoServer() {
    GuiApp();
    if (process.Port() == 0) return;
    ApplyHourglideSQLSettings(socket.SQLSettings());
    socket.OnDisconnect = [](TLinkClientSocket&) {};
    socket.OnError = [](TLinkClientSocket&, TErrorEvent, int&) {};
    socket.SetPort(process.Port());
    socket.SetActive(true);
    if (!SpinUntil([&] { return socket.Active(); })) return;
    const TLoginReply reply = socket.Login("Administrator", "admin");
    EXPECT_EQ(reply.Result, TLoginResult::Accepted) << reply.Message;
  }
};

}  // namespace hourglide::test
