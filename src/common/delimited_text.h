#pragma once
// Fields of separated lines ("a;b;c", "id|code|name"). Single-byte text;
// characters compare exactly.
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

// first + separator + second when both are non-empty, otherwise first + second.
std::string JoinWithSeparator(const std::string& first, const std::string& separator,
                              const std::string& second);

}  // namespace hourglide
