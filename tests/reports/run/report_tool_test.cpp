// hourglide-report as a script runs it: every format of one stock report
// against the demo server, and the exit status and message of each way it
// can go wrong.
#include <QProcess>
#include <QProcessEnvironment>

#include "common/date_helpers.h"
#include "reports/run/run_test_util.h"
#include "support/reserved_port.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::DemoServer;
using test::ReservedPort;
using test::TempDir;

// status stays -1 until Run fills it with the exit code, stdout and stderr.
struct Outcome {
  int status = -1;
  std::string out, err;
};

class ReportToolTest : public ::testing::Test {
 protected:
  // A port of 0 means the demo server did not start, and Error says why.
  void SetUp() override { ASSERT_NE(demo.process.Port(), 0) << demo.process.Error(); }

  // The tool gets "--port N" ahead of the other arguments, with N being the demo server's port
  // unless a port is given; the password reaches it only through HOURGLIDE_PASSWORD.
  Outcome Run(QStringList args, const std::string& password = "jane", int port = 0) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No settings of the machine's user: a home of our own.
    env.insert("HOME", QString::fromStdString(home.Path()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.Path() + ".config"));
    // Removed first so a password from the test's own environment never leaks in; an empty
    // password leaves the tool with none at all.
    env.remove("HOURGLIDE_PASSWORD");
    if (!password.empty()) env.insert("HOURGLIDE_PASSWORD", QString::fromStdString(password));
    tool.setProcessEnvironment(env);
    args.prepend(QString::number(port ? port : demo.process.Port()));
    args.prepend("--port");
    // Standard input is the null device, so the tool reads end of input at once instead of waiting
    // on the test's terminal.
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(HOURGLIDE_REPORT_BINARY, args);
    // After up to 60 seconds the exit code and output are taken whether or not the tool finished.
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitCode(), tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
  }

  // Four weeks, from the Monday 28 days back to the Sunday before this Monday, covering the demo
  // company's approved time.
  QStringList Period() const {
    return {"--from", QString::fromStdString(FormatSQLDate(test::ThisMonday() - 28)), "--to",
            QString::fromStdString(FormatSQLDate(test::ThisMonday() - 1))};
  }

  // The approved hours of one employee over the same period, summed by the server, to compare with
  // what the report printed.
  double Sum(const std::string& employee) const {
    return test::FigureOf(demo.Sql("SELECT SUM(Hours) FROM EmployeeTime WHERE Approved=True AND EmployeeID = '" +
                                   employee + "' AND [Date] >= '" + FormatSQLDate(test::ThisMonday() - 28) +
                                   "' AND [Date] <= '" + FormatSQLDate(test::ThisMonday() - 1) + "'"));
  }

  DemoServer& demo = DemoServer::Get();
  TempDir home;
  TempDir out;
};

TEST_F(ReportToolTest, WritesEveryFormatOfAStockReport) {
  const std::string total = "Grand total";
  struct Case {
    const char* format;
    std::string magic;  // how the file starts
    bool holdsText;     // the totals can be read in it
  };
  // csv and txt have empty magic, so any start is accepted; pdf and xlsx are not searched for the
  // totals.
  const Case cases[] = {
      {"pdf", "%PDF", false},        {"html", "<", true},       {"csv", "", true},
      {"rtf", "{\\rtf", true},       {"txt", "", true},         {"xlsx", "PK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string file = out.Path() + "detail." + c.format;
    const Outcome o = Run(QStringList{"--user", "jsmith", "--format", c.format, "--output",
                                      QString::fromStdString(file), "Time Detail"} + Period());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::string bytes = TempDir::Read(file);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic);
    if (c.holdsText) {
      EXPECT_NE(bytes.find(total), std::string::npos);
    }
  }
  // PNG: one file per page, their names on standard output.
  const Outcome o = Run(QStringList{"--user", "jsmith", "--format", "png", "--output",
                                    QString::fromStdString(out.Path() + "chart.png"), "Project Hours Chart"} + Period());
  ASSERT_EQ(o.status, 0) << o.err;
  // The page number goes before the extension, and exactly one page is expected.
  EXPECT_EQ(o.out, out.Path() + "chart_1.png\n");
  // Bytes 1 to 3 of a PNG file spell "PNG".
  EXPECT_EQ(TempDir::Read(out.Path() + "chart_1.png").substr(1, 3), "PNG");
}

TEST_F(ReportToolTest, APlainUserGetsTheOwnTimeOnly) {
  const std::string file = out.Path() + "mine.csv";
  // A plain user asking for another employee still succeeds, but a warning goes to stderr and only
  // the user's own time is reported.
  const Outcome o = Run(QStringList{"--user", "bjones", "--employee", "cdavis", "--format", "csv", "--output",
                                    QString::fromStdString(file), "Time Detail"} + Period(),
                        "bob");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("own time only"), std::string::npos) << o.err;
  const std::string csv = TempDir::Read(file);
  EXPECT_NE(csv.find("Bob Jones"), std::string::npos);
  EXPECT_EQ(csv.find("Carol Davis"), std::string::npos);
  char figure[32];
  // The server's total, printed with two decimals, must appear in the CSV.
  std::snprintf(figure, sizeof figure, "%.2f", Sum("bjones"));
  EXPECT_NE(csv.find(figure), std::string::npos) << csv;
}

TEST_F(ReportToolTest, FailuresSayWhatAndExitWithTheirStatus) {
  ReservedPort closed;
  const int closedPort = closed.port();
  ASSERT_NE(closedPort, 0);
  const QString file = QString::fromStdString(out.Path() + "r.pdf");
  struct Case {
    const char* what;
    QStringList args;
    std::string password;
    int port;
    int status;
    std::string message;
  };
  // Usage errors exit with 2, including a missing password, while refusals, connection failures
  // and unwritable output exit with 1.
  const Case cases[] = {
      {"no such report", {"--format", "pdf", "--output", file, "Weekly Nonsense"}, "jane", 0, 2,
       "no report 'Weekly Nonsense' in the reports folder"},
      {"no such template file", {"--format", "pdf", "--output", file, "/nowhere/x.hgr"}, "jane", 0, 2,
       "no template file '/nowhere/x.hgr'"},
      {"bad date", {"--from", "2024-02-30", "--format", "pdf", "--output", file, "Time Detail"}, "jane", 0, 2,
       "--from needs a date as yyyy-MM-dd"},
      {"unknown format", {"--format", "doc", "--output", file, "Time Detail"}, "jane", 0, 2, "unknown format 'doc'"},
      {"no output", {"--format", "pdf", "Time Detail"}, "jane", 0, 2, "--output FILE is required"},
      {"no report", {"--format", "pdf", "--output", file}, "jane", 0, 2, "which report?"},
      {"unknown option", {"--colour", "--format", "pdf", "--output", file, "Time Detail"}, "jane", 0, 2,
       "Unknown option 'colour'"},
      {"wrong password", {"--format", "pdf", "--output", file, "Time Detail"}, "nope", 0, 1, "login refused"},
      {"no server", {"--format", "pdf", "--output", file, "Time Detail"}, "jane", closedPort, 1, "cannot connect"},
      {"no password anywhere", {"--format", "pdf", "--output", file, "Time Detail"}, "", 0, 2, "no password"},
      {"unwritable output",
       {"--format", "pdf", "--output", QString::fromStdString(out.Path() + "no/such/dir/r.pdf"), "Time Detail"},
       "jane", 0, 1, "r.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case runs as jsmith, with its own password and port.
    const Outcome o = Run(QStringList{"--user", "jsmith"} + c.args, c.password, c.port);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // rfind from position 0 checks that stderr starts with the tool's name prefix.
    EXPECT_EQ(o.err.rfind("hourglide-report: ", 0), 0u) << o.err;
  }
}

}  // namespace
}  // namespace hourglide
