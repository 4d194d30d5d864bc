/*
 * Tests the tool's output formatting: result tables printed as aligned text with a row count or as
 * CSV, and input split into one statement per line.
 */
#include "tools/sql_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hourglide {
namespace {

TResultTable clients() {
  TResultTable t;
  t.Columns = {{"ClientID", false}, {"Name", false}, {"Rate", true}};
  t.Rows = {{"C1", "Acme Ltd", "7.5"}, {"C22", "Zürich \"AG\", Büro\nNord", "120"}, {"C3", "", ""}};
  return t;
}

TEST(SqlOutput, AlignedColumns) {
  // A newline in a value prints as a space, widths count characters rather than bytes, and C3's
  // empty last cell leaves no trailing spaces.
  EXPECT_EQ(FormatAligned(clients()),
            " ClientID | Name                   | Rate\n"
            "----------+------------------------+------\n"
            " C1       | Acme Ltd               |  7.5\n"
            " C22      | Zürich \"AG\", Büro Nord |  120\n"
            " C3       |                        |\n"
            "(3 rows)\n");
  TResultTable one;
  one.Columns = {{"X", false}};
  one.Rows = {{"1"}};
  EXPECT_EQ(FormatAligned(one), " X\n---\n 1\n(1 row)\n");
}

TEST(SqlOutput, Csv) {
  // CSV keeps the newline inside the quoted field, doubles inner quotes and ends each row with
  // CRLF.
  EXPECT_EQ(FormatCsv(clients()),
            "ClientID,Name,Rate\r\n"
            "C1,Acme Ltd,7.5\r\n"
            "C22,\"Zürich \"\"AG\"\", Büro\nNord\",120\r\n"
            "C3,,\r\n");
}

TEST(SqlOutput, StatementKinds) {
  // CRLF line ends are stripped, blank and comment lines are skipped even when indented, and the
  // last line counts without a newline.
  std::istringstream in("SELECT 1\r\n\n   \n-- note\nDELETE FROM T\n  -- indented note\nUPDATE T SET A=1");
  std::vector<std::string> got;
  std::string s;
  while (NextStatement(in, s)) got.push_back(s);
  EXPECT_EQ(got, (std::vector<std::string>{"SELECT 1", "DELETE FROM T", "UPDATE T SET A=1"}));
}

}  // namespace
}  // namespace hourglide
