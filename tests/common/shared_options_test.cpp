/*
 * Pins the options file text that SharedOptionsText writes, and shows ReadSharedOptions reading it
 * back through TIniFile, with each missing or unreadable key taking its default.
 */
#include "common/shared_options.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::TempDir;

// Clients of older servers read files of exactly this form: the text must not drift.
TEST(SharedOptionsTest, NewFileHoldsEveryKeyWithItsDefault) {
  // Keys come in this fixed order, booleans are written as 0 or 1, and every line ends in a bare
  // newline.
  EXPECT_EQ(SharedOptionsText(),
            "[Options]\nLanguage=English\nEmployeeTerm=Employee\nProjectTerm=Project\nClientTerm=Client\n"
            "TaskTerm=Task\nDefaultPrevWeek=0\nTimesheetRows=10\nDayOfWeek=1\nMinBill=0\nRound=0.001\n"
            "Rounding=1\nRoundUp=0\nReportsPath=\n");
}

TEST(SharedOptionsTest, ReadsWhatItWritesAndDefaultsWhatIsMissingOrBroken) {
  TempDir dir;
  const std::string file = dir.File(kSharedOptionsFileName);
  SharedOptions changed;
  changed.EmployeeTerm = "Staff";
  changed.TimesheetRows = 25;
  changed.Round = 0.25;
  changed.Rounding = false;
  changed.ReportsPath = "/srv/reports/";
  TempDir::Write(file, SharedOptionsText(changed));
  SharedOptions read = ReadSharedOptions(TIniFile(file));
  EXPECT_EQ(read.EmployeeTerm, "Staff");
  EXPECT_EQ(read.TimesheetRows, 25);
  EXPECT_DOUBLE_EQ(read.Round, 0.25);
  EXPECT_FALSE(read.Rounding);
  EXPECT_EQ(read.ReportsPath, "/srv/reports/");
  EXPECT_EQ(read.Language, "English");

  // A value past the int range, non-numeric text and an empty number each fall back to the
  // default, as does the absent TaskTerm.
  TempDir::Write(file, "[Options]\nTimesheetRows=4294967296\nDayOfWeek=x\nMinBill=\n");
  read = ReadSharedOptions(TIniFile(file));
  EXPECT_EQ(read.TimesheetRows, 10);
  EXPECT_EQ(read.DayOfWeek, 1);
  EXPECT_DOUBLE_EQ(read.MinBill, 0);
  EXPECT_EQ(read.TaskTerm, "Task");
}

}  // namespace
}  // namespace hourglide
