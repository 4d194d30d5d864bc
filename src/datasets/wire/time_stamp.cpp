/*
 * Turns stored time stamps back into TDateTime day numbers, and splits the milliseconds held in an
 * ftDateTime slot into a time stamp.
 */
#include "datasets/wire/time_stamp.h"

#include <cmath>
#include <limits>

namespace hourglide {

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  const double days = static_cast<double>(stamp.Date) - DateDelta;
  const double fraction = static_cast<double>(stamp.Time) / MSecsPerDay;
  // Before the epoch the fraction is subtracted: day -1 with Time 21600000 gives -1.25.
  return days < 0 ? days - fraction : days + fraction;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  TTimeStamp stamp;
  if (!std::isfinite(msecs)) return stamp;
  const double days = std::trunc(msecs / MSecsPerDay);
  if (days > std::numeric_limits<int32_t>::max() || days < std::numeric_limits<int32_t>::min()) return stamp;
  stamp.Date = static_cast<int32_t>(days);
  stamp.Time = static_cast<int32_t>(std::fmod(msecs, static_cast<double>(MSecsPerDay)));
  return stamp;
}

}  // namespace hourglide
