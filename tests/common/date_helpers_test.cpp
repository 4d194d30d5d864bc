/*
 * Tests the date helpers built on the date-time core: SQL date texts that ignore the regional
 * settings, the start of a week for a chosen first weekday, short weekday names, hours parsed from
 * free text, rounding to an increment, and cleaning a platform user name. Several tests install
 * settings through ScopedFormatSettings, so helpers that read the global settings can be checked
 * against a known notation.
 */
#include "common/date_helpers.h"

#include <gtest/gtest.h>

#include "common/exceptions.h"

namespace hourglide {
namespace {

TEST(DateHelpers, SqlDateTextsIgnoreRegionalSettings) {
  // Every separator and pattern is set to something the SQL texts must not use, so any leak of the
  // global settings would show in the expected strings.
  TFormatSettings odd;
  odd.DateSeparator = '.';
  odd.TimeSeparator = '.';
  odd.ShortDateFormat = "d/m/yy";
  odd.LongTimeFormat = "h:n ampm";
  ScopedFormatSettings scope(odd);
  TDateTime t = EncodeDateTime(2004, 1, 5, 9, 45, 0);
  EXPECT_EQ(FormatSQLDate(t), "2004-01-05");
  EXPECT_EQ(FormatSQLDateTime(t), "2004-01-05 09:45:00");
  // The 999 milliseconds are dropped, not rounded up into the next second.
  EXPECT_EQ(FormatSQLDateTime(EncodeDateTime(2004, 12, 31, 23, 59, 59, 999)), "2004-12-31 23:59:59");
  // Years below 1000 are padded to four digits.
  EXPECT_EQ(FormatSQLDate(EncodeDate(812, 3, 4)), "0812-03-04");
}

TEST(DateHelpers, WeekStartForEverySetting) {
  // Saturday 10 January 2004; the week of 4 (Sun) to 10 (Sat) January.
  TDateTime saturday = EncodeDate(2004, 1, 10);
  // The setting counts from 0 for Sunday to 6 for Saturday, and 7 and 8 wrap to Sunday and Monday;
  // e.g. setting 1 from Saturday the 10th goes back five days to Monday the 5th.
  struct Case {
    int setting;
    int expected_day;  // of January 2004
  } cases[] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}, {6, 10}, {7, 4}, {8, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(WeekStart(c.setting, saturday), EncodeDate(2004, 1, c.expected_day)) << c.setting;

  // For every day of two weeks and every setting: on or before the date, at
  // most six days before, on the right weekday, time of day kept.
  for (int day = 1; day <= 14; ++day) {
    // Adding 0.75 puts the time at 18:00, which WeekStart must carry to the week start unchanged.
    TDateTime x = EncodeDate(2004, 3, day) + 0.75;
    for (int d = 0; d <= 7; ++d) {
      TDateTime s = WeekStart(d, x);
      EXPECT_LE(s, x);
      EXPECT_GT(s, x - 7);
      // DayOfWeek counts Sunday as 1, so setting d must land on weekday d % 7 + 1, and setting 7
      // lands on Sunday like setting 0.
      EXPECT_EQ(DayOfWeek(s), d % 7 + 1);
      EXPECT_DOUBLE_EQ(s - DateOf(s), 0.75);
    }
  }
  TDateTime sunday = EncodeDate(2004, 1, 11), monday = EncodeDate(2004, 1, 12);
  // With a Monday start, a Sunday belongs to the week that began six days earlier.
  EXPECT_EQ(WeekStart(1, sunday), EncodeDate(2004, 1, 5));
  EXPECT_EQ(WeekStart(1, monday), monday);
}

TEST(DateHelpers, WeekdayNames) {
  // n counts Sunday as 1 and wraps after 7, so 8 is Sunday and 13 Friday; 14, 0 and negatives give
  // an empty name. The length cuts the name, and a length beyond the full name gives it whole.
  struct Case {
    int n, length;
    const char* expected;
  } cases[] = {{1, 2, "Su"}, {2, 2, "Mo"}, {7, 3, "Sat"}, {8, 2, "Su"}, {13, 2, "Fr"}, {14, 2, ""},
               {0, 2, ""},   {-1, 2, ""},  {4, 20, "Wednesday"}, {4, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(WeekdayName(c.n, c.length), c.expected) << c.n << "/" << c.length;
  // The grid's header row for a Monday start.
  std::string headers;
  // n starts at 2 (Monday) and steps by n % 7 + 1, so after 7 (Saturday) it returns to 1 (Sunday)
  // for the last column.
  for (int i = 0, n = 1 + 1; i < 7; ++i, n = n % 7 + 1) headers += WeekdayName(n, 2) + " ";
  EXPECT_EQ(headers, "Mo Tu We Th Fr Sa Su ");
}

TEST(DateHelpers, ParseHours) {
  TFormatSettings dot;
  TFormatSettings comma;
  // Both separators are swapped so a dot can't be taken as the decimal point.
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  // The cases show ParseHours reading the first run of digits, signs and decimal separators and
  // stopping at anything else: "ca 4.25 h" gives 4.25, "1.5 + 2" stops after 1.5, and "7,5" under
  // dot settings stops at the comma, giving 7. Text with no such run gives 0.
  struct Case {
    const char* text;
    const TFormatSettings* fs;
    double expected;
  } cases[] = {{"7.5", &dot, 7.5}, {" 8h", &dot, 8},  {"-2", &dot, -2},      {"abc", &dot, 0},
               {"", &dot, 0},      {"n/a", &dot, 0},  {"7,5", &comma, 7.5},  {"7,5", &dot, 7},
               {"ca 4.25 h", &dot, 4.25}, {"\t3\r\n", &dot, 3}, {"1.5 + 2", &dot, 1.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseHours(c.text, *c.fs), c.expected) << c.text;

  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {{"approx. 3", "'.' is not a valid floating point value"},
             {"12.5.1", "'12.5.1' is not a valid floating point value"},
             {"1-2", "'1-2' is not a valid floating point value"},
             {"-", "'-' is not a valid floating point value"}};
  // The message quotes only the run that was cut out: for "approx. 3" that run is the lone dot
  // after "approx".
  for (const Bad& b : bad) {
    try {
      ParseHours(b.text, dot);
      ADD_FAILURE() << b.text;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
  // Without explicit settings ParseHours reads the global ones, here the comma notation.
  ScopedFormatSettings scope(comma);
  EXPECT_DOUBLE_EQ(ParseHours("7,5"), 7.5);
}

TEST(DateHelpers, RoundToIncrement) {
  // With up false, ties go to the even multiple: 7.125 / 0.25 = 28.5 gives 28 × 0.25 = 7.0, while
  // 7.375 / 0.25 = 29.5 gives 30 × 0.25 = 7.5. Rounding up of -1.2 by 0.5 goes from -2.4 to -2,
  // giving -1.0. An increment of 0 gives 0.
  struct Case {
    bool up;
    double increment, value, expected;
  } cases[] = {
      {false, 0.25, 7.125, 7.0},  // half-way goes to the even multiple
      {false, 0.25, 7.375, 7.5},
      {true, 0.25, 7.01, 7.25},
      {true, 0.25, 7.0, 7.0},
      {false, 1, 2.5, 2},
      {false, 1, 3.5, 4},
      {false, 0.001, 1.23449, 1.234},
      {true, 0.1, 1.1, 1.1},  // 1.1 / 0.1 is a hair above 11 in binary
      {false, 0.1, 0.35, 0.4},  // and 0.35 / 0.1 a hair below 3.5
      {true, 0.5, -1.2, -1.0},
      {false, 0, 7.3, 0},
      {true, 0, -7.3, 0},
  };
  // The tolerance allows for a binary increment such as 0.1 times the multiple not being exact.
  for (const Case& c : cases)
    EXPECT_NEAR(RoundToIncrement(c.up, c.increment, c.value), c.expected, 1e-12)
        << c.up << " " << c.increment << " " << c.value;
}

TEST(DateHelpers, UserName) {
  // Blanks are trimmed; an empty or blank name becomes "Blank", and a null pointer or a name of 30
  // or more bytes becomes "Error".
  struct Case {
    const char* platform;
    const char* expected;
  } cases[] = {{"alice", "alice"},
               {"  bob ", "bob"},
               {"", "Blank"},
               {"   ", "Blank"},
               {nullptr, "Error"},
               {"abcdefghijklmnopqrstuvwxyz012", "abcdefghijklmnopqrstuvwxyz012"},  // 29 bytes fit
               {"abcdefghijklmnopqrstuvwxyz0123", "Error"}};                        // 30 do not
  for (const Case& c : cases) EXPECT_EQ(UserNameFromPlatform(c.platform), c.expected);
  // This reads the account running the tests, so only non-emptiness can be checked.
  std::string me = WindowsUserName();
  EXPECT_FALSE(me.empty());
}

}  // namespace
}  // namespace hourglide
