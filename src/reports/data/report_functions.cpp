/*
 * Implements the extra functions report templates can call. CallReportFunction matches the name
 * against a fixed table without regard to case, evaluates only the first argument as a number and
 * dispatches to FracRound, WeekDayName or one of the formatters. The formatters read a
 * TFormatSettings; FormatTime derives its pattern from the long time format by dropping the
 * seconds.
 */
#include "reports/data/report_functions.h"

#include <cctype>
#include <cmath>

#include "common/date_helpers.h"
#include "common/number_text.h"
#include "common/text.h"

namespace hourglide {

namespace {

// Passed to WeekdayName as the length limit of the name; nine characters fit "Wednesday" in full.
constexpr int kLongestWeekdayName = 9;

bool IsSecondsLetter(char c) { return c == 's' || c == 'S'; }

// A text that FormatFloat prints as it stands, whatever characters it holds.
std::string Literal(const std::string& text) {
  if (text.empty()) return text;
  // Double quotes are used unless the text holds one, and then single quotes; for example, $
  // becomes "$".
  const char quote = text.find('"') == std::string::npos ? '"' : '\'';
  return quote + text + quote;
}

}  // namespace

double FracRound(double hours, const ReportRounding& rounding) {
  return RoundToIncrement(rounding.RoundUp, rounding.Round, hours);
}

std::string WeekDayName(TDateTime date) { return WeekdayName(DayOfWeek(date), kLongestWeekdayName); }

std::string ShortTimeFormat(const TFormatSettings& fs) {
  const std::string& format = fs.LongTimeFormat;
  std::string shortFormat;
  for (size_t i = 0; i < format.size(); ++i) {
    // The seconds and the separator in front of them go; so do milliseconds
    // that follow the seconds.
    if (format[i] == ':' && i + 1 < format.size() && IsSecondsLetter(format[i + 1])) {
      size_t j = i + 1;
      while (j < format.size() && IsSecondsLetter(format[j])) ++j;
      // Milliseconds are dropped only when a dot directly follows the seconds and a z follows the
      // dot.
      if (j + 1 < format.size() && format[j] == '.' && (format[j + 1] == 'z' || format[j + 1] == 'Z')) {
        ++j;
        while (j < format.size() && (format[j] == 'z' || format[j] == 'Z')) ++j;
      }
      // Setting i to j - 1 lets the loop's ++i continue at the first character after the skipped
      // run.
      i = j - 1;
      continue;
    }
    shortFormat += format[i];
  }
  return shortFormat;
}

std::string FormatTime(TDateTime time, const TFormatSettings& fs) {
  return FormatDateTime(ShortTimeFormat(fs), time, fs);
}

std::string FormatDate(TDateTime date, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, date, fs); }

std::string FormatCurr(double amount, const TFormatSettings& fs) {
  // A currency amount holds four decimals; the conversion rounds half-way
  // values to even, as the default rounding mode does.
  const double currency = std::nearbyint(amount * 10000.0) / 10000.0;
  return FormatFloat(Literal(fs.CurrencyString) + "#,##0.00", currency, fs);
}

std::string FormatDec(double value, const TFormatSettings& fs) { return FormatFloat("#,##0.00", value, fs); }

bool CallReportFunction(const std::string& name, const std::vector<std::string>& arguments,
                        const ReportArgumentEvaluator& evaluate, Variant& result,
                        const ReportRounding& rounding) {
  enum class Function { FracRound, WeekDayName, FormatTime, FormatDate, FormatCurr, FormatDec };
  static const std::pair<const char*, Function> kNames[] = {
      {"FracRound", Function::FracRound},   {"WeekDayName", Function::WeekDayName},
      {"FormatTime", Function::FormatTime}, {"FormatDate", Function::FormatDate},
      {"FormatCurr", Function::FormatCurr}, {"FormatDec", Function::FormatDec},
  };
  const Function* found = nullptr;
  // The loop has no break, but the names differ even without regard to case, so at most one entry
  // matches.
  for (const auto& [text, function] : kNames)
    if (SameText(name, text)) found = &function;
  if (!found) return false;

  // A call without arguments evaluates an empty expression. Every function reads its argument as a
  // float, so a date arrives as its day count.
  const double x = evaluate(arguments.empty() ? std::string() : arguments.front()).asFloat();
  switch (*found) {
    case Function::FracRound:
      result = Variant(FracRound(x, rounding));
      break;
    case Function::WeekDayName:
      result = Variant(WeekDayName(x));
      break;
    case Function::FormatTime:
      result = Variant(FormatTime(x));
      break;
    case Function::FormatDate:
      result = Variant(FormatDate(x));
      break;
    case Function::FormatCurr:
      result = Variant(FormatCurr(x));
      break;
    case Function::FormatDec:
      result = Variant(FormatDec(x));
      break;
  }
  return true;
}

}  // namespace hourglide
