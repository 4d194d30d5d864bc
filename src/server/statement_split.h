#pragma once
// Reading the statement texts clients send. An execute request may carry
// several statements, one per line, without semicolons, and a generated INSERT
// spans two lines; this splits such a text into candidate statements at line
// breaks outside quotes, and names the leading keyword of a statement so that
// transaction lines and refused statement kinds are recognised before SQLite
// sees them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sql_keywords.h"

namespace hourglide {

// Whether a line beginning with this keyword may start a new statement.
bool StartsStatement(const std::string& keyword);

// The ways a client statement's leading keyword is treated.
enum class StatementKind {
  Query,        // SELECT, WITH, VALUES
  Change,       // INSERT, UPDATE, DELETE, REPLACE
  Begin,        // BEGIN [TRANSACTION]: the server opens the transaction itself
  Commit,       // COMMIT / END [TRANSACTION]
  Rollback,     // ROLLBACK
  Refused,      // schema changes, PRAGMA, ATTACH, VACUUM and the like
  Other,        // anything else: SQLite judges it
};
StatementKind KindOf(const std::string& keyword);

// The text's lines (split at CR LF, LF and lone CR outside quotes, brackets
// and comments), blank lines dropped. A line break inside a quoted value stays
// part of its line.
std::vector<std::string_view> SplitSqlLines(std::string_view text);

// The client names the columns of an UPDATE's SET list with their table
// (Users."LastIn" = ...), which SQLite's grammar does not take. Returns the
// statement with those prefixes removed, or nullopt when there are none.
std::optional<std::string> UnqualifySetTargets(std::string_view sql);

// Length of the leading transaction statement (BEGIN/COMMIT/END/ROLLBACK ...)
// up to and including its semicolon, or the whole text when it has none.
size_t TransactionStatementLength(std::string_view sql);

}  // namespace hourglide
