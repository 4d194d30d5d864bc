#pragma once
// Variant: one field value of any family (null, boolean, integer, float,
// date-time, text) or an array of them. Locate and Lookup take their keys and
// give their results as variants, field objects read and write them, and the
// filter evaluator computes with them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/date_time.h"

namespace hourglide {

class Variant {
 public:
  enum class Kind : uint8_t { Null, Boolean, Integer, Float, DateTime, String, Array };

  Variant() = default;
  Variant(bool value) : kind_(Kind::Boolean), int_(value ? 1 : 0) {}
  Variant(int value) : kind_(Kind::Integer), int_(value) {}
  Variant(int64_t value) : kind_(Kind::Integer), int_(value) {}
  Variant(double value) : kind_(Kind::Float), float_(value) {}
  Variant(const char* value) : kind_(Kind::String), text_(value) {}
  Variant(std::string value) : kind_(Kind::String), text_(std::move(value)) {}
  Variant(std::vector<Variant> items);

  static Variant Null() { return Variant(); }
  static Variant FromDateTime(TDateTime value);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isNumeric() const { return kind_ == Kind::Integer || kind_ == Kind::Float; }

  // Conversions as the data set reads them; a text that does not convert
  // raises EConvertError with the conversion's message. Null gives 0, false
  // or an empty text.
  std::string asString() const;
  int64_t asInt64() const;
  double asFloat() const;
  bool asBoolean() const;
  TDateTime asDateTime() const;

  // Elements of an array; a non-array counts as an array of itself.
  size_t count() const;
  const Variant& operator[](size_t index) const;

  // Same kind and same value (texts byte for byte); arrays element-wise.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
  std::shared_ptr<const std::vector<Variant>> items_;
};

// Equality as Locate and the filter use it between a field value and a key:
// numbers compare numerically, a text against a number or date is converted
// to that type first (false when it does not convert), null equals nothing.
bool ValuesEqual(const Variant& a, const Variant& b);

// Ordering for the filter's <, >, <=, >=: negative, zero or positive. Raises
// EConvertError when a text cannot be compared with a number or date.
int CompareValues(const Variant& a, const Variant& b);

}  // namespace hourglide
