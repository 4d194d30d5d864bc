#pragma once
// Parsing dominates the cost of the small INSERT, UPDATE and DELETE
// statements clients send, and their texts differ only in their literals. So
// the writer turns such a statement's literals into parameters ("... VALUES
// ('E01', 7.5)" becomes "... VALUES (?, ?)" with 'E01' and 7.5 bound), keeps
// the prepared form per shape, and binds the values each time. Literals bind
// with the same meaning they have in the text (text, 64-bit integer, double),
// and shapes where a literal means more than a value (ORDER BY 1, CAST, LIKE
// patterns, subqueries) are left to SQLite as they are.
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "server/sqlite_db.h"

namespace hourglide {

struct NormalizedStatement {
  std::string shape;  // the statement with each literal replaced by "?"
  std::vector<std::variant<std::string, int64_t, double>> values;
  size_t length = 0;  // bytes of the original text the statement took (up to and including its ';')
};

// Splits the first statement of text into shape and literal values; false
// when the statement is not one whose literals may become parameters.
bool NormalizeLiterals(std::string_view text, NormalizedStatement& out);

class StatementCache {
 public:
  explicit StatementCache(size_t capacity = 256) : capacity_(capacity) {}

  // The prepared statement of a shape, reset and with its bindings cleared;
  // nullptr when not cached.
  sqlite3_stmt* Find(const std::string& shape);
  // Stores a prepared statement for a shape (evicting the least recently
  // used one) and returns it.
  sqlite3_stmt* Store(const std::string& shape, SqliteStatement stmt);

 private:
  struct Entry {
    std::string shape;
    SqliteStatement stmt;
  };
  size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace hourglide
