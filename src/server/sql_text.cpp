#include "server/sql_text.h"

#include <cctype>

namespace hourglide {

namespace {

// The six ASCII whitespace characters, matched one by one so the locale plays no part.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Position after blanks, comments and (when asked) semicolons starting at pos.
size_t skipFiller(std::string_view s, size_t pos, bool semicolons) {
  while (pos < s.size()) {
    const char c = s[pos];
    if (isBlank(c) || (semicolons && c == ';')) {
      ++pos;
    } else if (c == '-' && pos + 1 < s.size() && s[pos + 1] == '-') {
      while (pos < s.size() && s[pos] != '\n') ++pos;
    } else if (c == '/' && pos + 1 < s.size() && s[pos + 1] == '*') {
      const size_t end = s.find("*/", pos + 2);
      pos = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      break;
    }
  }
  return pos;
}

}  // namespace

std::string LeadingKeyword(std::string_view sql) {
  // Semicolons are not skipped here, so ";SELECT" yields an empty word.
  size_t pos = skipFiller(sql, 0, false);
  std::string word;
  // Only letters and underscore count, so a digit ends the word: "END2" yields "END".
  while (pos < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[pos])) || sql[pos] == '_')) {
    word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[pos]))));
    ++pos;
  }
  return word;
}

// True for empty text and for text made only of whitespace, comments and semicolons, such as " ;
// -- x".
bool IsBlankSql(std::string_view sql) { return skipFiller(sql, 0, true) == sql.size(); }

// Expects the upper-cased word from LeadingKeyword; any keyword not listed, the empty one
// included, is Refused.
StatementKind KindOf(const std::string& keyword) {
  if (keyword == "SELECT" || keyword == "WITH" || keyword == "VALUES") return StatementKind::Query;
  if (keyword == "INSERT" || keyword == "UPDATE" || keyword == "DELETE" || keyword == "REPLACE")
    return StatementKind::Change;
  if (keyword == "BEGIN") return StatementKind::Begin;
  if (keyword == "COMMIT" || keyword == "END") return StatementKind::Commit;
  if (keyword == "ROLLBACK") return StatementKind::Rollback;
  return StatementKind::Refused;
}

bool StartsStatement(const std::string& keyword) {
  static const char* const kStarters[] = {
      "SELECT", "WITH",   "VALUES", "INSERT", "UPDATE", "DELETE",  "REPLACE", "BEGIN",
      "COMMIT", "END",    "ROLLBACK", "CREATE", "DROP", "ALTER",   "ATTACH",  "DETACH",
      "PRAGMA", "VACUUM", "ANALYZE", "REINDEX", "SAVEPOINT", "RELEASE", "EXPLAIN"};
  for (const char* k : kStarters)
    if (keyword == k) return true;
  return false;
}

std::vector<std::string_view> SplitSqlLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t pos = 0;
  // Each view spans [start, end) without its line break; lines that IsBlankSql accepts are
  // dropped.
  auto emit = [&](size_t end) {
    std::string_view line = text.substr(start, end - start);
    if (!IsBlankSql(line)) lines.push_back(line);
  };
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\'' || c == '"' || c == '`') {
      // quoted value or name; a doubled quote stays inside
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == c) {
          if (pos + 1 < text.size() && text[pos + 1] == c) {
            pos += 2;
            continue;
          }
          break;
        }
        ++pos;
      }
      // Steps past the closing quote; an unclosed quote leaves pos at the end, so the rest of the
      // text forms one line.
      if (pos < text.size()) ++pos;
    } else if (c == '[') {
      // Bracketed names have no escape; an unclosed [ runs to the end of the text.
      const size_t end = text.find(']', pos + 1);
      pos = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      const size_t end = text.find("*/", pos + 2);
      pos = end == std::string_view::npos ? text.size() : end + 2;
    } else if (c == '-' && pos + 1 < text.size() && text[pos + 1] == '-') {
      while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
    } else if (c == '\r' || c == '\n') {
      // Breaks inside quotes or block comments never reach here, so a multi-line string stays
      // within one view; a line comment stops before \r or \n so its break is still seen.
      emit(pos);
      // "\r\n" counts as one break; a lone "\r" also ends a line.
      if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      ++pos;
      start = pos;
    } else {
      ++pos;
    }
  }
  // Emits a last line that has no trailing break; when the text ends with a break, start equals
  // its size and nothing is added.
  if (start < text.size()) emit(text.size());
  return lines;
}

size_t TransactionStatementLength(std::string_view sql) {
  // Length of the first statement including its semicolon: "BEGIN; SELECT 1" gives 6, and text
  // with no semicolon gives its full size.
  const size_t semicolon = sql.find(';');
  return semicolon == std::string_view::npos ? sql.size() : semicolon + 1;
}

}  // namespace hourglide
