/*
 * Converts between TDateTime values, calendar parts and text. Encoding checks ranges and then
 * counts days from kDayZero with std::chrono; decoding goes through ToTimeStamp, which rounds to
 * whole milliseconds and splits the value into a day number counted from year 1 and a time of day.
 * FormatDateTime decodes the value once into Parts, then AppendFormat walks the pattern; named
 * patterns such as "ddddd", "t" and "c" recurse into the formats held in TFormatSettings. Parsing
 * runs a Scanner through ScanDate and ScanTime in the order the short date format implies. Try
 * functions return false on bad input, and the others throw EConvertError.
 */
#include "common/date_time.h"

#include <time.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/exceptions.h"
#include "common/text.h"

namespace hourglide {

namespace chrono = std::chrono;

namespace {

// 24 * 60 * 60 * 1000 milliseconds.
constexpr int64_t kMSecsPerDay = 86400000;
// Two-digit years fall into the hundred years that start this many years ago.
constexpr int kTwoDigitYearWindow = 50;

// The four name tables are indexed by DayOfWeek - 1 (0 = Sunday) and by month - 1.
const char* const kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
const char* const kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// What "dddddd" expands to; it is fixed and not read from the settings.
const char kLongDateFormat[] = "dddd, mmmm d, yyyy";

// Day number counted from 1 January 0001 (= 1) and milliseconds into the day.
struct TimeStamp {
  // 0 means no date: DecodeDate treats a day number of 0 or below as out of range.
  int64_t date = 0;
  int32_t time = 0;
};

// TDateTime's day 0, and a day number of TimeStamp as a calendar day.
constexpr chrono::sys_days kDayZero{chrono::year{1899} / 12 / 30};

// Example: day_number DateDelta + 1 is TDateTime day 1, which is 31 Dec 1899.
chrono::sys_days SysDays(int64_t day_number) { return kDayZero + chrono::days{day_number - DateDelta}; }

TimeStamp ToTimeStamp(TDateTime value) {
  TimeStamp ts;
  // Beyond +-2^53 ms (and for NaN) there is no meaningful date; report none.
  if (!std::isfinite(value) || std::fabs(value) > 1e11) return ts;
  // Rounding to whole milliseconds first makes 0.5 exactly 43200000. For -1.25, ms is -108000000;
  // the division truncates to -1, so date is DateDelta - 1 (29 Dec 1899), and time is 108000000 %
  // 86400000 = 21600000 (06:00).
  int64_t ms = static_cast<int64_t>(std::nearbyint(value * kMSecsPerDay));
  ts.date = DateDelta + ms / kMSecsPerDay;  // truncates toward zero
  // The remainder is taken from the absolute value because a negative value's fraction still
  // counts forward into the day.
  ts.time = static_cast<int32_t>((ms < 0 ? -ms : ms) % kMSecsPerDay);
  return ts;
}

std::string Pad(int value, int width) {
  char buf[16];
  // The width is a minimum and never a cut: Pad(7, 2) is "07", while Pad(2004, 2) stays "2004".
  // That is why two-digit years use year % 100.
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

struct Parts {
  int year, month, day, hour, minute, second, msec, dow;
};

Parts Decode(TDateTime value) {
  Parts p{};
  DecodeDate(value, p.year, p.month, p.day);
  DecodeTime(value, p.hour, p.minute, p.second, p.msec);
  p.dow = DayOfWeek(value);
  return p;
}

bool MatchesText(const std::string& s, size_t i, const char* word) {
  size_t n = std::char_traits<char>::length(word);
  // Case-insensitive, and false when the word would run past the end of the text.
  return i + n <= s.size() && SameText(std::string_view(s).substr(i, n), word);
}

std::string ShortTimeFormat(const TFormatSettings& fs) {
  // The long time without its seconds ("h:nn:ss ampm" -> "h:nn ampm").
  std::string f = fs.LongTimeFormat;
  // ":ss" is tried first so that both seconds letters go; "hh:nn:ss" becomes "hh:nn".
  for (const char* sec : {":ss", ":s"}) {
    size_t p = f.find(sec);
    if (p != std::string::npos) {
      f.erase(p, std::char_traits<char>::length(sec));
      break;
    }
  }
  return f;
}

void AppendFormat(std::string& out, const std::string& fmt, TDateTime value, const Parts& p,
                  const TFormatSettings& fs, int depth) {
  // depth counts nested expansions, so a format that names itself stops after three levels instead
  // of recursing without end.
  if (depth > 2) return;  // patterns that name themselves
  // Only letters update last_token, so in "hh:mm" the separator does not stop the M run from being
  // read as minutes.
  char last_token = ' ';
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    char token = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool letter = token >= 'A' && token <= 'Z';
    if (letter) {
      if (token == 'M' && last_token == 'H') token = 'N';
      last_token = token;
    }
    size_t count = 1;
    // Counts the run of the same letter in either case; for example, "yyyy" gives count 4.
    auto take_count = [&]() {
      while (i + count < fmt.size() && std::toupper(static_cast<unsigned char>(fmt[i + count])) ==
                                           std::toupper(static_cast<unsigned char>(c)))
        ++count;
    };
    switch (token) {
      case 'Y':
        take_count();
        // One or two Y letters give a two-digit year; three or more give four digits.
        out += count <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4);
        break;
      case 'M':
        take_count();
        // A month of 0, which DecodeDate returns for out-of-range values, writes nothing and keeps
        // the name tables from being indexed at -1.
        if (p.month < 1) break;
        if (count == 1) out += std::to_string(p.month);
        else if (count == 2) out += Pad(p.month, 2);
        else if (count == 3) out += kShortMonthNames[p.month - 1];
        else out += kLongMonthNames[p.month - 1];
        break;
      case 'D':
        take_count();
        if (count == 1) out += std::to_string(p.day);
        else if (count == 2) out += Pad(p.day, 2);
        else if (count == 3) out += kShortDayNames[p.dow - 1];
        else if (count == 4) out += kLongDayNames[p.dow - 1];
        else if (count == 5) AppendFormat(out, fs.ShortDateFormat, value, p, fs, depth + 1);
        else AppendFormat(out, kLongDateFormat, value, p, fs, depth + 1);
        break;
      case 'H': {
        take_count();
        // A 12-hour clock when an am/pm marker follows before the next hour.
        bool twelve = false, quoted = false;
        // Looks ahead past the hour letters until the first unquoted 'a' or hour letter, so a
        // marker for a later hour field does not count. A quoted 'a', as in "'at'", is skipped.
        for (size_t j = i + count; j < fmt.size(); ++j) {
          char q = fmt[j];
          if (q == '\'' || q == '"') quoted = !quoted;
          else if (!quoted && (q == 'a' || q == 'A')) {
            twelve = MatchesText(fmt, j, "am/pm") || MatchesText(fmt, j, "a/p") || MatchesText(fmt, j, "ampm");
            break;
          } else if (!quoted && (q == 'h' || q == 'H')) {
            break;
          }
        }
        int h = p.hour;
        if (twelve) {
          // On a 12-hour clock, 0 becomes 12 and 13 becomes 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        out += count == 1 ? std::to_string(h) : Pad(h, 2);
        break;
      }
      case 'N':
        take_count();
        out += count == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
        break;
      case 'S':
        take_count();
        out += count == 1 ? std::to_string(p.second) : Pad(p.second, 2);
        break;
      case 'Z':
        take_count();
        // One or two Z letters give the plain millisecond count; three or more pad it to 3 digits.
        out += count <= 2 ? std::to_string(p.msec) : Pad(p.msec, 3);
        break;
      case 'T':
        take_count();
        // "t" is the long time without its seconds; "tt" or longer is the long time.
        AppendFormat(out, count == 1 ? ShortTimeFormat(fs) : fs.LongTimeFormat, value, p, fs, depth + 1);
        break;
      case 'C':
        take_count();
        AppendFormat(out, fs.ShortDateFormat, value, p, fs, depth + 1);
        // The time follows the date only when it is not exactly midnight.
        if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
          out += ' ';
          AppendFormat(out, fs.LongTimeFormat, value, p, fs, depth + 1);
        }
        break;
      case 'A':
        if (MatchesText(fmt, i, "am/pm")) {
          // Copies the marker's own letters, so case is kept: "AM/PM" at hour 14 writes "PM", and
          // "am/pm" writes "pm".
          out += fmt.substr(p.hour >= 12 ? i + 3 : i, 2);
          count = 5;
        } else if (MatchesText(fmt, i, "a/p")) {
          out += fmt[p.hour >= 12 ? i + 2 : i];
          count = 3;
        } else if (MatchesText(fmt, i, "ampm")) {
          out += p.hour >= 12 ? "PM" : "AM";
          count = 4;
        } else if (MatchesText(fmt, i, "aaaa")) {
          out += kLongDayNames[p.dow - 1];
          count = 4;
        } else if (MatchesText(fmt, i, "aaa")) {
          out += kShortDayNames[p.dow - 1];
          count = 3;
        } else {
          out += c;
        }
        break;
      case '/':
        // The settings' separators replace '/' and ':'; a '\0' separator drops the character.
        if (fs.DateSeparator != '\0') out += fs.DateSeparator;
        break;
      case ':':
        if (fs.TimeSeparator != '\0') out += fs.TimeSeparator;
        break;
      case '\'':
      case '"': {
        // Quoted text is copied without its quotes; a quote with no closing mark runs to the end
        // of the pattern.
        size_t end = fmt.find(c, i + 1);
        if (end == std::string::npos) end = fmt.size();
        out += fmt.substr(i + 1, end - i - 1);
        count = end - i + 1;
        break;
      }
      default:
        out += c;
        break;
    }
    i += count;
  }
}

// Character-level reader over a date or time text, in the manner of the
// classic date scanner: blanks may stand before every number and separator.
class Scanner {
 public:
  // Keeps a reference, so the text must outlive the Scanner.
  explicit Scanner(const std::string& s) : s_(s) {}

  void SkipBlanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool Number(int& value, int& length) {
    SkipBlanks();
    size_t start = pos_;
    int64_t v = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      // Digits past the cap are still consumed and counted in length, but no longer accumulated,
      // so value stays within int.
      if (v < 100000000) v = v * 10 + (s_[pos_] - '0');
      ++pos_;
    }
    length = static_cast<int>(pos_ - start);
    value = static_cast<int>(v);
    return length > 0;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(const char* w) {
    SkipBlanks();
    if (MatchesText(s_, pos_, w)) {
      pos_ += std::char_traits<char>::length(w);
      return true;
    }
    return false;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  size_t Pos() const { return pos_; }
  void SetPos(size_t p) { pos_ = p; }

 private:
  const std::string& s_;
  size_t pos_ = 0;
};

enum class DateOrder { MDY, DMY, YMD };

// The first D, M or Y letter decides: "dd/mm/yyyy" gives DMY and "yyyy-mm-dd" gives YMD. A format
// with none of them gives MDY.
DateOrder OrderOf(const std::string& short_date_format) {
  for (char c : short_date_format) {
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == 'D') return DateOrder::DMY;
    if (u == 'M') return DateOrder::MDY;
    if (u == 'Y') return DateOrder::YMD;
  }
  return DateOrder::MDY;
}

int CurrentYear() {
  int y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

bool ScanDate(Scanner& sc, TDateTime& result, const TFormatSettings& fs) {
  int n1, n2, n3, l1, l2, l3;
  int y, m, d, year_length;
  DateOrder order = OrderOf(fs.ShortDateFormat);
  // At least two numbers joined by the date separator are required.
  if (!(sc.Number(n1, l1) && sc.Char(fs.DateSeparator) && sc.Number(n2, l2))) return false;
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    switch (order) {
      case DateOrder::MDY: y = n3; year_length = l3; m = n1; d = n2; break;
      case DateOrder::DMY: y = n3; year_length = l3; m = n2; d = n1; break;
      default: y = n1; year_length = l1; m = n2; d = n3; break;
    }
    // Only years written with one or two digits are windowed. With base 1974, 30 becomes 1930,
    // which is below base, so 2030; 80 becomes 1980. "0030" stays year 30.
    if (y <= 99 && year_length <= 2) {
      int base = CurrentYear() - kTwoDigitYearWindow;
      y += base / 100 * 100;
      if (y < base) y += 100;
    }
  } else {
    // With two numbers the year is the current one; for YMD order the pair is read as month then
    // day.
    y = CurrentYear();
    if (order == DateOrder::DMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  // The trailing dot is optional and is consumed when present.
  sc.Char('.');  // "31.12.2004." is written in some regions
  sc.SkipBlanks();
  return TryEncodeDate(y, m, d, result);
}

bool ScanTime(Scanner& sc, TDateTime& result, const TFormatSettings& fs) {
  int base_hour = -1;
  // The AM/PM marker may stand before the time or after it, but not in both places.
  if (sc.Word("AM")) base_hour = 0;
  else if (sc.Word("PM")) base_hour = 12;
  int hour, minute = 0, second = 0, msec = 0, length;
  if (!sc.Number(hour, length)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(minute, length)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(second, length)) return false;
      if (sc.Char(fs.DecimalSeparator)) {
        if (!sc.Number(msec, length)) return false;
      }
    }
  }
  if (base_hour < 0) {
    if (sc.Word("AM")) base_hour = 0;
    else if (sc.Word("PM")) base_hour = 12;
  }
  if (base_hour >= 0) {
    // With a marker, hour must be 1 to 12: 12 AM gives 0, 12 PM gives 12, and 3 PM gives 15.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += base_hour;
  }
  sc.SkipBlanks();
  return TryEncodeTime(hour, minute, second, msec, result);
}

// Needs exactly n digits; pos moves only on success, while value may be partly written on failure.
bool ReadDigits(const std::string& s, size_t& pos, int n, int& value) {
  if (pos + n > s.size()) return false;
  value = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += n;
  return true;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // Checked before chrono sees them: its month and day keep only a byte.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const chrono::year_month_day date{chrono::year{year}, chrono::month(static_cast<unsigned>(month)),
                                    chrono::day(static_cast<unsigned>(day))};
  // Rejects days the month lacks, such as 31 April, or 29 February in a year that is not a leap
  // year.
  if (!date.ok()) return false;
  // Example: 1 Jan 1900 is 2 days after kDayZero, so the result is 2.0.
  result = static_cast<TDateTime>((chrono::sys_days{date} - kDayZero).count());
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return false;
  int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  // Example: 06:00 is 21600000 ms, and 21600000 / 86400000 gives 0.25.
  result = static_cast<TDateTime>(ms) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, millisecond, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  // Example: date -1 with time 0.25 gives -1.25, which is 29 Dec 1899 06:00.
  return date < 0 ? date - std::fabs(time) : date + std::fabs(time);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, millisecond));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const int64_t t = ToTimeStamp(value).date;
  // The t <= 0 test also covers the empty TimeStamp that ToTimeStamp returns for non-finite or
  // huge values.
  if (t <= 0 || t > 3652059) {  // 3652059 = 31 Dec 9999
    year = month = day = 0;
    return;
  }
  const chrono::year_month_day date{SysDays(t)};
  year = static_cast<int>(date.year());
  month = static_cast<int>(static_cast<unsigned>(date.month()));
  day = static_cast<int>(static_cast<unsigned>(date.day()));
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  int32_t ms = ToTimeStamp(value).time;
  hour = ms / 3600000;
  minute = ms / 60000 % 60;
  second = ms / 1000 % 60;
  millisecond = ms % 1000;
}

int DayOfWeek(TDateTime value) {
  // c_encoding gives 0 for Sunday, so adding 1 gives the 1 = Sunday numbering.
  return static_cast<int>(chrono::weekday{SysDays(ToTimeStamp(value).date)}.c_encoding()) + 1;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }
// fabs keeps the time of day positive for negative values, following the same rule as
// ComposeDateTime.
TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // A leap second (60) is held at 59 because TryEncodeTime rejects it; nanoseconds become whole
  // milliseconds.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return DateOf(Now()); }

std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& fs) {
  std::string out;
  Parts p = Decode(value);
  // An empty format acts as "c".
  AppendFormat(out, format.empty() ? std::string("c") : format, value, p, fs, 0);
  return out;
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
std::string TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }

bool TryStrToDate(const std::string& text, TDateTime& result, const TFormatSettings& fs) {
  Scanner sc(text);
  // The whole text must be consumed; the scanners skip trailing blanks, so blanks at the end are
  // accepted.
  return ScanDate(sc, result, fs) && sc.AtEnd();
}

bool TryStrToTime(const std::string& text, TDateTime& result, const TFormatSettings& fs) {
  Scanner sc(text);
  return ScanTime(sc, result, fs) && sc.AtEnd();
}

bool TryStrToDateTime(const std::string& text, TDateTime& result, const TFormatSettings& fs) {
  Scanner sc(text);
  TDateTime date, time = 0;
  if (ScanDate(sc, date, fs)) {
    // After a date, the text must either end or hold exactly one time. Anything else falls back to
    // reading the whole text as a time alone, as with "14:30".
    if (sc.AtEnd() || (ScanTime(sc, time, fs) && sc.AtEnd())) {
      result = ComposeDateTime(date, time);
      return true;
    }
  }
  return TryStrToTime(text, result, fs);
}

TDateTime StrToDate(const std::string& text, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToDate(text, r, fs)) throw EConvertError(FormatMessage("'%s' is not a valid date", {text}));
  return r;
}

TDateTime StrToTime(const std::string& text, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToTime(text, r, fs)) throw EConvertError(FormatMessage("'%s' is not a valid time", {text}));
  return r;
}

TDateTime StrToDateTime(const std::string& text, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToDateTime(text, r, fs))
    throw EConvertError(FormatMessage("'%s' is not a valid date and time", {text}));
  return r;
}

bool TryParseIsoDateTime(const std::string& text, TDateTime& result) {
  size_t pos = 0;
  int y, m, d, h = 0, n = 0, s = 0, z = 0;
  // Requires exactly four year digits and two each for month and day, joined by '-'.
  if (!ReadDigits(text, pos, 4, y) || pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, m) ||
      pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, d))
    return false;
  if (pos < text.size()) {
    // A space or 'T' may follow the date; the time after it must then include seconds.
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    if (!ReadDigits(text, pos, 2, h) || pos >= text.size() || text[pos++] != ':' || !ReadDigits(text, pos, 2, n) ||
        pos >= text.size() || text[pos++] != ':' || !ReadDigits(text, pos, 2, s))
      return false;
    if (pos < text.size()) {
      if (text[pos++] != '.') return false;
      size_t start = pos;
      // At most three fraction digits are read; a fourth digit fails the end check below.
      while (pos < text.size() && pos - start < 3 && text[pos] >= '0' && text[pos] <= '9')
        z = z * 10 + (text[pos++] - '0');
      if (pos == start) return false;
      for (size_t k = pos - start; k < 3; ++k) z *= 10;  // ".5" is 500 ms
      if (pos != text.size()) return false;
    }
  }
  TDateTime date, time;
  // Checks such as a month of 13 or an hour of 24 are left to the Try encoders.
  if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, z, time)) return false;
  result = ComposeDateTime(date, time);
  return true;
}

}  // namespace hourglide
