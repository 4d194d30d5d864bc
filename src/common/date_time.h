#pragma once
// TDateTime: days since 30 December 1899 in the integral part, the time of day
// as the fraction. Negative values count days before that date; the fraction
// of a negative value is still the time of day (-1.25 is 29 Dec 1899 06:00).
#include <cstdint>
#include <string>

#include "common/format_settings.h"

namespace hourglide {

using TDateTime = double;

// Days from 1 January 0001 to 30 December 1899, the offset between the
// TDateTime day count and a day count that starts at year 1.
constexpr int32_t DateDelta = 693594;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Raise EConvertError for an invalid date or time ("Invalid argument to date encode").
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond = 0);
// Joins a date and a time of day; for dates before 30 Dec 1899 the time is
// subtracted, because the fraction of a negative value counts away from zero.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Year, month and day are 0 when the value lies outside 1 Jan 0001 .. 31 Dec 9999.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// Milliseconds are rounded, so 0.5 gives 12:00:00.000 exactly.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

TDateTime DateOf(TDateTime value);  // the date part, time of day dropped
TDateTime TimeOf(TDateTime value);  // the time of day only

TDateTime Now();   // local time
TDateTime Date();  // today, local time

// Formatting with the pattern letters of TFormatSettings; "c" stands for the
// short date followed by the long time (time left out when it is midnight).
std::string FormatDateTime(const std::string& format, TDateTime value,
                           const TFormatSettings& fs = FormatSettings());
std::string DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());

// Reading in the order of the short date format; raise EConvertError
// "'%s' is not a valid date" / "... valid time" / "... valid date and time".
TDateTime StrToDate(const std::string& text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(const std::string& text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(const std::string& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const std::string& text, TDateTime& result, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(const std::string& text, TDateTime& result, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const std::string& text, TDateTime& result,
                      const TFormatSettings& fs = FormatSettings());

// "yyyy-MM-dd" and "yyyy-MM-dd hh:nn:ss[.zzz]" whatever the regional settings.
bool TryParseIsoDateTime(const std::string& text, TDateTime& result);

}  // namespace hourglide
