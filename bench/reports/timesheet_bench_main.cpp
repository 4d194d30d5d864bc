// hourglide-bench-timesheet: what building a timesheet report's table costs on
// top of fetching its rows. A fresh hourglide-server (in a temporary folder
// that is removed afterwards) gets 100,000 approved EmployeeTime rows of 200
// employees; then, in turn, one process
//   - fetches the approved statement's rows through TLinkClientDataSet and
//     reads the key, date and hours of every row (the baseline), and
//   - builds the timesheet table from the same statement with the report
//     window's filter condition as the row filter, and writes its file,
// and prints the medians side by side. Goal: building adds at most 50%.
// The order of the two swaps every round, and one round before the counted
// ones is not counted, so that a machine whose speed drifts treats both alike.
//
//   hourglide-bench-timesheet [--server PATH] [--reps 5] [--rows 5000]
//                             [--host H --port P [--user ID --password-file F]]
//                             (a server already loaded)

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "compare_data.h"
#include "compare_options.h"
#include "datasets/engine/field.h"
#include "datasets/client/link_client_dataset.h"
#include "link_session.h"
#include "reports/data/report_filters.h"
#include "reports/data/timesheet_table.h"
#include "serverlink/client/event_wait.h"
#include "serverlink/client/link_client_socket.h"
#include "week_cycle.h"

using namespace hourglide;
using namespace hourglide::bench;

namespace {

constexpr const char* kStatement = "SELECT EmployeeID, [Date], Hours FROM EmployeeTime";

// hourglide-server on any free port with a fresh data folder.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& binary) {
    std::string pattern = (std::filesystem::temp_directory_path() / "hourglide-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    process_.start(QString::fromStdString(binary),
                   {"--data", QString::fromStdString(folder_), "--port", "0"});
    if (!process_.waitForStarted(10000)) throw std::runtime_error("cannot start " + binary);
    // A new database announces its Administrator password before "listening on".
    std::string out;
    auto listening = [&] {
      const auto at = out.find("listening on ");
      return at != std::string::npos && out.find('\n', at) != std::string::npos;
    };
    while (!listening()) {
      if (!process_.waitForReadyRead(20000)) break;
      out += process_.readAllStandardOutput().toStdString();
    }
    const auto at = out.find("listening on ");
    if (at == std::string::npos)
      throw std::runtime_error("hourglide-server said: " + out + process_.readAllStandardError().toStdString());
    const std::string address = out.substr(at + 13, out.find('\n', at) - at - 13);
    host_ = address.substr(0, address.rfind(':'));
    port_ = std::stoi(address.substr(address.rfind(':') + 1));
    std::ifstream file(std::filesystem::path(folder_) / "initial-admin-password");
    std::getline(file, password_);
  }
  ~ServerProcess() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  qint64 pid() const { return process_.processId(); }
  const std::string& password() const { return password_; }

 private:
  QProcess process_;
  std::string folder_, host_, password_;
  int port_ = 0;
};

std::string joined(const std::vector<std::string>& statements) {
  std::string text;
  for (const std::string& s : statements) text += s + ";\r\n";
  return text;
}

double selfCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Side {
  std::vector<double> ms;
  double cpu = 0;
  template <typename Run>
  void run(Run&& body, bool counted) {
    const double cpu0 = selfCpuMs();
    const auto start = std::chrono::steady_clock::now();
    body();
    if (!counted) return;
    ms.push_back(msSince(start));
    cpu += selfCpuMs() - cpu0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  try {
    const CommandLine line = parseCommandLine(argc, argv);
    const int reps = int(line.number("reps", 5));
    const int packetRows = int(line.number("rows", 5000));
    DataShape shape;
    shape.employees = 200;
    shape.weeks = 100;
    shape.approvedWeeks = shape.weeks;

    std::unique_ptr<ServerProcess> server;
    std::string host = line.text("host");
    int port = int(line.number("port", 0));
    std::string password = line.password();
    if (host.empty()) {
      server = std::make_unique<ServerProcess>(line.text("server", HOURGLIDE_SERVER_BINARY));
      host = server->host();
      port = server->port();
      password = server->password();
      std::fprintf(stderr, "hourglide-server on %s:%d, loading %lld rows\n", host.c_str(), port,
                   (long long)shape.timeRows());
      LinkSession link(host, port);
      link.login("Administrator", password);
      generateStatements(shape, 1000, [&](const std::vector<std::string>& s) { link.execute(joined(s)); });
    }

    TLinkClientSocket socket;
    socket.SetAddress(host);
    socket.SetPort(port);
    socket.SetActive(true);
    ServeEventsUntil([&] { return socket.Active() || !socket.Connecting(); }, 10000);
    if (!socket.Active()) throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port));
    const std::string user = server ? std::string("Administrator") : line.user();
    if (socket.Login(user, password).Result != TLoginResult::Accepted)
      throw std::runtime_error("login as " + user + " refused");

    TLinkClientDataSet qry1("Qry1");
    qry1.SetLinkClientSocket(&socket);
    qry1.RowsToReturn = packetRows;
    qry1.AutoFetchPackets = true;

    ReportFilters filters;
    filters.SetUser('A', "Administrator");
    filters.SetPeriod(firstMonday(), firstMonday() + 7 * shape.weeks - 1);
    const std::string approved = ReportFilters::ApprovedStatement(kStatement);
    const std::string condition = filters.FilterCondition(kStatement);

    long long fetchedRows = 0, fetchedDays = 0;
    double fetchedHours = 0;
    auto fetch = [&] {
      qry1.Close();
      qry1.SQL().SetText(approved);
      qry1.Open();
      TField& key = *qry1.Fields()[0];
      TField& date = *qry1.Fields()[1];
      TField& hours = *qry1.Fields()[2];
      std::string text;
      fetchedRows = fetchedDays = 0;
      fetchedHours = 0;
      for (qry1.First(); !qry1.Eof(); qry1.Next()) {
        text = key.AsString();
        fetchedDays += static_cast<long long>(std::floor(date.AsDateTime()));
        fetchedHours += hours.AsFloat();
        ++fetchedRows;
      }
      qry1.Close();
    };
    size_t tableBytes = 0;
    auto buildWith = [&](const std::string& filter) {
      TemporaryFile file(BuildTimesheetTable(
          qry1, [&](const std::string& text) { qry1.SQL().SetText(text); }, approved, filter));
      tableBytes = std::filesystem::file_size(file.Path());
    };
    auto build = [&] { buildWith(condition); };
    // Diagnostic: the same table without the row filter, to tell the filter's
    // share from the table's.
    auto buildUnfiltered = [&] { buildWith(std::string()); };

    Side fetchSide, buildSide, unfilteredSide;
    for (int round = 0; round <= reps; ++round) {
      const bool counted = round > 0;
      if (round % 2 == 0) {
        fetchSide.run(fetch, counted);
        buildSide.run(build, counted);
        unfilteredSide.run(buildUnfiltered, counted);
      } else {
        unfilteredSide.run(buildUnfiltered, counted);
        buildSide.run(build, counted);
        fetchSide.run(fetch, counted);
      }
    }
    const double unfilteredMs = median(unfilteredSide.ms);

    const double fetchMs = median(fetchSide.ms), buildMs = median(buildSide.ms);
    std::printf("timesheet table over %lld approved rows, %d keys, packets of %d rows, median of %d\n",
                fetchedRows, shape.employees, packetRows, reps);
    std::printf("  %-44s %10s %10s %8s\n", "", "build", "fetch", "ratio");
    std::printf("  %-44s %10.1f %10.1f %8.2f   goal <= 1.50: %s\n", "wall time (ms)", buildMs, fetchMs,
                buildMs / fetchMs, buildMs / fetchMs <= 1.5 ? "met" : "NOT met");
    std::printf("  %-44s %10.1f %10.1f %8.2f\n", "client CPU per run (ms)", buildSide.cpu / reps,
                fetchSide.cpu / reps, buildSide.cpu / fetchSide.cpu);
    std::printf("  %-44s %10.1f %10.1f %8.2f\n", "diagnostic: build without the row filter (ms)", unfilteredMs,
                fetchMs, unfilteredMs / fetchMs);
    std::printf("  %-44s %10.1f %10.1f %8.2f\n", "  its client CPU per run (ms)", unfilteredSide.cpu / reps,
                fetchSide.cpu / reps, unfilteredSide.cpu / fetchSide.cpu);
    std::printf("  table file: %zu bytes; fetched hours %.2f, day checksum %lld\n", tableBytes, fetchedHours,
                fetchedDays);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hourglide-bench-timesheet: %s\n", e.what());
    return 1;
  }
}
