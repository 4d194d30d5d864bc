/*
 * Maps SQL type declarations and first values to the client's field type codes and sizes, and
 * converts between ISO date and time text and day numbers. TypeFromDeclaration matches parts of
 * the upper-cased declaration in a fixed order and reads a length from its brackets.
 * DayNumberFromIso and the IsoXFromDayNumber functions form a round trip through daysFromCivil and
 * civilFromDays, shifted by kDayNumberEpoch so that 1899-12-30 is day 0.
 */
#include "server/column_types.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace hourglide {

namespace {

std::string upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

// The first number in "(n)" or "(n, m)", or -1.
int32_t declaredLength(std::string_view decl) {
  // Spaces after the bracket are skipped, so "CHAR( 40)" gives 40 and "DECIMAL(10, 2)" gives 10,
  // while "CHAR()" or "CHAR(x)" gives -1.
  const size_t open = decl.find('(');
  if (open == std::string_view::npos) return -1;
  int64_t n = 0;
  size_t pos = open + 1;
  while (pos < decl.size() && decl[pos] == ' ') ++pos;
  const size_t digits_start = pos;
  while (pos < decl.size() && std::isdigit(static_cast<unsigned char>(decl[pos])) && n < 1000000000)
    n = n * 10 + (decl[pos++] - '0');
  return pos == digits_start ? -1 : static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Days from 1 January 1970 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day ends its year and January and February belong to
  // the year before. Example: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4
  // * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

// 30 December 1899 counted from 1 January 1970.
constexpr int64_t kDayNumberEpoch = -25569;

bool digitsAt(std::string_view s, size_t pos, size_t count, int& value) {
  if (pos + count > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2000 is a leap year, 1900 is not. m must be 1 to 12, and DayNumberFromIso
  // checks that before calling.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// "hh:nn[:ss[.zzz]]" at pos to the end of the text, as a fraction of a day.
std::optional<double> timeFraction(std::string_view s, size_t pos) {
  int h = 0, n = 0, sec = 0, ms = 0;
  if (!digitsAt(s, pos, 2, h) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
      !digitsAt(s, pos + 3, 2, n))
    return std::nullopt;
  pos += 5;
  if (pos < s.size()) {
    if (s[pos] != ':' || !digitsAt(s, pos + 1, 2, sec)) return std::nullopt;
    pos += 3;
    if (pos < s.size()) {
      if (s[pos] != '.') return std::nullopt;
      ++pos;
      // The first fraction digit counts hundreds of milliseconds, so ".5" gives 500 ms. From the
      // fourth digit on, scale is 0, and further digits are accepted but add nothing.
      int scale = 100;
      const size_t first = pos;
      while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        ms += (s[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      if (pos == first || pos != s.size()) return std::nullopt;
    }
  }
  // Ranges are checked only after parsing, so "24:00" and "12:60" are refused. Example:
  // "12:30:15.5" gives (45015 * 1000 + 500) / 86400000.
  if (h > 23 || n > 59 || sec > 59) return std::nullopt;
  return (((h * 60.0 + n) * 60.0 + sec) * 1000.0 + ms) / 86400000.0;
}

}  // namespace

std::optional<ColumnType> TypeFromDeclaration(std::string_view declared) {
  if (declared.empty()) return std::nullopt;
  const std::string d = upper(declared);
  // Order matters. "DATETIME" also contains DATE and TIME, and "TIMESTAMP" contains TIME, so the
  // longer names are tested first. Any declaration containing INT is a large integer before CHAR
  // is looked at.
  if (contains(d, "BOOL")) return ColumnType{ftBoolean, 0};
  if (contains(d, "TIMESTAMP") || contains(d, "DATETIME")) return ColumnType{ftDateTime, 0};
  if (contains(d, "DATE")) return ColumnType{ftDate, 0};
  if (contains(d, "TIME")) return ColumnType{ftTime, 0};
  // SQLite integers are 64-bit whatever the declaration says.
  if (contains(d, "INT")) return ColumnType{ftLargeint, 0};
  if (contains(d, "CHAR") || contains(d, "STRING")) {
    // Example: "VARCHAR(20)" gives ftString of 20, "VARCHAR(10000)" gives a memo, and "CHAR" or
    // "CHAR(0)" gives the default size 255.
    const int32_t n = declaredLength(d);
    if (n > kMaxStringSize) return ColumnType{ftMemo, 0};
    return ColumnType{ftString, n >= 1 ? n : kDefaultStringSize};
  }
  if (contains(d, "CLOB") || contains(d, "TEXT") || contains(d, "MEMO")) return ColumnType{ftMemo, 0};
  if (contains(d, "BLOB") || contains(d, "BINARY")) return ColumnType{ftBlob, 0};
  if (contains(d, "CURRENCY") || contains(d, "MONEY")) return ColumnType{ftCurrency, 0};
  if (contains(d, "REAL") || contains(d, "FLOA") || contains(d, "DOUB") || contains(d, "NUMERIC") ||
      contains(d, "DECIMAL"))
    return ColumnType{ftFloat, 0};
  return std::nullopt;
}

ColumnType TypeFromValue(int storage_class, size_t text_length) {
  switch (storage_class) {
    case SQLITE_INTEGER: return {ftLargeint, 0};
    case SQLITE_FLOAT: return {ftFloat, 0};
    case SQLITE_BLOB: return {ftBlob, 0};
    case SQLITE_TEXT:
      // Shorter text gets at least kDefaultStringSize, so 10 characters give 255 and 300
      // characters give 300.
      if (text_length > static_cast<size_t>(kMaxStringSize)) return {ftMemo, 0};
      return {ftString, std::max<int32_t>(kDefaultStringSize, static_cast<int32_t>(text_length))};
    default: return {ftString, kDefaultStringSize};
  }
}

// Trailing spaces are dropped first. Text that does not start with a full "yyyy-MM-dd" date is
// tried as a time of day alone, so "08:15" gives 0.34375.
std::optional<double> DayNumberFromIso(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  int y = 0, m = 0, d = 0;
  if (s.size() >= 10 && digitsAt(s, 0, 4, y) && s[4] == '-' && digitsAt(s, 5, 2, m) && s[7] == '-' &&
      digitsAt(s, 8, 2, d)) {
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m) || y < 1) return std::nullopt;
    const double days = static_cast<double>(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                                            kDayNumberEpoch);
    if (s.size() == 10) return days;
    if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
    // Example: "1899-12-29 06:00" gives days -1 and time 0.25, so the result is -1.25.
    const auto time = timeFraction(s, 11);
    if (!time) return std::nullopt;
    // Before 1899 the fraction still counts forward within the day.
    return days >= 0 ? days + *time : days - *time;
  }
  return timeFraction(s, 0);
}

namespace {

// Whole days and milliseconds of the day for a day number, as the client
// rounds them.
void splitDayNumber(double value, int64_t& days, int64_t& ms) {
  // Rounds to whole milliseconds, then splits the absolute value, so ms is always 0 to 86399999
  // and days carries the sign. Example: -1.25 gives t -108000000, days -1 and ms 21600000, which
  // is 06:00 on 1899-12-29.
  const double total = std::round(value * 86400000.0);
  const int64_t t = static_cast<int64_t>(total);
  const int64_t a = t < 0 ? -t : t;
  days = (t < 0 ? -1 : 1) * (a / 86400000);
  ms = a % 86400000;
}

}  // namespace

std::string IsoDateFromDayNumber(double value) {
  int64_t days = 0, ms = 0;
  splitDayNumber(value, days, ms);
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days + kDayNumberEpoch, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

std::string IsoTimeFromDayNumber(double value) {
  int64_t days = 0, ms = 0;
  splitDayNumber(value, days, ms);
  // Milliseconds are truncated, not rounded, so 10:00:00.999 shows as 10:00:00.
  const int64_t s = ms / 1000;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

std::string IsoDateTimeFromDayNumber(double value) {
  return IsoDateFromDayNumber(value) + " " + IsoTimeFromDayNumber(value);
}

}  // namespace hourglide
