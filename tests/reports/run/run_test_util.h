#pragma once
// Shared by the report run tests: the demo server with a connection, the
// demo's approved weeks, hourglide-sql's sums, and totals read off prepared
// pages.
#include <QGuiApplication>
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
#include "serverlink/client/link_client_socket.h"
#include "support/hourglide_server_process.h"
#include "support/qt_test_app.h"

namespace hourglide::test {

// The engine paints: a GUI application on the offscreen platform, made
// before anything asks for the plain one, and never destroyed.
inline void GuiApp() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "reports-run-tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

// Monday of the current week; the demo company's approved time lies in the
// weeks four and three before it, its unapproved time in the two after those.
inline TDateTime ThisMonday() {
  const TDateTime today = std::floor(Date());
  return today - ((DayOfWeek(today) + 5) % 7);
}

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

// Reads "1,234.50" (or a plain number) as a number; NaN for anything else.
inline double FigureOf(std::string text) {
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  if (digits.empty()) return std::nan("");
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  return *end ? std::nan("") : v;
}

// The figure printed on the line of the last `caption` of the report, at the
// right-most position of that line: how a reader finds a total.
inline double FigureBeside(const PreparedReport& report, const std::string& caption, int* found = nullptr) {
  for (int p = report.pageCount() - 1; p >= 0; --p) {
    const std::shared_ptr<const ExpandedPage> held = report.page(p);
    const ExpandedPage& page = *held;
    const PreparedItem* label = nullptr;
    for (const PreparedItem& item : page.items)
      if (item.kind == PreparedItem::Text && page.text(item) == caption && (!label || item.y >= label->y)) label = &item;
    if (!label) continue;
    const PreparedItem* figure = nullptr;
    for (const PreparedItem& item : page.items)
      if (item.kind == PreparedItem::Text && std::abs(item.y - label->y) < 2 && item.x > label->x &&
          (!figure || item.x > figure->x))
        figure = &item;
    if (found) ++*found;
    return figure ? FigureOf(std::string(page.text(*figure))) : std::nan("");
  }
  return std::nan("");
}

// Every text of the report, one per line.
inline std::string AllTexts(const PreparedReport& report) {
  std::string all;
  for (int p = 0; p < report.pageCount(); ++p) {
    const std::shared_ptr<const ExpandedPage> page = report.page(p);
    for (const PreparedItem& item : page->items)
      if (item.kind == PreparedItem::Text) all += std::string(page->text(item)) + "\n";
  }
  return all;
}

}  // namespace hourglide::test
