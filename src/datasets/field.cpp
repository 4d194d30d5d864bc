/*
 * Field objects that read and write one column of the current record through the owning data set.
 * Each typed subclass decodes the raw bytes from GetFieldData into its own type and encodes values
 * back through SetFieldData, while blob fields exchange whole byte strings through GetBlobData and
 * SetBlobData. The base TField routes its getters and setters through Value and SetValue. The
 * subclasses override the accessors of their own type and convert the others to and from text or
 * numbers. A field is null when the data set reports no data, and Clear passes a null pointer with
 * size zero. CreateField picks the subclass for a field type, and the free functions classify and
 * name types.
 */
#include "datasets/field.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/exceptions.h"
#include "common/number_text.h"
#include "common/text.h"
#include "datasets/database_error.h"
#include "datasets/dataset.h"
#include "datasets/time_stamp.h"

namespace hourglide {

namespace {

// Milliseconds in a day. An ftTime slot of 43200000 reads as 43200000 / kMsPerDay = 0.5 of a day.
constexpr int64_t kMsPerDay = 86400000;

// Copies at most sizeof(T) bytes into a zero-initialised T, so a slot shorter than T leaves the
// remaining bytes zero instead of being read past its end. memcpy also sidesteps alignment of the
// slot.
template <typename T>
T Load(std::string_view data) {
  T value{};
  std::memcpy(&value, data.data(), std::min(sizeof(T), data.size()));
  return value;
}

// 24 characters hold the longest int64 text (20 for the minimum, sign included), so to_chars
// cannot run out of room. r.ptr marks the end because no terminator is written.
std::string IntText(int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Takes the value as double so that SetAsFloat can report the unrounded input. For example,
// storing 70000 in an ftSmallint names the range -32768 to 32767.
[[noreturn]] void RangeError(const TField& f, double value, int64_t lo, int64_t hi) {
  throw EDatabaseError(FloatToStr(value) + " is not a valid value for field '" + f.FieldName() +
                       "'. The allowed range is " + IntText(lo) + " to " + IntText(hi));
}

}  // namespace

// --- TField ---------------------------------------------------------------------------

TField::TField(TFieldType type, std::string name, int size)
    : FFieldName(std::move(name)), FDataType(type), FSize(size) {}

TField::~TField() = default;

bool TField::IsBlob() const { return IsBlobFieldType(FDataType); }

// Without a data set the field reads as null; otherwise the data set decides whether the current
// record has data for this field and points data at it.
bool TField::GetData(std::string_view& data) const {
  if (!FDataSet) return false;
  return FDataSet->GetFieldData(*this, data);
}

// A detached field raises rather than storing anything.
void TField::SetData(const void* data, size_t size) {
  if (!FDataSet) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
  FDataSet->SetFieldData(*this, data, size);
}

// Always throws, so a getter that calls this for a kind it refuses never reaches its conversion.
void TField::AccessError(const char* typeName) const {
  throw EDatabaseError("Cannot access field '" + FFieldName + "' as type " + typeName);
}

// Null means the data set returned no data; the bytes themselves are not inspected, so a zero
// value is not null.
bool TField::IsNull() const {
  std::string_view data;
  return !GetData(data);
}

// Removes the value; typed setters call this for null variants and for blank text.
void TField::Clear() { SetData(nullptr, 0); }

// OnGetText may rewrite the text in place. The const_cast is needed because the handler takes a
// non-const field.
std::string TField::DisplayText() const {
  std::string text = AsString();
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
  return text;
}

// Goes through Value, so a subclass that overrides only Value and SetValue still converts to text.
// For a plain TField, Value is null and this gives empty text.
std::string TField::AsString() const { return Value().asString(); }
void TField::SetAsString(const std::string& value) { SetValue(Variant(value)); }

// Narrows AsLargeInt to 32 bits and raises EConvertError outside int32, for example for 3000000000
// held in a Largeint field.
int32_t TField::AsInteger() const {
  int64_t v = AsLargeInt();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EConvertError("'" + IntText(v) + "' is not a valid integer value");
  return static_cast<int32_t>(v);
}
void TField::SetAsInteger(int32_t value) { SetValue(Variant(value)); }

// Booleans and date-times are refused even though Variant could convert them; null gives 0 through
// asInt64.
int64_t TField::AsLargeInt() const {
  Variant v = Value();
  if (v.kind() == Variant::Kind::Boolean || v.kind() == Variant::Kind::DateTime) AccessError("Integer");
  return v.asInt64();
}
void TField::SetAsLargeInt(int64_t value) { SetValue(Variant(value)); }

// Only booleans are refused here; date-times pass through asFloat.
double TField::AsFloat() const {
  Variant v = Value();
  if (v.kind() == Variant::Kind::Boolean) AccessError("Float");
  return v.asFloat();
}
void TField::SetAsFloat(double value) { SetValue(Variant(value)); }

// Null reads as false and any non-boolean kind raises; text is not parsed, unlike
// TStringField::AsBoolean.
bool TField::AsBoolean() const {
  Variant v = Value();
  if (v.isNull()) return false;
  if (v.kind() != Variant::Kind::Boolean) AccessError("Boolean");
  return v.asBoolean();
}
void TField::SetAsBoolean(bool value) { SetValue(Variant(value)); }

// Null reads as 0 and text is parsed by Variant::asDateTime; every other kind raises.
TDateTime TField::AsDateTime() const {
  Variant v = Value();
  if (v.isNull()) return 0;
  if (v.kind() != Variant::Kind::DateTime && v.kind() != Variant::Kind::String) AccessError("DateTime");
  return v.asDateTime();
}
void TField::SetAsDateTime(TDateTime value) { SetValue(Variant::FromDateTime(value)); }

// The base field holds no typed value, so it always reads as null.
Variant TField::Value() const { return Variant(); }

// Only null can be stored in an untyped field, by clearing it. Any other value raises, naming
// String for text and Variant for the rest.
void TField::SetValue(const Variant& value) {
  if (value.isNull()) {
    Clear();
    return;
  }
  AccessError(value.kind() == Variant::Kind::String ? "String" : "Variant");
}

// --- TStringField ---------------------------------------------------------------------------

TStringField::TStringField(TFieldType type, std::string name, int size) : TField(type, std::move(name), size) {}

// Text stops at the first zero byte, so a zero-padded slot holding 'ab' followed by zeros reads
// 'ab'.
std::string TStringField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  const void* zero = std::memchr(data.data(), 0, data.size());
  size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data.data()) : data.size();
  return std::string(data.data(), n);
}

// Stores the bytes as given, with no trimming or length check here.
void TStringField::SetAsString(const std::string& value) { SetData(value.data(), value.size()); }

// Blank or whitespace-only text reads as 0 instead of being parsed.
int32_t TStringField::AsInteger() const {
  std::string s = Trim(AsString());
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

// Only the first character decides, in any case: 'T' or 'Y' is true, as is exactly '1'. So 'yes'
// and 'tRUE' are true, while '0', 'No', '2' and '10' are false.
bool TStringField::AsBoolean() const {
  std::string s = Trim(AsString());
  if (s.empty()) return false;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return c == 'T' || c == 'Y' || s == "1";
}
// Writes words whose first letters AsBoolean reads back as true and false.
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "True" : "False"); }

// Parsing goes through Variant, so text fields accept the same date formats as
// Variant::asDateTime.
TDateTime TStringField::AsDateTime() const {
  std::string s = Trim(AsString());
  if (s.empty()) return 0;
  return Variant(s).asDateTime();
}
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

Variant TStringField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsString());
}

// Every non-null kind is stored as its text.
void TStringField::SetValue(const Variant& value) {
  if (value.isNull()) {
    Clear();
    return;
  }
  SetAsString(value.asString());
}

// --- TIntegerField ---------------------------------------------------------------------------

TIntegerField::TIntegerField(TFieldType type, std::string name) : TField(type, std::move(name), 0) {}

// Bounds per subtype: ftSmallint -32768..32767, ftWord 0..65535, and the int32 range for every
// other type.
int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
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

// Slot width follows the type: 2 signed bytes for ftSmallint, 2 unsigned bytes for ftWord, and 4
// signed bytes otherwise. For ftWord, all bits set reads 65535, not -1.
int64_t TIntegerField::AsLargeInt() const {
  std::string_view data;
  if (!GetData(data)) return 0;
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
  // The range is checked before narrowing, so the casts below never truncate. For example, 40000
  // passes for ftWord but raises for ftSmallint.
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
  // GetData is called only so that null gives empty text; AsLargeInt alone would give "0".
  if (!GetData(data)) return {};
  return IntText(AsLargeInt());
}

// Blank text clears the field. Other text is parsed as 64-bit and then passes through
// SetAsLargeInt's range test.
void TIntegerField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  SetAsLargeInt(StrToInt64(s));
}

// No range check is needed, because each subtype's range lies inside int32.
int32_t TIntegerField::AsInteger() const { return static_cast<int32_t>(AsLargeInt()); }
void TIntegerField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }
double TIntegerField::AsFloat() const { return static_cast<double>(AsLargeInt()); }

void TIntegerField::SetAsFloat(double value) {
  // Rounds to nearest before the range test (ties to even under the default rounding mode), so 2.5
  // stores 2 and 32767.4 fits ftSmallint. The negated test also catches NaN, which fails both
  // comparisons.
  double r = std::nearbyint(value);
  if (!(r >= static_cast<double>(MinValue()) && r <= static_cast<double>(MaxValue())))
    RangeError(*this, value, MinValue(), MaxValue());
  SetAsLargeInt(static_cast<int64_t>(r));
}

Variant TIntegerField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsLargeInt());
}

// Text is parsed, floats and date-times are rounded through SetAsFloat, and every other non-null
// kind goes through asInt64.
void TIntegerField::SetValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Null:
      Clear();
      break;
    case Variant::Kind::String:
      SetAsString(value.asString());
      break;
    case Variant::Kind::Float:
    case Variant::Kind::DateTime:
      SetAsFloat(value.asFloat());
      break;
    default:
      SetAsLargeInt(value.asInt64());
  }
}

// --- TLargeintField ---------------------------------------------------------------------------

TLargeintField::TLargeintField(std::string name) : TField(ftLargeint, std::move(name), 0) {}

int64_t TLargeintField::AsLargeInt() const {
  std::string_view data;
  if (!GetData(data)) return 0;
  return Load<int64_t>(data);
}

// Any int64 fits the 8-byte slot, so no range check is needed.
void TLargeintField::SetAsLargeInt(int64_t value) { SetData(&value, sizeof value); }

std::string TLargeintField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  return IntText(Load<int64_t>(data));
}

void TLargeintField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  SetAsLargeInt(StrToInt64(s));
}

// Borrows the base narrowing, which raises EConvertError outside int32, unlike TIntegerField's
// plain cast.
int32_t TLargeintField::AsInteger() const { return TField::AsInteger(); }
void TLargeintField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }
double TLargeintField::AsFloat() const { return static_cast<double>(AsLargeInt()); }

void TLargeintField::SetAsFloat(double value) {
  double r = std::nearbyint(value);
  // The bound sits inside int64's range (about ±9.22e18), so the cast below stays defined; NaN
  // also fails. The message still quotes the full int64 range.
  if (!(r >= -9.2e18 && r <= 9.2e18))
    RangeError(*this, value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  SetAsLargeInt(static_cast<int64_t>(r));
}

Variant TLargeintField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsLargeInt());
}

// Dispatches like TIntegerField::SetValue; only the storage and its range differ.
void TLargeintField::SetValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Null:
      Clear();
      break;
    case Variant::Kind::String:
      SetAsString(value.asString());
      break;
    case Variant::Kind::Float:
    case Variant::Kind::DateTime:
      SetAsFloat(value.asFloat());
      break;
    default:
      SetAsLargeInt(value.asInt64());
  }
}

// --- TBooleanField ---------------------------------------------------------------------------

TBooleanField::TBooleanField(std::string name) : TField(ftBoolean, std::move(name), 0) {}

bool TBooleanField::AsBoolean() const {
  std::string_view data;
  if (!GetData(data)) return false;
  // Any nonzero 2-byte slot is true.
  return Load<int16_t>(data) != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  // True is stored as -1, which has all bits set, and false as 0.
  int16_t v = value ? -1 : 0;
  SetData(&v, sizeof v);
}

std::string TBooleanField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  return Load<int16_t>(data) != 0 ? "True" : "False";
}

// Blank text clears the field instead of choosing a value.
void TBooleanField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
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
    // The message quotes the untrimmed input.
    throw EDatabaseError("'" + value + "' is not a valid boolean value for field '" + FieldName() + "'");
  }
}

Variant TBooleanField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsBoolean());
}

// Text goes through the word matching above; every other non-null kind goes through asBoolean.
void TBooleanField::SetValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Null:
      Clear();
      break;
    case Variant::Kind::String:
      SetAsString(value.asString());
      break;
    default:
      SetAsBoolean(value.asBoolean());
  }
}

// --- TFloatField ---------------------------------------------------------------------------

TFloatField::TFloatField(TFieldType type, std::string name) : TField(type, std::move(name), 0) {}

// Eight-byte double slot. ftCurrency and ftBCD share this layout, since CreateField maps them here
// and nothing below looks at the type.
double TFloatField::AsFloat() const {
  std::string_view data;
  if (!GetData(data)) return 0;
  return Load<double>(data);
}

void TFloatField::SetAsFloat(double value) { SetData(&value, sizeof value); }

std::string TFloatField::AsString() const {
  std::string_view data;
  if (!GetData(data)) return {};
  return FloatToStr(Load<double>(data));
}

void TFloatField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
  if (s.empty()) {
    Clear();
    return;
  }
  SetAsFloat(StrToFloat(s));
}

// Rounds to nearest and then checks the int32 range, so 2.5 gives 2, while NaN or 3e9 raise
// EConvertError.
int32_t TFloatField::AsInteger() const {
  double r = std::nearbyint(AsFloat());
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
    throw EConvertError("'" + FloatToStr(AsFloat()) + "' is not a valid integer value");
  return static_cast<int32_t>(r);
}

void TFloatField::SetAsInteger(int32_t value) { SetAsFloat(value); }

Variant TFloatField::Value() const {
  if (IsNull()) return Variant();
  return Variant(AsFloat());
}

// Every kind other than null and text converts through asFloat.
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
  // Three layouts: ftDate is a 4-byte day number converted through a time stamp, ftTime is 4-byte
  // milliseconds taken as a fraction of a day, and the rest is an 8-byte millisecond count.
  switch (DataType()) {
    case ftDate: {
      int32_t days = Load<int32_t>(data);
      // A zero slot stands for day number 0, as the wire stores it.
      return days == 0 ? 0 : TimeStampToDateTime(TTimeStamp{0, days});
    }
    case ftTime:
      return static_cast<double>(Load<int32_t>(data)) / kMsPerDay;
    default: {
      double ms = Load<double>(data);
      // A zero count is returned as 0 without going through MSecsToTimeStamp.
      if (ms == 0) return 0;
      return TimeStampToDateTime(MSecsToTimeStamp(ms));
    }
  }
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  TTimeStamp ts;
  // Values outside -693593..2958466, or that DayNumberToTimeStamp rejects, raise before anything
  // is written, so the slot keeps its old value.
  if (value < -693593 || value > 2958466 || !DayNumberToTimeStamp(value, ts))
    throw EDatabaseError("Invalid date value for field '" + FieldName() + "'");
  switch (DataType()) {
    case ftDate: {
      // Writes 8 bytes: the day number followed by a zero int32. AsDateTime reads back only the
      // first 4.
      int32_t slot[2] = {ts.Date, 0};
      SetData(slot, sizeof slot);
      break;
    }
    case ftTime:
      // Keeps only the time part of the stamp; the date is dropped.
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
  TDateTime v = AsDateTime();
  switch (DataType()) {
    case ftDate:
      return DateToStr(v);
    case ftTime:
      return TimeToStr(v);
    default:
      return DateTimeToStr(v);
  }
}

// Blank text clears the field. ftDate and the default case try their own parser first and then
// TryParseIsoDateTime; ftTime has a single parser. Each failure raises EConvertError naming what
// was expected.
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
      ok = TryStrToDate(s, v) || TryParseIsoDateTime(s, v);
      if (!ok) throw EConvertError("'" + s + "' is not a valid date");
      break;
    case ftTime:
      ok = TryStrToTime(s, v);
      if (!ok) throw EConvertError("'" + s + "' is not a valid time");
      break;
    default:
      ok = TryStrToDateTime(s, v) || TryParseIsoDateTime(s, v);
      if (!ok) throw EConvertError("'" + s + "' is not a valid date and time");
  }
  // Parsed values still pass SetAsDateTime's range check.
  SetAsDateTime(v);
}

// A date-time field's float is its TDateTime value itself, with no rounding.
double TDateTimeField::AsFloat() const { return AsDateTime(); }
void TDateTimeField::SetAsFloat(double value) { SetAsDateTime(value); }

Variant TDateTimeField::Value() const {
  if (IsNull()) return Variant();
  return Variant::FromDateTime(AsDateTime());
}

// Null clears, text is parsed by the rules of this field's type, and every other kind goes through
// asDateTime.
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

// Empty text clears the field rather than storing zero bytes.
void TBytesField::SetAsString(const std::string& value) {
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
  // Contents come from the data set's blob store, not from the record slot. Having no data set, or
  // no blob data, gives empty text.
  if (!DataSet() || !DataSet()->GetBlobData(*this, bytes)) return {};
  return bytes;
}

void TBlobField::SetAsString(const std::string& value) {
  if (!DataSet()) throw EDatabaseError("Field '" + FieldName() + "' has no dataset");
  DataSet()->SetBlobData(*this, value);
}

Variant TBlobField::Value() const {
  // Nullness comes from GetFieldData through IsNull, while the contents come from GetBlobData.
  if (IsNull()) return Variant();
  return Variant(AsString());
}

void TBlobField::SetValue(const Variant& value) {
  // Null does not call Clear; it writes an empty blob through SetBlobData.
  if (value.isNull()) {
    SetAsString(std::string());
    return;
  }
  SetAsString(value.asString());
}

// --- Types ------------------------------------------------------------------------------------

std::unique_ptr<TField> CreateField(TFieldType type, const std::string& name, int size) {
  // Types not listed get a plain TField, which reads as null and accepts only null.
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
      return std::make_unique<TField>(type, name, size);
  }
}

bool IsBlobFieldType(TFieldType type) {
  // ftBytes counts as a blob here even though CreateField makes it a TBytesField. The two ranges
  // depend on the declaration order of TFieldType.
  return type == ftBytes || type == ftVarBytes || (type >= ftBlob && type <= ftCursor) ||
         (type >= ftADT && type <= ftDataSet);
}

bool IsStringFieldType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

const char* FieldTypeName(TFieldType type) {
  static const char* const names[] = {
      "Unknown", "String",     "Smallint", "Integer", "Word",      "Boolean",   "Float",   "Currency", "BCD",
      "Date",    "Time",       "DateTime", "Bytes",   "VarBytes",  "AutoInc",   "Blob",    "Memo",     "Graphic",
      "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint", "ADT",
      "Array",   "Reference",  "DataSet",  "OraBlob", "OraClob",   "Variant",   "Interface", "IDispatch", "Guid"};
  // Names are indexed by enum value, so their order must follow TFieldType. Values at or past
  // kFieldTypeCount give "Unknown".
  return type < kFieldTypeCount ? names[type] : "Unknown";
}

}  // namespace hourglide
