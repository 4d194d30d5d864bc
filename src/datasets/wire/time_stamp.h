#pragma once
// Stored date and time values. The row store keeps dates and times as a time
// stamp (a day count in which 1 January of year 1 is day 1, plus milliseconds
// since midnight), while the wire and the application count in TDateTime day
// numbers (days since 30 December 1899, time of day as the fraction).
#include <cmath>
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
inline bool DayNumberToTimeStamp(double day_number, TTimeStamp& result);

// Back to a day number; the inverse of DayNumberToTimeStamp for every value
// of millisecond precision.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

// The form an ftDateTime slot holds: Date x MSecsPerDay + Time, as a double.
inline double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}
// The inverse of TimeStampToMSecs; a value that is not finite or beyond the
// day range gives the zero time stamp.
TTimeStamp MSecsToTimeStamp(double msecs);

// Kept inline: the row decoder converts every date value with it.
inline bool DayNumberToTimeStamp(double day_number, TTimeStamp& result) {
  // Beyond these the day count no longer fits 32 bits (checked again below);
  // within them the milliseconds fit 64 bits.
  if (!(day_number > -2.2e9 && day_number < 2.2e9)) return false;
  // Whole days (every date) need no rounding: below 1e8 days their
  // milliseconds are exact in a double, so the steps below give the same.
  if (day_number > -1e8 && day_number < 1e8) {
    const auto days = static_cast<int32_t>(day_number);
    if (static_cast<double>(days) == day_number) {
      result.Date = days + static_cast<int32_t>(DateDelta);
      result.Time = 0;
      return true;
    }
  }
  // nearbyint rounds halves to even, as the platform's Round does.
  const int64_t ms = static_cast<int64_t>(std::nearbyint(day_number * MSecsPerDay));
  const int64_t magnitude = ms < 0 ? -ms : ms;
  const int64_t days = ms < 0 ? -(magnitude / MSecsPerDay) : magnitude / MSecsPerDay;
  const int64_t date = days + DateDelta;
  if (date > INT32_MAX || date < INT32_MIN) return false;
  result.Date = static_cast<int32_t>(date);
  result.Time = static_cast<int32_t>(magnitude % MSecsPerDay);
  return true;
}

}  // namespace hourglide
