/*
 * Classifies a statement's leading keyword, cuts request text into lines, strips table qualifiers
 * from UPDATE SET targets and measures transaction statements, all before the text reaches SQLite.
 * SplitSqlLines scans byte by byte and skips over quoted strings, bracketed names and comments, so
 * a line break inside them does not end a line. UnqualifySetTargets walks the UPDATE header and
 * its SET list with a small tokenizer (nextToken and nameOf). It then copies the statement without
 * the qualifiers it found.
 */
#include "server/statement_split.h"

#include "common/sql_keywords.h"

namespace hourglide {

// Comparisons are exact against upper-case spellings, and query keywords are tested first.
StatementKind KindOf(const std::string& keyword) {
  if (IsQueryKeyword(keyword)) return StatementKind::Query;
  if (keyword == "INSERT" || keyword == "UPDATE" || keyword == "DELETE" || keyword == "REPLACE")
    return StatementKind::Change;
  if (keyword == "BEGIN") return StatementKind::Begin;
  if (keyword == "COMMIT" || keyword == "END") return StatementKind::Commit;
  if (keyword == "ROLLBACK") return StatementKind::Rollback;
  static const char* const kRefused[] = {"CREATE", "DROP",    "ALTER",   "ATTACH",    "DETACH",  "PRAGMA",
                                         "VACUUM", "ANALYZE", "REINDEX", "SAVEPOINT", "RELEASE", "EXPLAIN"};
  for (const char* k : kRefused)
    if (keyword == k) return StatementKind::Refused;
  // Unlisted keywords, including an empty one, fall to Other.
  return StatementKind::Other;
}

// A line beginning with any word not listed here always continues the previous chunk.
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
  auto emit = [&](size_t end) {
    // The line excludes its break; lines that are blank by IsBlankSql are dropped.
    std::string_view line = text.substr(start, end - start);
    if (!IsBlankSql(line)) lines.push_back(line);
  };
  while (pos < text.size()) {
    const char c = text[pos];
    // A doubled quote stays inside; an unterminated quote runs to the end of the text, so the rest
    // becomes one line. Example: "UPDATE T SET A='x<LF>y'<LF>DELETE FROM T" gives two lines, the
    // first holding the quoted break.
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
      if (pos < text.size()) ++pos;
    } else if (c == '[') {
      // Bracketed names have no escape; an unclosed bracket runs to the end of the text.
      const size_t end = text.find(']', pos + 1);
      pos = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      // A block comment may span lines without splitting them.
      const size_t end = text.find("*/", pos + 2);
      pos = end == std::string_view::npos ? text.size() : end + 2;
    } else if (c == '-' && pos + 1 < text.size() && text[pos + 1] == '-') {
      while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
    } else if (c == '\r' || c == '\n') {
      emit(pos);
      // CR LF counts as one break; a lone CR or LF also ends a line.
      if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      ++pos;
      start = pos;
    } else {
      ++pos;
    }
  }
  // Emits the last line when the text does not end with a break.
  if (start < text.size()) emit(text.size());
  return lines;
}

namespace {

// One token of a statement: enough of SQL's lexical rules to walk a SET list.
struct Token {
  // Word covers bare identifiers, keywords and numbers, Name quoted identifiers, Text string
  // literals, Punct any single other byte; begin and end are byte offsets, end exclusive.
  enum Kind { Word, Name, Text, Punct, End } kind;
  size_t begin, end;
};

Token nextToken(std::string_view s, size_t pos) {
  pos = SkipSqlFiller(s, pos, false);
  if (pos >= s.size()) return {Token::End, pos, pos};
  const char c = s[pos];
  // Returns the offset after the closing character; a doubled close character escapes it except
  // for ']', and an unclosed token ends at s.size().
  auto closeAt = [&](char close) {
    size_t p = pos + 1;
    while (p < s.size()) {
      if (s[p] == close) {
        if (close != ']' && p + 1 < s.size() && s[p + 1] == close) {
          p += 2;
          continue;
        }
        return p + 1;
      }
      ++p;
    }
    return s.size();
  };
  if (c == '\'') return {Token::Text, pos, closeAt('\'')};
  if (c == '"') return {Token::Name, pos, closeAt('"')};
  if (c == '`') return {Token::Name, pos, closeAt('`')};
  if (c == '[') return {Token::Name, pos, closeAt(']')};
  // A word starts with a letter, digit, '_' or a byte of 0x80 and up, and may continue with '$'.
  if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
    size_t p = pos;
    while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_' || s[p] == '$' ||
                            static_cast<unsigned char>(s[p]) >= 0x80))
      ++p;
    return {Token::Word, pos, p};
  }
  return {Token::Punct, pos, pos + 1};
}

// The bare name of an identifier token, upper-cased.
std::string nameOf(std::string_view s, const Token& t) {
  std::string_view text = s.substr(t.begin, t.end - t.begin);
  // Drops the first and last characters of a quoted name and upper-cases ASCII, so "Users",
  // "users" and [Users] all give "USERS".
  if (t.kind == Token::Name && text.size() >= 2) text = text.substr(1, text.size() - 2);
  std::string out;
  for (char c : text) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

bool isIdentifier(const Token& t) { return t.kind == Token::Word || t.kind == Token::Name; }

}  // namespace

std::optional<std::string> UnqualifySetTargets(std::string_view sql) {
  Token t = nextToken(sql, 0);
  if (t.kind != Token::Word || nameOf(sql, t) != "UPDATE") return std::nullopt;
  t = nextToken(sql, t.end);
  // "UPDATE OR REPLACE" skips both OR and the conflict word that follows it.
  if (t.kind == Token::Word && nameOf(sql, t) == "OR") t = nextToken(sql, nextToken(sql, t.end).end);
  if (!isIdentifier(t)) return std::nullopt;
  std::string table = nameOf(sql, t);
  t = nextToken(sql, t.end);
  // Only the table part is kept as the qualifier to remove: "main.Users" gives "USERS".
  if (t.kind == Token::Punct && sql[t.begin] == '.') {  // schema.table
    t = nextToken(sql, t.end);
    if (!isIdentifier(t)) return std::nullopt;
    table = nameOf(sql, t);
    t = nextToken(sql, t.end);
  }
  std::string alias;
  if (t.kind == Token::Word && nameOf(sql, t) == "AS") t = nextToken(sql, t.end);
  // An identifier other than SET after the table is taken as the alias, with or without AS.
  if (isIdentifier(t) && nameOf(sql, t) != "SET") {
    alias = nameOf(sql, t);
    t = nextToken(sql, t.end);
  }
  if (t.kind != Token::Word || nameOf(sql, t) != "SET") return std::nullopt;

  // Walk the assignments; remove "table." in front of each target.
  std::vector<std::pair<size_t, size_t>> cuts;
  size_t pos = t.end;
  for (;;) {
    Token first = nextToken(sql, pos);
    // The walk stops at an assignment that does not begin with an identifier, such as a
    // parenthesised column list.
    if (!isIdentifier(first)) break;
    Token dot = nextToken(sql, first.end);
    if (dot.kind == Token::Punct && sql[dot.begin] == '.') {
      const std::string qualifier = nameOf(sql, first);
      // Only qualifiers naming the table or its alias are cut: in "UPDATE Users u SET u.A = 1,
      // Other.B = 2" only "u." goes.
      if (qualifier == table || (!alias.empty() && qualifier == alias)) {
        const Token column = nextToken(sql, dot.end);
        // The cut runs from the qualifier to the column's first byte, taking the dot and any
        // filler around it.
        cuts.emplace_back(first.begin, column.begin);
      }
    }
    // Skip to the next top-level comma, or stop at the end of the SET list.
    int depth = 0;
    // depth counts parentheses, so commas inside function calls do not end an assignment; WHERE,
    // FROM, RETURNING, ORDER, LIMIT or ';' at depth 0 end the SET list.
    Token u = nextToken(sql, first.end);
    bool more = false;
    for (; u.kind != Token::End; u = nextToken(sql, u.end)) {
      if (u.kind == Token::Punct) {
        const char c = sql[u.begin];
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (c == ',' && depth == 0) {
          more = true;
          break;
        } else if (c == ';' && depth == 0) {
          break;
        }
      } else if (u.kind == Token::Word && depth == 0) {
        const std::string w = nameOf(sql, u);
        if (w == "WHERE" || w == "FROM" || w == "RETURNING" || w == "ORDER" || w == "LIMIT") break;
      }
    }
    if (!more) break;
    pos = u.end;
  }
  // Without qualified targets the caller keeps its original text.
  if (cuts.empty()) return std::nullopt;
  std::string out;
  out.reserve(sql.size());
  size_t from = 0;
  // The cuts are in ascending order, as the assignments were walked left to right, so the gaps
  // between them are copied in turn.
  for (const auto& [begin, end] : cuts) {
    out.append(sql.substr(from, begin - from));
    from = end;
  }
  out.append(sql.substr(from));
  return out;
}

size_t TransactionStatementLength(std::string_view sql) {
  // Example: "BEGIN TRANSACTION; INSERT ..." gives 18, the length through the ';'.
  const size_t semicolon = sql.find(';');
  return semicolon == std::string_view::npos ? sql.size() : semicolon + 1;
}

}  // namespace hourglide
