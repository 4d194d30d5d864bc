/*
 * Tests reading and editing separator-delimited lines: two readers take field n counting from 0,
 * ReplaceField swaps one field, and JoinWithSeparator joins two parts.
 */
#include "common/delimited_text.h"

#include <gtest/gtest.h>

namespace hourglide {
namespace {

TEST(DelimitedText, ExtractField) {
  // Both readers honour double quotes, so a separator inside them doesn't split. Only ExtractField
  // turns a doubled quote into one. Both trim blanks and give an empty string past the end, and a
  // quote never closed keeps the rest of the line as written.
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
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractField(c.line, c.separator, c.index), c.plain) << c.line << " #" << c.index;
    EXPECT_EQ(ExtractFieldSimple(c.line, c.separator, c.index), c.simple) << c.line << " #" << c.index;
  }
}

TEST(DelimitedText, ReplaceField) {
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
  for (const Case& c : cases) EXPECT_EQ(ReplaceField(c.line, c.value, ';', c.index), c.expected) << c.line;
}

TEST(DelimitedText, JoinWithSeparator) {
  // The separator is added only when both parts are non-empty.
  EXPECT_EQ(JoinWithSeparator("", ", ", "B"), "B");
  EXPECT_EQ(JoinWithSeparator("A", ", ", ""), "A");
  EXPECT_EQ(JoinWithSeparator("A", ", ", "B"), "A, B");
  EXPECT_EQ(JoinWithSeparator("", ", ", ""), "");
}

}  // namespace
}  // namespace hourglide
