#pragma once
// Stored date and time values. The row store keeps dates and times as a time
// stamp (a day count in which 1 January of year 1 is day 1, plus milliseconds
// since midnight), while the wire and the application count in TDateTime day
// numbers (days since 30 December 1899, time of day as the fraction).
#include <cstdint>

#include "common/date_time.h"

namespace hourglide {

constexpr int32_t MSecsPerDay = 86400000;

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight, 0 .. MSecsPerDay - 1
  int32_t Date = 0;  // day count, 1 January of year 1 = 1
};

// The conversion a wire day number goes through before it is stored:
// milliseconds rounded to the nearest integer, split into days and time with
// the time always counted forward from midnight (-1.25 is day -1 at 06:00).
// Returns false for a value that no time stamp can hold (not finite, or a day
// count beyond 32 bits); callers store such values as zero.
bool DayNumberToTimeStamp(double day_number, TTimeStamp& result);

// Back to a day number; the inverse of DayNumberToTimeStamp for every value
// of millisecond precision.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

// The form an ftDateTime slot holds: Date x MSecsPerDay + Time, as a double.
double TimeStampToMSecs(const TTimeStamp& stamp);
// The inverse of TimeStampToMSecs; a value that is not finite or beyond the
// day range gives the zero time stamp.
TTimeStamp MSecsToTimeStamp(double msecs);

}  // namespace hourglide
