// hourglide-sql: a command-line client of Hourglide Server. Queries
// (SELECT, WITH, VALUES) are opened and their rows printed; all others are
// executed. It talks through the same connection and client data set as the
// desktop client, so it sees exactly what the client sees.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/date_helpers.h"
#include "common/password_prompt.h"
#include "common/date_time.h"
#include "common/number_text.h"
#include "common/sql_keywords.h"
#include "datasets/client/link_client_dataset.h"
#include "datasets/sql/sql_literals.h"
#include "serverlink/client/event_wait.h"
#include "serverlink/client/link_client_socket.h"
#include "serverlink/codec/link_limits.h"
#include "serverlink/codec/link_tokens.h"
#include "tools/sql_output.h"

namespace hourglide {
namespace {

// Exit statuses as kDescription promises them; note that a refused login gives 2, not 1.
// kOptionsTimeoutMs bounds the wait for the options file in milliseconds.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kConnectTimeoutMs = 15000;
constexpr int kOptionsTimeoutMs = 15000;

// Shown by --help after the usage line and before the options.
const char kDescription[] =
    "Runs SQL statements against Hourglide Server and prints the results.\n"
    "A statement that starts with SELECT, WITH or VALUES is opened and its rows\n"
    "are printed; every other statement is executed. Statements given with -c\n"
    "run in the order given; without -c, statements are read from standard\n"
    "input, one per line (blank lines and lines starting with -- are skipped).\n"
    "\n"
    "Dates print as yyyy-MM-dd, date-times as yyyy-MM-dd hh:nn:ss, numbers\n"
    "with a full stop as decimal separator, binary values as 0x and hex digits,\n"
    "NULL as an empty field.\n"
    "\n"
    "The first failing statement stops the run: its error (for a statement the\n"
    "server refuses, \"[LINK SERVER ERROR]\" and the server's message) goes to\n"
    "standard error. A server that does not answer in time, or whose reply\n"
    "cannot be read, fails the statement the same way, with the reason.\n"
    "\n"
    "Exit status: 0 when every statement ran, 1 when a statement failed or the\n"
    "server could not be reached, 2 for wrong usage or a refused login (the\n"
    "reason goes to standard error).";

// Defaults stand until parseArguments overrides them; fromStdin stays true unless -c is given or
// --options is given alone.
struct Options {
  std::string host = "127.0.0.1";
  int port = 9000;
  int timeout = kLinkDefaultReplyTimeoutSeconds;
  int maxReplyMB = kLinkDefaultMaxReplyMB;
  bool tls = false;
  std::string caFile;
  bool csv = false;
  bool printOptions = false;
  std::vector<std::string> statements;
  bool fromStdin = true;
  std::string user;  // log in as this ID when not empty
};

// Flushing stdout first keeps the rows already printed ahead of the error when both streams go to
// one place.
void fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "hourglide-sql: %s\n", message.c_str());
}

// Returns -1 when parsing went well, else the exit status.
int parseArguments(const QStringList& args, Options& options) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption host("host", "Server name or address (default 127.0.0.1).", "HOST");
  const QCommandLineOption port("port", "Server port (default 9000).", "PORT");
  const QCommandLineOption user("user",
                                "Log in as this employee; the password comes from the environment variable "
                                "HOURGLIDE_PASSWORD or is asked for on the terminal without echo. Without --user "
                                "only what the login dialog needs may run (the lookup lists).",
                                "ID");
  const QCommandLineOption timeout(
      "timeout",
      QString("How long a statement waits while the server sends nothing before it fails "
              "(default %1; 0 waits without limit).").arg(kLinkDefaultReplyTimeoutSeconds),
      "SECONDS");
  const QCommandLineOption maxReply(
      "max-reply",
      QString("Refuse a reply that inflates to more than this many MiB and close the connection "
              "(default %1).").arg(kLinkDefaultMaxReplyMB),
      "MIB");
  const QCommandLineOption statement("c", "Run this statement; may be given several times.", "SQL");
  const QCommandLineOption csv("csv", "Print rows as CSV (header line, RFC 4180 quoting) instead of aligned columns.");
  const QCommandLineOption optionsFile(
      "options", "Print the shared options file the server hands out, before any statements.");
  const QCommandLineOption tls("tls",
                               "Connect over TLS; the server's certificate must be trusted and name HOST, else "
                               "the connection is refused.");
  const QCommandLineOption caFile("cacert",
                                  "Trust the certificates in FILE (PEM: a CA, or the server's own self-signed "
                                  "certificate) instead of the system's; implies --tls.",
                                  "FILE");
  parser.addOptions({help, host, port, user, timeout, maxReply, tls, caFile, statement, csv, optionsFile});
  if (!parser.parse(args)) {
    fail(parser.errorText().toStdString() + " (see --help)");
    return kExitUsage;
  }
  // The first line of Qt's help names the program as started; text.mid(text.indexOf('\n')) keeps
  // everything from the first line break on, behind a fixed usage line.
  if (parser.isSet(help)) {
    // The parser names the program as it was started (a path, perhaps).
    QString text = parser.helpText();
    text = "Usage: hourglide-sql [options]" + text.mid(text.indexOf('\n'));
    std::fputs(text.toStdString().c_str(), stdout);
    return kExitOk;
  }
  // No positional arguments: SQL comes only through -c or standard input.
  if (!parser.positionalArguments().isEmpty()) {
    fail("unknown argument '" + parser.positionalArguments().front().toStdString() + "' (see --help)");
    return kExitUsage;
  }
  if (parser.isSet(host)) {
    options.host = parser.value(host).toStdString();
    if (options.host.empty()) {
      fail("--host needs a server name or address");
      return kExitUsage;
    }
  }
  if (parser.isSet(port)) {
    const std::string text = parser.value(port).toStdString();
    int32_t number = 0;
    // Same range as a TCP port: 1 to 65535.
    if (!TryStrToInt(text, number) || number < 1 || number > 65535) {
      fail("--port needs a number from 1 to 65535, not '" + text + "'");
      return kExitUsage;
    }
    options.port = number;
  }
  if (parser.isSet(user)) {
    options.user = parser.value(user).toStdString();
    if (options.user.empty()) {
      fail("--user needs a login ID");
      return kExitUsage;
    }
  }
  // A whole number of at least `least` into `value`; false (said) otherwise.
  auto number = [&parser](const QCommandLineOption& option, int32_t least, const std::string& needs, int& value) {
    // An option not given leaves the default in value.
    if (!parser.isSet(option)) return true;
    const std::string text = parser.value(option).toStdString();
    int32_t n = 0;
    // With least 0, "--timeout -1" fails; with least 1, "--max-reply 0" fails.
    if (!TryStrToInt(text, n) || n < least) {
      fail("--" + option.names().front().toStdString() + " needs " + needs + ", not '" + text + "'");
      return false;
    }
    value = n;
    return true;
  };
  // The || stops at the first bad option, so only that one is reported.
  if (!number(timeout, 0, "a number of seconds (0 for no limit)", options.timeout) ||
      !number(maxReply, 1, "a number of MiB from 1", options.maxReplyMB))
    return kExitUsage;
  // --cacert alone also turns TLS on.
  options.tls = parser.isSet(tls) || parser.isSet(caFile);
  if (parser.isSet(caFile)) {
    options.caFile = parser.value(caFile).toStdString();
    if (options.caFile.empty()) {
      fail("--cacert needs a certificate file");
      return kExitUsage;
    }
  }
  // Each -c runs in the order given, and any -c turns off reading standard input.
  for (const QString& sql : parser.values(statement)) {
    options.statements.push_back(sql.toStdString());
    options.fromStdin = false;
  }
  options.csv = parser.isSet(csv);
  options.printOptions = parser.isSet(optionsFile);
  // --options alone asks for the file only.
  if (options.printOptions && options.statements.empty()) options.fromStdin = false;
  return -1;
}

// Two uppercase hex digits per byte, high nibble first: the bytes 0x0A and 0xFF give "0x0AFF", and
// no bytes give "0x".
std::string hexText(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Numeric field types are right-aligned in the aligned output.
bool rightAligned(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency: case ftBCD:
      return true;
    default:
      return false;
  }
}

// NULL gives an empty field; times drop the milliseconds (hh:mm:ss); binary fields go through
// hexText; any other type prints AsString.
std::string valueText(const TField& field) {
  if (field.IsNull()) return {};
  switch (field.DataType()) {
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
      // A copy of the settings with '.' as the decimal separator, so the output does not depend on
      // the locale.
      TFormatSettings fs = FormatSettings();
      fs.DecimalSeparator = '.';
      return FloatToStr(field.AsFloat(), fs);
    }
    case ftDate: return FormatSQLDate(field.AsDateTime());
    case ftDateTime: return FormatSQLDateTime(field.AsDateTime());
    case ftTime: {
      int h, n, s, ms;
      DecodeTime(field.AsDateTime(), h, n, s, ms);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
      return buf;
    }
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary:
      return hexText(field.AsString());
    default:
      return field.AsString();
  }
}

class SqlTool {
 public:
  explicit SqlTool(const Options& options) : FOptions(options) {}

  // Order: SQL settings, reply limits, handlers, connect, optional login, the optional options
  // file, then the statements. The first failure returns.
  int run() {
    ApplyHourglideSQLSettings(FSocket.SQLSettings());
    FSocket.SetReplyTimeout(FOptions.timeout);
    // MiB to bytes: the value 64 << 20 gives 67108864.
    FSocket.SetMaxInflatedSize(static_cast<std::size_t>(FOptions.maxReplyMB) << 20);
    FSocket.handleException = [](const std::string& message) { fail(message); };
    FSocket.showMessage = [](const std::string& message) { fail(message); };
    // Nothing raised for a socket error: connect() and the statement that fails say it.
    FSocket.OnError = [](TLinkClientSocket&, TErrorEvent, int&) {};
    // Recorded so that later failures can say the connection was lost rather than giving the
    // exception's text.
    FSocket.OnDisconnect = [this](TLinkClientSocket&) { FDisconnected = true; };
    FSocket.OnCodedMessage = [this](TLinkClientSocket&, int32_t id, const std::string& text) {
      if (id == kMsgOptionsFile) {
        FOptionsText = text;
        FOptionsArrived = true;
      }
    };
    if (!connect()) return kExitFailure;
    // Without --user no login is made.
    if (!FOptions.user.empty()) {
      const int status = login();
      if (status >= 0) return status;
    }
    if (FOptions.printOptions && !printOptionsFile()) return kExitFailure;

    // With -c, the statements run from Options; otherwise NextStatement reads them from std::cin
    // until input ends. Either way, the first failing statement ends the run with 1.
    if (!FOptions.fromStdin) {
      for (const auto& sql : FOptions.statements)
        if (!runStatement(sql)) return kExitFailure;
      return kExitOk;
    }
    std::string sql;
    while (NextStatement(std::cin, sql))
      if (!runStatement(sql)) return kExitFailure;
    return kExitOk;
  }

 private:
  std::string where() const { return FOptions.host + ":" + std::to_string(FOptions.port); }

  bool connect() {
    FSocket.SetTLS(FOptions.tls);
    FSocket.SetTLSCAFile(FOptions.caFile);
    const std::string failure = ConnectAndWait(FSocket, FOptions.host, FOptions.port, kConnectTimeoutMs);
    if (!failure.empty()) fail(failure);
    return failure.empty();
  }

  // -1 when logged in, else the exit status.
  int login() {
    // The password comes from the environment, else from a prompt; a piped standard input is not
    // read for it because it carries the statements.
    std::string password;
    if (const char* env = std::getenv("HOURGLIDE_PASSWORD")) {
      password = env;
    } else if (StdinIsTerminal()) {
      if (!AskPassword("Password for " + FOptions.user + ": ", password)) {
        fail("no password given");
        return kExitUsage;
      }
    } else {
      fail("no password for --user " + FOptions.user +
           ": set HOURGLIDE_PASSWORD (standard input is not a terminal to ask on)");
      return kExitUsage;
    }
    const TLoginReply reply = FSocket.Login(FOptions.user, password);
    if (reply.Result == TLoginResult::Accepted) return -1;
    // A login that failed because the connection dropped exits 1; a refusal by a live server exits
    // 2.
    if (FDisconnected || !FSocket.Active()) {
      fail("the connection to " + where() + " was lost");
      return kExitFailure;
    }
    fail("login refused: " + reply.Message);
    return kExitUsage;
  }

  // Posts the request with an empty text; ServeEventsUntil processes events until OnCodedMessage
  // sets FOptionsArrived or the socket closes, and returns false on timeout.
  bool printOptionsFile() {
    FSocket.PostCodedMessage(kMsgOptionsFile, "");
    if (!ServeEventsUntil([this] { return FOptionsArrived || !FSocket.Active(); }, kOptionsTimeoutMs)) {
      fail("the server did not send the options file");
      return false;
    }
    // Here the wait ended because the socket closed, not because the file arrived.
    if (!FOptionsArrived) {
      fail("the connection to " + where() + " was lost");
      return false;
    }
    std::fwrite(FOptionsText.data(), 1, FOptionsText.size(), stdout);
    // A final newline is added only when missing; an empty file prints nothing.
    if (!FOptionsText.empty() && FOptionsText.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
    return true;
  }

  bool runStatement(const std::string& sql) {
    // A new data set for each statement on the shared socket.
    TLinkClientDataSet ds("hourglide-sql");
    ds.SetLinkClientSocket(&FSocket);
    try {
      ds.SQL().Assign({sql});
      // Statements that are not queries run through ExecSQL and print nothing.
      if (!IsQueryStatement(sql)) {
        ds.ExecSQL();
        return true;
      }
      ds.Open();
      printRows(ds);
      ds.Close();
      return true;
    } catch (const std::exception& e) {
      // The reason is chosen in this order: a close reason the client gave, then a lost
      // connection, then the exception's own text.
      if (!FSocket.CloseReason().empty())
        fail(FSocket.CloseReason());  // the client closed it: say why
      else if (FDisconnected || !FSocket.Active())
        fail("the connection to " + where() + " was lost");
      else
        fail(e.what());
      return false;
    }
  }

  // One column per field, aligned by its type; every row is collected first, then the whole table
  // is formatted and written at once.
  void printRows(TLinkClientDataSet& ds) {
    TResultTable table;
    for (TField* f : ds.Fields()) table.Columns.push_back({f->FieldName(), rightAligned(f->DataType())});
    for (ds.First(); !ds.Eof(); ds.Next()) {
      std::vector<std::string> row;
      row.reserve(table.Columns.size());
      for (TField* f : ds.Fields()) row.push_back(valueText(*f));
      table.Rows.push_back(std::move(row));
    }
    const std::string text = FOptions.csv ? FormatCsv(table) : FormatAligned(table);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  // FDisconnected and FOptionsArrived are set by the socket handlers set up in run(), and
  // FOptionsText is the options file's text.
  const Options& FOptions;
  TLinkClientSocket FSocket;
  bool FDisconnected = false;
  bool FOptionsArrived = false;
  std::string FOptionsText;
};

}  // namespace
}  // namespace hourglide

// A parse result of 0 or more (0 after --help) ends the program before any connection.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  hourglide::Options options;
  const int parsed = hourglide::parseArguments(app.arguments(), options);
  if (parsed >= 0) return parsed;
  hourglide::SqlTool tool(options);
  return tool.run();
}
