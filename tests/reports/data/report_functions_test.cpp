// The report functions through the engine's callback, as a template calls them.
#include "reports/data/report_functions.h"

#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "support/regional_settings.h"

namespace hourglide {
namespace {

// An engine whose argument expressions are the values themselves: "7.01" is
// a number, "date:2004-01-07 13:45:30" a date-time.
Variant Evaluate(const std::string& expression) {
  // Only the "date:" prefix yields a date-time. Any other text comes back as a text Variant, which
  // the report functions must convert themselves.
  if (expression.rfind("date:", 0) == 0) {
    TDateTime value = 0;
    TryParseIsoDateTime(expression.substr(5), value);
    return Variant::FromDateTime(value);
  }
  return Variant(expression);
}

// Fixed US-style settings, so the expected texts do not depend on the machine's regional settings.
TFormatSettings UsSettings() {
  TFormatSettings fs;
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = ',';
  fs.ShortDateFormat = "M/d/yyyy";
  fs.LongTimeFormat = "h:nn:ss ampm";
  fs.CurrencyString = "$";
  return fs;
}

struct Case {
  const char* name;
  std::string argument;
  Variant expected;
  // Value-initialised when a case leaves it out. Only the FracRound cases set it.
  ReportRounding rounding{};
};

TEST(ReportFunctionsTest, Table) {
  ScopedFormatSettings us(UsSettings());
  // Names match in any case. FracRound with the first flag true rounds 7.01 up to the next
  // quarter, 7.25. With it false, it goes to the nearest step, and the two halfway cases go
  // different ways: 7.125 to 7.0 and 7.375 to 7.5. A step of 0 gives 0.
  const std::vector<Case> cases = {
      {"FracRound", "7.01", 7.25, {true, 0.25}},
      {"FracRound", "7.125", 7.0, {false, 0.25}},
      {"FracRound", "7.375", 7.5, {false, 0.25}},
      {"fracround", "7.4", 7.5, {false, 0.5}},
      {"FracRound", "7.4", 0.0, {false, 0}},
      {"WeekDayName", "date:2004-01-07", "Wednesday"},
      {"WEEKDAYNAME", "date:2004-01-10", "Saturday"},
      {"WeekDayName", "37997", "Sunday"},  // a plain number is a day count
      {"FormatDate", "date:2004-01-07 13:45:30", "1/7/2004"},
      {"FormatTime", "date:2004-01-07 13:45:30", "1:45 PM"},
      {"FormatTime", "0.25", "6:00 AM"},
      {"FormatDec", "1234.5", "1,234.50"},
      {"FormatDec", "-0.125", "-0.13"},
      {"FormatDec", "1234567", "1,234,567.00"},
      {"FormatCurr", "1234.5", "$1,234.50"},
      {"FormatCurr", "-7", "-$7.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + c.argument + ")");
    // Starting from a text value proves that each call overwrites the result.
    Variant result("untouched");
    EXPECT_TRUE(CallReportFunction(c.name, {c.argument}, Evaluate, result, c.rounding));
    EXPECT_EQ(result, c.expected);
  }
}

TEST(ReportFunctionsTest, OtherSettings) {
  TFormatSettings fs = test::GermanFormatSettings();
  fs.CurrencyString = "kr.";  // format characters in the symbol are printed as they are
  ScopedFormatSettings german(fs);
  const std::vector<Case> cases = {
      {"FormatDec", "1234,5", "1.234,50"},
      {"FormatCurr", "1234,5", "kr.1.234,50"},
      {"FormatDate", "date:2004-01-07 13:45:30", "07.01.2004"},
      {"FormatTime", "date:2004-01-07 13:45:30", "13:45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + c.argument + ")");
    Variant result;
    // The return value is not checked here; only the formatted texts under the German-style
    // settings are.
    CallReportFunction(c.name, {c.argument}, Evaluate, result, c.rounding);
    EXPECT_EQ(result, c.expected);
  }
}

TEST(ReportFunctionsTest, ShortTimeFormatDropsTheSeconds) {
  // The seconds and any fraction after them are removed, while an am/pm part is kept.
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"h:nn:ss ampm", "h:nn ampm"}, {"hh:nn:ss", "hh:nn"}, {"hh:nn:ss.zzz", "hh:nn"}, {"hh:nn", "hh:nn"}};
  for (const auto& [longFormat, shortFormat] : formats) {
    TFormatSettings fs;
    fs.LongTimeFormat = longFormat;
    EXPECT_EQ(ShortTimeFormat(fs), shortFormat) << longFormat;
  }
}

TEST(ReportFunctionsTest, CurrencyRoundsToFourDecimalsFirst) {
  ScopedFormatSettings us(UsSettings());
  // 0.00499999 is 0.0050 as a currency amount, which shows as 0.01.
  EXPECT_EQ(FormatCurr(0.00499999), "$0.01");
  // Plain decimal formatting rounds 0.00499999 straight to two places and so gives 0.00, unlike
  // the currency path.
  EXPECT_EQ(FormatDec(0.00499999), "0.00");
}

TEST(ReportFunctionsTest, UnknownNameLeavesTheResultAndEvaluatesNothing) {
  Variant result("kept");
  bool evaluated = false;
  auto evaluate = [&](const std::string&) {
    evaluated = true;
    return Variant(1);
  };
  // An unknown name returns false before any argument is evaluated.
  EXPECT_FALSE(CallReportFunction("SumHours", {"1"}, evaluate, result, {}));
  EXPECT_EQ(result, Variant("kept"));
  EXPECT_FALSE(evaluated);
}

TEST(ReportFunctionsTest, OnlyTheFirstArgumentCountsAndANonNumberRaises) {
  Variant result;
  // The extra arguments are ignored, and the result comes from "2" alone.
  CallReportFunction("FormatDec", {"2", "junk", "more junk"}, Evaluate, result, {});
  EXPECT_EQ(result, Variant("2.00"));
  // A text that is not a number raises EConvertError rather than returning false.
  EXPECT_THROW(CallReportFunction("FormatDec", {"Smith"}, Evaluate, result, {}), EConvertError);
}

}  // namespace
}  // namespace hourglide
