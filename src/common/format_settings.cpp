#include "common/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace hourglide {

namespace {

// Turns one strftime conversion into the pattern letters FormatDateTime reads.
// Two-digit years are widened to four so that dates written by the program
// read back without guessing the century.
std::string PatternFor(char conversion) {
  switch (conversion) {
    case 'd': return "dd";
    case 'e': return "d";
    case 'm': return "mm";
    case 'y':
    case 'Y':
    case 'C': return "yyyy";
    case 'H': return "hh";
    case 'k': return "h";
    case 'I': return "hh";
    case 'l': return "h";
    case 'M': return "nn";
    case 'S': return "ss";
    case 'p':
    case 'P': return "ampm";
    default: return "";
  }
}

// Expands the composite conversions that locales use in D_FMT and T_FMT.
std::string Expand(const std::string& fmt) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      char c = fmt[i + 1];
      // Skip glibc flag characters such as "%-d" or "%Ey".
      size_t j = i + 1;
      while (j < fmt.size() && (fmt[j] == '-' || fmt[j] == '_' || fmt[j] == '0' || fmt[j] == '^' ||
                                fmt[j] == '#' || fmt[j] == 'E' || fmt[j] == 'O'))
        ++j;
      if (j >= fmt.size()) break;
      c = fmt[j];
      i = j;
      if (c == 'D') out += "%m/%d/%y";
      else if (c == 'F') out += "%Y-%m-%d";
      else if (c == 'T') out += "%H:%M:%S";
      else if (c == 'R') out += "%H:%M";
      else if (c == 'r') out += "%I:%M:%S %p";
      else {
        out += '%';
        out += c;
      }
    } else {
      out += fmt[i];
    }
  }
  return out;
}

// Converts a strftime format into a pattern, taking the first literal between
// two conversions as the separator ("/" and ":" stand for it in the pattern).
bool ConvertFormat(const std::string& raw, char pattern_separator, std::string& pattern,
                   char& separator) {
  std::string fmt = Expand(raw);
  std::string out;
  bool have_separator = false;
  bool have_conversion = false;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      std::string p = PatternFor(fmt[++i]);
      if (p.empty()) return false;
      if (p == "ampm") {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += " ampm";
      } else {
        out += p;
      }
      have_conversion = true;
    } else {
      char c = fmt[i];
      if (have_conversion && !have_separator && c != ' ' && (c & 0x80) == 0) {
        separator = c;
        have_separator = true;
      }
      if (have_separator && c == separator) {
        out += pattern_separator;
      } else if (c == '\'' || c == '"' || std::strchr("dmyhnsztacDMYHNSZTAC/:", c) != nullptr) {
        out += '"';
        out += c;
        out += '"';
      } else {
        out += c;
      }
    }
  }
  if (!have_conversion) return false;
  pattern = out;
  return true;
}

TFormatSettings& Global() {
  static TFormatSettings settings = SystemFormatSettings();
  return settings;
}

}  // namespace

TFormatSettings FormatSettingsFromLocale(const LocaleFacts& facts) {
  TFormatSettings fs;
  if (facts.decimal_point.size() == 1) fs.DecimalSeparator = facts.decimal_point[0];
  if (!facts.thousands_separator.empty()) {
    // Multi-byte group separators (no-break spaces) become a plain blank.
    fs.ThousandSeparator = facts.thousands_separator.size() == 1 ? facts.thousands_separator[0] : ' ';
  }
  if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';

  std::string pattern;
  char separator = fs.DateSeparator;
  if (ConvertFormat(facts.date_format, '/', pattern, separator)) {
    fs.ShortDateFormat = pattern;
    fs.DateSeparator = separator;
  }
  separator = fs.TimeSeparator;
  if (ConvertFormat(facts.time_format, ':', pattern, separator)) {
    fs.LongTimeFormat = pattern;
    fs.TimeSeparator = separator;
  }
  // The first character tells where the symbol goes; the rest is the symbol.
  if (facts.currency.size() > 1) fs.CurrencyString = facts.currency.substr(1);
  return fs;
}

TFormatSettings SystemFormatSettings() {
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return TFormatSettings{};
  auto fact = [loc](nl_item item) {
    const char* text = nl_langinfo_l(item, loc);
    return std::string(text != nullptr ? text : "");
  };
  LocaleFacts facts;
  facts.decimal_point = fact(RADIXCHAR);
  facts.thousands_separator = fact(THOUSEP);
  // The C locale's two-digit-year date and 24-hour time are not what a user of
  // an unconfigured machine expects; it keeps the defaults instead.
  std::string name;
#ifdef _NL_LOCALE_NAME
  name = fact(_NL_LOCALE_NAME(LC_TIME));
#endif
  bool plain_c = name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
  if (!plain_c) {
    facts.date_format = fact(D_FMT);
    facts.time_format = fact(T_FMT);
    facts.currency = fact(CRNCYSTR);
  }
  freelocale(loc);
  return FormatSettingsFromLocale(facts);
}

TFormatSettings& FormatSettings() { return Global(); }

ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& settings) : saved_(Global()) {
  Global() = settings;
}

ScopedFormatSettings::~ScopedFormatSettings() { Global() = saved_; }

}  // namespace hourglide
