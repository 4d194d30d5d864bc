// hourglide-sql: a command-line client of Hourglide Server. Statements that
// start with SELECT are opened and their rows printed; all others are
// executed. It talks through the same connection and client data set as the
// desktop client, so it sees exactly what the client sees.
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/date_helpers.h"
#include "common/date_time.h"
#include "common/number_text.h"
#include "datasets/client/link_client_dataset.h"
#include "datasets/sql/sql_literals.h"
#include "serverlink/client/event_wait.h"
#include "serverlink/client/link_client_socket.h"
#include "tools/sql_output.h"

namespace hourglide {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kConnectTimeoutMs = 15000;
constexpr int kOptionsTimeoutMs = 15000;

const char kUsage[] =
    "Usage: hourglide-sql [--host HOST] [--port PORT] [--csv] [-c SQL]... [--options]\n"
    "\n"
    "Runs SQL statements against Hourglide Server and prints the results.\n"
    "A statement that starts with SELECT is opened and its rows are printed;\n"
    "every other statement is executed. Statements given with -c run in the\n"
    "order given; without -c, statements are read from standard input, one per\n"
    "line (blank lines and lines starting with -- are skipped).\n"
    "\n"
    "Options:\n"
    "  --host HOST    server name or address (default 127.0.0.1)\n"
    "  --port PORT    server port (default 9000)\n"
    "  -c SQL         run this statement; may be given several times\n"
    "  --csv          print rows as CSV (header line, RFC 4180 quoting)\n"
    "                 instead of aligned columns\n"
    "  --options      print the shared options file the server hands out\n"
    "                 (coded message 1700), before any statements\n"
    "  -h, --help     show this help and exit\n"
    "\n"
    "Dates print as yyyy-MM-dd, date-times as yyyy-MM-dd hh:nn:ss, numbers\n"
    "with a full stop as decimal separator, binary values as 0x and hex digits,\n"
    "NULL as an empty field.\n"
    "\n"
    "The first failing statement stops the run: its error (for a statement the\n"
    "server refuses, \"[LINK SERVER ERROR]\" and the server's message) goes to\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 when every statement ran, 1 when a statement failed or the\n"
    "server could not be reached, 2 for wrong usage.\n";

struct Options {
  std::string host = "127.0.0.1";
  int port = 9000;
  bool csv = false;
  bool printOptions = false;
  std::vector<std::string> statements;
  bool fromStdin = true;
};

void fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "hourglide-sql: %s\n", message.c_str());
}

// Returns -1 when parsing went well, else the exit status.
int parseArguments(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        fail("option " + a + " needs a value");
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (a == "--host") {
      if (!value(options.host)) return kExitUsage;
      if (options.host.empty()) {
        fail("--host needs a server name or address");
        return kExitUsage;
      }
    } else if (a == "--port") {
      std::string text;
      if (!value(text)) return kExitUsage;
      int32_t port = 0;
      if (!TryStrToInt(text, port) || port < 1 || port > 65535) {
        fail("--port needs a number from 1 to 65535, not '" + text + "'");
        return kExitUsage;
      }
      options.port = port;
    } else if (a == "-c") {
      std::string sql;
      if (!value(sql)) return kExitUsage;
      options.statements.push_back(sql);
      options.fromStdin = false;
    } else if (a == "--csv") {
      options.csv = true;
    } else if (a == "--options") {
      options.printOptions = true;
    } else {
      fail("unknown argument '" + a + "' (see --help)");
      return kExitUsage;
    }
  }
  // --options alone asks for the file only.
  if (options.printOptions && options.statements.empty()) options.fromStdin = false;
  return -1;
}

std::string socketErrorText(int code) {
  switch (code) {
    case 10061: return "connection refused (is hourglide-server running there?)";
    case 10065: return "host unreachable";
    case 10060: return "timed out";
    case 11001: return "host not found";
    case 10053:
    case 10054: return "the server closed the connection";
    default: return "socket error " + std::to_string(code);
  }
}

std::string hexText(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool rightAligned(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency: case ftBCD:
      return true;
    default:
      return false;
  }
}

std::string valueText(const TField& field) {
  if (field.IsNull()) return {};
  switch (field.DataType()) {
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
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

  int run() {
    ApplyHourglideSQLSettings(FSocket.SQLSettings());
    FSocket.handleException = [](const std::string& message) { fail(message); };
    FSocket.showMessage = [](const std::string& message) { fail(message); };
    FSocket.OnError = [this](TLinkClientSocket&, TErrorEvent, int& code) { FSocketError = code; };
    FSocket.OnDisconnect = [this](TLinkClientSocket&) { FDisconnected = true; };
    FSocket.OnCodedMessage = [this](TLinkClientSocket&, int32_t id, const std::string& text) {
      if (id == 1700) {
        FOptionsText = text;
        FOptionsArrived = true;
      }
    };
    if (!connect()) return kExitFailure;
    if (FOptions.printOptions && !printOptionsFile()) return kExitFailure;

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
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(FOptions.host)) &&
        address.protocol() == QAbstractSocket::IPv4Protocol)
      FSocket.SetAddress(FOptions.host);
    else
      FSocket.SetHost(FOptions.host);
    FSocket.SetPort(FOptions.port);
    FSocket.SetActive(true);
    const bool settled =
        ServeEventsUntil([this] { return FSocket.Active() || FSocketError != 0 || !FSocket.Connecting(); },
                  kConnectTimeoutMs);
    if (FSocket.Active()) return true;
    if (FSocketError != 0)
      fail("cannot connect to " + where() + ": " + socketErrorText(FSocketError));
    else
      fail("cannot connect to " + where() + (settled ? "" : ": no answer"));
    return false;
  }

  bool printOptionsFile() {
    FSocket.PostCodedMessage(1700, "");
    if (!ServeEventsUntil([this] { return FOptionsArrived || !FSocket.Active(); }, kOptionsTimeoutMs)) {
      fail("the server did not send the options file");
      return false;
    }
    if (!FOptionsArrived) {
      fail("the connection to " + where() + " was lost");
      return false;
    }
    std::fwrite(FOptionsText.data(), 1, FOptionsText.size(), stdout);
    if (!FOptionsText.empty() && FOptionsText.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
    return true;
  }

  bool runStatement(const std::string& sql) {
    TLinkClientDataSet ds("hourglide-sql");
    ds.SetLinkClientSocket(&FSocket);
    try {
      ds.SQL().Assign({sql});
      if (!IsSelectStatement(sql)) {
        ds.ExecSQL();
        return true;
      }
      ds.Open();
      printRows(ds);
      ds.Close();
      return true;
    } catch (const std::exception& e) {
      if (FDisconnected || !FSocket.Active())
        fail("the connection to " + where() + " was lost");
      else
        fail(e.what());
      return false;
    }
  }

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

  const Options& FOptions;
  TLinkClientSocket FSocket;
  int FSocketError = 0;
  bool FDisconnected = false;
  bool FOptionsArrived = false;
  std::string FOptionsText;
};

}  // namespace
}  // namespace hourglide

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  hourglide::Options options;
  const int parsed = hourglide::parseArguments(args, options);
  if (parsed >= 0) return parsed;
  QCoreApplication app(argc, argv);
  hourglide::SqlTool tool(options);
  return tool.run();
}
