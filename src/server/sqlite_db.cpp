/*
 * Implements the SQLite wrappers. SqliteStatement owns one sqlite3_stmt and turns error codes into
 * ESqliteError, while SqliteConnection owns a database handle that is configured by role. Client
 * connections get two callbacks. The authorizer defers first to the session's AccessContext, then
 * allows reads, writes outside sqlite_ tables and most functions. The progress callback stops
 * statements on a cancel flag, a hung-up peer socket or a deadline. The internal_ flag lets the
 * server's own exec, prepare and execFixed pass the authorizer; each saves and restores it so
 * nested calls keep the outer value. BackupDatabase copies a database through a .part file and a
 * final rename.
 */
#include "server/sqlite_db.h"

#include "server/permissions.h"
#include "server/statement_cache.h"

#include <poll.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace hourglide {

// ---------------------------------------------------------------- statement

SqliteStatement::~SqliteStatement() { finalize(); }

// Finalizes the statement held now before taking over the other's, which leaves other empty; a
// self-move does nothing.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    finalize();
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

void SqliteStatement::finalize() {
  if (stmt_) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

// Any code other than ROW or DONE raises, using the message of the connection that owns the
// statement.
bool SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw ESqliteError(sqlite3_errmsg(sqlite3_db_handle(stmt_)), rc);
}

void SqliteStatement::reset() { sqlite3_reset(stmt_); }

// Shared by every bind method, so a bad index or a value over the length limit raises instead of
// passing silently.
static void checkBind(sqlite3_stmt* stmt, int rc) {
  if (rc != SQLITE_OK) throw ESqliteError(sqlite3_errmsg(sqlite3_db_handle(stmt)), rc);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end once the call returns;
// parameter indices start at 1.
void SqliteStatement::bindText(int index, std::string_view text) {
  checkBind(stmt_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8));
}

void SqliteStatement::bindBlob(int index, std::string_view bytes) {
  checkBind(stmt_, sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

void SqliteStatement::bindInt64(int index, int64_t value) {
  checkBind(stmt_, sqlite3_bind_int64(stmt_, index, value));
}

void SqliteStatement::bindDouble(int index, double value) {
  checkBind(stmt_, sqlite3_bind_double(stmt_, index, value));
}

void SqliteStatement::bindNull(int index) { checkBind(stmt_, sqlite3_bind_null(stmt_, index)); }

int SqliteStatement::columnCount() const { return sqlite3_column_count(stmt_); }

bool SqliteStatement::columnIsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::columnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }

double SqliteStatement::columnDouble(int column) const { return sqlite3_column_double(stmt_, column); }

// A NULL value yields an empty string, just as empty text does, and columnIsNull tells the two
// apart. The byte count is read after sqlite3_column_text, so it matches the UTF-8 form and keeps
// embedded NUL bytes.
std::string SqliteStatement::columnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

// ---------------------------------------------------------------- connection

namespace {

// Largest value or statement a client may make SQLite build; keeps a single
// zeroblob() or replace() from eating the machine's memory.
constexpr int kMaxValueBytes = 100 * 1024 * 1024;

// Turns an authorizer action code into the words of the refusal message. The three write actions
// share one wording because authorize refuses them only on sqlite_ tables.
const char* actionName(int action) {
  switch (action) {
    case SQLITE_CREATE_INDEX: return "CREATE INDEX";
    case SQLITE_CREATE_TABLE: return "CREATE TABLE";
    case SQLITE_CREATE_TEMP_INDEX: return "CREATE TEMP INDEX";
    case SQLITE_CREATE_TEMP_TABLE: return "CREATE TEMP TABLE";
    case SQLITE_CREATE_TEMP_TRIGGER: return "CREATE TEMP TRIGGER";
    case SQLITE_CREATE_TEMP_VIEW: return "CREATE TEMP VIEW";
    case SQLITE_CREATE_TRIGGER: return "CREATE TRIGGER";
    case SQLITE_CREATE_VIEW: return "CREATE VIEW";
    case SQLITE_DROP_INDEX: return "DROP INDEX";
    case SQLITE_DROP_TABLE: return "DROP TABLE";
    case SQLITE_DROP_TEMP_INDEX: return "DROP TEMP INDEX";
    case SQLITE_DROP_TEMP_TABLE: return "DROP TEMP TABLE";
    case SQLITE_DROP_TEMP_TRIGGER: return "DROP TEMP TRIGGER";
    case SQLITE_DROP_TEMP_VIEW: return "DROP TEMP VIEW";
    case SQLITE_DROP_TRIGGER: return "DROP TRIGGER";
    case SQLITE_DROP_VIEW: return "DROP VIEW";
    case SQLITE_PRAGMA: return "PRAGMA";
    case SQLITE_TRANSACTION: return "a transaction statement";
    case SQLITE_ATTACH: return "ATTACH";
    case SQLITE_DETACH: return "DETACH";
    case SQLITE_ALTER_TABLE: return "ALTER TABLE";
    case SQLITE_REINDEX: return "REINDEX";
    case SQLITE_ANALYZE: return "ANALYZE";
    case SQLITE_CREATE_VTABLE: return "CREATE VIRTUAL TABLE";
    case SQLITE_DROP_VTABLE: return "DROP VIRTUAL TABLE";
    case SQLITE_SAVEPOINT: return "SAVEPOINT";
    case SQLITE_INSERT: return "writing to a system table";
    case SQLITE_UPDATE: return "writing to a system table";
    case SQLITE_DELETE: return "writing to a system table";
    case SQLITE_FUNCTION: return "this function";
    default: return "this statement";
  }
}

// Any name beginning with sqlite_, such as sqlite_master or sqlite_sequence; a null name is not
// one.
bool isSystemTable(const char* name) { return name && std::strncmp(name, "sqlite_", 7) == 0; }

}  // namespace

// Runs while SQLite prepares a statement, once for each action the statement needs; SQLITE_DENY
// makes the prepare fail with SQLITE_AUTH. For writes, a is the table name; for SQLITE_FUNCTION, b
// is the function name.
int SqliteConnection::authorize(void* self_ptr, int action, const char* a, const char* b,
                                const char* db, const char* trigger) {
  auto* self = static_cast<SqliteConnection*>(self_ptr);
  // Admin connections, and the server's own statements, skip every check.
  if (self->internal_ || self->role_ == ConnectionRole::Admin) return SQLITE_OK;
  if (self->access_) {
    // Session rules come first and may refuse with their own reason in deniedWhy_. Passing them
    // does not yet allow the action; it must still get through the fixed list below.
    const int verdict =
        AuthorizeClientAction(*self->access_, action, a, b, db, trigger, self->ownTimeShapes_, self->deniedWhy_);
    if (verdict != SQLITE_OK) return verdict;
  }
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
      if (!isSystemTable(a)) return SQLITE_OK;
      break;
    case SQLITE_UPDATE:
      if (!isSystemTable(a)) return SQLITE_OK;
      break;
    case SQLITE_FUNCTION:
      // Every function is allowed except load_extension and fts3_tokenizer; a null name is
      // refused.
      if (b && std::strcmp(b, "load_extension") != 0 && std::strcmp(b, "fts3_tokenizer") != 0)
        return SQLITE_OK;
      break;
    default:
      break;
  }
  // Only the first refusal of a prepare is kept; tryPrepareClient clears it before each prepare.
  if (self->denied_.empty()) self->denied_ = actionName(action);
  return SQLITE_DENY;
}

// SQLite calls this every 4000 virtual-machine steps, as set in the constructor; a nonzero return
// interrupts the running statement.
int SqliteConnection::progress(void* self_ptr) {
  auto* self = static_cast<SqliteConnection*>(self_ptr);
  const std::atomic<bool>* flag = self->cancel_.load(std::memory_order_relaxed);
  if (flag && flag->load(std::memory_order_relaxed)) return 1;
  // The cancel flag is read on every call, the socket and clock only on every 16th call, that is
  // every 64000 steps.
  if (++self->ticks_ % 16 != 0) return 0;
  // About once a millisecond of running: has the client gone, is time up?
  if (self->peer_ >= 0) {
    // A zero timeout makes this a check, not a wait; POLLRDHUP reports a peer that has closed its
    // sending side.
    pollfd p{self->peer_, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return 1;
  }
  // time_point::max() means no deadline, and the clock is not read at all then.
  if (self->deadline_ != std::chrono::steady_clock::time_point::max() &&
      std::chrono::steady_clock::now() >= self->deadline_) {
    // Records the deadline as the reason, so timedOut() separates it from a cancel or a hang-up.
    self->timedOut_ = true;
    return 1;
  }
  return 0;
}

namespace {

// SQLite keeps allocation statistics by default, taking a process-wide mutex
// on every malloc and free; under concurrent clients the writer thread spent
// about a tenth of its time there (mostly while preparing statements). Nothing
// here reads those statistics. The setting must come before SQLite
// initialises, hence before the first connection opens; if something else
// initialised it first, the call fails harmlessly.
void configureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, ConnectionRole role, bool create)
    : role_(role) {
  configureSqliteOnce();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  // NOMUTEX makes SQLite take no per-connection lock, so each connection must be used by one
  // thread at a time.
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // Some failures still hand back a handle, which has to be closed; without one, the message
    // comes from the code alone.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw ESqliteError("cannot open database " + path + ": " + message, rc);
  }
  // Plain result codes, so comparisons against SQLITE_BUSY and the like need no masking.
  sqlite3_extended_result_codes(db_, 0);
  // Waits up to 10 seconds for a lock held by another connection before giving SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 10000);
  try {
    internal_ = true;
    // WAL lets the readers run beside the one writer; FULL makes a commit
    // durable before its reply leaves.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA mmap_size=268435456");
    // Functions reached through views, triggers and other schema objects must be marked innocuous
    // to run.
    exec("PRAGMA trusted_schema=OFF");
    if (role != ConnectionRole::Admin) {
      // Client statements are parsed afresh each time; a larger lookaside
      // serves most of a parse's small allocations without malloc.
      sqlite3_db_config(db_, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 1200, 200);
      // query_only makes every write on a Reader fail, whatever the authorizer allows.
      if (role == ConnectionRole::Reader) exec("PRAGMA query_only=ON");
      if (role == ConnectionRole::Writer) cache_ = std::make_unique<StatementCache>();
      // Defensive mode shuts off features that can corrupt the file, such as writable_schema.
      sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
      // Allows no attached database at all, on top of the authorizer's refusal of ATTACH.
      sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
      sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
      sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, kMaxValueBytes);
      // The callbacks receive this pointer, so the connection must stay in place: copying is
      // deleted, and no move is declared.
      sqlite3_set_authorizer(db_, &SqliteConnection::authorize, this);
      sqlite3_progress_handler(db_, 4000, &SqliteConnection::progress, this);
    }
    internal_ = false;
  } catch (...) {
    // The destructor does not run when a constructor throws, so the handle is closed here.
    sqlite3_close_v2(db_);
    throw;
  }
}

// Every statement is finalized before the handle closes: the cache first, then the fixed
// statements.
SqliteConnection::~SqliteConnection() {
  cache_.reset();
  fixed_.clear();
  if (db_) sqlite3_close_v2(db_);
}

// Runs every statement in sql; sqlite3_exec allocates the message, so it is copied and then freed.
void SqliteConnection::exec(const std::string& sql) {
  // Saves and restores instead of clearing, so a call made while internal_ is already set, as in
  // the constructor, leaves it set.
  const bool was_internal = internal_;
  internal_ = true;
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  internal_ = was_internal;
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw ESqliteError(text, rc);
  }
}

// Only the first statement of sql is prepared and any rest is dropped; empty or comment-only text
// succeeds with a null statement.
SqliteStatement SqliteConnection::prepare(std::string_view sql) {
  const bool was_internal = internal_;
  internal_ = true;
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  internal_ = was_internal;
  if (rc != SQLITE_OK) fail(rc);
  return SqliteStatement(stmt);
}

// Looks statements up by pointer, not by content, with a linear scan of fixed_.
void SqliteConnection::execFixed(const char* sql) {
  SqliteStatement* stmt = nullptr;
  for (auto& [text, prepared] : fixed_)
    if (text == sql) stmt = &prepared;
  if (!stmt) {
    // fixed_ is a vector, so this may relocate earlier entries; stmt is taken only after the push.
    fixed_.emplace_back(sql, prepare(sql));
    stmt = &fixed_.back().second;
  }
  const bool was_internal = internal_;
  internal_ = true;  // a re-prepare after a schema change passes the guard
  // One step and an immediate reset, so the statement holds no read or write state between calls;
  // a row result is accepted and ignored.
  const int rc = sqlite3_step(stmt->get());
  sqlite3_reset(stmt->get());
  internal_ = was_internal;
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc);
}

bool SqliteConnection::tryPrepareClient(std::string_view sql, SqliteStatement& out,
                                        std::string_view* tail, std::string* error,
                                        bool* incomplete) {
  if (incomplete) *incomplete = false;
  // Checked before SQLite sees the text, which also keeps the int cast below in range.
  if (sql.size() > static_cast<size_t>(kMaxValueBytes)) {
    if (error) *error = "statement too long";
    return false;
  }
  // Cleared so that a message names only this prepare's refusals.
  denied_.clear();
  deniedWhy_.clear();
  sqlite3_stmt* stmt = nullptr;
  const char* rest = nullptr;
  const int rc =
      sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &rest);
  if (rc != SQLITE_OK) {
    if (error) {
      // For SQLITE_AUTH, the session rule's reason wins over the fixed-list refusal; any other
      // error carries SQLite's own text.
      if (!deniedWhy_.empty() && rc == SQLITE_AUTH)
        *error = deniedWhy_;
      else if (!denied_.empty() && rc == SQLITE_AUTH)
        *error = "not authorized: " + denied_ + " is refused by the server";
      else
        *error = sqlite3_errmsg(db_);
    }
    // Text cut off mid-statement, such as "SELECT (1", gives a generic error code, so this case is
    // recognised by its message.
    if (incomplete) *incomplete = std::strcmp(sqlite3_errmsg(db_), "incomplete input") == 0;
    return false;
  }
  // Empty or comment-only sql succeeds here with a null out, which the caller tests through
  // operator bool.
  out = SqliteStatement(stmt);
  // rest points into sql, so the tail is a view of the same buffer, starting just after the first
  // statement.
  if (tail) *tail = sql.substr(static_cast<size_t>(rest - sql.data()));
  return true;
}

SqliteStatement SqliteConnection::prepareClient(std::string_view sql, std::string_view* tail) {
  SqliteStatement stmt;
  std::string error;
  if (!tryPrepareClient(sql, stmt, tail, &error, nullptr)) {
    // The result code is read from the connection after the failed call.
    throw ESqliteError(error, sqlite3_errcode(db_));
  }
  return stmt;
}

StatementCache* SqliteConnection::cache() const {
  if (access_ && !access_->LoggedIn()) return nullptr;
  return cache_.get();
}

// SQLite is in autocommit mode exactly when no transaction is open.
bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

// Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
int64_t SqliteConnection::changes() const { return sqlite3_changes64(db_); }

std::string SqliteConnection::errorMessage() const { return sqlite3_errmsg(db_); }

void SqliteConnection::fail(int rc) const { throw ESqliteError(sqlite3_errmsg(db_), rc); }

// ---------------------------------------------------------------- backup

void BackupDatabase(const std::string& source_path, const std::string& target_path) {
  namespace fs = std::filesystem;
  // Never overwrites an existing target; a leftover .part file is removed first, and any error
  // from that removal is ignored.
  if (fs::exists(target_path)) {
    throw Exception("backup target " + target_path + " already exists");
  }
  const std::string part = target_path + ".part";
  std::error_code ignored;
  fs::remove(part, ignored);

  // The Admin role installs no authorizer or progress handler, so nothing interrupts the copy.
  SqliteConnection source(source_path, ConnectionRole::Admin);
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(part.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = target ? sqlite3_errmsg(target) : sqlite3_errstr(rc);
    sqlite3_close_v2(target);
    throw Exception("cannot create " + part + ": " + message);
  }
  // One step copies every page inside one read transaction: a consistent
  // snapshot, while WAL lets the running server go on writing.
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source.handle(), "main");
  if (!backup) {
    std::string message = sqlite3_errmsg(target);
    sqlite3_close_v2(target);
    fs::remove(part, ignored);
    throw Exception("backup failed: " + message);
  }
  do {
    // -1 copies all remaining pages in one step. BUSY or LOCKED means the source cannot be read
    // yet, so the loop waits 50 ms and retries until DONE or another error.
    rc = sqlite3_backup_step(backup, -1);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  // finish releases the backup whatever rc was, and errors are then read from the target handle.
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(target);
    sqlite3_close_v2(target);
    fs::remove(part, ignored);
    throw Exception("backup failed: " + message);
  }
  // A backup is a single file that opens anywhere: fold its log back in.
  sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  // A failed close may leave the file incomplete, so the .part file is dropped rather than
  // renamed.
  rc = sqlite3_close_v2(target);
  if (rc != SQLITE_OK) {
    fs::remove(part, ignored);
    throw Exception("backup failed: cannot close " + part);
  }
  // Renames only after a clean close, so target_path never names a half-written copy; fs::rename
  // throws if it fails.
  fs::rename(part, target_path);
}

}  // namespace hourglide
