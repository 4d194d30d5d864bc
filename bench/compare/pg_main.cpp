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
#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare_data.h"
#include "compare_options.h"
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

class Connection {
 public:
  explicit Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string message = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw std::runtime_error("connect: " + message);
    }
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs SQL and returns its result; throws with the server's message.
  PGresult* exec(const std::string& sql, ExecStatusType expected) {
    PGresult* result = PQexec(conn_, sql.c_str());
    if (PQresultStatus(result) != expected) {
      std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
      PQclear(result);
      throw std::runtime_error(message);
    }
    return result;
  }
  void command(const std::string& sql) { PQclear(exec(sql, PGRES_COMMAND_OK)); }

 private:
  PGconn* conn_;
};

double parseDouble(const char* text, int length) {
  double value = 0;
  std::from_chars(text, text + length, value);
  return value;
}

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
  Connection conn_;
};

void load(const std::string& conninfo, const DataShape& shape) {
  Connection conn(conninfo);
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

// Opens the whole EmployeeTime table and reads every value of every row, the
// way an application reads them: texts as strings, the date as a day
// number, hours as a double, approved as a boolean.
void fetch(const std::string& conninfo, int reps) {
  Connection conn(conninfo);
  std::vector<double> ms;
  long long rowsRead = 0, checksum = 0;
  std::string employee, client, project, task, comments;
  for (int r = 0; r < reps; ++r) {
    const auto start = std::chrono::steady_clock::now();
    PGresult* result = conn.exec(toPostgres(fetchSelect()), PGRES_TUPLES_OK);
    const int n = PQntuples(result);
    for (int i = 0; i < n; ++i) {
      employee.assign(PQgetvalue(result, i, 0), PQgetlength(result, i, 0));
      const int32_t day = parseIsoDate(PQgetvalue(result, i, 1), PQgetlength(result, i, 1));
      client.assign(PQgetvalue(result, i, 2), PQgetlength(result, i, 2));
      project.assign(PQgetvalue(result, i, 3), PQgetlength(result, i, 3));
      task.assign(PQgetvalue(result, i, 4), PQgetlength(result, i, 4));
      const double hours = parseDouble(PQgetvalue(result, i, 5), PQgetlength(result, i, 5));
      comments.assign(PQgetvalue(result, i, 6), PQgetlength(result, i, 6));
      const bool approved = PQgetvalue(result, i, 7)[0] == 't';
      checksum += day + int(hours * 2) + approved + employee.size() + client.size() +
                  project.size() + task.size() + comments.size();
    }
    PQclear(result);
    ms.push_back(msSince(start));
    rowsRead = n;
  }
  printFetchResult(rowsRead, checksum, ms);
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
