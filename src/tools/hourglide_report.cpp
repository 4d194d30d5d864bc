// hourglide-report: the reports of the report window without a window, for
// scheduled jobs and scripts. The filters, the narrowing of a plain user to
// the own entries and the approved statements are the window's, through the
// same ReportFilters and ReportProducer.
#include <QCommandLineParser>
#include <QGuiApplication>


#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "common/date_time.h"
#include "common/password_prompt.h"
#include "common/text.h"
#include "datasets/client/link_client_dataset.h"
#include "datasets/sql/sql_literals.h"
#include "reports/data/report_catalog.h"
#include "reports/data/report_filters.h"
#include "reports/engine/report.h"
#include "reports/engine/report_exports.h"
#include "reports/run/report_producer.h"
#include "serverlink/client/event_wait.h"
#include "serverlink/client/link_client_socket.h"

namespace hourglide {
namespace {

// Exit statuses as kDescription promises them: 0 once the file is written, 1 for a refusal by the
// server or a report that could not be prepared or written, 2 for bad arguments, a missing or
// unreadable template, no password, or a period that ends before it starts. kConnectTimeoutMs is
// handed to ConnectAndWait in milliseconds.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kConnectTimeoutMs = 15000;

// Shown by --help through setApplicationDescription, so the formats, the exit statuses and the
// password sources described here must stay in step with parseArguments, writeOutput and
// readPassword.
const char kDescription[] =
    "Prepares a report of approved time on Hourglide Server and writes it to a file.\n"
    "\n"
    "REPORT is the name of a report in the reports folder, as the report window\n"
    "lists it (\"Hours by Employee\"), or the path of a template file (.hgr).\n"
    "The reports folder, the server address, TLS, the first day of the week and\n"
    "the rounding of hours come from the same settings as the desktop client's.\n"
    "\n"
    "The period defaults to the current week. The employee, client, project and\n"
    "task filters apply to reports whose SQL names the column; a user who is\n"
    "neither administrator nor manager always gets the own entries only.\n"
    "The password is read from the environment variable HOURGLIDE_PASSWORD,\n"
    "else asked on the terminal (or read as one line of standard input).\n"
    "\n"
    "Formats: pdf, html, csv (\";\" between fields), rtf, txt, xlsx, and png (one\n"
    "file per page: FILE without .png, then _1.png, _2.png ...; their names are\n"
    "printed).\n"
    "\n"
    "Exit status: 0 when the file was written; 1 when the server refused (no\n"
    "connection, a wrong login, a statement it could not run) or the report\n"
    "could not be prepared or written; 2 for bad arguments or a missing report.";

// The error_code overload makes a missing or unreadable path return false instead of throwing; a
// directory also counts as no file.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Flushing stdout first keeps already printed output, such as the png page names, ahead of the
// message when both streams go to the same place.
void fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "hourglide-report: %s\n", message.c_str());
}

// Filled by parseArguments; from and to stay empty when not given, so run() can tell which end of
// the period to default.
struct Options {
  std::string host;
  int port = 9000;
  std::string user;
  std::optional<TDateTime> from, to;
  std::string employee, client, project, task;
  std::string format;
  std::string output;
  std::string report;
};

// Only the exact form yyyy-MM-dd passes: the length must be 10, the dashes must sit at positions 4
// and 7, and the trailing %c must find nothing so that sscanf returns 3. Checking that the day
// exists is left to TryEncodeDate.
bool parseDate(const QString& text, TDateTime& date) {
  const std::string s = text.toStdString();
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || s[4] != '-' ||
      s[7] != '-')
    return false;
  return TryEncodeDate(y, m, d, date);
}

// The --format values parseArguments accepts; writeOutput relies on this list, since any format it
// does not match before its last branch is written as png.
const std::vector<std::string> kFormats = {"pdf", "html", "csv", "rtf", "txt", "xlsx", "png"};

// -1 when the arguments are fine, else the exit status.
int parseArguments(const QStringList& arguments, const TConfig& config, Options& options) {
  // The config supplies the host and user defaults; the result is -1 to go on, or an exit status,
  // with 0 after --help.
  QCommandLineParser parser;
  parser.setApplicationDescription(kDescription);
  // Single-dash words such as -host are read as the long option.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption host("host", "Server name or address (default: the desktop client's, else 127.0.0.1).",
                                "H");
  const QCommandLineOption port("port", "Server port (default 9000).", "N");
  const QCommandLineOption user("user", "Login ID (default: the last login of the desktop client).", "ID");
  const QCommandLineOption from("from", "First day of the period (default: first day of this week).", "yyyy-MM-dd");
  const QCommandLineOption to("to", "Last day of the period (default: six days after --from).", "yyyy-MM-dd");
  const QCommandLineOption employee("employee", "Only this employee's time.", "ID");
  const QCommandLineOption client("client", "Only this client's time.", "ID");
  const QCommandLineOption project("project", "Only this project's time.", "ID");
  const QCommandLineOption task("task", "Only this task's time.", "ID");
  const QCommandLineOption format("format", "Output format: pdf, html, csv, rtf, txt, xlsx or png.", "FORMAT");
  const QCommandLineOption output("output", "The file to write.", "FILE");
  parser.addOptions({help, host, port, user, from, to, employee, client, project, task, format, output});
  parser.addPositionalArgument("REPORT", "Report name or template file.");

  if (!parser.parse(arguments)) {
    fail(parser.errorText().toStdString() + " (see --help)");
    return kExitUsage;
  }
  if (parser.isSet(help)) {
    std::fputs(parser.helpText().toStdString().c_str(), stdout);
    return kExitOk;
  }
  // An empty host is refused whether it came from --host or from config.IPAddr.
  options.host = parser.isSet(host) ? parser.value(host).toStdString() : config.IPAddr;
  if (options.host.empty()) {
    fail("--host needs a server name or address");
    return kExitUsage;
  }
  if (parser.isSet(port)) {
    bool ok = false;
    const int n = parser.value(port).toInt(&ok);
    // toInt sets ok to false on text that is not a number; the range check then limits the port to
    // 1 to 65535.
    if (!ok || n < 1 || n > 65535) {
      fail("--port needs a number from 1 to 65535, not '" + parser.value(port).toStdString() + "'");
      return kExitUsage;
    }
    options.port = n;
  }
  options.user = parser.isSet(user) ? parser.value(user).toStdString() : config.LastLogin;
  if (options.user.empty()) {
    fail("--user needs a login ID");
    return kExitUsage;
  }
  // Both date options share one loop; the error names the option through names().first(), and the
  // pointer comparison picks options.from or options.to.
  for (const auto* date : {&from, &to}) {
    if (!parser.isSet(*date)) continue;
    TDateTime value = 0;
    if (!parseDate(parser.value(*date), value)) {
      fail("--" + date->names().first().toStdString() + " needs a date as yyyy-MM-dd, not '" +
           parser.value(*date).toStdString() + "'");
      return kExitUsage;
    }
    (date == &from ? options.from : options.to) = value;
  }
  // value() returns an empty string for an option that was not given.
  options.employee = parser.value(employee).toStdString();
  options.client = parser.value(client).toStdString();
  options.project = parser.value(project).toStdString();
  options.task = parser.value(task).toStdString();
  // Lowercased, so "PDF" matches "pdf" in kFormats and in writeOutput.
  options.format = LowerCase(parser.value(format).toStdString());
  options.output = parser.value(output).toStdString();
  if (options.format.empty()) {
    fail("--format is required (pdf, html, csv, rtf, txt, xlsx or png)");
    return kExitUsage;
  }
  bool known = false;
  // known stays true once any entry matches.
  for (const std::string& f : kFormats) known = known || f == options.format;
  if (!known) {
    fail("unknown format '" + options.format + "' (pdf, html, csv, rtf, txt, xlsx or png)");
    return kExitUsage;
  }
  if (options.output.empty()) {
    fail("--output FILE is required");
    return kExitUsage;
  }
  const QStringList positional = parser.positionalArguments();
  // Exactly one report: none gives the question, two names give "one report at a time, not 2".
  if (positional.size() != 1) {
    fail(positional.empty() ? "which report? Name one (see --help)"
                            : "one report at a time, not " + std::to_string(positional.size()));
    return kExitUsage;
  }
  options.report = positional.first().toStdString();
  return -1;
}

// The template file of a report name or path; empty after a message.
std::string findTemplate(const std::string& report, const std::string& reportsPath) {
  // A report counts as a path when it contains '/' or ends in .hgr in any case; the size > 4 test
  // keeps ".hgr" alone from counting.
  const bool looksLikePath =
      report.find('/') != std::string::npos || (report.size() > 4 && SameText(report.substr(report.size() - 4), ".hgr"));
  // An existing file that looks like a path wins over the catalog; an exact name match comes
  // before a case-insensitive one, so "hours by employee" finds "Hours by Employee" only when no
  // report is named exactly so.
  if (FileExists(report) && looksLikePath) return report;
  const std::vector<ReportFile> reports = ListReports(reportsPath);
  for (const ReportFile& r : reports)
    if (r.Name == report) return r.FileName;
  for (const ReportFile& r : reports)
    if (SameText(r.Name, report)) return r.FileName;
  // Last resort: an existing file given without a slash or .hgr ending, such as one in the current
  // directory.
  if (FileExists(report)) return report;
  // A name that matches nothing gets the folder's report names listed, so the user can pick one.
  std::string message = looksLikePath ? "no template file '" + report + "'"
                                      : "no report '" + report + "' in the reports folder \"" + reportsPath + "\"";
  if (!looksLikePath) {
    if (reports.empty()) {
      message += ", which holds no report";
    } else {
      message += "; it holds:";
      for (const ReportFile& r : reports) message += "\n  " + r.Name;
    }
  }
  fail(message);
  return {};
}

// A set HOURGLIDE_PASSWORD is taken as it is, even when empty; otherwise the terminal is asked
// without echo, or one line is read from a piped standard input.
bool readPassword(std::string& password) {
  if (const char* env = std::getenv("HOURGLIDE_PASSWORD")) {
    password = env;
    return true;
  }
  return StdinIsTerminal() ? AskPassword("Password: ", password) : ReadLine(password);
}

// The last else covers png, the only kFormats entry left; exportPng's page file names are printed
// one per line on stdout. csv uses ';' between fields, as kDescription says.
void writeOutput(const PreparedReport& prepared, const Options& options) {
  const std::string& f = options.format;
  if (f == "pdf") exportPdf(prepared, options.output);
  else if (f == "html") exportHtml(prepared, options.output);
  else if (f == "csv") exportCsv(prepared, options.output, ';');
  else if (f == "rtf") exportRtf(prepared, options.output, 1.3);
  else if (f == "txt") exportText(prepared, options.output);
  else if (f == "xlsx") exportXlsx(prepared, options.output);
  else
    for (const std::string& page : exportPng(prepared, options.output)) std::printf("%s\n", page.c_str());
}

// Holds references to the options and the config, which must outlive it (main's locals do); it
// owns the one socket that every data set in run() uses.
class ReportTool {
 public:
  ReportTool(const Options& options, const TConfig& config) : FOptions(options), FConfig(config) {}

  int run(const std::string& templateFile) {
    // Order matters: handlers before connecting, the password read after connecting (an
    // unreachable server fails before any prompt), and the login before the filters that need the
    // role.
    ApplyHourglideSQLSettings(FSocket.SQLSettings());
    // Socket messages are stored in FSocketMessage rather than printed, so the tool's own messages
    // stand alone on stderr.
    FSocket.handleException = [this](const std::string& message) { FSocketMessage = message; };
    FSocket.showMessage = [this](const std::string& message) { FSocketMessage = message; };
    // Nothing raised for a socket error: connect() and the request that fails say it.
    FSocket.OnError = [](TLinkClientSocket&, TErrorEvent, int&) {};
    FSocket.OnDisconnect = [](TLinkClientSocket&) {};
    if (!connect()) return kExitRefused;

    std::string password;
    if (!readPassword(password)) {
      fail("no password: set HOURGLIDE_PASSWORD or run on a terminal");
      return kExitUsage;
    }
    // Filled by logIn; SetUser then narrows a plain user to the own entries.
    char role = 0;
    if (!logIn(password, role)) return kExitRefused;

    ReportFilters filters;
    filters.SetUser(role, FOptions.user);
    // --from alone gives a week (from to from + 6); --from and --to are taken as given; --to alone
    // keeps the default week's start from FConfig.DayOfWeek and the current time; neither gives
    // the default week.
    if (FOptions.from) {
      filters.SetPeriod(*FOptions.from, FOptions.to ? *FOptions.to : *FOptions.from + 6);
    } else {
      filters.SetDefaultPeriod(FConfig.DayOfWeek, Now());
      if (FOptions.to) filters.SetPeriod(filters.DateFrom(), *FOptions.to);
    }
    // A reversed period is a usage error, though it can only be checked here, after the login.
    if (filters.DateTo() < filters.DateFrom()) {
      fail("the period ends before it starts");
      return kExitUsage;
    }
    // Only a note: the run goes on with the narrowed filters.
    if (filters.EmployeeNarrowed() && !FOptions.employee.empty() && FOptions.employee != FOptions.user)
      fail("note: " + FOptions.user + " may report on the own time only; --employee is ignored");
    filters.SetEmployeeID(FOptions.employee);
    filters.SetClientID(FOptions.client);
    filters.SetProjectID(FOptions.project);
    filters.SetTaskID(FOptions.task);

    Report report;
    // Both data sets share FSocket; ReportQueries hands them to the producer, and SetStatement's
    // cast is valid only for the TLinkClientDataSet objects made here.
    TLinkClientDataSet qryReports("qryReports"), qry1("Qry1");
    qryReports.SetLinkClientSocket(&FSocket);
    qry1.SetLinkClientSocket(&FSocket);
    ReportQueries queries;
    queries.Reports = &qryReports;
    queries.General = &qry1;
    queries.SetStatement = [](TDataSet& query, const std::string& sql) {
      static_cast<TLinkClientDataSet&>(query).SQL().SetText(sql);
    };
    // Each call makes, opens and returns a new data set on the same socket; the caller owns it
    // through the unique_ptr.
    queries.OpenQuery = [this](const std::string& sql) {
      auto query = std::make_unique<TLinkClientDataSet>("Query1");
      query->SetLinkClientSocket(&FSocket);
      query->SQL().SetText(sql);
      query->Open();
      return std::unique_ptr<TDataSet>(std::move(query));
    };
    ReportProducer producer(report, queries);
    // The rounding of hours comes from the desktop client's settings, so the numbers match the
    // window's.
    producer.SetRounding({FConfig.RoundUp, FConfig.Round});
    bool produced = false;
    try {
      // The callback prepares the report and writes the output file in the chosen format.
      producer.Produce(templateFile, filters, [&](Report& r) {
        r.prepare();
        produced = true;
        writeOutput(r.prepared(), FOptions);
      });
    } catch (const std::exception& e) {
      // Before the rows were read it is the server's answer; afterwards the
      // template or the output file.
      fail(!FSocket.Active() ? "the connection to " + where() + " was lost: " + e.what() : e.what());
      // Any exception, from the server's answer, the template or the export, ends the run with
      // exit status 1.
      return kExitRefused;
    }
    (void)produced;
    return kExitOk;
  }

 private:
  // host:port, as used in the messages.
  std::string where() const { return FOptions.host + ":" + std::to_string(FOptions.port); }

  // TLS settings must be set before ConnectAndWait opens the connection; a non-empty return is the
  // reason it failed within kConnectTimeoutMs.
  bool connect() {
    // TLS as the desktop client's settings say ([Options] TLS, TLSCAFile).
    FSocket.SetTLS(FConfig.TLS);
    FSocket.SetTLSCAFile(FConfig.TLSCAFile);
    const std::string failure = ConnectAndWait(FSocket, FOptions.host, FOptions.port, kConnectTimeoutMs);
    if (!failure.empty()) fail(failure);
    return failure.empty();
  }

  // The server checks the password and gives the connection its role; the
  // report's narrowing to the own time follows that role.
  bool logIn(const std::string& password, char& role) {
    // The password is trimmed first, so surrounding white space from the environment or a piped
    // line is not sent.
    const TLoginReply reply = FSocket.Login(FOptions.user, Trim(password));
    switch (reply.Result) {
      case TLoginResult::Accepted:
        // A role of 0 from the server is taken as 'U', the plain user, so the narrowing still
        // applies.
        role = reply.Role == 0 ? 'U' : reply.Role;
        return true;
      case TLoginResult::UnknownLogin:
      case TLoginResult::WrongPassword:
        fail("login refused for '" + FOptions.user + "': " + LoginResultText(reply.Result));
        return false;
      // Refused breaks out to the message below, which uses the server's own text when it sent
      // one.
      case TLoginResult::Refused:
        break;
    }
    fail("login refused for '" + FOptions.user + "': " +
         (reply.Message.empty() ? std::string("the server refused the login") : reply.Message));
    return false;
  }

  // References to main's Options and TConfig; the socket and its last message belong to the tool.
  const Options& FOptions;
  const TConfig& FConfig;
  TLinkClientSocket FSocket;
  std::string FSocketMessage;
};

}  // namespace
}  // namespace hourglide

namespace {
// Qt's own notes (no runtime folder, a painter that did not start) say
// nothing a user of the tool can act on; the tool's messages say what failed.
void quietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Only critical and fatal messages reach stderr; warnings, debug and info notes are dropped.
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
}  // namespace

// Settings that cannot be read are reported but do not stop the run; the arguments can still
// supply what is needed.
int main(int argc, char** argv) {
  using namespace hourglide;
  qInstallMessageHandler(quietQtNotes);
  // Reports are painted off screen: no display is needed (cron).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName("hourglide-report");

  TConfig config;
  try {
    config.LoadUserSettings();
    config.LoadSharedOptions();
  } catch (const std::exception& e) {
    fail(std::string("settings not read: ") + e.what());
  }
  Options options;
  const int status = parseArguments(app.arguments(), config, options);
  // A status of 0 or more ends the program here, including 0 after --help.
  if (status >= 0) return status;

  const std::string templateFile = findTemplate(options.report, config.ReportsPath);
  if (templateFile.empty()) return kExitUsage;
  // Loading the template once before connecting makes an unreadable template a usage error (2)
  // without touching the server.
  try {
    Report probe;
    probe.loadFromFile(templateFile);
  } catch (const std::exception& e) {
    fail(e.what());
    return kExitUsage;
  }
  ReportTool tool(options, config);
  return tool.run(templateFile);
}
