/*
 * Covers the delimited-field helpers and the statement builders. ExtractField and
 * ExtractFieldSimple read one field of a separated line, ReplaceField writes one, and
 * AddWhereCondition, JoinWithSeparator and AppendAnd assemble SQL text. Each table row feeds one
 * call and names its input in the failure message.
 */
#include "common/sql_text.h"

#include <gtest/gtest.h>

namespace hourglide {
namespace {

TEST(SqlText, ExtractField) {
  struct Case {
    const char* line;
    char separator;
    int index;
    const char* plain;   // ExtractField
    const char* simple;  // ExtractFieldSimple
  } cases[] = {
      {"a;b;d", ';', 1, "b", "b"},
      {"a;\"b;e\";d", ';', 1, "b;e", "b;e"},
      {"a;\"b;e\";d", ';', 2, "d", "d"},
      {"\"x\"\"y\"", ';', 0, "x\"y", "x\"\"y"},
      {"\"a\"\"\";b", ';', 1, "b", "b"},
      {"a;b", ';', 5, "", ""},
      {" a ;b", ';', 0, "a", "a"},
      {"-1|C1||Acme Ltd", '|', 1, "C1", "C1"},
      {"-1|C1||Acme Ltd", '|', 2, "", ""},
      {"-1|C1||Acme Ltd", '|', 3, "Acme Ltd", "Acme Ltd"},
      {"", ';', 0, "", ""},
      {"a;b;", ';', 2, "", ""},
      {"\"", ';', 0, "", ""},
      {"\"unclosed;x", ';', 0, "\"unclosed;x", "\"unclosed;x"},
      {"\" padded \";x", ';', 0, "padded", "padded"},
  };
  // Quoted fields may hold the separator. ExtractField undoubles inner quotes, while
  // ExtractFieldSimple leaves them doubled. Fields are trimmed. An index past the end or a lone
  // quote gives empty text, and an unclosed quote returns the rest of the line unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractField(c.line, c.separator, c.index), c.plain) << c.line << " #" << c.index;
    EXPECT_EQ(ExtractFieldSimple(c.line, c.separator, c.index), c.simple) << c.line << " #" << c.index;
  }
}

TEST(SqlText, ReplaceField) {
  struct Case {
    const char* line;
    const char* value;
    int index;
    const char* expected;
  } cases[] = {
      {"a;b;d", "X", 1, "a;X;d"},       {"a;b;d", "X", 0, "X;b;d"},   {"a;b;d", "X", 2, "a;b;X"},
      {"a;b", "X", 2, "a;bX"},          {"a;;c", "X", 1, "a;X;c"},    {"", "X", 0, "X"},
      {"a;\"b;c\"", "X", 1, "a;X;c\""},  // quotes play no part
      {"a;b;d", "", 1, "a;;d"},
  };
  // Fields are counted by separators alone; an index past the last field appends the value to that
  // field with no separator, so 'a;b' at index 2 becomes 'a;bX'.
  for (const Case& c : cases) EXPECT_EQ(ReplaceField(c.line, c.value, ';', c.index), c.expected) << c.line;
}

TEST(SqlText, AddWhereCondition) {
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
  // When a WHERE exists the condition joins it with ' AND '; otherwise ' WHERE ' is added. The
  // text goes before the first ORDER BY, GROUP BY or HAVING, found regardless of case, leaving a
  // double blank there, or at the end when none exists. An empty condition changes nothing.
  for (const Case& c : cases) EXPECT_EQ(AddWhereCondition(c.statement, c.condition), c.expected) << c.statement;
}

TEST(SqlText, JoinWithSeparatorAndAppendAnd) {
  // The separator is left out when either side is empty; AppendAnd does the same with ' AND '.
  EXPECT_EQ(JoinWithSeparator("", ", ", "B"), "B");
  EXPECT_EQ(JoinWithSeparator("A", ", ", ""), "A");
  EXPECT_EQ(JoinWithSeparator("A", ", ", "B"), "A, B");
  EXPECT_EQ(JoinWithSeparator("", ", ", ""), "");
  EXPECT_EQ(AppendAnd("", "X=1"), "X=1");
  EXPECT_EQ(AppendAnd("A=1", "X=1"), "A=1 AND X=1");
  EXPECT_EQ(AppendAnd("A=1", ""), "A=1");
}

}  // namespace
}  // namespace hourglide
