#pragma once
// Regional settings used wherever numbers and dates become text or are read
// back from text. Taken from the system locale at start-up; tests and callers
// may override them (ScopedFormatSettings).
#include <string>

namespace hourglide {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // Format patterns as FormatDateTime reads them: "d", "dd", "m", "mm", "yy",
  // "yyyy", "h", "hh", "n", "nn", "s", "ss", "/" (date separator), ":" (time
  // separator), "ampm".
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongTimeFormat = "h:nn:ss ampm";
  std::string CurrencyString = "$";
};

// The process-wide settings; first use reads them from the system locale.
TFormatSettings& FormatSettings();

// The settings the system locale (LC_NUMERIC, LC_TIME, LC_MONETARY) gives.
TFormatSettings SystemFormatSettings();

// What a locale says about numbers and dates, as nl_langinfo gives it
// (RADIXCHAR, THOUSEP, D_FMT, T_FMT, CRNCYSTR).
struct LocaleFacts {
  std::string decimal_point;
  std::string thousands_separator;
  std::string date_format;  // strftime form, e.g. "%d.%m.%Y"
  std::string time_format;  // strftime form, e.g. "%H:%M:%S" or "%r"
  std::string currency;     // position mark then symbol, e.g. "-$"
};

// Settings from those facts; anything that does not translate keeps its default.
TFormatSettings FormatSettingsFromLocale(const LocaleFacts& facts);

// Replaces the process-wide settings for the lifetime of the object.
class ScopedFormatSettings {
 public:
  explicit ScopedFormatSettings(const TFormatSettings& settings);
  ~ScopedFormatSettings();
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

 private:
  TFormatSettings saved_;
};

}  // namespace hourglide
