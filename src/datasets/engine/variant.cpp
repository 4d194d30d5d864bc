/*
 * Implements conversions of Variant between its kinds and two comparisons that work across kinds.
 * Boolean and Integer live in int_, Float and DateTime in float_, String in text_, and Array in a
 * shared const vector; each as* accessor switches on the kind, and every one except asString turns
 * Null into zero or false, while an Array raises EConvertError. ValuesEqual and CompareValues
 * first convert a String operand to the other operand's kind through ConvertText, then compare two
 * integers exactly and other kinds as doubles. operator== instead requires identical kinds.
 */
#include "datasets/engine/variant.h"

#include <cmath>

#include "common/exceptions.h"
#include "common/number_text.h"
#include "common/text.h"

namespace hourglide {

Variant::Variant(std::vector<Variant> items)
    : kind_(Kind::Array), items_(std::make_shared<const std::vector<Variant>>(std::move(items))) {}

Variant Variant::FromDateTime(TDateTime value) {
  Variant v;
  v.kind_ = Kind::DateTime;
  v.float_ = value;
  return v;
}

std::string Variant::asString() const {
  switch (kind_) {
    case Kind::Null:
      return {};
    case Kind::Boolean:
      // Gives exactly True or False, which asBoolean reads back.
      return int_ ? "True" : "False";
    case Kind::Integer:
      return IntToStr(int_);
    case Kind::Float:
      return FloatToStr(float_);
    case Kind::DateTime:
      return DateTimeToStr(float_);
    case Kind::String:
      return text_;
    case Kind::Array:
      break;
  }
  throw EConvertError("Could not convert variant of type (Array) into type (String)");
}

int64_t Variant::asInt64() const {
  switch (kind_) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
    case Kind::Integer:
      return int_;
    case Kind::Float:
    case Kind::DateTime:
      // Ties go to the even neighbour, as the platform rounds.
      return static_cast<int64_t>(std::nearbyint(float_));
    case Kind::String: {
      int64_t i = 0;
      // Integer text is read exactly first; other text such as "2.5" goes through StrToFloat and
      // is rounded, 2.5 giving 2.
      if (TryStrToInt64(Trim(text_), i)) return i;
      return static_cast<int64_t>(std::nearbyint(StrToFloat(text_)));
    }
    case Kind::Array:
      break;
  }
  throw EConvertError("Could not convert variant of type (Array) into type (Int64)");
}

double Variant::asFloat() const {
  switch (kind_) {
    case Kind::Null:
      return 0;
    case Kind::Boolean:
    case Kind::Integer:
      return static_cast<double>(int_);
    case Kind::Float:
    case Kind::DateTime:
      return float_;
    case Kind::String:
      return StrToFloat(text_);
    case Kind::Array:
      break;
  }
  throw EConvertError("Could not convert variant of type (Array) into type (Double)");
}

bool Variant::asBoolean() const {
  switch (kind_) {
    case Kind::Null:
      return false;
    case Kind::Boolean:
    case Kind::Integer:
      return int_ != 0;
    case Kind::Float:
    case Kind::DateTime:
      return float_ != 0;
    case Kind::String: {
      std::string t = Trim(text_);
      // True and False match in any case; otherwise any number counts, nonzero being true: " 0.0"
      // gives false, while "abc" raises.
      if (SameText(t, "True")) return true;
      if (SameText(t, "False")) return false;
      double d = 0;
      if (TryStrToFloat(t, d)) return d != 0;
      throw EConvertError("Could not convert variant of type (String) into type (Boolean)");
    }
    case Kind::Array:
      break;
  }
  throw EConvertError("Could not convert variant of type (Array) into type (Boolean)");
}

TDateTime Variant::asDateTime() const {
  switch (kind_) {
    case Kind::String: {
      TDateTime d = 0;
      // ISO text is tried first, then StrToDateTime on the untrimmed text.
      if (TryParseIsoDateTime(Trim(text_), d)) return d;
      return StrToDateTime(text_);
    }
    case Kind::Array:
      throw EConvertError("Could not convert variant of type (Array) into type (Date)");
    default:
      // Numbers and booleans become the day number asFloat gives; Null gives 0.
      return asFloat();
  }
}

// A scalar counts as one item and indexes to itself whatever the index, so any value can be walked
// as a list.
size_t Variant::count() const { return kind_ == Kind::Array ? items_->size() : 1; }

const Variant& Variant::operator[](size_t index) const {
  if (kind_ != Kind::Array) return *this;
  return items_->at(index);
}

bool operator==(const Variant& a, const Variant& b) {
  // Kinds must match, so Integer 1 and Float 1.0 are unequal here, unlike in ValuesEqual.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Variant::Kind::Null:
      return true;
    case Variant::Kind::Boolean:
    case Variant::Kind::Integer:
      return a.int_ == b.int_;
    case Variant::Kind::Float:
    case Variant::Kind::DateTime:
      return a.float_ == b.float_;
    case Variant::Kind::String:
      return a.text_ == b.text_;
    case Variant::Kind::Array:
      return *a.items_ == *b.items_;
  }
  return false;
}

namespace {

bool IsNumberLike(const Variant& v) {
  return v.isNumeric() || v.kind() == Variant::Kind::DateTime || v.kind() == Variant::Kind::Boolean;
}

// Brings a text to the type of the other operand; false when it does not convert.
bool ConvertText(const Variant& text, const Variant& like, Variant& out) {
  try {
    // A Boolean target reads the text as True/False or a number, a DateTime target as a date, any
    // other target as a double; only EConvertError is turned into false.
    switch (like.kind()) {
      case Variant::Kind::Boolean:
        out = Variant(text.asBoolean());
        return true;
      case Variant::Kind::DateTime:
        out = Variant::FromDateTime(text.asDateTime());
        return true;
      default:
        out = Variant(text.asFloat());
        return true;
    }
  } catch (const EConvertError&) {
    return false;
  }
}

int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

bool ValuesEqual(const Variant& a, const Variant& b) {
  // Null or an array on either side never equals anything, not even another Null.
  if (a.isNull() || b.isNull() || a.isArray() || b.isArray()) return false;
  // Two texts compare exactly, so case matters.
  if (a.kind() == Variant::Kind::String && b.kind() == Variant::Kind::String) return a.asString() == b.asString();
  if (a.kind() == Variant::Kind::String || b.kind() == Variant::Kind::String) {
    const Variant& text = a.kind() == Variant::Kind::String ? a : b;
    const Variant& other = a.kind() == Variant::Kind::String ? b : a;
    Variant converted;
    // "5" against Integer 5 becomes Float 5.0, then compares as doubles and is equal; "x" against
    // 5 fails to convert and is unequal.
    if (!ConvertText(text, other, converted)) return false;
    return ValuesEqual(converted, other);
  }
  // Either side Boolean compares truth values, so Integer 2 equals True.
  if (a.kind() == Variant::Kind::Boolean || b.kind() == Variant::Kind::Boolean)
    return a.asBoolean() == b.asBoolean();
  if (a.kind() == Variant::Kind::Integer && b.kind() == Variant::Kind::Integer) return a.asInt64() == b.asInt64();
  // Mixed numeric kinds, such as Integer 3 and Float 3.0, compare as doubles and are equal.
  return a.asFloat() == b.asFloat();
}

int CompareValues(const Variant& a, const Variant& b) {
  if (a.kind() == Variant::Kind::String && b.kind() == Variant::Kind::String) {
    int c = a.asString().compare(b.asString());
    // The byte-wise result is reduced to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.kind() == Variant::Kind::String || b.kind() == Variant::Kind::String) {
    const Variant& text = a.kind() == Variant::Kind::String ? a : b;
    const Variant& other = a.kind() == Variant::Kind::String ? b : a;
    Variant converted;
    // Unlike ValuesEqual, text that cannot convert, or text against Null or an array, raises
    // instead of giving a result.
    if (!IsNumberLike(other) || !ConvertText(text, other, converted))
      throw EConvertError("Could not convert variant of type (String) into type (Double)");
    // Keeps the operands in their original order so the sign is right: "10" against Integer 9
    // becomes 10.0 against 9 and gives 1.
    return &text == &a ? CompareValues(converted, other) : CompareValues(other, converted);
  }
  if (a.kind() == Variant::Kind::Integer && b.kind() == Variant::Kind::Integer) {
    int64_t x = a.asInt64(), y = b.asInt64();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Null counts as 0 through asFloat; an Array raises there.
  return Sign(a.asFloat() - b.asFloat());
}

}  // namespace hourglide
