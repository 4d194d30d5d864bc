#include "common/date_helpers.h"

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/number_text.h"
#include "common/text.h"

namespace hourglide {

namespace {
// Room the platform call gets for the name, the terminating zero included.
constexpr size_t kUserNameBuffer = 30;
}  // namespace

std::string FormatSQLDate(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

std::string FormatSQLDateTime(TDateTime value) {
  int h, n, s, z;
  DecodeTime(value, h, n, s, z);
  char buf[32];
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, n, s);
  return FormatSQLDate(value) + buf;
}

TDateTime WeekStart(int first_day, TDateTime value) {
  // Settings above 7 have no meaning of their own; reducing them keeps the
  // result on or before the date instead of in the following week.
  int d = first_day > 7 ? first_day % 7 : first_day;
  if (d < 0) d = ((d % 7) + 7) % 7;
  int w = DayOfWeek(value);
  if (d < w) return value - (w - d) + 1;
  return value - (7 - (d - w)) + 1;
}

std::string WeekdayName(int weekday, int length) {
  static const char* const kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
  int n = weekday > 7 ? weekday % 7 : weekday;
  if (n < 1 || n > 7 || length <= 0) return "";
  std::string name = kNames[n - 1];
  if (static_cast<size_t>(length) < name.size()) name.resize(length);
  return name;
}

double ParseHours(const std::string& text, const TFormatSettings& fs) {
  std::string s = Trim(text);
  auto in_run = [&](char c) { return (c >= '0' && c <= '9') || c == fs.DecimalSeparator || c == '-'; };
  size_t start = 0;
  while (start < s.size() && !in_run(s[start])) ++start;
  size_t end = start;
  while (end < s.size() && in_run(s[end])) ++end;
  if (end == start) return 0;
  return StrToFloat(s.substr(start, end - start), fs);
}

double RoundToIncrement(bool up, double increment, double value) {
  if (increment == 0) return 0;
  double q = value / increment;
  // 1.1 / 0.1 is 11.000000000000002 in binary; such dust must not push a
  // value that is a whole (or half) multiple up to the next one.
  double half = std::nearbyint(q * 2) / 2;
  if (std::fabs(q - half) <= 1e-9 * std::fmax(1.0, std::fabs(q))) q = half;
  double n = up ? std::ceil(q) : std::nearbyint(q);  // nearbyint: half-way to even
  return n * increment;
}

std::string UserNameFromPlatform(const char* name) {
  if (name == nullptr || std::strlen(name) + 1 > kUserNameBuffer) return "Error";
  std::string result = Trim(name);
  return result.empty() ? "Blank" : result;
}

std::string WindowsUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return UserNameFromPlatform(nullptr);
  return UserNameFromPlatform(found->pw_name);
}

}  // namespace hourglide
