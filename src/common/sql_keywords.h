#pragma once
// The leading keyword of an SQL statement and what it says about the
// statement. The server and the command-line client decide "is this a query"
// here, so that both treat the same texts as queries.
#include <cstddef>
#include <string>
#include <string_view>

namespace hourglide {

// The upper-cased first word of a statement, after blanks and comments; empty
// when the text holds none.
std::string LeadingKeyword(std::string_view sql);

// Position after the blanks, comments and (when asked) semicolons that start
// at pos.
size_t SkipSqlFiller(std::string_view sql, size_t pos, bool semicolons);

// True for a text made only of blanks, comments and semicolons.
bool IsBlankSql(std::string_view sql);

// SELECT, WITH and VALUES start statements that return rows.
bool IsQueryKeyword(std::string_view keyword);
bool IsQueryStatement(std::string_view sql);

}  // namespace hourglide
