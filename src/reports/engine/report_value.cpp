/*
 * Converts a report value between its kinds and formats it for display. Number, Date and Bool keep
 * their content in number, and Text keeps it in text. Each reader switches on the kind.
 * compareValues orders two values as text when either is text, and as numbers otherwise.
 */
#include "reports/engine/report_value.h"

#include <cmath>

#include "common/date_time.h"
#include "common/number_text.h"

namespace hourglide {

double ReportValue::asNumber() const {
  switch (kind) {
    case Kind::Null: return 0;
    case Kind::Number:
    case Kind::Date:
    case Kind::Bool: return number;
    case Kind::Text: break;
  }
  double v = 0;
  // Empty text, or text of spaces and tabs only, counts as 0 rather than an error.
  if (text.find_first_not_of(" \t") == std::string::npos) return 0;
  TFormatSettings dot = FormatSettings();
  dot.DecimalSeparator = '.';
  // A dot decimal is tried first, then the local settings. "1.5" always parses; "1,5" parses only
  // where the local separator is a comma, and otherwise throws.
  if (TryStrToFloat(text, v, dot) || TryStrToFloat(text, v)) return v;
  throw EReportError("'" + text + "' is not a number");
}

std::string ReportValue::asText() const {
  switch (kind) {
    case Kind::Null: return {};
    case Kind::Text: return text;
    case Kind::Number: return FloatToStr(number);
    case Kind::Bool: return number != 0 ? "True" : "False";
    case Kind::Date:
      // A whole date value prints as a date only, a value below 1 in size as a time only (0.5
      // gives a time), and anything else as both.
      if (number == std::floor(number)) return DateToStr(number);
      if (std::fabs(number) < 1) return TimeToStr(number);
      return DateTimeToStr(number);
  }
  return {};
}

bool ReportValue::asBool() const {
  // Text is true only for "true" in any case; "1" or "yes" give false.
  if (kind == Kind::Text) {
    if (text.size() == 4 && (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' &&
        (text[2] | 0x20) == 'u' && (text[3] | 0x20) == 'e')
      return true;
    return false;
  }
  return number != 0;
}

std::string ReportValue::format(const std::string& displayFormat) const {
  // Null and Bool values ignore the format and print as asText.
  if (displayFormat.empty()) return asText();
  if (kind == Kind::Number) return FormatFloat(displayFormat, number);
  if (kind == Kind::Date) return FormatDateTime(displayFormat, number);
  if (kind == Kind::Text) {
    // A number field delivered as text (a text table) still takes a number format.
    double v = 0;
    TFormatSettings dot = FormatSettings();
    dot.DecimalSeparator = '.';
    if (!text.empty() && (TryStrToFloat(text, v, dot) || TryStrToFloat(text, v)))
      return FormatFloat(displayFormat, v);
  }
  return asText();
}

int compareValues(const ReportValue& a, const ReportValue& b) {
  using K = ReportValue::Kind;
  // Null against a number compares as 0, since asNumber gives 0 for Null.
  if (a.kind == K::Null && b.kind == K::Null) return 0;
  // Mixed text compares byte by byte: "10" sorts before "9", and Null ("") before any non-empty
  // text.
  if (a.kind == K::Text || b.kind == K::Text) {
    const std::string x = a.asText(), y = b.asText();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const double x = a.asNumber(), y = b.asNumber();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace hourglide
