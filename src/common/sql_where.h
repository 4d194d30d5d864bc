#pragma once
// Adding conditions to the WHERE clause of SQL statements. Keywords are found
// without regard to case.
#include <string>

namespace hourglide {

// Restricts a statement by a condition: joined with AND to an existing WHERE,
// placed before GROUP BY, HAVING or ORDER BY (found without regard to case).
std::string AddWhereCondition(const std::string& statement, const std::string& condition);

// conditions + " AND " + condition, or condition alone when there are none yet.
std::string AppendAnd(const std::string& conditions, const std::string& condition);

}  // namespace hourglide
