#pragma once
// Running client statement texts on a connection: the several statements of
// an execute request (one per line, transaction lines dropped because the
// server runs the request in a transaction of its own), and the one statement
// of a select request. Values for parameter markers (":MemoComments") come
// from the request's parameter list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/field_types.h"
#include "server/sqlite_db.h"

namespace hourglide {

// One value of a request's parameter list, as it travelled.
struct BoundParam {
  std::string name;
  TFieldType dataType = ftUnknown;
  bool isNull = false;
  std::string value;  // the value text of the parameter list (floats and dates in 9-byte form)
};

// Runs every statement of an execute text in order on conn, which the caller
// has put in a transaction. Returns the number of rows changed. Raises
// ESqliteError with the message of the first statement that fails.
int64_t RunStatements(SqliteConnection& conn, std::string_view text,
                      const std::vector<BoundParam>& params);

// Prepares the single statement of a select request. Raises ESqliteError for
// refused statement kinds, several statements, or SQLite's own errors.
SqliteStatement PrepareQuery(SqliteConnection& conn, std::string_view text);

// Binds the statement's markers from the parameter list.
void BindParams(SqliteStatement& stmt, const std::vector<BoundParam>& params);
void BindParams(sqlite3_stmt* stmt, const std::vector<BoundParam>& params);

}  // namespace hourglide
