// The week grid's logic without a window: lines from the server's rows, the
// default sheet file, hours as typed, and the statements of a save.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/week_save.h"
#include "app/core/week_sheet.h"
#include "common/date_time.h"
#include "common/exceptions.h"
#include "support/regional_settings.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

// A Monday, so a week starting here runs to kMonday + 6, 11 January 2004, as in the BETWEEN ranges
// below.
const TDateTime kMonday = EncodeDate(2004, 1, 5);

TEST(WeekLines, SelectStatementAsTheServerExpectsIt) {
  EXPECT_EQ(WeekSelectStatement("E01", kMonday),
            "SELECT ProjectID,TaskID,ClientID,Date,Hours,Comments FROM EmployeeTime WHERE [EmployeeID]='E01' AND "
            "[Date] BETWEEN '2004-01-05' AND '2004-01-11' AND Approved=False ORDER BY ClientID,ProjectID,TaskID");
  // The employee ID is quoted with its apostrophes doubled.
  EXPECT_NE(WeekSelectStatement("O'Neil", kMonday).find("[EmployeeID]='O''Neil'"), std::string::npos);
}

TEST(WeekLines, DayColumnFollowsTheFirstDayOfTheWeek) {
  const TDateTime sunday = EncodeDate(2004, 1, 11), monday = kMonday, saturday = EncodeDate(2004, 1, 10);
  struct Case {
    TDateTime date;
    int dayOfWeek;
    int column;
  } cases[] = {{monday, 1, 3}, {sunday, 1, 9}, {sunday, 0, 3}, {monday, 0, 4}, {saturday, 6, 3}, {saturday, 0, 9}};
  // Day columns start at 3, and a date lands (weekday - dayOfWeek) mod 7 columns later, with 0 for
  // Sunday. A Sunday with dayOfWeek 1 is 6 days past Monday, so column 9; a Monday with dayOfWeek
  // 0 is column 4.
  for (const Case& c : cases) EXPECT_EQ(DayColumn(c.date, c.dayOfWeek), c.column) << c.dayOfWeek;
}

TEST(WeekLines, OneLinePerCombinationInServerOrder) {
  const TFormatSettings german = test::GermanFormatSettings();
  // TWeekRow fields run project, task, client, date, hours, comment, while TWeekLine runs client,
  // project, task, seven day cells, comment.
  std::vector<TWeekRow> rows = {
      {"P1", "T1", "C1", kMonday, 7.5, "first"},
      {"P1", "T1", "C1", kMonday + 2, 8, "later; \"quoted\""},  // same line, later comment wins
      {"P1", "T2", "C1", kMonday + 6, 1.25, ""},
      {"p1", "T2", "C1", kMonday, 2, "case differs: a line of its own"},
  };
  const TWeekLines lines = WeekLinesFromRows(rows, 1, german);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], (TWeekLine{"C1", "P1", "T1", "7,5", "", "8", "", "", "", "", "later; \"quoted\""}));
  EXPECT_EQ(lines[1], (TWeekLine{"C1", "P1", "T2", "", "", "", "", "", "", "1,25", ""}));
  EXPECT_EQ(lines[2][kProjectColumn], "p1");
  EXPECT_EQ(lines[3], TWeekLine{});
}

TEST(WeekLines, MoreCombinationsThanLinesAreAllKept) {
  std::vector<TWeekRow> rows;
  // Fourteen task IDs give fourteen lines, because the minimum of 10 lines pads but never
  // truncates; no rows at all give 10 empty lines.
  for (int i = 0; i < 14; ++i) rows.push_back({"P1", "T" + std::to_string(10 + i), "C1", kMonday, 1, ""});
  const TWeekLines lines = WeekLinesFromRows(rows, 1);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[13][kTaskColumn], "T23");
  EXPECT_EQ(WeekLinesFromRows({}, 1).size(), 10u);
}

// Fields join with ";" and rows end in CR LF. A field holding ";" or a quote, or starting or
// ending with a blank, is quoted with its inner quotes doubled, so a lone quote becomes four quote
// characters.
TEST(DefaultSheet, CellsWithSeparatorsAndQuotesComeBackWhole) {
  const std::vector<TSheetRow> rows = {
      {"C1", "P1", "T1", "plain comment"},
      {"", "P2", "", ""},  // begins with ";"
      {"", "", "", ""},    // ";;;"
      {"C2", "P1", "T1", "a;b \"c\" d"},
      {"C3", "P3", "T3", "\""},
      {"C4", "", "", " padded "},
  };
  const std::string text = DefaultSheetText(rows);
  EXPECT_EQ(text,
            "C1;P1;T1;plain comment\r\n;P2;;\r\n;;;\r\nC2;P1;T1;\"a;b \"\"c\"\" d\"\r\nC3;P3;T3;\"\"\"\"\r\n"
            "C4;;;\" padded \"\r\n");
  // Parsing the written text must give back every row, blanks and separators included.
  EXPECT_EQ(ParseDefaultSheet(text), rows);
}

TEST(DefaultSheet, ReadsFilesWrittenWithoutQuotes) {
  struct Case {
    const char* text;
    std::vector<TSheetRow> rows;
  } cases[] = {
      {"C1;P1;T1;x", {{"C1", "P1", "T1", "x"}}},
      {"C1;P1\nC2", {{"C1", "P1", "", ""}, {"C2", "", "", ""}}},          // missing fields are empty
      {" C1 ; P1 ;T1;x;extra\r\n", {{"C1", "P1", "T1", "x"}}},              // trimmed, extra fields ignored
      {"C1;P1;T1;5\" screen", {{"C1", "P1", "T1", "5\" screen"}}},          // a quote inside stays
      {"\r\n\r\n", {{"", "", "", ""}, {"", "", "", ""}}},
      {"", {}},
  };
  // Unquoted fields are trimmed, which is why padded fields must be quoted when written. Missing
  // fields become empty, fields past the fourth are dropped, a bare LF also ends a row, each empty
  // line is a row of empty fields, and empty text gives no rows.
  for (const Case& c : cases) EXPECT_EQ(ParseDefaultSheet(c.text), c.rows) << c.text;
}

TEST(DefaultSheet, FileRoundTripAndWeekLines) {
  test::TempDir dir;
  // The folder does not exist yet; the write below must create it for the file to be read back.
  const std::string file = DefaultSheetFile(dir.Path() + "sub/folder/");
  EXPECT_TRUE(ReadDefaultSheet(file).empty());  // no file: no rows, no error
  WriteDefaultSheet(file, {{"C1", "P1", "T1", "x;y"}, {"", "", "", ""}});
  EXPECT_EQ(test::TempDir::Read(file), "C1;P1;T1;\"x;y\"\r\n;;;\r\n");
  // A sheet becomes lines with empty day cells and its comment in the last column, padded to 10
  // lines.
  const TWeekLines lines = WeekLinesFromSheet(ReadDefaultSheet(file));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], (TWeekLine{"C1", "P1", "T1", "", "", "", "", "", "", "", "x;y"}));
  EXPECT_EQ(lines[1], TWeekLine{});
}

TEST(DefaultSheet, UnwritableFolderRaisesAndKeepsTheOldFile) {
  // Root ignores folder permissions, so the write could not fail.
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  test::TempDir dir;
  const std::string file = DefaultSheetFile(dir.Path());
  WriteDefaultSheet(file, {{"C1", "", "", ""}});
  // Read and search only, so no new file can be created in the folder.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_THROW(WriteDefaultSheet(file, {{"C2", "", "", ""}}), Exception);
  // Write access comes back before the check and before TempDir removes the folder, which needs
  // it.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(test::TempDir::Read(file), "C1;;;\r\n");
}

TEST(CellHours, EveryTypedFormKeepsItsMeaning) {
  const TFormatSettings us;
  const TFormatSettings german = test::GermanFormatSettings();
  struct Case {
    const char* text;
    const TFormatSettings* fs;
    double hours;
  } cases[] = {
      {"7.5", &us, 7.5},   {"7,5", &german, 7.5}, {"8", &us, 8},       {" 8h ", &us, 8},
      {"n/a", &us, 0},     {"-2", &us, -2},       {"7:30", &us, 7.5},  {"0:45", &us, 0.75},
      {"7:30", &german, 7.5}, {"12:00h", &us, 12}, {"-1:15", &us, -1.25}, {"about 2:06", &us, 2.1},
      // Plain numbers at their edges, and a comma where the full stop is the separator.
      {"007.50", &us, 7.5}, {"7.", &us, 7},       {".5", &us, 0.5},    {"0.1", &us, 0.1},
      {"7,5", &us, 7},      {"7.5", &german, 7},  {"1e3", &us, 1},
  };
  // Text around the number is ignored, and text with no number at all gives 0. Only the settings'
  // decimal separator counts, so the other one ends the number ("7,5" in US reads 7), as does an
  // exponent ("1e3" reads 1). The form h:mm adds minutes/60, so "about 2:06" is 2 + 6/60 = 2.1,
  // and a sign covers both parts, so "-1:15" is -1.25.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseCellHours(c.text, *c.fs), c.hours) << c.text;
}

TEST(CellHours, MalformedTextsAreRefusedWithTheirText) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"12.5.1", "'12.5.1' is not a valid floating point value"},
      {"7:5", "'7:5' is not a valid time in hours and minutes"},
      {"7:60", "'7:60' is not a valid time in hours and minutes"},
      {"7:300", "'7:300' is not a valid time in hours and minutes"},
  };
  for (const Case& c : cases) {
    try {
      // Uses the overload without settings. Minutes must be two digits below 60, and a second
      // separator is refused rather than ending the number.
      ParseCellHours(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

class WeekSaveTest : public ::testing::Test {
 protected:
  // The input holds pointers to the fixture's lists, so it must not outlive the fixture.
  TWeekSaveInput Input(double minBill = 0) {
    TWeekSaveInput in;
    in.Employee = "E01";
    in.WeekStart = kMonday;
    in.MinBill = minBill;
    in.Clients = &Clients;
    in.Projects = &Projects;
    in.Tasks = &Tasks;
    in.ClientHeader = "Client";
    in.ProjectHeader = "Project";
    in.TaskHeader = "Task";
    return in;
  }
  TLookupItems Clients{{}, {"C1", "", "Acme"}};
  TLookupItems Projects{{}, {"P1", "", "Web"}};
  TLookupItems Tasks{{"T1", "", "Dev"}};
};

TEST_F(WeekSaveTest, DeleteThenOneInsertPerFilledDay) {
  TWeekLines lines(10);
  lines[0] = {"C1", "P1", "T1", "7.5", "", " ", "", "", "", "8", "x"};
  lines[2] = {"", "", "", "", "1", "", "", "", "", "", "it's"};  // empty IDs pass without a lookup
  lines[3] = {"C1", "P1", "T1", "", "", "", "", "", "", "", "no hours: nothing stored"};
  const TWeekSave save = BuildWeekSave(lines, Input());
  ASSERT_EQ(save.Problem, "");
  EXPECT_EQ(save.Entries, 3);
  EXPECT_EQ(save.Statements,
            (std::vector<std::string>{
                "DELETE FROM EmployeeTime WHERE [EmployeeID]='E01' AND [Date] BETWEEN '2004-01-05' AND '2004-01-11' "
                "AND Approved=False",
                "INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
                "VALUES('E01','2004-01-05','C1','P1','T1',7.5,'x')",
                "INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
                "VALUES('E01','2004-01-11','C1','P1','T1',8,'x')",
                "INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
                "VALUES('E01','2004-01-06','','','',1,'it''s')",
            }));
  EXPECT_EQ(BuildWeekSave(TWeekLines(10), Input()).Statements.size(), 1u);  // only the DELETE
}

TEST_F(WeekSaveTest, NumbersAreWrittenWithAFullStopAndRaisedToTheMinimum) {
  const TFormatSettings german = test::GermanFormatSettings();
  struct Case {
    const char* cell;
    double minBill;
    const char* number;
  } cases[] = {
      {"7,5", 0, "7.5"},   {"0,1", 0.25, "0.25"}, {"0", 0.25, "0.25"}, {"-1", 0.25, "0.25"},
      {"0", 0, "0"},       {"-1", 0, "-1"},       {"7:30", 0, "7.5"},  {"0:20", 0, "0.333333333333333"},
      {"1000,5", 0, "1000.5"},
  };
  for (const Case& c : cases) {
    TWeekLines lines(1);
    lines[0][kFirstDayColumn] = c.cell;
    const TWeekSave save = BuildWeekSave(lines, Input(c.minBill), german);
    // The DELETE plus one INSERT, so even "0" and "-1" make an entry.
    ASSERT_EQ(save.Statements.size(), 2u) << c.cell;
    // The number sits just before the empty comment and always uses a full stop. With MinBill 0.25
    // anything below it, 0 and -1 included, is raised to 0.25, while MinBill 0 leaves values as
    // they are; 0:20 is 1/3, written with 15 significant digits.
    EXPECT_NE(save.Statements[1].find(std::string(",") + c.number + ",''"), std::string::npos)
        << c.cell << ": " << save.Statements[1];
  }
}

TEST_F(WeekSaveTest, AProblemAnywhereBuildsNothing) {
  struct Case {
    TWeekLine lastLine;
    const char* problem;
    bool conversion;
    int column;
  } cases[] = {
      {{"X99", "", "", "1"}, "X99 is not a valid Client", false, 0},
      {{"c1", "", "", "1"}, "c1 is not a valid Client", false, 0},  // IDs compare exactly
      {{"C1", "P9", "", "1"}, "P9 is not a valid Project", false, 1},
      {{"C1", "P1", "T9"}, "T9 is not a valid Task", false, 2},  // checked without hours too
      {{"C1", "P1", "T1", "1", "12.5.1"}, "'12.5.1' is not a valid floating point value", true, 4},
  };
  for (const Case& c : cases) {
    // Twelve lines, past the usual 10, with a valid first line, show that one bad line at index 11
    // blocks every statement. Column points at the bad cell: 0 to 2 for the IDs, and 4 for the
    // unreadable second day cell.
    TWeekLines lines(12);
    lines[0] = {"C1", "P1", "T1", "8"};
    lines[11] = c.lastLine;
    const TWeekSave save = BuildWeekSave(lines, Input());
    EXPECT_EQ(save.Problem, c.problem);
    EXPECT_EQ(save.ProblemIsConversion, c.conversion) << c.problem;
    EXPECT_EQ(save.Line, 11) << c.problem;
    EXPECT_EQ(save.Column, c.column) << c.problem;
    EXPECT_TRUE(save.Statements.empty()) << c.problem;
    EXPECT_EQ(save.Entries, 0);
  }
}

TEST(WeekStatements, ApprovalAndTexts) {
  EXPECT_EQ(ApproveWeekStatement("E01", kMonday),
            "UPDATE EmployeeTime SET Approved = True WHERE [EmployeeID]='E01' AND [Date] BETWEEN '2004-01-05' AND "
            "'2004-01-11'");
  // The status uses "entry" for one and "entries" otherwise, and spells the week's date with the
  // full month name.
  EXPECT_EQ(SavedStatusText(12, EncodeDate(2026, 12, 7)), "Saved 12 entries for the week of 7 December 2026");
  EXPECT_EQ(SavedStatusText(1, kMonday), "Saved 1 entry for the week of 5 January 2004");
}

TEST(WeekTotals, DaysLinesAndWeekAsTyped) {
  const TFormatSettings us;
  TWeekLines lines(3);
  lines[0] = {"C1", "P1", "T1", "0.1", "0.2", "", "", "", "", "7:30"};
  lines[1] = {"C1", "P1", "T2", "1", "x", "12.5.1"};
  const TWeekTotals t = ComputeWeekTotals(lines, us);
  EXPECT_EQ(TotalText(t.Days[0], us), "1.1");
  EXPECT_EQ(TotalText(t.Days[1], us), "0.2");
  EXPECT_EQ(TotalText(t.Days[2], us), "");
  EXPECT_EQ(TotalText(t.Lines[0], us), "7.8");
  EXPECT_EQ(TotalText(t.Lines[1], us), "1");
  EXPECT_EQ(TotalText(t.Week, us), "8.8");
  EXPECT_EQ(t.Unreadable, std::vector<int>{1});
  // The floating-point sum 0.1 + 0.2 still shows as 0,3 under German settings.
  EXPECT_EQ(TotalText(0.1 + 0.2, test::GermanFormatSettings()), "0,3");
}

}  // namespace
}  // namespace hourglide
