/*
 * Picks fields out of separated lines while keeping quoted separators inside a field, and replaces
 * a field by its position. It also adds WHERE conditions to SQL statements. SkipToField and Finish
 * serve both extractors: the first finds where a field starts, and the second removes a wrapping
 * quote pair and trims. FindKeyword locates clause keywords in an upper-cased copy, so positions
 * match the original text.
 */
#include "common/sql_text.h"

#include "common/text.h"

namespace hourglide {

namespace {

// Position just after the `index`-th unprotected separator, or the line's end.
size_t SkipToField(const std::string& s, char separator, int index, bool pairs_escape) {
  size_t i = 0;
  int count = 0;
  bool quoted = false;
  while (count < index && i < s.size()) {
    char c = s[i];
    if (c == '"') {
      // With pairs_escape a doubled quote is stepped over without changing protection; without it,
      // each quote toggles.
      if (pairs_escape && i + 1 < s.size() && s[i + 1] == '"') {
        i += 2;
        continue;
      }
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      ++count;
    }
    ++i;
  }
  return i;
}

std::string Finish(std::string field) {
  // Quotes are removed before trimming, so blanks outside the quotes keep them. A field of one
  // lone quote becomes empty.
  if (!field.empty() && field.front() == '"' && field.back() == '"')
    field = field.size() >= 2 ? field.substr(1, field.size() - 2) : std::string();
  return Trim(field);
}

// Position of the keyword (followed by a blank or line break) without regard
// to case, or npos.
size_t FindKeyword(const std::string& upper, const char* keyword) {
  std::string k = keyword;
  size_t from = 0;
  while (true) {
    size_t p = upper.find(k, from);
    if (p == std::string::npos) return p;
    // A keyword at the very end of the text has no blank after it and is not accepted.
    size_t after = p + k.size();
    if (after < upper.size()) {
      char c = upper[after];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return p;
    }
    from = p + 1;
  }
}

}  // namespace

// Example: x;"a;b";y with index 1 starts after the first ";". The quoted ";" does not end the
// field, and Finish turns "a;b" in quotes into a;b.
std::string ExtractField(const std::string& s, char separator, int index) {
  size_t i = SkipToField(s, separator, index, true);
  std::string field;
  bool quoted = false;
  while (i < s.size()) {
    char c = s[i];
    if (c == separator && !quoted) break;
    if (c == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        field += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
    }
    field += c;
    ++i;
  }
  return Finish(field);
}

std::string ExtractFieldSimple(const std::string& s, char separator, int index) {
  size_t i = SkipToField(s, separator, index, false);
  std::string field;
  bool quoted = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == separator && !quoted) break;
    if (c == '"') quoted = !quoted;
    field += c;
  }
  return Finish(field);
}

std::string ReplaceField(const std::string& s, const std::string& value, char separator, int index) {
  size_t i = 0;
  int count = 0;
  // Separators are counted without regard to quotes here.
  while (count < index && i < s.size()) {
    if (s[i] == separator) ++count;
    ++i;
  }
  std::string out = s.substr(0, i);
  out += value;
  while (i < s.size() && s[i] != separator) ++i;
  out += s.substr(i);
  return out;
}

std::string AddWhereCondition(const std::string& t, const std::string& w) {
  if (w.empty()) return t;
  std::string upper = UpperCase(t);
  size_t where = FindKeyword(upper, "WHERE");
  size_t group = FindKeyword(upper, "GROUP BY");
  size_t having = FindKeyword(upper, "HAVING");
  size_t order = FindKeyword(upper, "ORDER BY");
  constexpr size_t none = std::string::npos;
  // With no WHERE and no later clause, the statement simply gets " WHERE " and the condition at
  // its end.
  if (where == none && group == none && having == none && order == none) return t + " WHERE " + w;
  std::string joiner = where != none ? " AND " : " WHERE ";
  // GROUP BY is taken before HAVING and HAVING before ORDER BY, each found independently anywhere
  // in the text. When WHERE is the only keyword found, the condition goes at the end.
  size_t at = group != none ? group : having != none ? having : order;
  if (at == none) return t + joiner + w;
  // The character before the keyword (a blank or line break) stands once
  // before the joiner and once after the condition.
  std::string tail = at > 0 ? t.substr(at - 1) : " " + t;
  // Example: "SELECT * FROM t ORDER BY a" with "x=1" finds ORDER at 16 and gives "SELECT * FROM t
  // WHERE x=1 ORDER BY a".
  return t.substr(0, at) + joiner + w + tail;
}

std::string JoinWithSeparator(const std::string& first, const std::string& separator,
                              const std::string& second) {
  // Example: ("a", ", ", "") gives "a", with no separator left hanging.
  if (!first.empty() && !second.empty()) return first + separator + second;
  return first + second;
}

std::string AppendAnd(const std::string& conditions, const std::string& condition) {
  if (conditions.empty()) return condition;
  if (condition.empty()) return conditions;  // never leave a dangling AND
  return conditions + " AND " + condition;
}

}  // namespace hourglide
