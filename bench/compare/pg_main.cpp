// hourglide-compare-pg: the PostgreSQL side of the side-by-side benchmarks,
// through libpq. bench/run starts a throwaway cluster and calls it.
//
//   hourglide-compare-pg --conninfo INFO load
//   hourglide-compare-pg --conninfo INFO fetch [--reps 5]
//   hourglide-compare-pg --conninfo INFO cycle [--clients 50] [--seconds 20] [--warmup 2] --state FILE
//   hourglide-compare-pg --conninfo INFO verify --state FILE
//
// The statements are those sent to hourglide-server, with the square brackets
// around names dropped (toPostgres); a save is one simple-query string of a
// DELETE and seven INSERTs, which PostgreSQL runs as one implicit transaction.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare_data.h"
#include "compare_options.h"
#include "pg_link.h"
#include "week_cycle.h"

using namespace hourglide::bench;

namespace {

// The schema hourglide-server creates, in PostgreSQL's words: the same tables,
// types, keys and indexes (its length and flag checks are VARCHAR(n) and
// BOOLEAN here). Names are unquoted, so PostgreSQL folds them to lower case on
// both sides of every statement.
const char* const kSchema = R"(
CREATE TABLE Employees (EmployeeID VARCHAR(20) NOT NULL PRIMARY KEY, Name VARCHAR(50),
                        Password VARCHAR(30), Level VARCHAR(10),
                        Active BOOLEAN NOT NULL DEFAULT TRUE);
CREATE TABLE Clients (ClientID VARCHAR(20) NOT NULL PRIMARY KEY, Name VARCHAR(50),
                      Active BOOLEAN NOT NULL DEFAULT TRUE);
CREATE TABLE Projects (ProjectID VARCHAR(20) NOT NULL PRIMARY KEY, Description VARCHAR(100),
                       ClientID VARCHAR(20), Active BOOLEAN NOT NULL DEFAULT TRUE);
CREATE INDEX ProjectsByClient ON Projects (ClientID);
CREATE TABLE Tasks (TaskID VARCHAR(20) NOT NULL, Description VARCHAR(100),
                    ProjectID VARCHAR(20) NOT NULL DEFAULT '',
                    Active BOOLEAN NOT NULL DEFAULT TRUE, PRIMARY KEY (TaskID, ProjectID));
CREATE INDEX TasksByProject ON Tasks (ProjectID);
CREATE TABLE EmployeeTime (EmployeeID VARCHAR(20) NOT NULL, Date DATE NOT NULL,
                           ClientID VARCHAR(20), ProjectID VARCHAR(20), TaskID VARCHAR(20),
                           Hours FLOAT, Comments VARCHAR(255),
                           Approved BOOLEAN NOT NULL DEFAULT FALSE);
CREATE INDEX EmployeeTimeByEmployeeDate ON EmployeeTime (EmployeeID, Date);
CREATE INDEX EmployeeTimeByDate ON EmployeeTime (Date);
CREATE TABLE Users (LoginID VARCHAR(30) NOT NULL PRIMARY KEY, LastIn TIMESTAMP, LastOut TIMESTAMP);
)";

class PgSession : public CycleSession {
 public:
  explicit PgSession(const std::string& conninfo) : conn_(conninfo) {}

  std::vector<WeekRow> loadWeek(const std::string& select) override {
    PGresult* result = conn_.exec(toPostgres(select), PGRES_TUPLES_OK);
    const int n = PQntuples(result);
    std::vector<WeekRow> rows(n);
    for (int i = 0; i < n; ++i) {
      WeekRow& row = rows[i];
      row.projectId.assign(PQgetvalue(result, i, 0), PQgetlength(result, i, 0));
      row.taskId.assign(PQgetvalue(result, i, 1), PQgetlength(result, i, 1));
      row.clientId.assign(PQgetvalue(result, i, 2), PQgetlength(result, i, 2));
      row.day = parseIsoDate(PQgetvalue(result, i, 3), PQgetlength(result, i, 3));
      row.hours = parseDouble(PQgetvalue(result, i, 4), PQgetlength(result, i, 4));
      row.comments.assign(PQgetvalue(result, i, 5), PQgetlength(result, i, 5));
    }
    PQclear(result);
    return rows;
  }

  void save(const std::vector<std::string>& statements) override {
    std::string batch;
    for (const std::string& s : statements) {
      batch += toPostgres(s);
      batch += ';';
    }
    conn_.command(batch);
  }

 private:
  PgConnection conn_;
};

void load(const std::string& conninfo, const DataShape& shape) {
  PgConnection conn(conninfo);
  conn.command(kSchema);
  const auto start = std::chrono::steady_clock::now();
  generateStatements(shape, 1000, [&](const std::vector<std::string>& statements) {
    std::string batch;
    for (const std::string& s : statements) {
      batch += toPostgres(s);
      batch += ';';
    }
    conn.command(batch);
  });
  conn.command("VACUUM ANALYZE");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("rows=%lld\nload_s=%.2f\n", (long long)shape.timeRows(), seconds);
}

void fetch(const std::string& conninfo, int reps) {
  PgConnection conn(conninfo);
  std::vector<double> ms;
  FetchTotals totals;
  for (int r = 0; r < reps; ++r) {
    const auto start = std::chrono::steady_clock::now();
    totals = pgFetch(conn);
    ms.push_back(msSince(start));
  }
  printFetchResult(totals.rows, totals.checksum, ms);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const CommandLine line = parseCommandLine(argc, argv);
    const std::string conninfo = line.text("conninfo");
    if (conninfo.empty() || line.command.empty())
      throw std::runtime_error(
          "usage: hourglide-compare-pg --conninfo INFO load|fetch|cycle|verify [--name value]...");
    const DataShape shape = line.shape();
    if (line.command == "load") {
      load(conninfo, shape);
    } else if (line.command == "fetch") {
      fetch(conninfo, int(line.number("reps", 5)));
    } else if (line.command == "cycle") {
      runCycleCommand(line, [&](int) { return std::make_unique<PgSession>(conninfo); });
    } else if (line.command == "verify") {
      PgSession session(conninfo);
      printVerifyResult(verifySaves(shape, readAcked(line.text("state")), session));
    } else {
      throw std::runtime_error("unknown command " + line.command);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hourglide-compare-pg: %s\n", e.what());
    return 1;
  }
  return 0;
}
