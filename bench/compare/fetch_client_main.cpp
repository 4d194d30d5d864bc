// hourglide-compare-fetch: the result fetch through the client library, the
// way the desktop client reads rows: a TLinkClientDataSet on a
// TLinkClientSocket opens the statement, and First/Next walk every row reading
// every field (texts as strings, the date as a date-time, hours as a float,
// approved as a boolean). The fields are looked up once per open, as libpq's
// columns are addressed by number on the other side.
//
// --rows N fetches in packets of N rows (RowsToReturn, AutoFetchPackets): the
// data set asks for the next packet when the walk reaches the end of the
// rows it holds. The default, -1, fetches the whole result at once.
//
// With --conninfo the same rows are also fetched from PostgreSQL through
// libpq, one fetch of each side in turn (the order swapping every round), so
// that both medians come from the same minutes of a machine whose speed
// drifts. --server-pid names hourglide-server's process, whose CPU time is
// then reported per fetch, next to that of the PostgreSQL backend. One fetch
// of each side before the measured ones is not counted.
//
//   hourglide-compare-fetch --host H --port P [--reps 5] [--rows N]
//                           [--conninfo INFO] [--server-pid PID]

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare_data.h"
#include "compare_options.h"
#include "datasets/engine/field.h"
#include "datasets/client/link_client_dataset.h"
#include "serverlink/client/event_wait.h"
#include "serverlink/client/link_client_socket.h"
#include "week_cycle.h"
#ifdef HOURGLIDE_COMPARE_PG
#include "pg_link.h"
#endif

#include <unistd.h>

using namespace hourglide;
using namespace hourglide::bench;

namespace {

// User and system time of a process (all its threads) in milliseconds, from
// /proc; 0 when it cannot be read.
double processCpuMsOf(int pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buffer[1024];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  const char* p = std::strrchr(buffer, ')');  // the name may hold blanks
  if (!p) return 0;
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
  return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double selfCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One side's figures over the rounds.
struct Side {
  std::vector<double> ms;
  double clientCpu = 0;
  double serverCpu = 0;
  FetchTotals totals;

  template <typename Fetch>
  void run(Fetch&& fetch, int serverPid) {
    const double server0 = serverPid > 0 ? processCpuMsOf(serverPid) : 0;
    const double cpu0 = selfCpuMs();
    const auto start = std::chrono::steady_clock::now();
    totals = fetch();
    ms.push_back(msSince(start));
    clientCpu += selfCpuMs() - cpu0;
    if (serverPid > 0) serverCpu += processCpuMsOf(serverPid) - server0;
  }
  void print(const char* prefix, int reps, bool withServer) {
    std::printf("%srows=%lld\n%schecksum=%lld\n%sfetch_ms=%.2f\n%sclient_cpu_per_fetch_ms=%.2f\n", prefix,
                totals.rows, prefix, totals.checksum, prefix, median(ms), prefix, clientCpu / reps);
    if (withServer) std::printf("%sserver_cpu_per_fetch_ms=%.2f\n", prefix, serverCpu / reps);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  try {
    const CommandLine line = parseCommandLine(argc, argv);
    const std::string host = line.text("host", "127.0.0.1");
    const int port = int(line.number("port", 9000));
    const int reps = int(line.number("reps", 5));
    const int dump = int(line.number("dump", 0));  // print the first rows, to check the reading
    const int packetRows = int(line.number("rows", -1));
    const int serverPid = int(line.number("server-pid", 0));
    const std::string conninfo = line.text("conninfo");

    TLinkClientSocket socket;
    socket.SetAddress(host);
    socket.SetPort(port);
    socket.SetActive(true);
    ServeEventsUntil([&] { return socket.Active() || !socket.Connecting(); }, 10000);
    if (!socket.Active())
      throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port));
    if (socket.Login(line.user(), line.password()).Result != TLoginResult::Accepted)
      throw std::runtime_error("login as " + line.user() + " refused");

    TLinkClientDataSet ds("Qry1");
    ds.SetLinkClientSocket(&socket);
    ds.SQL().Assign({fetchSelect()});
    ds.RowsToReturn = packetRows;
    ds.AutoFetchPackets = true;

    std::string employee, client, project, task, comments;
    auto ourFetch = [&] {
      FetchTotals totals;
      ds.Open();
      TField& fEmployee = ds.FieldByName("EmployeeID");
      TField& fDate = ds.FieldByName("Date");
      TField& fClient = ds.FieldByName("ClientID");
      TField& fProject = ds.FieldByName("ProjectID");
      TField& fTask = ds.FieldByName("TaskID");
      TField& fHours = ds.FieldByName("Hours");
      TField& fComments = ds.FieldByName("Comments");
      TField& fApproved = ds.FieldByName("Approved");
      for (ds.First(); !ds.Eof(); ds.Next()) {
        employee = fEmployee.AsString();
        const int32_t day = int32_t(std::floor(fDate.AsDateTime()));
        client = fClient.AsString();
        project = fProject.AsString();
        task = fTask.AsString();
        const double hours = fHours.AsFloat();
        comments = fComments.AsString();
        const bool approved = fApproved.AsBoolean();
        if (totals.rows < dump)
          std::fprintf(stderr, "%s|%d|%s|%s|%s|%g|%s|%d\n", employee.c_str(), day, client.c_str(),
                       project.c_str(), task.c_str(), hours, comments.c_str(), int(approved));
        totals.checksum += day + int(hours * 2) + approved + employee.size() + client.size() +
                           project.size() + task.size() + comments.size();
        ++totals.rows;
      }
      ds.Close();
      return totals;
    };

#ifdef HOURGLIDE_COMPARE_PG
    std::unique_ptr<PgConnection> pg;
    if (!conninfo.empty()) pg = std::make_unique<PgConnection>(conninfo);
#else
    if (!conninfo.empty()) throw std::runtime_error("built without libpq: --conninfo is not available");
#endif
    // One fetch of each side first, not counted: the first fetch of a
    // process also pays for memory the later ones reuse.
    ourFetch();
#ifdef HOURGLIDE_COMPARE_PG
    if (pg) pgFetch(*pg);
#endif
    Side ours, theirs;
    for (int r = 0; r < reps; ++r) {
#ifdef HOURGLIDE_COMPARE_PG
      if (pg && r % 2 == 0) theirs.run([&] { return pgFetch(*pg); }, pg->backendPid());
      ours.run(ourFetch, serverPid);
      if (pg && r % 2 == 1) theirs.run([&] { return pgFetch(*pg); }, pg->backendPid());
#else
      ours.run(ourFetch, serverPid);
#endif
    }
    ours.print("", reps, serverPid > 0);
    if (!theirs.ms.empty()) theirs.print("pg_", reps, true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hourglide-compare-fetch: %s\n", e.what());
    return 1;
  }
  return 0;
}
