#pragma once
// The PostgreSQL side of the comparison: a libpq connection and the result
// fetch, shared by hourglide-compare-pg and the interleaved fetch of
// hourglide-compare-fetch.
#include <libpq-fe.h>

#include <string>

#include "week_cycle.h"

namespace hourglide::bench {

class PgConnection {
 public:
  explicit PgConnection(const std::string& conninfo);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Runs SQL and returns its result; throws with the server's message.
  PGresult* exec(const std::string& sql, ExecStatusType expected);
  void command(const std::string& sql) { PQclear(exec(sql, PGRES_COMMAND_OK)); }
  // The process of the server that serves this connection.
  int backendPid() const { return PQbackendPID(conn_); }

 private:
  PGconn* conn_;
};

double parseDouble(const char* text, int length);

// Opens the whole EmployeeTime table and reads every value of every row, the
// way an application reads them: texts as strings, the date as a day number,
// hours as a double, approved as a boolean.
FetchTotals pgFetch(PgConnection& conn);

}  // namespace hourglide::bench
