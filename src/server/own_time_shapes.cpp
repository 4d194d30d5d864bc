/*
 * Decides whether a normalized statement only inserts or deletes the caller's own unapproved time
 * entries. The shape text is tokenized into a small subset of SQL. A Reader then walks the tokens,
 * pairing each ? marker in order with the statement's next bound value. ownInsert and ownDelete
 * each accept one fixed grammar over EmployeeTime. IsOwnTimeShape also requires every token and
 * every value to be used up, so trailing clauses or spare values reject the statement.
 */
#include "server/own_time_shapes.h"

#include <array>
#include <cctype>
#include <variant>
#include <vector>

namespace hourglide {

namespace {

// The text views point into the shape string, which must outlive the tokens.
struct Token {
  enum Kind { Word, Name, Marker, Punct } kind;  // Word: bare word; Name: quoted identifier
  std::string_view text;
};

// Bytes from 0x80 upward count as word characters, so a UTF-8 name stays one word.
bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Case-insensitive for ASCII letters only; other bytes must match exactly.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Tokens of a shape; false for anything outside the small language below
// (a quoted identifier with an escaped quote, a string, an unknown character).
bool tokenize(std::string_view s, std::vector<Token>& out) {
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      // An unterminated block comment rejects the whole shape.
      const size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else if (c == '[' || c == '"' || c == '`') {
      // A bracketed name ends at ']'; a name in double quotes or backticks ends at the same
      // character.
      const char close = c == '[' ? ']' : c;
      const size_t end = s.find(close, i + 1);
      if (end == std::string_view::npos) return false;
      // A doubled closing quote would be an escaped quote inside the name, which this language
      // rejects.
      if (close != ']' && end + 1 < s.size() && s[end + 1] == close) return false;
      // The token's text excludes its delimiters, so [Date] and "Date" both match the column Date.
      out.push_back({Token::Name, s.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else if (isWordChar(c)) {
      size_t end = i;
      while (end < s.size() && isWordChar(s[end])) ++end;
      out.push_back({Token::Word, s.substr(i, end - i)});
      i = end;
    } else if (c == '?') {
      out.push_back({Token::Marker, s.substr(i, 1)});
      ++i;
    } else if (c == '(' || c == ')' || c == ',' || c == '-') {
      // A lone '-' is kept for negative literals; "--" has already been taken as a comment above.
      out.push_back({Token::Punct, s.substr(i, 1)});
      ++i;
    } else if (c == '=' || c == '<' || c == '>' || c == '!') {
      size_t end = i + 1;
      // Forms the two-character operators ==, <=, >=, != and <>. A '=' followed by '<' stays a
      // single '='.
      if (end < s.size() && (s[end] == '=' || (c == '<' && s[end] == '>'))) ++end;
      const std::string_view op = s.substr(i, end - i);
      // '!' is only valid as part of "!=".
      if (op == "!") return false;
      out.push_back({Token::Punct, op});
      i = end;
    } else {
      return false;
    }
  }
  return true;
}

// The index of each name is its column number: EmployeeID is 0 and Approved is 7.
constexpr std::array<std::string_view, 8> kColumns = {"EmployeeID", "Date",  "ClientID", "ProjectID",
                                                      "TaskID",     "Hours", "Comments", "Approved"};
constexpr int kEmployeeId = 0;
constexpr int kApproved = 7;

// Matches bare words or quoted names against the columns, ignoring case; markers and punctuation
// give -1.
int columnOf(const Token& t) {
  if (t.kind != Token::Word && t.kind != Token::Name) return -1;
  for (size_t i = 0; i < kColumns.size(); ++i)
    if (sameText(t.text, kColumns[i])) return static_cast<int>(i);
  return -1;
}

class Reader {
 public:
  // Holds references, so the token vector and the statement must outlive the Reader.
  Reader(const std::vector<Token>& tokens, const NormalizedStatement& statement)
      : tokens_(tokens), values_(statement.values) {}

  bool done() const { return at_ == tokens_.size(); }
  bool keyword(std::string_view word) {
    if (at_ < tokens_.size() && tokens_[at_].kind == Token::Word && sameText(tokens_[at_].text, word)) {
      ++at_;
      return true;
    }
    return false;
  }
  bool punct(std::string_view p) {
    if (at_ < tokens_.size() && tokens_[at_].kind == Token::Punct && tokens_[at_].text == p) {
      ++at_;
      return true;
    }
    return false;
  }
  bool comparison() {
    for (std::string_view op : {"=", "==", "<>", "!=", "<", "<=", ">", ">="})
      if (punct(op)) return true;
    return false;
  }
  // An unqualified table or column name.
  bool name(std::string_view wanted) {
    // Accepts a bare word or a quoted name.
    if (at_ < tokens_.size() && tokens_[at_].kind != Token::Marker && tokens_[at_].kind != Token::Punct &&
        sameText(tokens_[at_].text, wanted)) {
      ++at_;
      return true;
    }
    return false;
  }
  int column() {
    if (at_ >= tokens_.size()) return -1;
    const int c = columnOf(tokens_[at_]);
    if (c >= 0) ++at_;
    return c;
  }
  // A literal's marker; *value is its value.
  bool marker(const std::variant<std::string, int64_t, double>** value) {
    // Fails when no bound value is left for the marker.
    if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Marker || next_ >= values_.size()) return false;
    ++at_;
    *value = &values_[next_++];
    return true;
  }
  // A literal of a plain value (a number may carry its minus sign).
  bool value() {
    const std::variant<std::string, int64_t, double>* ignored = nullptr;
    // The optional minus is consumed before the marker.
    punct("-");
    return marker(&ignored);
  }
  // FALSE, or a marker bound to the integer 0.
  bool unapproved() {
    // Only the keyword FALSE or an int64 bound to 0 counts; 0.0 or "0" do not.
    if (keyword("FALSE")) return true;
    const std::variant<std::string, int64_t, double>* value = nullptr;
    if (!marker(&value)) return false;
    const int64_t* n = std::get_if<int64_t>(value);
    return n && *n == 0;
  }
  bool allValuesUsed() const { return next_ == values_.size(); }

 private:
  const std::vector<Token>& tokens_;
  const std::vector<std::variant<std::string, int64_t, double>>& values_;
  size_t at_ = 0;
  size_t next_ = 0;
};

// The ID must be bound as a string equal to the caller's ID, byte for byte.
bool isOwnId(const std::variant<std::string, int64_t, double>* value, const std::string& employeeId) {
  const std::string* text = std::get_if<std::string>(value);
  return text && *text == employeeId;
}

bool ownInsert(Reader& r, const std::string& employeeId) {
  // The accepted form is INSERT INTO EmployeeTime (columns) VALUES (values), one value per column.
  if (!r.keyword("INTO") || !r.name("EmployeeTime") || !r.punct("(")) return false;
  std::vector<int> columns;
  do {
    const int c = r.column();
    if (c < 0) return false;
    // A repeated column rejects, so EmployeeID cannot be given twice.
    for (int seen : columns)
      if (seen == c) return false;
    columns.push_back(c);
  } while (r.punct(","));
  // The value loop below runs exactly once per column, and a closing parenthesis must follow, so
  // the counts must match.
  if (!r.punct(")") || !r.keyword("VALUES") || !r.punct("(")) return false;
  bool ownId = false;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0 && !r.punct(",")) return false;
    if (columns[i] == kApproved) {
      if (!r.unapproved()) return false;
      continue;
    }
    if (columns[i] != kEmployeeId) {
      if (!r.value()) return false;
      continue;
    }
    const std::variant<std::string, int64_t, double>* value = nullptr;
    if (!r.marker(&value)) return false;
    ownId = isOwnId(value, employeeId);
  }
  // Without an EmployeeID column ownId stays false and the insert is rejected.
  return ownId && r.punct(")");
}

bool ownDelete(Reader& r, const std::string& employeeId) {
  if (!r.keyword("FROM") || !r.name("EmployeeTime") || !r.keyword("WHERE")) return false;
  bool ownId = false, unapproved = false;
  // The WHERE clause must be conditions joined by AND, each starting with a known column.
  do {
    const int c = r.column();
    if (c < 0) return false;
    const std::variant<std::string, int64_t, double>* value = nullptr;
    // BETWEEN consumes its own AND, so "Hours BETWEEN ? AND ? AND ..." parses as two conditions.
    if (r.keyword("BETWEEN")) {
      if (!r.value() || !r.keyword("AND") || !r.value()) return false;
    } else if (c == kApproved && r.punct("=")) {
      if (!r.unapproved()) return false;
      unapproved = true;
    } else if (c == kEmployeeId && r.punct("=")) {
      // Another employee's ID does not reject here, but sets ownId only if it matches the caller.
      if (!r.marker(&value)) return false;
      if (isOwnId(value, employeeId)) ownId = true;
    } else {
      if (!r.comparison() || !r.value()) return false;
    }
  } while (r.keyword("AND"));
  // A delete passes only when it names both the caller's ID and unapproved rows.
  return ownId && unapproved;
}

}  // namespace

bool IsOwnTimeShape(const NormalizedStatement& statement, const std::string& employeeId) {
  // An empty employee ID never matches.
  if (employeeId.empty()) return false;
  std::vector<Token> tokens;
  tokens.reserve(48);
  if (!tokenize(statement.shape, tokens)) return false;
  Reader r(tokens, statement);
  bool ok = false;
  if (r.keyword("INSERT"))
    ok = ownInsert(r, employeeId);
  else if (r.keyword("DELETE"))
    ok = ownDelete(r, employeeId);
  // Leftover tokens or unused bound values reject an otherwise valid statement.
  return ok && r.done() && r.allValuesUsed();
}

}  // namespace hourglide
