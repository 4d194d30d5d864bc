/*
 * Tests the date-time core, in which a TDateTime is a double counting days from 30 December 1899
 * with the time of day as the fraction. It checks the day numbers of known dates, walks every day
 * from year 1 to 9999, and checks leap years, rejected dates and the times of negative values. It
 * also formats with patterns under the default US-style settings and German test settings, and
 * parses dates, times and ISO texts. Parsing follows the short date order and separators of the
 * TFormatSettings passed in, while the ISO reader ignores them.
 */
#include "common/date_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "common/exceptions.h"
#include "support/regional_settings.h"

namespace hourglide {
namespace {

TFormatSettings UsSettings() {
  TFormatSettings fs;  // defaults: M/d/yyyy, h:nn:ss ampm
  return fs;
}

// Day 0 is 30 December 1899, so 1 January 1900 is day 2 and 1 March 1900 is day 2 + 31 + 28 = 61,
// with no 29 February 1900. Earlier dates are negative, down to -693593 for 1 January 0001.
TEST(DateTime, KnownDayNumbers) {
  struct Case {
    int y, m, d;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0},    {1899, 12, 31, 1},     {1900, 1, 1, 2},       {1900, 3, 1, 61},
      {2000, 1, 1, 36526},  {2004, 1, 10, 37996},  {2004, 2, 29, 38046},  {1899, 12, 29, -1},
      {1, 1, 1, -693593},   {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST(DateTime, EveryDayFromYear1To9999DecodesToItsSuccessor) {
  // Walks the whole calendar: each day must decode to the day after the
  // previous one (catching leap-year slips in 1600, 1700, 1900, 2000 ...), and
  // the weekday must advance by one.
  TDateTime first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
  int py = 1, pm = 1, pd = 1, pdow = DayOfWeek(first);
  EXPECT_EQ(pdow, 2);  // 1 January 0001 was a Monday (proleptic Gregorian)
  // Stepping by whole days keeps t integral, so each decoded date must also encode back to exactly
  // t.
  for (TDateTime t = first + 1; t <= last; t += 1) {
    int y, m, d;
    DecodeDate(t, y, m, d);
    // Exactly one successor shape must hold: the next day in the month, the 1st after the previous
    // month's last day, or 1 January after 31 December.
    bool next_in_month = y == py && m == pm && d == pd + 1;
    bool next_month = y == py && m == pm + 1 && d == 1 && pd == DaysInMonth(py, pm);
    bool next_year = y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31;
    // ASSERT stops the walk at the first slip instead of reporting every later day as well.
    ASSERT_TRUE(next_in_month || next_month || next_year) << y << "-" << m << "-" << d << " at " << t;
    ASSERT_EQ(EncodeDate(y, m, d), t);
    int dow = DayOfWeek(t);
    // DayOfWeek runs from 1 to 7, so after 7 the next day must be 1.
    ASSERT_EQ(dow, pdow % 7 + 1);
    py = y, pm = m, pd = d, pdow = dow;
  }
}

TEST(DateTime, LeapYearsAndInvalidDates) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2003));
  struct Bad {
    int y, m, d;
  } bad[] = {{2003, 2, 29}, {1900, 2, 29}, {2004, 13, 1}, {2004, 0, 1}, {2004, 4, 31}, {0, 1, 1}, {10000, 1, 1}, {2004, 1, 0}};
  for (const Bad& b : bad) {
    TDateTime r;
    EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, r)) << b.y << "-" << b.m << "-" << b.d;
  }
  // TryEncodeDate reports failure through its result, while EncodeDate raises EConvertError with a
  // fixed message.
  try {
    EncodeDate(2003, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
  // Hour 24 is out of range; midnight must be given as hour 0.
  EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
}

TEST(DateTime, TimeOfDayIncludingNegativeDates) {
  // The date is the integer part taken toward zero and the time is the size of the fraction: -1.25
  // is day -1 (29 December) at 6:00, not day -2 at 18:00, and -0.25 stays on day 0.
  struct Case {
    double value;
    int y, m, d, h, n, s, z;
  } cases[] = {
      {0.5, 1899, 12, 30, 12, 0, 0, 0},
      {-1.25, 1899, 12, 29, 6, 0, 0, 0},   // the fraction counts away from zero
      {-0.25, 1899, 12, 30, 6, 0, 0, 0},
      {37991.40625, 2004, 1, 5, 9, 45, 0, 0},
      {37991 + 0.999999999, 2004, 1, 6, 0, 0, 0, 0},  // rounds to the next midnight
      {36526 + (1.0 / 86400000) * 1234, 2000, 1, 1, 0, 0, 1, 234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    int y, m, d, h, n, s, z;
    DecodeDate(c.value, y, m, d);
    DecodeTime(c.value, h, n, s, z);
    EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}), (std::vector<int>{c.y, c.m, c.d, c.h, c.n, c.s, c.z}));
  }
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
  // 9:45 is 585 of 1440 minutes, 0.40625, which is exact in binary, so EXPECT_EQ can compare the
  // doubles.
  EXPECT_EQ(EncodeDateTime(2004, 1, 5, 9, 45, 0), 37991.40625);
  EXPECT_EQ(DateOf(37991.40625), 37991);
  EXPECT_EQ(TimeOf(37991.40625), 0.40625);
  // TimeOf gives the positive fraction even for a negative value.
  EXPECT_EQ(TimeOf(-1.25), 0.25);
}

TEST(DateTime, OutOfRangeValuesDecodeToZero) {
  for (double v : {-700000.0, 3e6, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
    // Starting at -1 shows any output left unwritten; values outside years 1 to 9999 and NaN must
    // set all three to 0.
    int y = -1, m = -1, d = -1;
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y + m + d, 0) << v;
  }
}

TEST(DateTime, FormatDateTimePatterns) {
  TFormatSettings us = UsSettings(), de = test::GermanFormatSettings();
  TDateTime morning = EncodeDateTime(2004, 1, 5, 9, 5, 7, 8);
  TDateTime evening = EncodeDateTime(2004, 1, 10, 21, 45, 0);
  // In patterns '/' and ':' stand for the settings' separators, so "d/m/yy" gives "5/1/04" or
  // "5.1.04". Letters match regardless of case. "c" is the short date plus the long time, with the
  // time left out at midnight. An am/pm marker switches to 12-hour form, in which 0:30 shows as
  // 12:30 AM.
  struct Case {
    const char* pattern;
    TDateTime value;
    const TFormatSettings* fs;
    const char* expected;
  } cases[] = {
      {"yyyy-mm-dd", morning, &us, "2004-01-05"},
      {"yyyy-MM-dd hh:nn:ss", morning, &us, "2004-01-05 09:05:07"},
      {"d/m/yy", morning, &us, "5/1/04"},
      {"d/m/yy", morning, &de, "5.1.04"},
      {"hh:mm", evening, &de, "21:45"},         // "mm" after "hh" is minutes
      {"h:nn am/pm", evening, &us, "9:45 pm"},
      {"h:nn AM/PM", morning, &us, "9:05 AM"},
      {"h:nn a/p", evening, &us, "9:45 p"},
      {"hh:nn", evening, &us, "21:45"},
      {"ddd dddd mmm mmmm", evening, &us, "Sat Saturday Jan January"},
      {"zzz z", morning, &us, "008 8"},
      {"'at' hh\"h\"", morning, &us, "at 09h"},
      {"c", morning, &us, "1/5/2004 9:05:07 AM"},
      {"c", EncodeDate(2004, 1, 5), &us, "1/5/2004"},
      {"c", morning, &de, "05.01.2004 09:05:07"},
      {"ddddd", evening, &de, "10.01.2004"},
      {"tt", evening, &us, "9:45:00 PM"},
      {"t", evening, &us, "9:45 PM"},
      {"h:nn ampm", EncodeTime(0, 30, 0), &us, "12:30 AM"},
      {"h:nn ampm", EncodeTime(12, 30, 0), &us, "12:30 PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, c.value, *c.fs), c.expected) << c.pattern;
  // These use the short date and long time patterns of the settings passed in.
  EXPECT_EQ(DateToStr(evening, de), "10.01.2004");
  EXPECT_EQ(TimeToStr(evening, de), "21:45:00");
  EXPECT_EQ(DateTimeToStr(evening, us), "1/10/2004 9:45:00 PM");
}

TEST(DateTime, StrToDateFollowsTheShortDateOrder) {
  TFormatSettings us = UsSettings(), de = test::GermanFormatSettings();
  TFormatSettings iso = de;
  iso.DateSeparator = '-';
  iso.ShortDateFormat = "yyyy/mm/dd";
  // The order of day, month and year comes from ShortDateFormat and the separator from
  // DateSeparator, so "2004-01-10" is read only under the iso settings. Blanks around parts and
  // one trailing separator are accepted.
  struct Case {
    const char* text;
    const TFormatSettings* fs;
    TDateTime expected;
  } cases[] = {
      {"1/10/2004", &us, EncodeDate(2004, 1, 10)},
      {" 1 / 10 / 2004 ", &us, EncodeDate(2004, 1, 10)},
      {"10.1.2004", &de, EncodeDate(2004, 1, 10)},
      {"10.01.2004.", &de, EncodeDate(2004, 1, 10)},
      {"2004-01-10", &iso, EncodeDate(2004, 1, 10)},
      {"29.2.2000", &de, EncodeDate(2000, 2, 29)},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToDate(c.text, *c.fs), c.expected) << c.text;

  // Two-digit years land in the hundred years starting 50 years ago, and a
  // missing year means this year.
  int this_year, m, d;
  // Two-digit years are resolved against today, so the expectations come from the current year:
  // (this_year - 50) % 100 must give the oldest year of the window, and a year one older wraps
  // forward to this_year + 49.
  DecodeDate(Date(), this_year, m, d);
  int y;
  DecodeDate(StrToDate("1/2/" + std::to_string((this_year - 50) % 100), us), y, m, d);
  EXPECT_EQ(y, this_year - 50);
  DecodeDate(StrToDate("1/2/" + std::to_string((this_year - 51) % 100), us), y, m, d);
  EXPECT_EQ(y, this_year + 49);
  DecodeDate(StrToDate("3.4", de), y, m, d);
  EXPECT_EQ(y, this_year);
  EXPECT_EQ(m, 4);
  EXPECT_EQ(d, 3);

  // Refused: trailing text, month 13, 30 February, a separator other than '/', and a part missing
  // after a separator.
  for (const char* bad : {"", "1/2/2004x", "13/1/2004", "2/30/2004", "1-2-2004", "abc", "1/", "1/2/"}) {
    TDateTime r;
    EXPECT_FALSE(TryStrToDate(bad, r, us)) << bad;
  }
  try {
    StrToDate("2/30/2004", us);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'2/30/2004' is not a valid date");
  }
}

TEST(DateTime, StrToTimeAndDateTime) {
  TFormatSettings us = UsSettings(), de = test::GermanFormatSettings();
  struct Case {
    const char* text;
    const TFormatSettings* fs;
    TDateTime expected;
  } times[] = {
      {"9:45", &us, EncodeTime(9, 45, 0)},
      {"9:45:30 PM", &us, EncodeTime(21, 45, 30)},
      {"12:00 am", &us, EncodeTime(0, 0, 0)},
      {"PM 12:15", &us, EncodeTime(12, 15, 0)},
      {"21:45:30,250", &de, EncodeTime(21, 45, 30, 250)},
      {"7", &de, EncodeTime(7, 0, 0)},
  };
  for (const Case& c : times) EXPECT_EQ(StrToTime(c.text, *c.fs), c.expected) << c.text;
  // An hour above 12 or equal to 0 with a marker is refused, as are minutes 60 and a missing
  // minute part.
  for (const char* bad : {"24:00", "9:60", "13:00 PM", "0:10 AM", "9:", "9:45 x"}) {
    TDateTime r;
    EXPECT_FALSE(TryStrToTime(bad, r, us)) << bad;
  }
  // StrToDateTime takes a date alone, a time alone or a date followed by a time, and a time on a
  // negative date counts away from zero as in EncodeDateTime.
  EXPECT_EQ(StrToDateTime("1/5/2004 9:45:00 AM", us), EncodeDateTime(2004, 1, 5, 9, 45, 0));
  EXPECT_EQ(StrToDateTime("05.01.2004", de), EncodeDate(2004, 1, 5));
  EXPECT_EQ(StrToDateTime("9:45", de), EncodeTime(9, 45, 0));
  EXPECT_EQ(StrToDateTime("29.12.1899 06:00", de), -1.25);
  // Each function names what it expected in its message: "date and time" here, "time" for
  // StrToTime.
  try {
    StrToDateTime("05.01.2004 9:45 trailing", de);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'05.01.2004 9:45 trailing' is not a valid date and time");
  }
  try {
    StrToTime("25:00", de);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'25:00' is not a valid time");
  }
}

TEST(DateTime, IsoTextsWhateverTheSettings) {
  struct Case {
    const char* text;
    bool ok;
    TDateTime expected;
  } cases[] = {
      {"2004-01-05", true, EncodeDate(2004, 1, 5)},
      {"2004-01-05 09:45:00", true, EncodeDateTime(2004, 1, 5, 9, 45, 0)},
      {"2004-01-05T09:45:00.5", true, EncodeDateTime(2004, 1, 5, 9, 45, 0, 500)},
      {"2004-01-05 09:45:00.123", true, EncodeDateTime(2004, 1, 5, 9, 45, 0, 123)},
      {"1899-12-29 06:00:00", true, -1.25},
      {"2004-1-5", false, 0},
      {"2004-02-30", false, 0},
      {"2004-01-05 09:45", false, 0},
      {"2004-01-05 09:45:00.", false, 0},
      {"2004-01-05 09:45:00.1234", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    TDateTime r = 0;
    EXPECT_EQ(TryParseIsoDateTime(c.text, r), c.ok) << c.text;
    // r is compared only when the parse succeeds.
    if (c.ok) {
      EXPECT_EQ(r, c.expected) << c.text;
    }
  }
}

TEST(DateTime, NowIsALocalDateAndTime) {
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
  // Date has no time part, so DateOf leaves it unchanged.
  EXPECT_EQ(Date(), DateOf(Date()));
}

}  // namespace
}  // namespace hourglide
