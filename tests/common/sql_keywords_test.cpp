/*
 * Checks how the leading keyword of a statement is found and which keywords count as a query.
 */
#include "common/sql_keywords.h"

#include <gtest/gtest.h>

namespace hourglide {
namespace {

TEST(SqlKeywords, QueriesAreTheStatementsThatReturnRows) {
  struct Case {
    const char* sql;
    const char* keyword;
    bool query;
  } cases[] = {
      {"SELECT * FROM Clients", "SELECT", true},
      {"  select\t1", "SELECT", true},
      {"WITH x AS (SELECT 1) SELECT * FROM x", "WITH", true},
      {"values (1), (2)", "VALUES", true},
      {"-- last week\n/* totals */ SELECT 1", "SELECT", true},
      {"SELECTED", "SELECTED", false},
      {"INSERT INTO T SELECT * FROM U", "INSERT", false},
      {"DELETE FROM T", "DELETE", false},
      {"", "", false},
      {"/* unterminated", "", false},
  };
  // Blanks and both comment styles are skipped and the word is uppercased. The word must be whole,
  // so SELECTED is not SELECT. Only the SELECT, WITH and VALUES rows are queries here, and an
  // unterminated comment yields no keyword.
  for (const Case& c : cases) {
    EXPECT_EQ(LeadingKeyword(c.sql), c.keyword) << c.sql;
    EXPECT_EQ(IsQueryStatement(c.sql), c.query) << c.sql;
  }
  // Text made only of semicolons, blanks and comments is blank; any other character makes it not
  // blank.
  EXPECT_TRUE(IsBlankSql(" ;\n-- only a comment\n;"));
  EXPECT_FALSE(IsBlankSql("; x"));
}

}  // namespace
}  // namespace hourglide
