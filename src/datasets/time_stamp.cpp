/*
 * Converts between the day numbers the wire uses and stored time stamps, and between time stamps
 * and the millisecond double an ftDateTime slot holds. The day number conversions work on the
 * magnitude and use the sign only for the day count, so the time of day is never negative.
 */
#include "datasets/time_stamp.h"

#include <cmath>
#include <limits>

namespace hourglide {

namespace {

// Largest day count that still fits the 32-bit Date field after DateDelta is added.
constexpr double kMaxDays = static_cast<double>(std::numeric_limits<int32_t>::max() - DateDelta);
constexpr double kMinDays = static_cast<double>(std::numeric_limits<int32_t>::min());

}  // namespace

bool DayNumberToTimeStamp(double day_number, TTimeStamp& result) {
  // The bound allows one extra day so that a fraction can round; the exact 32-bit limit is checked
  // on the final date.
  if (!std::isfinite(day_number) || day_number > kMaxDays + 1 || day_number < kMinDays) return false;
  // nearbyint rounds halves to even, as the platform's Round does.
  const int64_t ms = static_cast<int64_t>(std::nearbyint(day_number * MSecsPerDay));
  int64_t days;
  int64_t time;
  if (ms >= 0) {
    days = ms / MSecsPerDay;
    time = ms % MSecsPerDay;
  } else {
    // Splitting the magnitude keeps time forward from midnight: -1.25 gives ms -108000000, so days
    // -1 and time 21600000 (06:00).
    days = -((-ms) / MSecsPerDay);
    time = (-ms) % MSecsPerDay;
  }
  const int64_t date = days + DateDelta;
  if (date > std::numeric_limits<int32_t>::max() || date < std::numeric_limits<int32_t>::min()) return false;
  result.Date = static_cast<int32_t>(date);
  result.Time = static_cast<int32_t>(time);
  return true;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  const double days = static_cast<double>(stamp.Date) - DateDelta;
  const double fraction = static_cast<double>(stamp.Time) / MSecsPerDay;
  // A negative day count subtracts the fraction, which undoes that split: day -1 at 06:00 gives
  // -1.25.
  return days < 0 ? days - fraction : days + fraction;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  TTimeStamp stamp;
  if (!std::isfinite(msecs)) return stamp;
  const double days = std::trunc(msecs / MSecsPerDay);
  if (days > std::numeric_limits<int32_t>::max() || days < std::numeric_limits<int32_t>::min()) return stamp;
  stamp.Date = static_cast<int32_t>(days);
  // fmod keeps the sign of msecs and trunc rounds towards zero, so a negative input gives a
  // negative Date and Time alike.
  stamp.Time = static_cast<int32_t>(std::fmod(msecs, static_cast<double>(MSecsPerDay)));
  return stamp;
}

}  // namespace hourglide
