// hourglide-compare-link: our side of the side-by-side benchmarks, through the
// protocol with the Qt-free codecs. bench/run starts hourglide-server and
// calls it.
//
//   hourglide-compare-link --host H --port P load
//   hourglide-compare-link --host H --port P fetch [--reps 5]
//   hourglide-compare-link --host H --port P cycle [--clients 50] [--seconds 20] [--warmup 2] --state FILE
//   hourglide-compare-link --host H --port P verify --state FILE
//
// fetch here is the bare protocol (select request, rows walked by a minimal
// decoder); the client library's figure comes from hourglide-compare-fetch.
// A save is one execute request holding the DELETE and the seven INSERTs,
// which the server runs in one transaction.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare_data.h"
#include "compare_options.h"
#include "link_session.h"
#include "week_cycle.h"

using namespace hourglide::bench;

namespace {

// Statements of one execute request, one per line.
std::string joined(const std::vector<std::string>& statements) {
  std::string text;
  for (const std::string& s : statements) {
    text += s;
    text += ";\r\n";
  }
  return text;
}

int32_t rowDay(const RowValue& value) {
  if (!value.isFloat && value.text.find('-') != std::string_view::npos)
    return parseIsoDate(value.text.data(), value.text.size());
  return int32_t(std::floor(rowDouble(value)));
}

class LinkCycleSession : public CycleSession {
 public:
  // Logs in as the employee whose weeks it saves (no password set: the
  // empty one), as each desktop client logs in once per connection.
  LinkCycleSession(const std::string& host, int port, const std::string& user, const std::string& password)
      : link_(host, port) {
    link_.login(user, password);
  }

  std::vector<WeekRow> loadWeek(const std::string& select) override {
    const LinkSession::Result result = link_.select(select);
    std::vector<WeekRow> rows;
    walkRows(result.rows, [&](const std::vector<RowValue>& v) {
      if (v.size() < 6) throw LinkError("week row with " + std::to_string(v.size()) + " values");
      WeekRow row;
      row.projectId.assign(v[0].text);
      row.taskId.assign(v[1].text);
      row.clientId.assign(v[2].text);
      row.day = rowDay(v[3]);
      row.hours = rowDouble(v[4]);
      row.comments.assign(v[5].isNull ? std::string_view() : v[5].text);
      rows.push_back(std::move(row));
    });
    return rows;
  }

  void save(const std::vector<std::string>& statements) override {
    link_.execute(joined(statements));
  }

 private:
  LinkSession link_;
};

void load(const std::string& host, int port, const DataShape& shape, const CommandLine& line) {
  LinkSession link(host, port);
  link.login(line.user(), line.password());
  const auto start = std::chrono::steady_clock::now();
  generateStatements(shape, 1000, [&](const std::vector<std::string>& statements) {
    link.execute(joined(statements));
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("rows=%lld\nload_s=%.2f\n", (long long)shape.timeRows(), seconds);
}

// The whole table through the bare protocol, every value read as in
// hourglide-compare-pg's fetch.
void fetch(const std::string& host, int port, int reps, const CommandLine& line) {
  LinkSession link(host, port);
  link.login(line.user(), line.password());
  std::vector<double> ms;
  long long rowsRead = 0, checksum = 0;
  std::string employee, client, project, task, comments;
  for (int r = 0; r < reps; ++r) {
    const auto start = std::chrono::steady_clock::now();
    checksum = 0;  // of the last fetch, as the other tools report it
    const LinkSession::Result result = link.select(fetchSelect());
    rowsRead = (long long)walkRows(result.rows, [&](const std::vector<RowValue>& v) {
      if (v.size() < 8) throw LinkError("row with " + std::to_string(v.size()) + " values");
      employee.assign(v[0].text);
      const int32_t day = rowDay(v[1]);
      client.assign(v[2].text);
      project.assign(v[3].text);
      task.assign(v[4].text);
      const double hours = rowDouble(v[5]);
      comments.assign(v[6].text);
      const bool approved = v[7].text == "1";
      checksum += day + int(hours * 2) + approved + employee.size() + client.size() +
                  project.size() + task.size() + comments.size();
    });
    ms.push_back(msSince(start));
  }
  printFetchResult(rowsRead, checksum, ms);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const CommandLine line = parseCommandLine(argc, argv);
    const std::string host = line.text("host", "127.0.0.1");
    const int port = int(line.number("port", 9000));
    if (line.command.empty())
      throw std::runtime_error(
          "usage: hourglide-compare-link [--host H] [--port P] load|fetch|cycle|verify "
          "[--name value]...");
    const DataShape shape = line.shape();
    if (line.command == "load") {
      load(host, port, shape, line);
    } else if (line.command == "fetch") {
      fetch(host, port, int(line.number("reps", 5)), line);
    } else if (line.command == "cycle") {
      // --cycle-login admin: every client as the tool's own login (all data,
      // no own-time view), to compare with the employees' logins.
      const bool asAdmin = line.text("cycle-login", "employee") == "admin";
      const std::string adminPassword = asAdmin ? line.password() : std::string();
      runCycleCommand(line, [&](int client) {
        return asAdmin ? std::make_unique<LinkCycleSession>(host, port, line.user(), adminPassword)
                       : std::make_unique<LinkCycleSession>(host, port, employeeId(client % shape.employees), "");
      });
    } else if (line.command == "verify") {
      LinkCycleSession session(host, port, line.user(), line.password());
      printVerifyResult(verifySaves(shape, readAcked(line.text("state")), session));
    } else {
      throw std::runtime_error("unknown command " + line.command);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hourglide-compare-link: %s\n", e.what());
    return 1;
  }
  return 0;
}
