/*
 * Field objects that read and write one column of a data set's active record. Each typed field
 * turns its stored bytes into strings, integers, floats, booleans, date-times and variants and
 * back, and reaches those bytes only through its data set: GetFieldData and SetFieldData, or
 * GetBlobData and SetBlobData for blob fields. The base TField raises an access error for each
 * conversion a type does not offer, and the typed subclasses override the ones they can serve. The
 * whole-number fields send texts, variants and floats through their own SetAsLargeInt, where the
 * range check sits. Number and date texts come from fast formatters with per-thread memo tables,
 * falling back to the general formatters, and CreateField picks the subclass for a field type.
 */
#include "datasets/engine/field.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/exceptions.h"
#include "common/number_text.h"
#include "common/text.h"
#include "datasets/engine/database_error.h"
#include "datasets/engine/dataset.h"
#include "datasets/wire/time_stamp.h"

namespace hourglide {

namespace {

// Milliseconds in a day; an ftTime slot holds milliseconds since midnight and is divided by this
// to give the fraction of a day.
constexpr int64_t kMsPerDay = 86400000;

// When the data is shorter than T, only the available bytes are copied and the rest of the value
// stays zero, so a short slot is never read past its end; a 2-byte slot read as int32_t copies 2
// bytes and leaves 2 zero.
template <typename T>
T Load(std::string_view data) {
  T value{};
  std::memcpy(&value, data.data(), std::min(sizeof(T), data.size()));
  return value;
}

// 24 characters hold any int64_t; the longest, the minimum value, needs 20.
std::string IntText(int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// The value is taken as a double so that SetAsFloat can report the number as it was given, before
// rounding.
[[noreturn]] void RangeError(const TField& f, double value, int64_t lo, int64_t hi) {
  throw EDatabaseError(FloatToStr(value) + " is not a valid value for field '" + f.FieldName() +
                       "'. The allowed range is " + IntText(lo) + " to " + IntText(hi));
}

// FloatToStr for the values a field usually holds, without the general
// formatter: the shortest text that reads back as the same double, when it
// has at most 15 significant digits and needs no exponent. That text is the
// 15-digit rounding FloatToStr makes, because a double lies much closer to its
// shortest text than half a unit of the 15th digit. Other values take the
// general way.
std::string ShortFloatText(double value) {
  const double magnitude = std::fabs(value);
  // Outside this window fixed notation would need long runs of zeros, or more than 15 integer
  // digits, so those values go straight to the general formatter.
  if (magnitude >= 1e-3 && magnitude < 1e15) {
    char buf[64];
    // Fixed format without a precision gives the shortest digits that read back as the same
    // double, e.g. 0.00125 comes out as "0.00125".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec == std::errc()) {
      int digits = 0;
      bool leading = true;
      // Counts significant digits by skipping the sign, the point and leading zeros: "0.00125"
      // counts 3 and "-120.5" counts 4.
      for (char* p = buf; p < r.ptr; ++p) {
        if (*p < '0' || *p > '9') continue;
        if (leading && *p == '0') continue;
        leading = false;
        ++digits;
      }
      if (digits <= 15) {
        std::string out(buf, r.ptr);
        size_t point = out.find('.');
        // Replaces the point with the configured decimal separator so the text matches what
        // FloatToStr would write.
        if (point != std::string::npos) out[point] = FormatSettings().DecimalSeparator;
        return out;
      }
    }
  }
  return FloatToStr(value);
}

// Field values repeat (hours, dates), so the last texts made are kept in a
// small table indexed by the value.
template <typename Key>
class TextMemo {
 public:
  // A hit needs a used slot, an equal key and the same setting, so a changed decimal separator
  // misses instead of returning text made for the old one.
  const std::string* Find(Key key, char setting) const {
    const Entry& e = entries_[Slot(key)];
    return e.used && e.key == key && e.setting == setting ? &e.text : nullptr;
  }
  // Overwrites whatever the slot held; two keys that share a slot simply evict each other.
  void Store(Key key, char setting, const std::string& text) {
    Entry& e = entries_[Slot(key)];
    e = Entry{key, setting, true, text};
  }
  void Clear() {
    for (Entry& e : entries_) e.used = false;
  }

 private:
  struct Entry {
    Key key{};
    char setting = 0;
    bool used = false;
    std::string text;
  };
  // Copies the key's bits into 64 bits (a 32-bit key leaves the high half zero), multiplies to
  // spread them, and keeps the top 6 bits, giving a slot from 0 to 63.
  static size_t Slot(Key key) {
    uint64_t bits = 0;
    std::memcpy(&bits, &key, sizeof key);
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 58);  // 64 slots
  }
  Entry entries_[64];
};

std::string FloatText(double value) {
  // Both zeros return "0" here, which also keeps -0.0 out of the memo, where its bits would hash
  // apart from 0.0 although the two compare equal.
  if (value == 0) return "0";
  // One memo per thread, so threads never share its entries.
  static thread_local TextMemo<double> memo;
  const char separator = FormatSettings().DecimalSeparator;
  // The separator is part of the key because it appears in the text.
  if (const std::string* text = memo.Find(value, separator)) return *text;
  std::string text = ShortFloatText(value);
  memo.Store(value, separator, text);
  return text;
}

// Year, month and day of a stored day count (1 January of year 1 is day 1).
void CivilFromDayCount(int64_t dayCount, int& y, int& m, int& d) {
  // Days since 1 March of year 0, in 400-year eras of 146097 days.
  const int64_t z = dayCount - 719163 + 719468;
  // Rounds down for negative counts so eras are floored. Tracing day 1: z = 306, era 0, doe 306,
  // yoe 0, doy 306, mp 10, so d = 1, m = 1 and y = 1.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  // Day within the 400-year era, from 0 to 146096.
  const int64_t doe = z - era * 146097;
  // Subtracting the leap days before dividing by 365 gives the year within the era, from 0 to 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Day of the year counted from 1 March, so the leap day falls at the end of the year.
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index with March as 0 and February as 11, in 153-day five-month cycles.
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Maps indexes 0 to 9 to March through December (3 to 12) and 10 and 11 to January and February.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the year after the March-based year they were counted in.
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// DateToStr for short date formats made of day, month and year numbers and
// separators (the usual ones); the pattern is read once and kept.
class ShortDateWriter {
 public:
  // False when the pattern holds anything else; the caller then formats the
  // general way.
  bool Write(int32_t dayCount, std::string& out) {
    // Recompiles whenever the short date format or the date separator differs from the one the ops
    // were built from.
    const TFormatSettings& fs = FormatSettings();
    if (fs.ShortDateFormat != pattern_ || fs.DateSeparator != separator_) Compile(fs);
    if (!simple_) return false;
    // The memo key leaves out the format, because Compile empties the memo whenever the format
    // changes.
    if (const std::string* text = memo_.Find(dayCount, 0)) {
      out = *text;
      return true;
    }
    int y, m, d;
    CivilFromDayCount(dayCount, y, m, d);
    // Years outside 1 to 9999 take the general way, as the fixed widths below allow four year
    // digits.
    if (y < 1 || y > 9999) return false;
    char buf[48];
    char* p = buf;
    for (const Op& op : ops_) {
      switch (op.kind) {
        case 'y':
          // A two-letter year writes the last two digits (2005 gives "05"); a longer one writes
          // four, zero-padded.
          p = op.width == 4 ? Pad(p, y, 4) : Pad(p, y % 100, 2);
          break;
        case 'm':
          // A single letter writes the number without padding ("3"); a double letter pads it to
          // two digits ("03").
          p = op.width == 2 ? Pad(p, m, 2) : std::to_chars(p, buf + sizeof buf, m).ptr;
          break;
        case 'd':
          p = op.width == 2 ? Pad(p, d, 2) : std::to_chars(p, buf + sizeof buf, d).ptr;
          break;
        default:
          *p++ = op.literal;
      }
      // Stops once fewer than 8 bytes remain, so the next op, at most four digits or one
      // character, always has room.
      if (p > buf + sizeof buf - 8) return false;
    }
    out.assign(buf, p);
    memo_.Store(dayCount, 0, out);
    return true;
  }

 private:
  struct Op {
    char kind;  // 'y', 'm', 'd', or 0 for a literal
    int width;
    char literal;
  };

  // Writes digits from right to left with leading zeros; a value wider than the width loses its
  // high digits.
  static char* Pad(char* p, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    return p + width;
  }

  void Compile(const TFormatSettings& fs) {
    // The memo holds texts made with the old pattern, so it is emptied first.
    memo_.Clear();
    pattern_ = fs.ShortDateFormat;
    separator_ = fs.DateSeparator;
    ops_.clear();
    // Empty patterns and patterns of 24 or more characters are left to the general formatter.
    simple_ = !pattern_.empty() && pattern_.size() < 24;
    // Reads runs of the same letter without regard to case: "dd/mm/yyyy" becomes day width 2,
    // separator, month width 2, separator, year width 4.
    for (size_t i = 0; simple_ && i < pattern_.size();) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern_[i])));
      size_t count = 1;
      while (i + count < pattern_.size() && std::tolower(static_cast<unsigned char>(pattern_[i + count])) == c) ++count;
      if (c == 'y') {
        // One or two y give a two-digit year, three or more a four-digit one.
        ops_.push_back({'y', count <= 2 ? 2 : 4, 0});
      } else if (c == 'm' || c == 'd') {
        // Three or more m or d letters (month or day names) make the pattern non-simple, which
        // also ends the loop.
        simple_ = count <= 2;
        ops_.push_back({c, static_cast<int>(count), 0});
      } else if (c == '/') {
        for (size_t k = 0; k < count; ++k)
          if (separator_ != '\0') ops_.push_back({0, 0, separator_});
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'' || c == '"' ||
                 static_cast<unsigned char>(c) > 127) {
        // Other letters, quoted text and bytes above 127 need the general formatter.
        simple_ = false;
      } else {
        // Any other punctuation or space is copied into the text as it stands.
        for (size_t k = 0; k < count; ++k) ops_.push_back({0, 0, c});
      }
      i += count;
    }
  }

  std::string pattern_ = "\x01";
  char separator_ = 0;
  bool simple_ = false;
  std::vector<Op> ops_;
  TextMemo<int32_t> memo_;
};

std::string DateText(int32_t dayCount) {
  static thread_local ShortDateWriter writer;
  std::string out;
  // Day count 0 skips the writer; zero counts, non-simple formats and years the writer refuses all
  // reach DateToStr.
  if (dayCount != 0 && writer.Write(dayCount, out)) return out;
  return DateToStr(dayCount == 0 ? 0 : TimeStampToDateTime(TTimeStamp{0, dayCount}));
}

// Texts and variants reach the whole-number fields (TIntegerField, TLargeintField)
// the same way: through their own SetAsLargeInt and SetAsFloat.
void SetWholeNumberText(TField& field, const std::string& value) {
  // Blank text clears the field to null; other text is parsed as a 64-bit number and handed to the
  // field's own SetAsLargeInt, so TIntegerField still checks its range.
  std::string s = Trim(value);
  if (s.empty()) {
    field.Clear();
    return;
  }
  field.SetAsLargeInt(StrToInt64(s));
}

void SetWholeNumberValue(TField& field, const Variant& value) {
  // Strings go through the field's text rules, floats and date-times through SetAsFloat, which
  // rounds and range-checks, and every other kind is read as a 64-bit integer.
  switch (value.kind()) {
    case Variant::Kind::Null:
      field.Clear();
      break;
    case Variant::Kind::String:
      field.SetAsString(value.asString());
      break;
    case Variant::Kind::Float:
    case Variant::Kind::DateTime:
      field.SetAsFloat(value.asFloat());
      break;
    default:
      field.SetAsLargeInt(value.asInt64());
  }
}

}  // namespace

// --- TField ---------------------------------------------------------------------------

TField::TField(TFieldType type, std::string name, int size)
    : FFieldName(std::move(name)), FDataType(type), FSize(size) {}

TField::~TField() = default;

bool TField::IsBlob() const { return IsBlobFieldType(FDataType); }

bool TField::GetData(std::string_view& data) const {
  // A field not bound to a data set reads as null.
  if (!FDataSet) return false;
  return FDataSet->GetFieldData(*this, data);
}

void TField::SetData(const void* data, size_t size) {
  if (!FDataSet) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
  FDataSet->SetFieldData(*this, data, size);
}

void TField::AccessError(const char* typeName) const {
  throw EDatabaseError("Cannot access field '" + FFieldName + "' as type " + typeName);
}

// Null exactly when the data set reports no value, or when there is no data set.
bool TField::IsNull() const {
  std::string_view data;
  return !GetData(data);
}

// A null pointer with size 0 is the null marker SetFieldData takes.
void TField::Clear() { SetData(nullptr, 0); }

std::string TField::DisplayText() const {
  std::string text = AsString();
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
  return text;
}

std::string TField::AsString() const { return Value().asString(); }
void TField::SetAsString(const std::string& value) { SetValue(Variant(value)); }

// Narrows the 64-bit value with a check: 3000000000 raises EConvertError instead of wrapping.
int32_t TField::AsInteger() const {
  int64_t v = AsLargeInt();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EConvertError("'" + IntText(v) + "' is not a valid integer value");
  return static_cast<int32_t>(v);
}
void TField::SetAsInteger(int32_t value) { SetValue(Variant(value)); }

int64_t TField::AsLargeInt() const {
  Variant v = Value();
  // Boolean and date-time variants are refused instead of being converted to a number.
  if (v.kind() == Variant::Kind::Boolean || v.kind() == Variant::Kind::DateTime) AccessError("Integer");
  return v.asInt64();
}
void TField::SetAsLargeInt(int64_t value) { SetValue(Variant(value)); }

double TField::AsFloat() const {
  Variant v = Value();
  if (v.kind() == Variant::Kind::Boolean) AccessError("Float");
  return v.asFloat();
}
void TField::SetAsFloat(double value) { SetValue(Variant(value)); }

bool TField::AsBoolean() const {
  Variant v = Value();
  // Null reads as false rather than raising.
  if (v.isNull()) return false;
  if (v.kind() != Variant::Kind::Boolean) AccessError("Boolean");
  return v.asBoolean();
}
void TField::SetAsBoolean(bool value) { SetValue(Variant(value)); }

TDateTime TField::AsDateTime() const {
  Variant v = Value();
  // Null reads as 0; strings are accepted and converted by Variant.
  if (v.isNull()) return 0;
  if (v.kind() != Variant::Kind::DateTime && v.kind() != Variant::Kind::String) AccessError("DateTime");
  return v.asDateTime();
}
void TField::SetAsDateTime(TDateTime value) { SetValue(Variant::FromDateTime(value)); }

// The base field has no storage of its own, so it always gives null; each subclass overrides this.
Variant TField::Value() const { return Variant(); }

// The base field accepts only null, which clears it; any other value raises an access error naming
// String or Variant.
void TField::SetValue(const Variant& value) {
  if (value.isNull()) {
    Clear();
    return;
  }
  AccessError(value.kind() == Variant::Kind::String ? "String" : "Variant");
}

// --- TStringField ---------------------------------------------------------------------------

TStringField::TStringField(TFieldType type, std::string name, int size) : TField(type, std::move(name), size) {}

std::string TStringField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  // The text ends at the first zero byte, so zero-padded fixed-width slots read back without their
  // padding.
  const void* zero = std::memchr(data.data(), 0, data.size());
  size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data.data()) : data.size();
  return std::string(data.data(), n);
}

void TStringField::SetAsString(const std::string& value) { SetData(value.data(), value.size()); }

int32_t TStringField::AsInteger() const {
  std::string s = Trim(AsString());
  // Blank text reads as 0 instead of raising a conversion error.
  if (s.empty()) return 0;
  return StrToInt(s);
}
void TStringField::SetAsInteger(int32_t value) { SetAsString(IntText(value)); }

double TStringField::AsFloat() const {
  std::string s = Trim(AsString());
  if (s.empty()) return 0;
  return StrToFloat(s);
}
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

bool TStringField::AsBoolean() const {
  std::string s = Trim(AsString());
  if (s.empty()) return false;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  // True when the first character is T or Y in any case, or the text is exactly "1": "yes" and
  // "true" are true, "0" and "no" false.
  return c == 'T' || c == 'Y' || s == "1";
}
// Writes the words that AsBoolean reads back as the same value.
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "True" : "False"); }

TDateTime TStringField::AsDateTime() const {
  std::string s = Trim(AsString());
  if (s.empty()) return 0;
  return Variant(s).asDateTime();
}
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

Variant TStringField::Value() const {
  // Null stays a null variant instead of becoming an empty string.
  if (IsNull()) return Variant();
  return Variant(AsString());
}

void TStringField::SetValue(const Variant& value) {
  if (value.isNull()) {
    Clear();
    return;
  }
  SetAsString(value.asString());
}

// --- TIntegerField ---------------------------------------------------------------------------

TIntegerField::TIntegerField(TFieldType type, std::string name) : TField(type, std::move(name), 0) {}

int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    // ftSmallint allows -32768 to 32767 and ftWord 0 to 65535; every other type, ftInteger and
    // ftAutoInc included, uses the 32-bit range.
    case ftSmallint:
      return std::numeric_limits<int16_t>::min();
    case ftWord:
      return 0;
    default:
      return std::numeric_limits<int32_t>::min();
  }
}

int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case ftSmallint:
      return std::numeric_limits<int16_t>::max();
    case ftWord:
      return std::numeric_limits<uint16_t>::max();
    default:
      return std::numeric_limits<int32_t>::max();
  }
}

int64_t TIntegerField::AsLargeInt() const {
  std::string_view data;
  if (!GetData(data)) return 0;
  // The slot width follows the type: 2 bytes for ftSmallint and ftWord, 4 bytes otherwise.
  switch (DataType()) {
    case ftSmallint:
      return Load<int16_t>(data);
    case ftWord:
      return Load<uint16_t>(data);
    default:
      return Load<int32_t>(data);
  }
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  // The range is checked before narrowing, so the casts below never wrap; 70000 into an ftWord
  // field raises an error giving the range 0 to 65535.
  if (value < MinValue() || value > MaxValue()) RangeError(*this, static_cast<double>(value), MinValue(), MaxValue());
  switch (DataType()) {
    case ftSmallint: {
      int16_t v = static_cast<int16_t>(value);
      SetData(&v, sizeof v);
      break;
    }
    case ftWord: {
      uint16_t v = static_cast<uint16_t>(value);
      SetData(&v, sizeof v);
      break;
    }
    default: {
      int32_t v = static_cast<int32_t>(value);
      SetData(&v, sizeof v);
      break;
    }
  }
}

std::string TIntegerField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  return IntText(AsLargeInt());
}

void TIntegerField::SetAsString(const std::string& value) { SetWholeNumberText(*this, value); }

// A plain cast is enough, because every stored width fits in 32 bits.
int32_t TIntegerField::AsInteger() const { return static_cast<int32_t>(AsLargeInt()); }
void TIntegerField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }
double TIntegerField::AsFloat() const { return static_cast<double>(AsLargeInt()); }

void TIntegerField::SetAsFloat(double value) {
  // Rounds in the current rounding mode; in the default mode 2.5 becomes 2 and 3.5 becomes 4.
  double r = std::nearbyint(value);
  // The negated test also turns away NaN, which fails both comparisons.
  if (!(r >= static_cast<double>(MinValue()) && r <= static_cast<double>(MaxValue())))
    RangeError(*this, value, MinValue(), MaxValue());
  SetAsLargeInt(static_cast<int64_t>(r));
}

Variant TIntegerField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsLargeInt());
}

void TIntegerField::SetValue(const Variant& value) { SetWholeNumberValue(*this, value); }

// --- TLargeintField ---------------------------------------------------------------------------

TLargeintField::TLargeintField(std::string name) : TField(ftLargeint, std::move(name), 0) {}

int64_t TLargeintField::AsLargeInt() const {
  std::string_view data;
  if (!GetData(data)) return 0;
  return Load<int64_t>(data);
}

// No range check is needed: every int64_t fits the 8-byte slot.
void TLargeintField::SetAsLargeInt(int64_t value) { SetData(&value, sizeof value); }

std::string TLargeintField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  return IntText(Load<int64_t>(data));
}

void TLargeintField::SetAsString(const std::string& value) { SetWholeNumberText(*this, value); }

// TField::AsInteger calls this field's AsLargeInt and adds the 32-bit range check.
int32_t TLargeintField::AsInteger() const { return TField::AsInteger(); }
void TLargeintField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }
double TLargeintField::AsFloat() const { return static_cast<double>(AsLargeInt()); }

void TLargeintField::SetAsFloat(double value) {
  double r = std::nearbyint(value);
  // The bounds lie inside the int64_t range, so the cast below is defined; values beyond them and
  // NaN raise.
  if (!(r >= -9.2e18 && r <= 9.2e18))
    RangeError(*this, value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  SetAsLargeInt(static_cast<int64_t>(r));
}

Variant TLargeintField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsLargeInt());
}

void TLargeintField::SetValue(const Variant& value) { SetWholeNumberValue(*this, value); }

// --- TBooleanField ---------------------------------------------------------------------------

TBooleanField::TBooleanField(std::string name) : TField(ftBoolean, std::move(name), 0) {}

bool TBooleanField::AsBoolean() const {
  std::string_view data;
  if (!GetData(data)) return false;
  // Any nonzero stored value reads as true.
  return Load<int16_t>(data) != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  // True is stored as -1, all bits set, and false as 0.
  int16_t v = value ? -1 : 0;
  SetData(&v, sizeof v);
}

std::string TBooleanField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  return Load<int16_t>(data) != 0 ? "True" : "False";
}

void TBooleanField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
  // Blank text clears the field; "1" and "0" are accepted besides the words, and anything else
  // raises an error that quotes the untrimmed text.
  if (s.empty()) {
    Clear();
    return;
  }
  // Any leading part of the words is enough, as users type it.
  if (StartsText(s, "True") || s == "1") {
    SetAsBoolean(true);
  } else if (StartsText(s, "False") || s == "0") {
    SetAsBoolean(false);
  } else {
    throw EDatabaseError("'" + value + "' is not a valid boolean value for field '" + FieldName() + "'");
  }
}

Variant TBooleanField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsBoolean());
}

void TBooleanField::SetValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Null:
      Clear();
      break;
    case Variant::Kind::String:
      SetAsString(value.asString());
      break;
    default:
      // Non-string variants follow Variant's own conversion to boolean.
      SetAsBoolean(value.asBoolean());
  }
}

// --- TFloatField ---------------------------------------------------------------------------

TFloatField::TFloatField(TFieldType type, std::string name) : TField(type, std::move(name), 0) {}

double TFloatField::AsFloat() const {
  std::string_view data;
  if (!GetData(data)) return 0;
  return Load<double>(data);
}

void TFloatField::SetAsFloat(double value) { SetData(&value, sizeof value); }

std::string TFloatField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  // Goes through FloatText, so repeated values reuse their memoized text.
  return FloatText(Load<double>(data));
}

void TFloatField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  SetAsFloat(StrToFloat(s));
}

int32_t TFloatField::AsInteger() const {
  // Rounds in the current rounding mode, then refuses values outside the 32-bit range and NaN.
  double r = std::nearbyint(AsFloat());
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
    throw EConvertError("'" + FloatToStr(AsFloat()) + "' is not a valid integer value");
  return static_cast<int32_t>(r);
}

// Every int32_t is exact as a double, so nothing is lost.
void TFloatField::SetAsInteger(int32_t value) { SetAsFloat(value); }

Variant TFloatField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsFloat());
}

void TFloatField::SetValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Null:
      Clear();
      break;
    case Variant::Kind::String:
      SetAsString(value.asString());
      break;
    default:
      SetAsFloat(value.asFloat());
  }
}

// --- TDateTimeField ---------------------------------------------------------------------------

TDateTimeField::TDateTimeField(TFieldType type, std::string name) : TField(type, std::move(name), 0) {}

TDateTime TDateTimeField::AsDateTime() const {
  std::string_view data;
  if (!GetData(data)) return 0;
  // Three layouts: ftDate keeps a 32-bit day count, ftTime 32-bit milliseconds since midnight, and
  // ftDateTime a double of milliseconds.
  switch (DataType()) {
    case ftDate: {
      int32_t days = Load<int32_t>(data);
      // A zero slot stands for day number 0, as the wire stores it.
      return days == 0 ? 0 : TimeStampToDateTime(TTimeStamp{0, days});
    }
    case ftTime:
      // 43200000 milliseconds gives 0.5, noon.
      return static_cast<double>(Load<int32_t>(data)) / kMsPerDay;
    default: {
      double ms = Load<double>(data);
      // Zero milliseconds reads as 0 without going through the time stamp conversion.
      if (ms == 0) return 0;
      return TimeStampToDateTime(MSecsToTimeStamp(ms));
    }
  }
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  TTimeStamp ts;
  // Out-of-range values and values the conversion refuses raise before anything is written, so the
  // record keeps its old value.
  if (value < -693593 || value > 2958466 || !DayNumberToTimeStamp(value, ts))
    throw EDatabaseError("Invalid date value for field '" + FieldName() + "'");
  switch (DataType()) {
    case ftDate: {
      // The date is written as an 8-byte slot of the day count followed by zero; reading uses only
      // the first 4 bytes.
      int32_t slot[2] = {ts.Date, 0};
      SetData(slot, sizeof slot);
      break;
    }
    case ftTime:
      SetData(&ts.Time, sizeof ts.Time);
      break;
    default: {
      double ms = TimeStampToMSecs(ts);
      SetData(&ms, sizeof ms);
    }
  }
}

std::string TDateTimeField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  // Dates go straight from the stored day count to DateText, skipping the DateTime conversion.
  if (DataType() == ftDate) return DateText(Load<int32_t>(data));
  TDateTime v = AsDateTime();
  switch (DataType()) {
    case ftTime:
      return TimeToStr(v);
    default:
      return DateTimeToStr(v);
  }
}

void TDateTimeField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  TDateTime v = 0;
  bool ok = false;
  switch (DataType()) {
    case ftDate:
      // The configured date format is tried first, ISO form second.
      ok = TryStrToDate(s, v) || TryParseIsoDateTime(s, v);
      if (!ok) throw EConvertError("'" + s + "' is not a valid date");
      break;
    case ftTime:
      // Times have no ISO fallback.
      ok = TryStrToTime(s, v);
      if (!ok) throw EConvertError("'" + s + "' is not a valid time");
      break;
    default:
      ok = TryStrToDateTime(s, v) || TryParseIsoDateTime(s, v);
      if (!ok) throw EConvertError("'" + s + "' is not a valid date and time");
  }
  // The parsed value still passes the range check in SetAsDateTime.
  SetAsDateTime(v);
}

// The float view is the DateTime number: whole days plus the fraction of a day.
double TDateTimeField::AsFloat() const { return AsDateTime(); }
void TDateTimeField::SetAsFloat(double value) { SetAsDateTime(value); }

Variant TDateTimeField::Value() const {
  if (IsNull()) return Variant();
  return Variant::FromDateTime(AsDateTime());
}

void TDateTimeField::SetValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Null:
      Clear();
      break;
    case Variant::Kind::String:
      SetAsString(value.asString());
      break;
    default:
      SetAsDateTime(value.asDateTime());
  }
}

// --- TBytesField and TBlobField ---------------------------------------------------------------

TBytesField::TBytesField(std::string name, int size) : TField(ftBytes, std::move(name), size) {}

std::string TBytesField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  // Returns every byte, zero bytes included, unlike TStringField.
  return std::string(data);
}

void TBytesField::SetAsString(const std::string& value) {
  // An empty value clears the field to null instead of storing zero bytes.
  if (value.empty()) {
    Clear();
    return;
  }
  SetData(value.data(), value.size());
}

Variant TBytesField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsString());
}

void TBytesField::SetValue(const Variant& value) {
  if (value.isNull()) {
    Clear();
    return;
  }
  SetAsString(value.asString());
}

TBlobField::TBlobField(TFieldType type, std::string name, int size) : TField(type, std::move(name), size) {}

std::string TBlobField::AsString() const {
  std::string bytes;
  // Goes through the data set's blob access; no data set or no blob data gives an empty string.
  if (!DataSet() || !DataSet()->GetBlobData(*this, bytes)) return {};
  return bytes;
}

void TBlobField::SetAsString(const std::string& value) {
  if (!DataSet()) throw EDatabaseError("Field '" + FieldName() + "' has no dataset");
  DataSet()->SetBlobData(*this, value);
}

Variant TBlobField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsString());
}

void TBlobField::SetValue(const Variant& value) {
  if (value.isNull()) {
    // Null writes an empty byte string through SetBlobData instead of calling Clear, leaving what
    // that means to the data set.
    SetAsString(std::string());
    return;
  }
  SetAsString(value.asString());
}

// --- Types ------------------------------------------------------------------------------------

std::unique_ptr<TField> CreateField(TFieldType type, const std::string& name, int size) {
  // The field types that share a storage form share a subclass, e.g. ftFloat, ftCurrency and ftBCD
  // all keep a double.
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
      return std::make_unique<TStringField>(type, name, size);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return std::make_unique<TIntegerField>(type, name);
    case ftLargeint:
      return std::make_unique<TLargeintField>(name);
    case ftBoolean:
      return std::make_unique<TBooleanField>(name);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return std::make_unique<TFloatField>(type, name);
    case ftDate:
    case ftTime:
    case ftDateTime:
      return std::make_unique<TDateTimeField>(type, name);
    case ftBytes:
      return std::make_unique<TBytesField>(name, size);
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftDataSet:
      return std::make_unique<TBlobField>(type, name, size);
    default:
      // Other types get a plain TField, whose value is always null and whose typed accessors
      // raise.
      return std::make_unique<TField>(type, name, size);
  }
}

bool IsBlobFieldType(TFieldType type) {
  // Depends on the order of the enumerators: every type from ftBlob to ftCursor and from ftADT to
  // ftDataSet counts, besides ftBytes and ftVarBytes.
  return type == ftBytes || type == ftVarBytes || (type >= ftBlob && type <= ftCursor) ||
         (type >= ftADT && type <= ftDataSet);
}

bool IsStringFieldType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

const char* FieldTypeName(TFieldType type) {
  // Indexed by the enumerator's value, so its order has to follow TFieldType's.
  static const char* const names[] = {
      "Unknown", "String",     "Smallint", "Integer", "Word",      "Boolean",   "Float",   "Currency", "BCD",
      "Date",    "Time",       "DateTime", "Bytes",   "VarBytes",  "AutoInc",   "Blob",    "Memo",     "Graphic",
      "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint", "ADT",
      "Array",   "Reference",  "DataSet",  "OraBlob", "OraClob",   "Variant",   "Interface", "IDispatch", "Guid"};
  // Values past the end of the table give "Unknown".
  return type < kFieldTypeCount ? names[type] : "Unknown";
}

}  // namespace hourglide
