/*
 * Runs the statement text of an execute request and prepares the single statement of a select
 * request on a SqliteConnection. RunStatements groups the non-blank lines into chunks, growing a
 * chunk while SQLite finds it cut short. prepareAll turns each chunk into Pieces: it drops
 * transaction statements, turns ROLLBACK and refused kinds into an error, and takes cacheable
 * shapes from the connection's StatementCache. runPieces then binds and steps the pieces in order
 * and sums the rows they changed. Cached pieces bind their own literal values, while the others
 * take values from the request's parameter list through BindParams, which converts each value by
 * its field type.
 */
#include "server/statement_runner.h"

#include <sqlite3.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <deque>
#include <optional>
#include <variant>

#include "server/column_types.h"
#include "server/statement_split.h"
#include "server/statement_cache.h"
#include "server/own_time_shapes.h"
#include "server/permissions.h"

namespace hourglide {

namespace {

[[noreturn]] void refuse(const std::string& message) { throw ESqliteError(message, SQLITE_AUTH); }

std::string refusedMessage(const std::string& keyword) {
  return "not authorized: " + (keyword.empty() ? std::string("this statement") : keyword + " statements") +
         " are refused by the server";
}

// One statement of a chunk, prepared: either its own statement, or a cached
// statement of its shape with the literal values to bind when it runs.
struct Piece {
  // Holds the statement only when the piece prepared its own text; for cached pieces the
  // StatementCache keeps ownership and this stays empty.
  SqliteStatement owned;
  // Points either into owned or at a statement the cache owns; runPieces uses only this pointer.
  sqlite3_stmt* stmt = nullptr;
  // When true the piece binds values instead of the request's parameters and is reset after
  // running, since the cache hands the same statement to later pieces.
  bool cached = false;
  std::vector<std::variant<std::string, int64_t, double>> values;
};

// Incomplete means SQLite found the text cut short; RunStatements then adds the next line to the
// chunk instead of failing.
enum class PrepareStatus { Ok, Incomplete, Error };

struct Prepared {
  std::vector<Piece> pieces;
  // Pieces prepared before a failure stay in pieces and still run; runPieces throws error only
  // after them.
  PrepareStatus status = PrepareStatus::Ok;
  std::string error;
};

// Prepares every statement of text in order; stops at the first error.
Prepared prepareAll(SqliteConnection& conn, std::string_view text) {
  Prepared result;
  // A deque, because push_back leaves earlier elements in place, so a view into an earlier
  // rewritten text stays valid.
  std::deque<std::string> rewritten;  // keeps rewritten texts alive while their tails are read
  while (!IsBlankSql(text)) {
    const std::string keyword = LeadingKeyword(text);
    // The rewrite keeps the rest of the chunk, so the loop continues reading from the rewritten
    // copy; "UPDATE Users SET Users.Note = 1" becomes "UPDATE Users SET Note = 1".
    if (keyword == "UPDATE") {
      if (auto unqualified = UnqualifySetTargets(text)) {
        rewritten.push_back(std::move(*unqualified));
        text = rewritten.back();
      }
    }
    switch (KindOf(keyword)) {
      case StatementKind::Begin:
      case StatementKind::Commit:
        // The request already runs in one transaction.
        text.remove_prefix(TransactionStatementLength(text));
        continue;
      // Stops preparing here; statements already in pieces run before runPieces throws this
      // message.
      case StatementKind::Rollback:
        result.status = PrepareStatus::Error;
        result.error = "ROLLBACK is not supported: the statements of one request run in one transaction";
        return result;
      case StatementKind::Refused:
        result.status = PrepareStatus::Error;
        result.error = refusedMessage(keyword);
        return result;
      default:
        break;
    }
    Piece piece;
    // In this mode every statement must normalize, match IsOwnTimeShape for the accessing employee
    // and prepare as exactly one statement; there is no fallback to the original text.
    if (conn.ownTimeShapes()) {
      // Nothing but the shapes that are safe on the table itself; any other
      // statement sends the request through the own-time view instead.
      StatementCache* cache = conn.cache();
      NormalizedStatement normalized;
      if (!cache || !conn.access() || !NormalizeLiterals(text, normalized) ||
          !IsOwnTimeShape(normalized, conn.access()->employeeId))
        throw ENotOwnTimeShape();
      sqlite3_stmt* stmt = cache->Find(normalized.shape);
      if (!stmt) {
        SqliteStatement fresh;
        std::string_view rest;
        // The shape must prepare to one statement with only blank text after it.
        if (!conn.tryPrepareClient(normalized.shape, fresh, &rest, nullptr, nullptr) || !fresh || !IsBlankSql(rest))
          throw ENotOwnTimeShape();
        stmt = cache->Store(normalized.shape, std::move(fresh));
      }
      piece.stmt = stmt;
      piece.cached = true;
      piece.values = std::move(normalized.values);
      result.pieces.push_back(std::move(piece));
      // length counts bytes of the original text, including the ';', so text moves to the next
      // statement of the client's text, not of the shape.
      text.remove_prefix(normalized.length);
      continue;
    }
    if (StatementCache* cache = conn.cache()) {
      NormalizedStatement normalized;
      if (NormalizeLiterals(text, normalized)) {
        sqlite3_stmt* stmt = cache->Find(normalized.shape);
        if (!stmt) {
          SqliteStatement fresh;
          std::string_view rest;
          // A shape that fails to prepare is dropped silently here.
          if (conn.tryPrepareClient(normalized.shape, fresh, &rest, nullptr, nullptr) && fresh && IsBlankSql(rest))
            stmt = cache->Store(normalized.shape, std::move(fresh));
        }
        if (stmt) {
          // A failed shape falls through: the original text gives SQLite's
          // own message (and tells an incomplete statement apart).
          piece.stmt = stmt;
          piece.cached = true;
          piece.values = std::move(normalized.values);
          result.pieces.push_back(std::move(piece));
          text.remove_prefix(normalized.length);
          continue;
        }
      }
    }
    std::string_view tail;
    bool incomplete = false;
    std::string error;
    if (!conn.tryPrepareClient(text, piece.owned, &tail, &error, &incomplete)) {
      result.status = incomplete ? PrepareStatus::Incomplete : PrepareStatus::Error;
      result.error = error;
      return result;
    }
    // An empty owned statement means the text held no statement (only comments or spaces); nothing
    // is pushed and text still advances to tail.
    if (piece.owned) {
      piece.stmt = piece.owned.get();
      result.pieces.push_back(std::move(piece));
    }
    text = tail;
  }
  return result;
}

int64_t runPieces(SqliteConnection& conn, Prepared& prepared, const std::vector<BoundParam>& params) {
  int64_t changed = 0;
  for (Piece& piece : prepared.pieces) {
    sqlite3_stmt* stmt = piece.stmt;
    if (piece.cached) {
      // Pieces of one chunk may share a cached statement: bind right before running.
      sqlite3_reset(stmt);
      // Parameters are 1-based and follow the order of the literals in the shape.
      int index = 1;
      for (const auto& value : piece.values) {
        int rc = SQLITE_OK;
        // SQLITE_TRANSIENT makes SQLite copy the text, so the piece's string need not outlive the
        // bind.
        if (const auto* text = std::get_if<std::string>(&value))
          rc = sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (const auto* integer = std::get_if<int64_t>(&value))
          rc = sqlite3_bind_int64(stmt, index, *integer);
        else
          rc = sqlite3_bind_double(stmt, index, std::get<double>(value));
        if (rc != SQLITE_OK) conn.fail(rc);
        ++index;
      }
    } else {
      // A piece with its own statement takes every value from the request's parameter list.
      BindParams(stmt, params);
    }
    // Only writing statements add to changed, so a SELECT piece does not add the count left over
    // from the previous write.
    const bool writes = !sqlite3_stmt_readonly(stmt);
    // The own-time view changes the table through its triggers, which
    // sqlite3_changes does not count.
    const int64_t before = conn.ownTimeView() ? sqlite3_total_changes64(conn.handle()) : 0;
    int rc;
    // Rows a query returns are stepped through and discarded.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      // The message is copied before the reset, so it is the step's own text.
      std::string message = sqlite3_errmsg(conn.handle());
      sqlite3_reset(stmt);
      throw ESqliteError(message, rc);
    }
    // Example: with the own-time view, total changes 40 before and 43 after add 3, though the
    // statement on the view counts no changes itself.
    if (writes) changed += conn.ownTimeView() ? sqlite3_total_changes64(conn.handle()) - before : conn.changes();
    // Resetting leaves the cached statement ready for the next piece or request.
    if (piece.cached) sqlite3_reset(stmt);
  }
  // Reached after the prepared pieces ran; an Incomplete status here means the final chunk ended
  // cut short.
  if (prepared.status != PrepareStatus::Ok) throw ESqliteError(prepared.error, SQLITE_ERROR);
  return changed;
}

// The lines are views into one text, so the span between two of them includes the line breaks in
// between.
std::string_view span(const char* begin, const char* end) {
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// Compares after trimming bytes up to 0x20 from the stored name only, ASCII case-insensitive; the
// first match wins, so " memocomments " matches "MemoComments".
const BoundParam* findParam(const std::vector<BoundParam>& params, std::string_view name) {
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
  };
  for (const BoundParam& p : params) {
    const std::string_view candidate = trimmed(p.name);
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(candidate[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return &p;
  }
  return nullptr;
}

// The 9-byte float form (0x05 + double), or 8 raw bytes.
std::optional<double> floatValue(const std::string& v) {
  uint64_t bits = 0;
  const char* at = nullptr;
  if (v.size() == 9 && v[0] == 0x05) at = v.data() + 1;
  else if (v.size() == 8) at = v.data();
  // Any other size gives nullopt, and callers then bind the value as text.
  if (!at) return std::nullopt;
  // Bytes are read least significant first (at[0] lowest), then reinterpreted as the bits of a
  // double.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(at[i]);
  return std::bit_cast<double>(bits);
}

void check(sqlite3_stmt* stmt, int rc) {
  if (rc != SQLITE_OK) throw ESqliteError(sqlite3_errmsg(sqlite3_db_handle(stmt)), rc);
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  check(stmt, sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void bindOne(sqlite3_stmt* stmt, int index, const BoundParam& p) {
  // A null parameter binds NULL whatever its type.
  if (p.isNull) {
    check(stmt, sqlite3_bind_null(stmt, index));
    return;
  }
  switch (p.dataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
      int64_t v = 0;
      const auto r = std::from_chars(p.value.data(), p.value.data() + p.value.size(), v);
      // from_chars must consume the whole value: "12" binds integer 12, while "12.5" or " 12"
      // binds as text.
      if (r.ec == std::errc() && r.ptr == p.value.data() + p.value.size()) check(stmt, sqlite3_bind_int64(stmt, index, v));
      else bindText(stmt, index, p.value);
      return;
    }
    case ftBoolean: {
      // Only a 4-byte "true" in any ASCII case binds 1; "1", "yes" and everything else bind 0.
      const bool yes = p.value.size() == 4 && (p.value[0] | 0x20) == 't' && (p.value[1] | 0x20) == 'r' &&
                       (p.value[2] | 0x20) == 'u' && (p.value[3] | 0x20) == 'e';
      check(stmt, sqlite3_bind_int64(stmt, index, yes ? 1 : 0));
      return;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      if (auto v = floatValue(p.value)) check(stmt, sqlite3_bind_double(stmt, index, *v));
      else bindText(stmt, index, p.value);
      return;
    case ftDate:
      // A value in float form is turned from a day number into ISO text; any other value is bound
      // as sent.
      bindText(stmt, index, floatValue(p.value) ? IsoDateFromDayNumber(*floatValue(p.value)) : p.value);
      return;
    case ftTime:
      bindText(stmt, index, floatValue(p.value) ? IsoTimeFromDayNumber(*floatValue(p.value)) : p.value);
      return;
    case ftDateTime:
      bindText(stmt, index, floatValue(p.value) ? IsoDateTimeFromDayNumber(*floatValue(p.value)) : p.value);
      return;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      // Byte types bind as a copied blob; an empty value gives a zero-length blob.
      check(stmt, sqlite3_bind_blob64(stmt, index, p.value.data(), p.value.size(), SQLITE_TRANSIENT));
      return;
    default:
      bindText(stmt, index, p.value);
      return;
  }
}

}  // namespace

void BindParams(SqliteStatement& stmt, const std::vector<BoundParam>& params) { BindParams(stmt.get(), params); }

// Every marker of the statement, numbered 1 to count, must get a value, or the whole bind throws
// SQLITE_RANGE.
void BindParams(sqlite3_stmt* stmt, const std::vector<BoundParam>& params) {
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(stmt, i);
    const BoundParam* p = nullptr;
    std::string shown = "?";
    if (raw == nullptr) {
      // A bare "?" marker takes the parameter list entry at the same position.
      if (static_cast<size_t>(i) <= params.size()) p = &params[static_cast<size_t>(i - 1)];
    } else {
      shown = raw;
      std::string_view name(raw);
      // The sigil is removed before matching, so ":MemoComments" looks for "MemoComments" and "?3"
      // looks for a parameter named "3".
      if (!name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$' || name[0] == '?'))
        name.remove_prefix(1);
      p = findParam(params, name);
      if (!p) {
        // Generated statements name byte-like columns ":Bytes..." while their
        // value travels as "Blob...".
        for (const char* prefix : {"Bytes", "VarBytes", "Graphic", "FmtMemo"}) {
          const size_t n = std::strlen(prefix);
          // Example: ":BytesPhoto" with no match looks for "BlobPhoto"; the size check keeps a
          // bare ":Bytes" from mapping to "Blob".
          if (name.size() > n && name.compare(0, n, prefix) == 0) {
            p = findParam(params, "Blob" + std::string(name.substr(n)));
            if (p) break;
          }
        }
      }
    }
    // shown is "?" for a bare marker, otherwise the name with its sigil.
    if (!p) throw ESqliteError("no value for parameter " + shown, SQLITE_RANGE);
    bindOne(stmt, i, *p);
  }
}

int64_t RunStatements(SqliteConnection& conn, std::string_view text,
                      const std::vector<BoundParam>& params) {
  const std::vector<std::string_view> lines = SplitSqlLines(text);
  int64_t changed = 0;
  size_t i = 0;
  while (i < lines.size()) {
    const char* begin = lines[i].data();
    const char* end = begin + lines[i].size();
    size_t j = i + 1;
    std::optional<Prepared> prepared;
    // The chunk ends before the first statement-starting line at which it prepares as not
    // Incomplete. Example: with "INSERT INTO T (A)", then "VALUES (1)", then "UPDATE ...", the
    // INSERT line alone is Incomplete, so the VALUES line joins it; at the UPDATE line the two
    // lines prepare Ok and form one chunk.
    while (j < lines.size()) {
      if (StartsStatement(LeadingKeyword(lines[j]))) {
        // A new statement begins here unless the text so far is cut short
        // (a generated INSERT continues with its VALUES line).
        Prepared attempt = prepareAll(conn, span(begin, end));
        if (attempt.status != PrepareStatus::Incomplete) {
          prepared = std::move(attempt);
          break;
        }
      }
      end = lines[j].data() + lines[j].size();
      ++j;
    }
    // The final chunk reaches the end of the lines and is prepared here.
    if (!prepared) prepared = prepareAll(conn, span(begin, end));
    // Each chunk runs before the next is prepared, so later statements are prepared after earlier
    // ones took effect.
    changed += runPieces(conn, *prepared, params);
    i = j;
  }
  return changed;
}

SqliteStatement PrepareQuery(SqliteConnection& conn, std::string_view text) {
  const std::string keyword = LeadingKeyword(text);
  const StatementKind kind = KindOf(keyword);
  // Only Query, Change and Other pass; BEGIN, COMMIT, ROLLBACK and refused kinds all get the
  // SQLITE_AUTH refusal.
  if (kind != StatementKind::Query && kind != StatementKind::Change && kind != StatementKind::Other)
    refuse(refusedMessage(keyword));
  std::optional<std::string> unqualified;
  // unqualified lives in this scope so text keeps pointing at valid storage through prepareClient.
  if (keyword == "UPDATE" && (unqualified = UnqualifySetTargets(text))) text = *unqualified;
  std::string_view tail;
  SqliteStatement stmt = conn.prepareClient(text, &tail);
  if (!stmt) throw ESqliteError("the select request holds no statement", SQLITE_MISUSE);
  // A second statement after the first is rejected rather than ignored.
  if (!IsBlankSql(tail)) throw ESqliteError("a select request carries one statement only", SQLITE_MISUSE);
  return stmt;
}

}  // namespace hourglide
