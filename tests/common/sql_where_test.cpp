/*
 * Checks AddWhereCondition and AppendAnd from the sql_where header against the same expectations
 * the SqlText suite holds.
 */
#include "common/sql_where.h"

#include <gtest/gtest.h>

namespace hourglide {
namespace {

TEST(SqlWhere, AddWhereCondition) {
  struct Case {
    const char* statement;
    const char* condition;
    const char* expected;
  } cases[] = {
      {"SELECT * FROM T", "A=1", "SELECT * FROM T WHERE A=1"},
      {"SELECT * FROM T", "", "SELECT * FROM T"},
      {"SELECT * FROM T WHERE B=2", "A=1", "SELECT * FROM T WHERE B=2 AND A=1"},
      {"SELECT * FROM T WHERE B=2 ORDER BY D", "A=1", "SELECT * FROM T WHERE B=2  AND A=1 ORDER BY D"},
      {"select * from t where b=2 order by d", "A=1", "select * from t where b=2  AND A=1 order by d"},
      {"SELECT * FROM T ORDER BY D", "A=1", "SELECT * FROM T  WHERE A=1 ORDER BY D"},
      {"SELECT C, SUM(H) FROM T GROUP BY C ORDER BY C", "A=1",
       "SELECT C, SUM(H) FROM T  WHERE A=1 GROUP BY C ORDER BY C"},
      {"SELECT C FROM T WHERE B=2 GROUP BY C HAVING COUNT(*)>1", "A=1",
       "SELECT C FROM T WHERE B=2  AND A=1 GROUP BY C HAVING COUNT(*)>1"},
      {"SELECT C FROM T HAVING X>1 ORDER BY C", "A=1", "SELECT C FROM T  WHERE A=1 HAVING X>1 ORDER BY C"},
      {"SELECT *\nFROM T\nWHERE B=2\nORDER BY D", "A=1", "SELECT *\nFROM T\nWHERE B=2\n AND A=1\nORDER BY D"},
      // A keyword ends at a line break as well as at a blank.
      {"SELECT * FROM T WHERE\nB=2", "A=1", "SELECT * FROM T WHERE\nB=2 AND A=1"},
      // The search is textual: a keyword inside a quoted value counts.
      {"SELECT * FROM T WHERE N='ORDER BY X'", "A=1", "SELECT * FROM T WHERE N=' AND A=1'ORDER BY X'"},
      {"ORDER BY D", "A=1", " WHERE A=1 ORDER BY D"},
  };
  // Example: 'SELECT * FROM T WHERE B=2 ORDER BY D' splits before ORDER BY into 'SELECT * FROM T
  // WHERE B=2 '. Then ' AND A=1' is added, and then ' ORDER BY D' follows, hence the two blanks. A
  // statement that is only 'ORDER BY D' gets ' WHERE A=1' in front of it.
  for (const Case& c : cases) EXPECT_EQ(AddWhereCondition(c.statement, c.condition), c.expected) << c.statement;
}

TEST(SqlWhere, AppendAnd) {
  // The AND joiner appears only when both sides are non-empty.
  EXPECT_EQ(AppendAnd("", "X=1"), "X=1");
  EXPECT_EQ(AppendAnd("A=1", "X=1"), "A=1 AND X=1");
  EXPECT_EQ(AppendAnd("A=1", ""), "A=1");
}

}  // namespace
}  // namespace hourglide
