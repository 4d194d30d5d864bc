#pragma once
// ReportValue: what an expression of a report yields — nothing, a number, a
// text, a date-time (days since 30 December 1899) or a truth value. Kept small
// because every printed field passes through one.
#include <stdexcept>
#include <string>

namespace hourglide {

// Raised for every fault of a template, an expression or an output; the text
// names the object and, where there is one, the expression or the file line.
class EReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReportValue {
  enum class Kind : unsigned char { Null, Number, Text, Date, Bool };

  Kind kind = Kind::Null;
  double number = 0;  // Number, Date (day count) and Bool (0 or 1)
  std::string text;   // Text

  static ReportValue Number(double v) { return {Kind::Number, v, {}}; }
  static ReportValue Text(std::string v) { return {Kind::Text, 0, std::move(v)}; }
  static ReportValue Date(double v) { return {Kind::Date, v, {}}; }
  static ReportValue Bool(bool v) { return {Kind::Bool, v ? 1.0 : 0.0, {}}; }

  bool isNull() const { return kind == Kind::Null; }
  // Null counts as 0; a text must read as a number (full stop or the regional
  // decimal separator) or EReportError "'x' is not a number" is raised.
  double asNumber() const;
  // Null gives ""; numbers in their shortest form; dates in the regional short
  // date (and long time when there is a time of day); truth as "True"/"False".
  std::string asText() const;
  // Null and 0 are false; the texts "true"/"false" (any case) are read.
  bool asBool() const;
  // Numbers with the DisplayFormat pattern (FormatFloat), dates with it as a
  // FormatDateTime pattern; an empty format gives asText().
  std::string format(const std::string& displayFormat) const;
};

// -1, 0, 1; numbers and dates compare as numbers, anything with a text as text.
int compareValues(const ReportValue& a, const ReportValue& b);

}  // namespace hourglide
