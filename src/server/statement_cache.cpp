/*
 * Turns client INSERT, UPDATE, DELETE and REPLACE text into a parameterised shape plus its literal
 * values, and keeps prepared statements for recent shapes in a least-recently-used list.
 * NormalizeLiterals scans the text once, copying it into out.shape with each string or number
 * literal replaced by "?". It returns false on anything it cannot rewrite with certainty: other
 * statement kinds, existing parameters, blob or hex literals, unclosed quotes or comments, and the
 * words refusesParameters lists. Find and Store key on the shape. Find moves a hit to the front
 * and returns it reset with cleared bindings, and Store evicts from the back when the list is
 * full.
 */
#include "server/statement_cache.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>

namespace hourglide {

namespace {

// Letters, digits, _, $ and every byte of 0x80 or above, so the bytes of a multi-byte UTF-8
// character count as part of a word.
bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Case-insensitive whole-word match against an upper-case word: "limit" matches LIMIT, but
// "LIMITS" and "LIM" do not, since the lengths must agree.
bool sameWord(std::string_view word, const char* upper) {
  size_t i = 0;
  for (; upper[i]; ++i)
    if (i >= word.size() || std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
  return i == word.size();
}

// Words whose presence means a literal may be more than a value, or where
// SQLite plans with the literal itself.
bool refusesParameters(std::string_view word) {
  static const char* const kWords[] = {"SELECT", "ORDER", "GROUP", "LIMIT",  "CAST",  "OVER",   "WINDOW",
                                       "LIKE",   "GLOB",  "REGEXP", "MATCH", "COLLATE", "PRAGMA"};
  for (const char* w : kWords)
    if (sameWord(word, w)) return true;
  return false;
}

// Significant digits of a decimal literal.
size_t significantDigits(std::string_view number) {
  // Stops at the exponent and skips the dot and leading zeros, so "0.00120e5" counts 3.
  size_t count = 0;
  bool leading = true;
  for (char c : number) {
    if (c == 'e' || c == 'E') break;
    if (!std::isdigit(static_cast<unsigned char>(c))) continue;
    if (leading && c == '0') continue;
    leading = false;
    ++count;
  }
  return count;
}

}  // namespace

bool NormalizeLiterals(std::string_view s, NormalizedStatement& out) {
  out.shape.clear();
  out.values.clear();
  out.shape.reserve(s.size());
  size_t pos = 0;
  size_t copied = 0;  // s[copied, pos) still to be copied into the shape
  bool first_word = true;
  while (pos < s.size()) {
    const char c = s[pos];
    // The first semicolon ends the statement, and out.length includes it. The result is false when
    // no word came before it, as for ";" alone.
    if (c == ';') {
      out.shape.append(s.substr(copied, pos - copied));
      out.length = pos + 1;
      return !first_word;
    }
    // Comments are skipped but not cut out, so they stay in the shape as written, and literal-like
    // text inside them is never replaced.
    if (c == '-' && pos + 1 < s.size() && s[pos + 1] == '-') {
      while (pos < s.size() && s[pos] != '\n') ++pos;
    } else if (c == '/' && pos + 1 < s.size() && s[pos + 1] == '*') {
      const size_t end = s.find("*/", pos + 2);
      if (end == std::string_view::npos) return false;
      pos = end + 2;
    } else if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t p = pos + 1;
      for (;;) {
        if (p >= s.size()) return false;
        if (s[p] == close) {
          if (close != ']' && p + 1 < s.size() && s[p + 1] == close) {
            p += 2;
            continue;
          }
          break;
        }
        ++p;
      }
      pos = p + 1;
    } else if (c == '\'') {
      // The value is the unescaped text: 'it''s' becomes it's, and the shape gets a single "?".
      std::string value;
      size_t p = pos + 1;
      for (;;) {
        if (p >= s.size()) return false;  // unterminated: SQLite reports it
        if (s[p] == '\'') {
          if (p + 1 < s.size() && s[p + 1] == '\'') {
            value.push_back('\'');
            p += 2;
            continue;
          }
          break;
        }
        value.push_back(s[p]);
        ++p;
      }
      out.shape.append(s.substr(copied, pos - copied));
      out.shape.push_back('?');
      out.values.emplace_back(std::move(value));
      pos = p + 1;
      copied = pos;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && pos + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[pos + 1])))) {
      // Digits directly after a word character are not a standalone number, so the statement is
      // left as written.
      if (pos > 0 && isWordChar(s[pos - 1])) return false;
      size_t p = pos;
      bool real = false;
      // Hex literals are not rewritten.
      if (c == '0' && pos + 1 < s.size() && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) return false;
      while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
      if (p < s.size() && s[p] == '.') {
        real = true;
        ++p;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
      }
      // An exponent needs at least one digit, so "1e" or "1e+" makes the function give up.
      if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        real = true;
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return false;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
      }
      // A number followed by a word character, such as 12abc, is not a plain literal.
      if (p < s.size() && isWordChar(s[p])) return false;
      const std::string_view number = s.substr(pos, p - pos);
      // A dot or exponent binds the value as a double, anything else as an int64, so "5" binds 5
      // and "5.0" binds 5.0, as SQLite would type them.
      if (real) {
        // Beyond 15 digits SQLite's own reading may round differently.
        if (significantDigits(number) > 15) return false;
        double v = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
        if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return false;
        out.values.emplace_back(v);
      } else {
        int64_t v = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
        // from_chars must consume the whole text; an integer beyond int64, such as
        // 99999999999999999999, fails here.
        if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return false;
        out.values.emplace_back(v);
      }
      // A sign before the number stays in the shape, so "-5" becomes "-?" bound to 5.
      out.shape.append(s.substr(copied, pos - copied));
      out.shape.push_back('?');
      pos = p;
      copied = pos;
    } else if (c == '?' || c == ':' || c == '@' || c == '$') {
      return false;  // the statement has parameters of its own
    } else if (isWordChar(c)) {
      size_t p = pos;
      while (p < s.size() && isWordChar(s[p])) ++p;
      const std::string_view word = s.substr(pos, p - pos);
      // The first word decides the kind, and anything but the four writes gives up, so WITH and
      // SELECT statements are never normalised.
      if (first_word) {
        if (!sameWord(word, "INSERT") && !sameWord(word, "UPDATE") && !sameWord(word, "DELETE") &&
            !sameWord(word, "REPLACE"))
          return false;
        first_word = false;
      }
      // Checked on every unquoted word, names included, so a column called limit also stops
      // normalisation.
      if (refusesParameters(word)) return false;
      // x'..' is a blob literal
      if ((word == "x" || word == "X") && p < s.size() && s[p] == '\'') return false;
      pos = p;
    } else {
      ++pos;
    }
  }
  // Without a semicolon, the rest of the text ends the shape and the length is the full size.
  out.shape.append(s.substr(copied));
  out.length = s.size();
  return !first_word;
}

sqlite3_stmt* StatementCache::Find(const std::string& shape) {
  auto it = index_.find(shape);
  if (it == index_.end()) return nullptr;
  // The hit moves to the front as most recently used; splice keeps the iterator held in index_
  // valid.
  entries_.splice(entries_.begin(), entries_, it->second);
  sqlite3_stmt* stmt = it->second->stmt.get();
  // Reset and cleared bindings leave the statement ready for a fresh set of values.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return stmt;
}

sqlite3_stmt* StatementCache::Store(const std::string& shape, SqliteStatement stmt) {
  // Evicts the least recently used entry at the back, whose statement is finalized as the entry is
  // destroyed.
  if (entries_.size() >= capacity_ && !entries_.empty()) {
    index_.erase(entries_.back().shape);
    entries_.pop_back();
  }
  entries_.push_front(Entry{shape, std::move(stmt)});
  // index_ points the shape at the new front entry.
  index_[entries_.front().shape] = entries_.begin();
  return entries_.front().stmt.get();
}

}  // namespace hourglide
