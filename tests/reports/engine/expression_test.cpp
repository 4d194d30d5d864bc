/*
 * Checks the report expression language through Expression and TemplateText, evaluated in an
 * ExpressionContext that supplies the current row, the data set name, page and line counters, and
 * a callback for functions the engine doesn't know. The fixture fixes the global format settings
 * so that dates print as yyyy-mm-dd, and restores them afterwards. Results are compared as text
 * and errors as the EReportError message, which starts with the object name and the expression.
 * Aggregates are fed row by row through accumulate, read by evaluate and cleared by
 * resetAggregates.
 */
#include <gtest/gtest.h>

#include "common/format_settings.h"
#include "reports/engine/expression.h"
#include "reports/engine/row_source.h"
#include "report_fixture.h"

namespace hourglide {
namespace {

using test::D;
using test::N;
using test::T;

class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are global; saving them here and restoring them in TearDown keeps this
    // fixture's date format from leaking into other tests.
    saved_ = FormatSettings();
    FormatSettings() = TFormatSettings();
    FormatSettings().ShortDateFormat = "yyyy-mm-dd";
    // Puts the cursor on the single row so that field references read its values.
    rows_.first();
    ctx_.rows = &rows_;
    ctx_.dataSetName = "Qry";
    // Fixed counters read by PAGE#, TOTALPAGES and LINE#.
    ctx_.page = 3;
    ctx_.totalPages = 9;
    ctx_.line = 2;
    // Stands in for the report window's functions: one name it knows.
    ctx_.userFunction = [](const std::string& name, const std::vector<std::string>& args,
                           const ReportEvaluator& eval, ReportValue& result) {
      // Arguments arrive as unevaluated text and eval computes them, so "Double([Hours])" gives
      // 7.5 × 2 = 15.
      if (name == "Double") result = ReportValue::Number(eval(args.at(0)).asNumber() * 2);
      if (name == "ArgCount") result = ReportValue::Number(double(args.size()));
    };
  }
  void TearDown() override { FormatSettings() = saved_; }

  // "Text1" is the object name that heads each error message.
  std::string eval(const std::string& text) { return Expression(text, "Text1").evaluate(ctx_).asText(); }

  TFormatSettings saved_;
  // One row: hours 7.5, a name, a date, and an empty value that prints as "" and acts as 0 in
  // arithmetic.
  MemoryRowSource rows_{{"Hours", "Name", "Date", "Empty"}, {{N(7.5), T("Ann"), D(2024, 1, 5), {}}}};
  ExpressionContext ctx_;
};

TEST_F(ExpressionTest, OperatorsFieldsAndBuiltIns) {
  // "div" is integer division, "+" concatenates as soon as one side is text, a date plus a number
  // adds days, and a date minus a date gives days.
  const std::pair<const char*, const char*> cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"7 / 2", "3.5"},
      {"7 div 2", "3"},
      {"7 mod 2", "1"},
      {"-[Hours] + 1", "-6.5"},
      {"'a' + 'b'", "ab"},
      {"'n=' + 2", "n=2"},
      {"'it''s'", "it's"},
      {"[Hours] > 7", "True"},
      {"[Hours] <= 7", "False"},
      {"[Hours] >= 7.5", "True"},
      {"[Hours] < 8", "True"},
      {"[Name] = 'Ann'", "True"},
      {"[Name] <> 'Ann'", "False"},
      {"not ([Hours] > 7)", "False"},
      {"1 < 2 and 2 < 1", "False"},
      {"1 < 2 or 2 < 1", "True"},
      {"IF([Hours] > 8, 'long', 'short')", "short"},
      {"if(true, 1, 1/0)", "1"},  // the branch not taken is not evaluated
      {"[Qry.\"Hours\"] * 2", "15"},
      {"Qry.\"Name\"", "Ann"},
      {"Hours", "7.5"},
      {"[Empty]", ""},
      {"[Empty] + 1", "1"},
      {"#2024-01-05# + 1", "2024-01-06"},
      {"[Date] - #2024-01-01#", "4"},
      {"[Date]", "2024-01-05"},
      {"FormatFloat('#,##0.00', 1234.5)", "1,234.50"},
      {"FormatDateTime('dd.mm.yyyy', [Date])", "05.01.2024"},
      {"Copy('Hourglide', 2, 4)", "ourg"},
      {"Copy('abc', 3, 10)", "c"},
      {"Copy('abc', 5, 1)", ""},
      {"UpperCase('ab') + LowerCase('CD')", "ABcd"},
      {"Trim('  x  ')", "x"},
      {"Length('four')", "4"},
      {"PAGE#", "3"},
      {"[PAGE#] + 0", "3"},
      {"TOTALPAGES", "9"},
      {"LINE#", "2"},
      {"DATE = DATE()", "True"},
      {"Double([Hours])", "15"},
      {"ArgCount(1, 'a', [Hours])", "3"},
  };
  // SCOPED_TRACE names the failing expression in the test output.
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(eval(text), expected);
  }
}

TEST_F(ExpressionTest, ErrorsNameTheObjectTheExpressionAndTheFault) {
  // The position after "at" is a 1-based character index: "1 +" is three characters, so its
  // unexpected end is at 4, and the inner SUM of "SUM(SUM(" starts at 5.
  const std::pair<const char*, const char*> cases[] = {
      {"1 +", "Text1: error in expression \"1 +\": unexpected end at 4"},
      {"(1", "Text1: error in expression \"(1\": missing ')' at 3"},
      {"[Nope]", "Text1: error in expression \"[Nope]\": unknown field 'Nope'"},
      {"Other.\"Hours\"", "Text1: error in expression \"Other.\"Hours\"\": unknown data set 'Other'"},
      {"Nope(1)", "Text1: error in expression \"Nope(1)\": unknown function 'Nope'"},
      {"1/0", "Text1: error in expression \"1/0\": division by zero"},
      {"5 mod 0", "Text1: error in expression \"5 mod 0\": division by zero"},
      {"'abc' * 2", "Text1: error in expression \"'abc' * 2\": 'abc' is not a number"},
      {"SUM(SUM([Hours]))", "Text1: error in expression \"SUM(SUM([Hours]))\": aggregate inside an aggregate at 5"},
      {"Copy('a')", "Text1: error in expression \"Copy('a')\": Copy expects 3 arguments at 1"},
      {"'open", "Text1: error in expression \"'open\": unterminated text at 1"},
      {"F(1, 2, 3, 4)", "Text1: error in expression \"F(1, 2, 3, 4)\": F: at most three arguments at 1"},
      {"1 2", "Text1: error in expression \"1 2\": unexpected '2' at 3"},
      {"#2024-13-01#", "Text1: error in expression \"#2024-13-01#\": bad date at 1"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      eval(text);
      ADD_FAILURE() << "no error";
    } catch (const EReportError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST_F(ExpressionTest, AggregatesRunOverRowsAndStartAgain) {
  // Hours are 8, 2, empty and 5: SUM is 15, COUNT() counts all 4 rows, COUNT([Hours]) skips the
  // empty one for 3, AVG is 15 / 3 = 5, and SUM * 2 + COUNT() is 30 + 4 = 34.
  MemoryRowSource rows({"Hours", "Name"}, {{N(8), T("b")}, {N(2), T("a")}, {{}, T("c")}, {N(5), T("d")}});
  ctx_.rows = &rows;
  std::vector<Expression> exprs;
  for (const char* t : {"SUM([Hours])", "COUNT()", "COUNT([Hours])", "AVG([Hours])", "MIN([Hours])", "MAX([Hours])",
                        "MIN([Name])", "SUM([Hours]) * 2 + COUNT()"})
    exprs.emplace_back(t, "Text1");
  // accumulate runs once per row while the cursor is on it; evaluate then reads the totals.
  for (rows.first(); !rows.eof(); rows.next())
    for (Expression& e : exprs) e.accumulate(ctx_);
  const char* expected[] = {"15", "4", "3", "5", "2", "8", "a", "34"};
  for (size_t i = 0; i < exprs.size(); ++i) EXPECT_EQ(exprs[i].evaluate(ctx_).asText(), expected[i]) << exprs[i].text();
  // After the reset a sum reads 0, but a minimum has no value and prints as empty.
  for (Expression& e : exprs) e.resetAggregates();
  EXPECT_EQ(exprs[0].evaluate(ctx_).asText(), "0");
  EXPECT_EQ(exprs[4].evaluate(ctx_).asText(), "");
}

TEST_F(ExpressionTest, TextsWithEmbeddedExpressions) {
  const std::pair<const char*, const char*> cases[] = {
      {"Hours: [Hours] h", "Hours: 7.50 h"},
      {"[Name]/[[Hours] * 2]", "Ann/15.00"},
      {"no brackets", "no brackets"},
      {"[IF([Name] = 'Ann', '[x]', 'y')]", "[x]"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // Bracketed parts are evaluated and their numbers formatted with the display format "0.00",
    // hence 7.50 and 15.00; brackets inside a quoted string don't close the expression.
    EXPECT_EQ(TemplateText(text, "Text1").evaluate(ctx_, "0.00"), expected);
  }
  try {
    // The constructor already parses the text, so the missing ']' throws before any evaluation; 7
    // is the position of the unclosed '['.
    TemplateText("Total [SUM([Hours])", "Memo3");
    ADD_FAILURE() << "no error";
  } catch (const EReportError& e) {
    EXPECT_EQ(std::string(e.what()), "Memo3: error in text \"Total [SUM([Hours])\": missing ']' at 7");
  }
}

TEST_F(ExpressionTest, UserFunctionLeavesUnknownNamesAlone) {
  // The callback sees the name as written and the argument texts.
  std::string seenName;
  std::vector<std::string> seenArgs;
  ctx_.userFunction = [&](const std::string& name, const std::vector<std::string>& args, const ReportEvaluator& eval,
                          ReportValue& result) {
    seenName = name;
    seenArgs = args;
    if (name == "FormatDec") result = ReportValue::Text(std::to_string(int(eval(args[0]).asNumber())));
  };
  // The callback sees FormatDec with both argument texts but evaluates only the first: int(15.0)
  // prints as "15".
  EXPECT_EQ(eval("FormatDec([Hours] * 2, 'x')"), "15");
  EXPECT_EQ(seenName, "FormatDec");
  EXPECT_EQ(seenArgs, (std::vector<std::string>{"[Hours] * 2", "'x'"}));
  // The callback leaves the result unset for this name, so the call stays an error.
  EXPECT_THROW(eval("WeekDayName(1)"), EReportError);
  // An error inside the callback names the function.
  ctx_.userFunction = [](const std::string&, const std::vector<std::string>& args, const ReportEvaluator& eval,
                         ReportValue& result) { result = ReportValue::Number(eval(args[0]).asNumber()); };
  // 'x' isn't a number, and an error raised inside the callback is reported with the function's
  // name before the message.
  try {
    eval("FracRound('x')");
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_EQ(std::string(e.what()), "Text1: error in expression \"FracRound('x')\": FracRound: 'x' is not a number");
  }
}

}  // namespace
}  // namespace hourglide
