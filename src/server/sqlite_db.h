#pragma once
// Thin owning wrappers over the SQLite C API: a connection and a prepared
// statement. Failures raise ESqliteError carrying SQLite's own message text,
// which is what a client sees in its SQL error reply.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/exceptions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hourglide {

class StatementCache;
struct AccessContext;

class ESqliteError : public Exception {
 public:
  ESqliteError(const std::string& message, int code) : Exception(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class SqliteStatement {
 public:
  SqliteStatement() = default;
  explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

  // True while a row is available, false when done; raises on errors.
  bool step();
  void reset();
  void finalize();

  void bindText(int index, std::string_view text);
  void bindBlob(int index, std::string_view bytes);
  void bindInt64(int index, int64_t value);
  void bindDouble(int index, double value);
  void bindNull(int index);

  int columnCount() const;
  bool columnIsNull(int column) const;
  int64_t columnInt64(int column) const;
  double columnDouble(int column) const;
  std::string columnText(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The kinds of connection the server opens; each gets a different guard.
enum class ConnectionRole {
  Admin,   // the server's own work and the admin commands: everything allowed
  Writer,  // client statements that change data
  Reader,  // client selects: read-only
};

class SqliteConnection {
 public:
  // Opens (creating when asked) the database file; sets WAL, FULL synchronous,
  // a busy timeout and, for client roles, the statement guard.
  SqliteConnection(const std::string& path, ConnectionRole role, bool create = false);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* handle() const { return db_; }
  ConnectionRole role() const { return role_; }

  // Runs statements of the server's own (no guard, no result rows).
  void exec(const std::string& sql);
  // Prepares a statement of the server's own (no guard).
  SqliteStatement prepare(std::string_view sql);
  // Runs one of the server's own fixed statements (BEGIN, SAVEPOINT ...),
  // prepared once per connection; sql must be a string literal.
  void execFixed(const char* sql);

  // Prepares the first statement of a client's text under the guard. *tail is
  // set to the unused rest. Raises ESqliteError; a refused statement gets a
  // message naming what was refused.
  SqliteStatement prepareClient(std::string_view sql, std::string_view* tail = nullptr);
  // As prepareClient, but returns false and fills *error instead of raising;
  // *incomplete tells whether SQLite stopped at the end of the text.
  bool tryPrepareClient(std::string_view sql, SqliteStatement& out, std::string_view* tail,
                        std::string* error, bool* incomplete);

  // Statements running on this connection stop with "interrupted" once the
  // flag becomes true (checked every few thousand VM steps), or, when a
  // socket is given, once its peer has hung up: a client that goes away
  // does not leave its query running.
  void setCancelFlag(const std::atomic<bool>* flag, int peer_socket = -1) {
    cancel_.store(flag);
    peer_ = peer_socket;
    ticks_ = 0;
  }
  // Statements stop with "interrupted" once the time has passed (the clock
  // is read about once a millisecond of running); timedOut() tells why.
  void setDeadline(std::chrono::steady_clock::time_point deadline) {
    deadline_ = deadline;
    timedOut_ = false;
  }
  void clearDeadline() { deadline_ = std::chrono::steady_clock::time_point::max(); }
  bool timedOut() const { return timedOut_; }

  // The cache of statement shapes (writer connections only; else nullptr).
  // Not used for sessions before login: a shape prepared under their
  // narrower rules must not serve others, nor the other way round.
  StatementCache* cache() const;

  // The session whose statements run next (permissions.h); the guard and
  // hg_login() follow it. nullptr: no session rules (the server's own tests).
  void setAccess(const AccessContext* access) { access_ = access; }
  const AccessContext* access() const { return access_; }
  // Whether the connection carries the own-time view (InstallOwnTimeView).
  bool ownTimeView() const { return ownTimeView_; }
  void markOwnTimeView() { ownTimeView_ = true; }
  // While set, a user session's statements run on the table itself, and
  // only those of the shapes in own_time_shapes.h are prepared (any other
  // raises ENotOwnTimeShape); the guard lets those reach main.EmployeeTime.
  void setOwnTimeShapes(bool on) { ownTimeShapes_ = on; }
  bool ownTimeShapes() const { return ownTimeShapes_; }

  bool inTransaction() const;
  int64_t changes() const;
  std::string errorMessage() const;

  // Raise an ESqliteError for the given result code with the connection's message.
  [[noreturn]] void fail(int rc) const;

 private:
  static int authorize(void* self, int action, const char* a, const char* b, const char* db,
                       const char* trigger);
  static int progress(void* self);

  sqlite3* db_ = nullptr;
  ConnectionRole role_;
  bool internal_ = false;  // true while the server prepares its own statements
  std::string denied_;     // what the guard refused in the last prepare
  std::string deniedWhy_;  // the session rule that refused it, as the client reads it
  const AccessContext* access_ = nullptr;
  bool ownTimeView_ = false;
  bool ownTimeShapes_ = false;
  std::vector<std::pair<const char*, SqliteStatement>> fixed_;
  std::unique_ptr<StatementCache> cache_;
  std::atomic<const std::atomic<bool>*> cancel_{nullptr};
  int peer_ = -1;
  unsigned ticks_ = 0;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool timedOut_ = false;
};

// Copies the live database into a new file with SQLite's backup API, page by
// page, while other connections go on reading and writing.
void BackupDatabase(const std::string& source_path, const std::string& target_path);

}  // namespace hourglide
