#pragma once
// The functions a report template may call by name beyond the engine's own:
// rounding hours to the configured increment and formatting dates, times and
// amounts in the system's notation. Each takes one number (a date as its
// TDateTime day count); CallReportFunction is the engine's callback for names
// it does not know.
#include <string>
#include <vector>
#include <functional>

#include "common/date_time.h"
#include "common/format_settings.h"
#include "datasets/engine/variant.h"

namespace hourglide {

// The configuration's rounding of hours ("FracRound" always rounds, whatever
// the Rounding flag says).
struct ReportRounding {
  bool RoundUp = false;
  double Round = 0.001;
};

// A multiple of the increment: the next one up with RoundUp, otherwise the
// nearest, a half-way value going to the even multiple.
double FracRound(double hours, const ReportRounding& rounding);
// The full English weekday name (nine characters at most: "Wednesday").
std::string WeekDayName(TDateTime date);
// The short time format: the long one without its seconds ("h:nn ampm").
std::string FormatTime(TDateTime time, const TFormatSettings& fs = FormatSettings());
std::string FormatDate(TDateTime date, const TFormatSettings& fs = FormatSettings());
// The amount to four decimals (ties to even), then the currency symbol and
// "#,##0.00"; the symbol is taken literally.
std::string FormatCurr(double amount, const TFormatSettings& fs = FormatSettings());
// "#,##0.00": thousands separators, two decimals.
std::string FormatDec(double value, const TFormatSettings& fs = FormatSettings());

// The short time format that goes with the settings' long time format.
std::string ShortTimeFormat(const TFormatSettings& fs);

// The engine's evaluation of one argument expression.
using ReportArgumentEvaluator = std::function<Variant(const std::string& expression)>;

// The engine's callback for a function name it does not know. The name is
// matched without regard to case; the first argument's expression is
// evaluated and read as a number (a text that is no number raises the
// conversion's EConvertError). Returns false and leaves `result` as it was
// for any other name.
bool CallReportFunction(const std::string& name, const std::vector<std::string>& arguments,
                        const ReportArgumentEvaluator& evaluate, Variant& result,
                        const ReportRounding& rounding);

}  // namespace hourglide
