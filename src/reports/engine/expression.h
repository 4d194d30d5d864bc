#pragma once
// Report expressions: the small language of the texts in square brackets and of
// group conditions.
//
//   numbers 12 and 7.5; texts 'it''s' in single quotes; dates #2024-01-05#;
//   fields [Hours], [Qry."Hours"], Qry."Hours" or a bare name that is no
//   function; arithmetic + - * / div mod; comparison = <> < <= > >=;
//   and, or, not; + joins texts when one side is a text; parentheses.
//   Variables: DATE, TIME, PAGE#, TOTALPAGES, LINE#.
//   Functions: IF(c, a, b); SUM, COUNT, AVG, MIN, MAX over the rows of the band
//   the object sits in (per group in a group footer, per page in a page footer,
//   over the report elsewhere); FormatFloat(fmt, x), FormatDateTime(fmt, d),
//   Copy(s, index, count), UpperCase, LowerCase, Trim, Length. Any other name
//   goes to the user-function callback. Names are case-insensitive.
//
// An Expression is parsed once and evaluated many times against an
// ExpressionContext; aggregates keep their running state inside the tree.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/engine/report_value.h"

namespace hourglide {

class RowSource;
struct ExprNode;

// The user-function callback: the function's name, the texts of up to three
// argument expressions, an evaluator for such texts in the current row, and
// the result, which the callback sets. A name the callback does not know
// leaves the result null, and the engine then reports an unknown function.
using ReportEvaluator = std::function<ReportValue(const std::string& expressionText)>;
using TUserFunctionEvent = std::function<void(const std::string& name, const std::vector<std::string>& args,
                                              const ReportEvaluator& evaluate, ReportValue& result)>;

// What an expression sees while it is evaluated.
struct ExpressionContext {
  RowSource* rows = nullptr;
  // Name of the data link, accepted as the qualifier of Name."Field".
  std::string dataSetName;
  int page = 0;
  int totalPages = 0;
  int line = 0;
  TUserFunctionEvent userFunction;
};

enum class AggregateKind : unsigned char { Sum, Count, Avg, Min, Max };

class Expression {
 public:
  // Parses; EReportError "<owner>: error in expression \"<text>\": <what> at <pos>".
  Expression(const std::string& text, const std::string& owner);
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  ReportValue evaluate(ExpressionContext& ctx) const;
  const std::string& text() const { return text_; }
  bool usesTotalPages() const;
  bool hasAggregates() const;

  // Aggregates of this expression: add the current row, start again.
  void accumulate(ExpressionContext& ctx);
  void resetAggregates();

 private:
  std::string text_;
  std::string owner_;
  std::unique_ptr<ExprNode> root_;
  std::vector<ExprNode*> aggregates_;
};

// A text with embedded expressions: "Total: [SUM([Hours])] h".
class TemplateText {
 public:
  TemplateText(const std::string& text, const std::string& owner);
  std::string evaluate(ExpressionContext& ctx, const std::string& displayFormat) const;
  // The value of a text that is one expression and nothing else (for exports
  // that keep numbers as numbers); null otherwise.
  ReportValue singleValue(ExpressionContext& ctx) const;
  bool isSingleExpression() const { return parts_.size() == 1 && parts_[0].expr; }
  bool isConstant() const { return parts_.empty() || (parts_.size() == 1 && !parts_[0].expr); }
  std::vector<Expression*> expressions();

 private:
  struct Part {
    std::string literal;
    std::unique_ptr<Expression> expr;
  };
  std::vector<Part> parts_;
};

}  // namespace hourglide
