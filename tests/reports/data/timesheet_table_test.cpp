// The timesheet table: lines per key, the exact file, and the table read
// back through the text table.
#include "reports/data/timesheet_table.h"

#include <filesystem>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/date_helpers.h"
#include "common/number_text.h"
#include "common/delimited_text.h"
#include "datasets/engine/database_error.h"
#include "datasets/engine/engine_test_util.h"
#include "reports/data/text_table.h"
#include "support/regional_settings.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using ::testing::ElementsAre;

// The seven day columns and Total that follow the key and the middle columns in the header.
const std::string kDays = "DayField0\tDayField1\tDayField2\tDayField3\tDayField4\tDayField5\tDayField6\tTotal";

// Monday 5 January 2004 + n days.
TDateTime Jan(int day) { return EncodeDate(2004, 1, day); }

TEST(TimesheetTableTest, SmallCaseFileBytes) {
  // Rows as a SELECT EmployeeID, Date, Hours, Name gives them.
  auto rows = test::MakeDataSet({{"EmployeeID", ftString, 10}, {"Date", ftDate}, {"Hours", ftFloat}, {"Name", ftString, 20}},
                                {{"E1", Variant::FromDateTime(Jan(5)), 7.5, "Ann"},
                                 {"E2", Variant::FromDateTime(Jan(6)), 8.0, "Bob"},
                                 {"E1", Variant::FromDateTime(Jan(7)), 1.25, "Ann"},
                                 {"E1", Variant::FromDateTime(Jan(5)), 0.5, "Ann"},
                                 {"E3", Variant::FromDateTime(Jan(11)), Variant(), Variant()}});
  // The first three names are the key, date and hours columns; any further name becomes a middle
  // column placed after the key.
  TimesheetTable table({"EmployeeID", "Date", "Hours", "Name"});
  table.AddRows(*rows);
  // E1's two rows of the 5th sum to 8.00 in DayField1, and 1.25 for the 7th goes to DayField3, for
  // a total of 9.25. Name stays empty although the rows carry names, because middle-column values
  // are not written. E3, whose hours are null, still gets a line of zeros. Lines follow the order
  // in which keys first appear.
  EXPECT_EQ(table.Text(),
            "EmployeeID\tName\t" + kDays + "\r\n"
            "E1\t\t0.00\t8.00\t0.00\t1.25\t0.00\t0.00\t0.00\t9.25\r\n"
            "E2\t\t0.00\t0.00\t8.00\t0.00\t0.00\t0.00\t0.00\t8.00\r\n"
            "E3\t\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\r\n");
}

TEST(TimesheetTableTest, LinesPerKey) {
  struct Case {
    const char* what;
    std::vector<std::tuple<std::string, TDateTime, double>> rows;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"same key, different days: two day cells, their sum as total",
       {{"P1", Jan(6), 2}, {"P1", Jan(9), 3.5}},
       {"P1\t0.00\t0.00\t2.00\t0.00\t0.00\t3.50\t0.00\t5.50"}},
      {"same key, same day: the day cell and the total hold the sum",
       {{"P1", Jan(10), 2}, {"P1", Jan(10), 3.5}},
       {"P1\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t5.50\t5.50"}},
      {"the key equal to the first column's name gets a line of its own; the header stays",
       {{"ProjectID", Jan(11), 4}, {"P1", Jan(11), 1}},
       {"ProjectID\t4.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t4.00",
        "P1\t1.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t1.00"}},
      {"keys match exactly: blanks and case count",
       {{"p1", Jan(5), 1}, {" p1", Jan(5), 1}, {"P1", Jan(5), 1}},
       {"p1\t0.00\t1.00\t0.00\t0.00\t0.00\t0.00\t0.00\t1.00",
        " p1\t0.00\t1.00\t0.00\t0.00\t0.00\t0.00\t0.00\t1.00",
        "P1\t0.00\t1.00\t0.00\t0.00\t0.00\t0.00\t0.00\t1.00"}},
      {"a tab in a key cannot shift the columns",
       {{"a\tb", Jan(5), 1}},
       {"a b\t0.00\t1.00\t0.00\t0.00\t0.00\t0.00\t0.00\t1.00"}},
      {"every sum is the written cell read back: 1.006 three times is 3.03, not 3.02",
       {{"K", Jan(5), 1.006}, {"K", Jan(5), 1.006}, {"K", Jan(5), 1.006}},
       {"K\t0.00\t3.03\t0.00\t0.00\t0.00\t0.00\t0.00\t3.03"}},
      {"negative hours are subtracted",
       {{"K", Jan(5), 8}, {"K", Jan(5), -2.25}},
       {"K\t0.00\t5.75\t0.00\t0.00\t0.00\t0.00\t0.00\t5.75"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three columns, so no middle columns. A Sunday such as the 11th lands in DayField0, and
    // Saturday the 10th lands in DayField6.
    TimesheetTable table({"ProjectID", "Date", "Hours"});  // three columns: no middle columns
    for (const auto& [key, date, hours] : c.rows) table.AddRow(key, date, hours);
    // Line(0) is the header and LineCount counts only the key lines, hence the i + 1.
    EXPECT_EQ(table.Line(0), "ProjectID\t" + kDays);
    ASSERT_EQ(table.LineCount(), c.lines.size());
    // In the rounding case each sum is formatted and read back: 1.006 gives 1.01, adding 1.006
    // gives 2.016 and so 2.02, adding again gives 3.026 and so 3.03. The exact sum, 3.018, would
    // be 3.02.
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(table.Line(i + 1), c.lines[i]);
  }
}

// The table as the text algorithm builds it: every line searched for its key,
// cells read back with ParseHours and replaced with ReplaceField.
std::vector<std::string> TextAlgorithm(const std::vector<std::tuple<std::string, TDateTime, double>>& rows) {
  // A reference model: each row searches the lines for its key and adds a zero line when none has
  // it.
  std::vector<std::string> lines = {"K\t" + kDays};
  for (const auto& [key, date, hours] : rows) {
    size_t at = 0;
    while (at < lines.size() && ExtractField(lines[at], '\t', 0) != key) ++at;
    if (at == lines.size()) lines.push_back(key + "\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00");
    // DayOfWeek counts Sunday as 1, which is exactly DayField0's column, since column 0 holds the
    // key. Column 8 is Total.
    const int day = DayOfWeek(date);
    for (int column : {day, 8}) {
      // Reading the cell back with ParseHours carries the two-decimal rounding into every later
      // sum, as in the file.
      const double old = ParseHours(ExtractField(lines[at], '\t', column));
      lines[at] = ReplaceField(lines[at], FormatFloat("0.00", old + hours), '\t', column);
    }
  }
  return lines;
}

TEST(TimesheetTableTest, SumsEqualThoseOfTheTextAlgorithm) {
  std::mt19937 random(15);
  std::uniform_int_distribution<int> key(0, 9), day(0, 6), thousandths(-2000, 12000), kind(0, 3);
  std::uniform_real_distribution<double> any(-100, 1000);
  // Under both settings, so a comma decimal separator is formatted and parsed back as well.
  for (const TFormatSettings& fs : {TFormatSettings(), test::GermanFormatSettings()}) {
    ScopedFormatSettings settings(fs);
    std::vector<std::tuple<std::string, TDateTime, double>> rows;
    for (int i = 0; i < 20000; ++i) {
      // Thousandths hit the half cents; arbitrary doubles the rest.
      const int k = kind(random);
      // The three kinds are arbitrary doubles, thousandths, and multiples of 0.125. The last two
      // are the ones that land on half cents.
      const double hours = k == 0 ? any(random) : k == 1 ? thousandths(random) / 1000.0 : thousandths(random) / 8.0;
      rows.emplace_back("k" + std::to_string(key(random)), Jan(5 + day(random)), hours);
    }
    TimesheetTable table({"K", "Date", "Hours"});
    for (const auto& [k, date, hours] : rows) table.AddRow(k, date, hours);
    const std::vector<std::string> expected = TextAlgorithm(rows);
    // The model's lines include the header, which LineCount leaves out.
    ASSERT_EQ(table.LineCount() + 1, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table.Line(i), expected[i]);
  }
}

TEST(TimesheetTableTest, HoursUseTheSystemDecimalSeparatorWithoutGrouping) {
  ScopedFormatSettings german(test::GermanFormatSettings());
  TimesheetTable table({"K", "D", "H", "N1", "N2"});
  table.AddRow("x", Jan(5), 1234.5);
  table.AddRow("x", Jan(5), 0.25);
  EXPECT_EQ(table.Line(0), "K\tN1\tN2\t" + kDays);
  // N1 and N2 come out as empty cells, and 1234.75 is written with the comma and no thousands
  // grouping.
  EXPECT_EQ(table.Line(1), "x\t\t\t0,00\t1234,75\t0,00\t0,00\t0,00\t0,00\t0,00\t1234,75");
}

TEST(TimesheetTableTest, NeedsKeyDateAndHoursColumns) {
  // Fewer than three columns is rejected in the constructor with EDatabaseError.
  EXPECT_THROW(TimesheetTable({"EmployeeID", "Date"}), EDatabaseError);
}

TEST(TimesheetTableTest, TheTextTableReadsTheFileBack) {
  TimesheetTable table({"EmployeeID", "Date", "Hours", "Name"});
  table.AddRow("E1", Jan(5), 7.5);
  table.AddRow("E2", Jan(6), 8);
  test::TempDir dir;
  const std::string path = dir.File("ts.txt");
  test::TempDir::Write(path, table.Text());

  TTextTable text("TextTable1");
  // KeepData off, so closing after a plain read must leave the file as written.
  text.KeepData = false;
  text.SetFileName(path);
  text.Open();
  // Ten fields: the key, Name, seven day fields and Total.
  EXPECT_EQ(text.FieldCount(), 10);
  EXPECT_THAT(test::Values(text, "EmployeeID"), ElementsAre("E1", "E2"));
  EXPECT_THAT(test::Values(text, "DayField1"), ElementsAre("7.50", "0.00"));
  EXPECT_THAT(test::Values(text, "Total"), ElementsAre("7.50", "8.00"));
  // Name's empty cells read as null.
  EXPECT_TRUE(text.FieldByName("Name").IsNull());
  text.Close();
  EXPECT_EQ(test::TempDir::Read(path), table.Text());
}

TEST(TemporaryFileTest, DeletesItsFileUnlessReleased) {
  test::TempDir dir;
  const std::string a = dir.File("a"), b = dir.File("b");
  test::TempDir::Write(a, "x");
  test::TempDir::Write(b, "x");
  {
    TemporaryFile held(a);
    TemporaryFile released(b);
    // Release hands back the path, and that file then survives the end of the scope; the held file
    // is deleted.
    EXPECT_EQ(released.Release(), b);
  }
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(b));
}

}  // namespace
}  // namespace hourglide
