#include "common/sql_where.h"

#include "common/text.h"

namespace hourglide {

namespace {

// Position of the keyword (followed by a blank or line break) without regard
// to case, or npos.
size_t FindKeyword(const std::string& upper, const char* keyword) {
  std::string k = keyword;
  size_t from = 0;
  while (true) {
    size_t p = upper.find(k, from);
    if (p == std::string::npos) return p;
    size_t after = p + k.size();
    if (after < upper.size()) {
      char c = upper[after];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return p;
    }
    from = p + 1;
  }
}

}  // namespace

std::string AddWhereCondition(const std::string& t, const std::string& w) {
  if (w.empty()) return t;
  std::string upper = UpperCase(t);
  size_t where = FindKeyword(upper, "WHERE");
  size_t group = FindKeyword(upper, "GROUP BY");
  size_t having = FindKeyword(upper, "HAVING");
  size_t order = FindKeyword(upper, "ORDER BY");
  constexpr size_t none = std::string::npos;
  if (where == none && group == none && having == none && order == none) return t + " WHERE " + w;
  std::string joiner = where != none ? " AND " : " WHERE ";
  size_t at = group != none ? group : having != none ? having : order;
  if (at == none) return t + joiner + w;
  // The character before the keyword (a blank or line break) stands once
  // before the joiner and once after the condition.
  std::string tail = at > 0 ? t.substr(at - 1) : " " + t;
  return t.substr(0, at) + joiner + w + tail;
}

std::string AppendAnd(const std::string& conditions, const std::string& condition) {
  if (conditions.empty()) return condition;
  if (condition.empty()) return conditions;  // never leave a dangling AND
  return conditions + " AND " + condition;
}

}  // namespace hourglide
