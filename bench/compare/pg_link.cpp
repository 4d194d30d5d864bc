/*
 * Runs statements on PostgreSQL through libpq and reads a whole result for the fetch comparison.
 * PgConnection owns one PGconn and turns a failed connect or an unexpected result status into
 * std::runtime_error. pgFetch uses it to read every value of every row into a checksum.
 */
#include "pg_link.h"

#include <charconv>
#include <stdexcept>

#include "compare_data.h"

namespace hourglide::bench {

PgConnection::PgConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The message is copied before PQfinish frees the connection that owns it.
    std::string message = PQerrorMessage(conn_);
    PQfinish(conn_);
    throw std::runtime_error("connect: " + message);
  }
}

PgConnection::~PgConnection() { PQfinish(conn_); }

PGresult* PgConnection::exec(const std::string& sql, ExecStatusType expected) {
  PGresult* result = PQexec(conn_, sql.c_str());
  if (PQresultStatus(result) != expected) {
    // PQexec can return null, and then only the connection holds the message. The caller owns a
    // returned result and must PQclear it.
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
    PQclear(result);
    throw std::runtime_error(message);
  }
  return result;
}

double parseDouble(const char* text, int length) {
  double value = 0;
  std::from_chars(text, text + length, value);
  return value;
}

FetchTotals pgFetch(PgConnection& conn) {
  // thread_local buffers keep their capacity across rows and calls, and each thread has its own.
  thread_local std::string employee, client, project, task, comments;
  PGresult* result = conn.exec(toPostgres(fetchSelect()), PGRES_TUPLES_OK);
  FetchTotals totals;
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
    // Hours count in half units truncated to int: 7.5 hours adds 15.
    totals.checksum += day + int(hours * 2) + approved + employee.size() + client.size() + project.size() +
                       task.size() + comments.size();
  }
  PQclear(result);
  totals.rows = n;
  return totals;
}

}  // namespace hourglide::bench
