#pragma once
// Text routines for separated lines ("a;b;c", "id|code|name") and for adding
// conditions to SQL statements. Single-byte text; characters compare exactly
// unless a routine says otherwise.
#include <string>

namespace hourglide {

// Field `index` (from 0) of a line divided by `separator`. Double quotes protect
// separators; a doubled quote stands for one quote; a field wrapped in quotes
// loses them; the result is trimmed. Empty beyond the last field.
std::string ExtractField(const std::string& line, char separator, int index);

// The same with the grid's file rule: every quote toggles protection, doubled
// quotes are kept as they are, only the wrapping pair is removed.
std::string ExtractFieldSimple(const std::string& line, char separator, int index);

// The line with the text of field `index` replaced by `value` (no quoting).
// A line with fewer separators gets `value` appended to its end.
std::string ReplaceField(const std::string& line, const std::string& value, char separator, int index);

// Restricts a statement by a condition: joined with AND to an existing WHERE,
// placed before GROUP BY, HAVING or ORDER BY (found without regard to case).
std::string AddWhereCondition(const std::string& statement, const std::string& condition);

// first + separator + second when both are non-empty, otherwise first + second.
std::string JoinWithSeparator(const std::string& first, const std::string& separator,
                              const std::string& second);

// conditions + " AND " + condition, or condition alone when there are none yet.
std::string AppendAnd(const std::string& conditions, const std::string& condition);

}  // namespace hourglide
