#include "common/sql_keywords.h"

#include <cctype>

namespace hourglide {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

size_t SkipSqlFiller(std::string_view s, size_t pos, bool semicolons) {
  while (pos < s.size()) {
    const char c = s[pos];
    if (isBlank(c) || (semicolons && c == ';')) {
      ++pos;
    } else if (c == '-' && pos + 1 < s.size() && s[pos + 1] == '-') {
      while (pos < s.size() && s[pos] != '\n') ++pos;
    } else if (c == '/' && pos + 1 < s.size() && s[pos + 1] == '*') {
      const size_t end = s.find("*/", pos + 2);
      // An unclosed block comment swallows the rest of the text.
      pos = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      break;
    }
  }
  return pos;
}

std::string LeadingKeyword(std::string_view sql) {
  size_t pos = SkipSqlFiller(sql, 0, false);
  std::string word;
  // Only letters and underscores make up the word, so "(SELECT" or a leading digit gives an empty
  // keyword.
  while (pos < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[pos])) || sql[pos] == '_')) {
    word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[pos]))));
    ++pos;
  }
  return word;
}

bool IsBlankSql(std::string_view sql) { return SkipSqlFiller(sql, 0, true) == sql.size(); }

bool IsQueryKeyword(std::string_view keyword) {
  return keyword == "SELECT" || keyword == "WITH" || keyword == "VALUES";
}

bool IsQueryStatement(std::string_view sql) { return IsQueryKeyword(LeadingKeyword(sql)); }

}  // namespace hourglide
