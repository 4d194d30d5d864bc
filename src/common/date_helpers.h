#pragma once
// Date, time and number helpers the application core and the reports share:
// the date texts that go into SQL statements, the start of a week, weekday
// column headers, the lenient hours parser, rounding to an increment and the
// name of the account that runs the program.
#include <string>

#include "common/date_time.h"
#include "common/format_settings.h"

namespace hourglide {

// "yyyy-MM-dd", whatever the regional settings; the time of day is ignored.
std::string FormatSQLDate(TDateTime value);
// "yyyy-MM-dd hh:nn:ss" with a 24-hour clock, whatever the regional settings.
std::string FormatSQLDateTime(TDateTime value);

// The latest day on or before `value` whose weekday is `first_day` + 1
// (first_day 0 = Sunday ... 6 = Saturday; 7 acts as 0). The time of day of
// `value` is kept.
TDateTime WeekStart(int first_day, TDateTime value);

// English weekday name for 1 = Sunday ... 7 = Saturday (numbers above 7 are
// taken modulo 7), cut to `length` characters; empty for 0 and below.
std::string WeekdayName(int weekday, int length);

// The first run of digits, decimal separators and "-" in the trimmed text as a
// number; 0 when there is none. A run that is no number raises EConvertError
// "'%s' is not a valid floating point value" with the run as %s.
double ParseHours(const std::string& text, const TFormatSettings& fs = FormatSettings());

// `value` rounded to a multiple of `increment`: up (ceiling) or to the nearest
// multiple, a half-way value going to the even multiple. 0 for increment 0.
double RoundToIncrement(bool up, double increment, double value);

// Name of the account that runs the program, trimmed; "Error" when it cannot
// be found or needs more than 29 bytes, "Blank" when it is empty.
std::string WindowsUserName();
// The rule above applied to a name the platform gave (nullptr: the call failed).
std::string UserNameFromPlatform(const char* name);

}  // namespace hourglide
