/*
 * Keeps named, typed query parameters whose values are all held as text, converts them to and from
 * the variant and typed forms, and packs a list into the length-prefixed records sent on the wire.
 * Each item keeps its value in FValue: integers as decimal text, floats and dates as a marked
 * nine-byte bit image, booleans as True or False, and other types as given. The typed reads turn
 * that text back through Value(). A list owns its items through unique pointers and each item
 * points back at its list for the duplicate-name check; copying, moving and decoding all repoint
 * those owners.
 */
#include "serverlink/codec/link_param_list.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/exceptions.h"
#include "common/number_text.h"
#include "common/text.h"
#include "serverlink/codec/link_exceptions.h"
#include "serverlink/codec/link_wire.h"

namespace hourglide {

namespace {

// Starts a float or date value text: the mark byte is followed by the eight bytes of the double's
// bit image, nine bytes in all.
constexpr char kFloatMark = 0x05;
// Ends each of the first five fields of an encoded parameter record.
constexpr char kSeparator = 0x06;
// Display text of a null ftGuid item, returned by AsDisplayText.
const char kNullGuidText[] = "{00000000-0000-0000-0000-000000000000}";

std::string DecimalOf(int64_t value) { return std::to_string(value); }

// Text that is no valid 32-bit integer reads as 0, so a malformed number in a decoded record or a
// stored value never raises here.
int32_t DecimalOrZero(const std::string& text) {
  int32_t v = 0;
  return TryStrToInt(text, v) ? v : 0;
}

// Same rule at 64 bits: empty or malformed text reads as 0.
int64_t Decimal64OrZero(const std::string& text) {
  int64_t v = 0;
  return TryStrToInt64(text, v) ? v : 0;
}


// Raises EConvertError naming the text and the kind it was read as, e.g. "'abc' is not a valid
// integer value".
[[noreturn]] void RaiseNotConvertible(const std::string& text, const char* kind) {
  throw EConvertError("'" + text + "' is not a valid " + kind + " value");
}

// Conversions of the typed reads, applied to the variant value.
struct NumberOf {
  const std::string& text;
  double operator()(std::monostate) const { return FromText(); }
  double operator()(TVarNull) const { return FromText(); }
  double operator()(bool v) const { return v ? 1 : 0; }
  double operator()(uint8_t v) const { return v; }
  double operator()(int16_t v) const { return v; }
  double operator()(int32_t v) const { return v; }
  double operator()(int64_t v) const { return static_cast<double>(v); }
  double operator()(float v) const { return v; }
  double operator()(double v) const { return v; }
  double operator()(TVarDate v) const { return v.Value; }
  // Text must parse as a float: '2.5' gives 2.5, while 'abc' raises EConvertError rather than
  // giving 0.
  double operator()(const std::string& s) const {
    double d = 0;
    if (!TryStrToFloat(s, d)) RaiseNotConvertible(s, "floating point");
    return d;
  }
  // The dispatch reference counts as its number.
  double operator()(TVarDispatch v) const { return static_cast<double>(v.Reference); }
  double FromText() const { return (*this)(text); }
};

}  // namespace

// Formats the braced 38-character form; buf holds those 38 characters plus the terminator snprintf
// writes, and the returned string takes only the 38.
std::string GuidToString(const TGuid& g) {
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3,
                g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return std::string(buf, 38);
}

// E.g. 1.5 gives the mark byte and then the eight bytes of its bit image as PutUInt64 lays them
// out; ValueTextToFloat reverses this exactly, so no precision is lost as it would be with decimal
// text.
std::string FloatToValueText(double value) {
  std::string text(1, kFloatMark);
  wire::PutUInt64(text, std::bit_cast<uint64_t>(value));
  return text;
}

double ValueTextToFloat(std::string_view text) {
  if (text.size() == 9 && text[0] == kFloatMark)
    return std::bit_cast<double>(wire::GetUInt64(text.data() + 1));
  // A raw double from a peer that does not mark its floats. Its first byte
  // is the lowest mantissa byte and may well be 0x05, so it is not looked at.
  if (text.size() == 8) return std::bit_cast<double>(wire::GetUInt64(text.data()));
  // Any other length, empty text included, reads as 0 rather than raising.
  return 0;
}

// ---------------------------------------------------------------- item

TLinkParamItem::TLinkParamItem(const TLinkParamItem& o)
    : FName(o.FName), FValue(o.FValue), FParamType(o.FParamType), FDataType(o.FDataType),
      FIsNull(o.FIsNull), FSize(o.FSize) {}

// SetAsText restores an item through this assignment, so every value field has to be copied here.
TLinkParamItem& TLinkParamItem::operator=(const TLinkParamItem& o) {
  // The owner stays: an item assigned over keeps its place in its list.
  FName = o.FName;
  FValue = o.FValue;
  FParamType = o.FParamType;
  FDataType = o.FDataType;
  FIsNull = o.FIsNull;
  FSize = o.FSize;
  return *this;
}

// The duplicate check compares case-insensitively against every other item of the owning list, and
// the name is kept only when no clash is found; an item outside a list takes any name.
void TLinkParamItem::SetDisplayName(std::string name) {
  if (FOwner) {
    for (int i = 0; i < FOwner->Count(); ++i) {
      const TLinkParamItem& other = FOwner->Items(i);
      if (&other != this && SameText(other.FName, name))
        throw Exception("Error: Duplicate Param Name");
    }
  }
  FName = std::move(name);
}

// Negative sizes are ignored, and so is any size for a type whose length is not variable; e.g.
// SetSize(20) on an ftInteger item leaves FSize as it was.
void TLinkParamItem::SetSize(int32_t size) {
  if (size < 0) return;
  switch (FDataType) {
    case ftString: case ftBytes: case ftBlob: case ftMemo: case ftGraphic: case ftGuid:
      FSize = size;
      break;
    default:
      break;
  }
}

// Every typed setter ends here: value text, type and the non-null state are set together.
void TLinkParamItem::SetTyped(std::string text, TFieldType type) {
  FValue = std::move(text);
  FDataType = type;
  FIsNull = false;
}

void TLinkParamItem::SetAsString(std::string_view text) { SetTyped(std::string(text), ftString); }
void TLinkParamItem::SetAsMemo(std::string_view text) { SetTyped(std::string(text), ftMemo); }
void TLinkParamItem::SetAsBlob(std::string_view bytes) { SetTyped(std::string(bytes), ftBlob); }
void TLinkParamItem::SetAsBoolean(bool value) { SetTyped(value ? "True" : "False", ftBoolean); }
// Stored as the marked bit image, not as decimal text.
void TLinkParamItem::SetAsFloat(double value) { SetTyped(FloatToValueText(value), ftFloat); }
void TLinkParamItem::SetAsSmallInt(int16_t value) { SetTyped(DecimalOf(value), ftSmallint); }
void TLinkParamItem::SetAsInteger(int32_t value) { SetTyped(DecimalOf(value), ftInteger); }
void TLinkParamItem::SetAsLargeInt(int64_t value) { SetTyped(DecimalOf(value), ftLargeint); }
// Dates and times share the float encoding; only the type tells them apart.
void TLinkParamItem::SetAsDate(TDateTime value) { SetTyped(FloatToValueText(value), ftDate); }
void TLinkParamItem::SetAsTime(TDateTime value) { SetTyped(FloatToValueText(value), ftTime); }
void TLinkParamItem::SetAsDateTime(TDateTime value) { SetTyped(FloatToValueText(value), ftDateTime); }
void TLinkParamItem::SetAsGuid(const TGuid& guid) { SetTyped(GuidToString(guid), ftGuid); }
// Text of any length other than 38 is stored but flagged null, so it displays as the null GUID
// text.
void TLinkParamItem::SetAsGuid(std::string_view text) {
  SetTyped(std::string(text), ftGuid);
  FIsNull = text.size() != 38;
}

// The type the item had before is put back at the end unless it was ftUnknown, so a declared type
// wins over the variant's; e.g. an ftInteger item given the string '12' keeps type ftInteger with
// the text '12'.
void TLinkParamItem::SetValue(const TLinkVariant& value) {
  const TFieldType declared = FDataType;
  // Cleared first; only the empty and null alternatives set it again.
  FIsNull = false;
  struct Assign {
    TLinkParamItem& item;
    TFieldType declared;
    // An empty variant makes the item null with no type, though a declared type still returns
    // after the visit.
    void operator()(std::monostate) {
      item.FDataType = ftUnknown;
      item.FIsNull = true;
    }
    // A null keeps the old value text and type; only the flag changes.
    void operator()(TVarNull) { item.FIsNull = true; }
    void operator()(bool v) { item.SetTyped(v ? "True" : "False", ftBoolean); }
    void operator()(uint8_t v) { Small(v); }
    void operator()(int16_t v) { Small(v); }
    void operator()(int32_t v) { item.SetTyped(DecimalOf(v), ftInteger); }
    // A 64-bit integer keeps its value as ftLargeint rather than turning null.
    void operator()(int64_t v) { item.SetTyped(DecimalOf(v), ftLargeint); }
    void operator()(float v) { item.SetTyped(FloatToValueText(v), ftFloat); }
    void operator()(double v) { item.SetTyped(FloatToValueText(v), ftFloat); }
    void operator()(TVarDate v) { item.SetTyped(FloatToValueText(v.Value), ftDateTime); }
    void operator()(const std::string& v) { item.SetTyped(v, ftString); }
    void operator()(TVarDispatch v) { item.SetTyped(DecimalOf(v.Reference), ftIDispatch); }
    // Byte and 16-bit values become ftInteger on an ftInteger item and ftSmallint otherwise; e.g.
    // the byte 200 on an untyped item gives ftSmallint with the text '200'.
    void Small(int v) {
      if (declared == ftInteger)
        item.SetTyped(DecimalOf(v), ftInteger);
      else
        item.SetTyped(DecimalOf(static_cast<int16_t>(v)), ftSmallint);
    }
  };
  std::visit(Assign{*this, declared}, value);
  if (declared != ftUnknown) FDataType = declared;
}

// Rebuilds the variant from the value text by type: numbers that do not parse give 0, and types
// outside these groups, ftGuid among them, give a null variant.
TLinkVariant TLinkParamItem::Value() const {
  if (FIsNull) return TVarNull{};
  switch (FDataType) {
    case ftString: case ftBlob: case ftMemo:
      return AsDisplayText();
    case ftSmallint: case ftWord: case ftInteger: case ftIDispatch:
      // Read at 32 bits, so text beyond that range gives 0.
      return DecimalOrZero(FValue);
    case ftBoolean:
      // Case-insensitive: 'TRUE' and 'true' are both true, and any other text is false.
      return SameText(FValue, "True");
    case ftFloat: case ftCurrency: case ftBCD:
      return ValueTextToFloat(FValue);
    case ftDate: case ftTime: case ftDateTime:
      return TVarDate{ValueTextToFloat(FValue)};
    case ftLargeint:
      // Read at full width: a 32-bit reading would turn large keys into 0.
      return Decimal64OrZero(FValue);
    default:
      return TVarNull{};
  }
}

// A null item gives empty text, even for ftGuid, unlike AsDisplayText.
std::string TLinkParamItem::AsString() const { return FIsNull ? std::string() : AsDisplayText(); }

// E.g. an ftString item holding '2.5' gives 2.5 through NumberOf's string branch, while 'x' raises
// EConvertError.
double TLinkParamItem::AsFloat() const {
  if (FIsNull) return 0;
  return std::visit(NumberOf{FValue}, Value());
}

// Text is parsed as a date and time, and a null variant from an unmapped type parses the raw value
// text; every other alternative is taken as the day number NumberOf yields.
TDateTime TLinkParamItem::AsDateTime() const {
  if (FIsNull) return 0;
  const TLinkVariant v = Value();
  if (const auto* s = std::get_if<std::string>(&v)) {
    TDateTime d = 0;
    if (TryStrToDateTime(*s, d)) return d;
    RaiseNotConvertible(*s, "date and time");
  }
  if (std::holds_alternative<TVarNull>(v)) {
    TDateTime d = 0;
    if (TryStrToDateTime(FValue, d)) return d;
    RaiseNotConvertible(FValue, "date and time");
  }
  return std::visit(NumberOf{FValue}, v);
}

// Texts parse at 64 bits and must be valid, 64-bit values pass straight through, and the rest go
// through NumberOf as a double rounded by std::nearbyint; a NaN fails the range test and raises.
int64_t TLinkParamItem::AsLargeInt() const {
  if (FIsNull) return 0;
  const TLinkVariant v = Value();
  const std::string* text = std::get_if<std::string>(&v);
  if (!text && std::holds_alternative<TVarNull>(v)) text = &FValue;
  if (text) {
    int64_t i = 0;
    if (!TryStrToInt64(*text, i)) RaiseNotConvertible(*text, "integer");
    return i;
  }
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  const double d = std::visit(NumberOf{FValue}, v);
  if (!(d > -9.3e18 && d < 9.3e18)) RaiseNotConvertible(FloatToStr(d), "integer");
  return static_cast<int64_t>(std::nearbyint(d));
}

// E.g. the text '3000000000' reads as a valid 64-bit value and then raises here as outside the
// 32-bit range.
int32_t TLinkParamItem::AsInteger() const {
  const int64_t v = AsLargeInt();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    RaiseNotConvertible(IntToStr(v), "integer");
  return static_cast<int32_t>(v);
}

// A boolean passes through. Text is trimmed and matched against True and False, then read as a
// number, so ' 2.5 ' is true and '0' false; other alternatives are true when nonzero.
bool TLinkParamItem::AsBoolean() const {
  if (FIsNull) return false;
  const TLinkVariant v = Value();
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  const std::string* text = std::get_if<std::string>(&v);
  if (!text && std::holds_alternative<TVarNull>(v)) text = &FValue;
  if (text) {
    const std::string t = Trim(*text);
    if (SameText(t, "True")) return true;
    if (SameText(t, "False")) return false;
    double d = 0;
    if (TryStrToFloat(t, d)) return d != 0;
    RaiseNotConvertible(*text, "boolean");
  }
  return std::visit(NumberOf{FValue}, v) != 0;
}

// Float and date types are stored as bit images, so they are formatted here for display; every
// other type shows its value text as stored.
std::string TLinkParamItem::AsDisplayText() const {
  if (FIsNull) return FDataType == ftGuid ? kNullGuidText : std::string();
  switch (FDataType) {
    case ftFloat: case ftCurrency: case ftBCD:
      return FloatToStr(ValueTextToFloat(FValue));
    case ftDate:
      return DateToStr(ValueTextToFloat(FValue));
    case ftTime:
      return TimeToStr(ValueTextToFloat(FValue));
    case ftDateTime: {
      const TDateTime d = ValueTextToFloat(FValue);
      return DateToStr(d) + " " + TimeToStr(d);
    }
    default:
      return FValue;
  }
}

// Parses display text into the item's current type. A parse failure raises before anything is set,
// and types not listed, ftGuid among them, leave the item untouched.
void TLinkParamItem::ApplyText(std::string_view text) {
  const std::string s(text);
  switch (FDataType) {
    case ftString:
      SetAsString(s);
      break;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: {
      int32_t v = 0;
      // Empty text is 0; other text that is no number is refused rather than
      // quietly turned into 0.
      if (!Trim(s).empty() && !TryStrToInt(s, v)) RaiseNotConvertible(s, "integer");
      // SetAsInteger retypes the item, so each of these integer types ends as ftInteger.
      SetAsInteger(v);
      break;
    }
    case ftLargeint: {
      int64_t v = 0;
      if (!Trim(s).empty() && !TryStrToInt64(s, v)) RaiseNotConvertible(s, "integer");
      SetAsLargeInt(v);
      break;
    }
    case ftBoolean:
      // Only TRUE, in any case and with spaces trimmed, gives true; any other text, numbers
      // included, gives false.
      SetAsBoolean(SameText(Trim(s), "TRUE"));
      break;
    case ftFloat: case ftCurrency: {
      // SetAsFloat retypes to ftFloat, so an ftCurrency item's type is put back afterwards.
      const TFieldType type = FDataType;
      SetAsFloat(StrToFloat(s));
      FDataType = type;
      break;
    }
    case ftDate:
      // Empty text leaves a date, time or date-time value as it was.
      if (!s.empty()) SetAsDate(StrToDate(s));
      break;
    case ftTime:
      if (!s.empty()) SetAsTime(StrToTime(s));
      break;
    case ftDateTime:
      if (!s.empty()) SetAsDateTime(StrToDateTime(s));
      break;
    case ftBlob:
      SetAsBlob(s);
      break;
    case ftMemo:
      SetAsMemo(s);
      break;
    default:
      break;
  }
}

// The snapshot lets a failing parse leave the item exactly as before; the failure is then reported
// under the item's name instead of with the parser's message.
void TLinkParamItem::SetAsText(std::string_view text) {
  const TLinkParamItem saved(*this);
  try {
    // An untyped item takes the text as a string.
    if (FDataType == ftUnknown) FDataType = ftString;
    ApplyText(text);
  } catch (const Exception&) {
    *this = saved;
    throw Exception("Unable to call SetAsText for " + FName);
  }
  // Set after success even when empty date text left the value unchanged, so the item then counts
  // as not null.
  FIsNull = false;
}

// Sets name, type and size directly, bypassing SetDisplayName's duplicate check and SetSize's
// filter; a non-null value then goes through SetValue, which keeps the given type unless it is
// ftUnknown.
void TLinkParamItem::AssignField(std::string_view name, TFieldType type, int32_t size, bool isNull,
                                 const TLinkVariant& value) {
  FName.assign(name);
  FDataType = type;
  FSize = size;
  if (isNull)
    FIsNull = true;
  else
    SetValue(value);
}

// ---------------------------------------------------------------- list

TLinkParamList::TLinkParamList(const TLinkParamList& other) { other.CopyTo(*this, true); }

// Copy and then move: the new items are built first, so a copy that throws leaves this list
// unchanged.
TLinkParamList& TLinkParamList::operator=(const TLinkParamList& other) {
  if (this != &other) {
    TLinkParamList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The items move over by pointer, so their addresses stay the same, but each still names the old
// list as its owner until Adopt runs.
TLinkParamList::TLinkParamList(TLinkParamList&& other) noexcept : FItems(std::move(other.FItems)) {
  Adopt();
}

TLinkParamList& TLinkParamList::operator=(TLinkParamList&& other) noexcept {
  if (this != &other) {
    FItems = std::move(other.FItems);
    Adopt();
  }
  return *this;
}

// Repoints every item's back pointer at this list; SetDisplayName reads that pointer to find the
// item's siblings.
void TLinkParamList::Adopt() {
  for (auto& item : FItems) item->FOwner = this;
}

// E.g. index 3 of a three-item list raises "Index 3 Out of bounds" instead of reading past the
// end.
TLinkParamItem& TLinkParamList::Items(int index) {
  if (index < 0 || index >= Count())
    throw ELinkParamException("Index " + std::to_string(index) + " Out of bounds");
  return *FItems[static_cast<std::size_t>(index)];
}

const TLinkParamItem& TLinkParamList::Items(int index) const {
  return const_cast<TLinkParamList*>(this)->Items(index);
}

// E.g. a list holding Param1 and Param3 starts at Param3, finds it taken, and gives Param4.
std::string TLinkParamList::DefaultName() const {
  // Counting from the size the list has with the new item.
  for (int64_t n = Count() + 1;; ++n) {
    std::string name = "Param" + std::to_string(n);
    if (!FindParam(name)) return name;
  }
}

// Items are held through unique pointers, so the returned reference stays valid when later
// additions grow the vector.
TLinkParamItem& TLinkParamList::Add() {
  auto item = std::make_unique<TLinkParamItem>();
  item->FName = DefaultName();
  item->FOwner = this;
  FItems.push_back(std::move(item));
  return *FItems.back();
}

TLinkParamItem& TLinkParamList::AddParam() {
  TLinkParamItem& item = Add();
  item.FParamType = ptInput;
  return item;
}

// Named by the new item's index, so the first value added to an empty list becomes FastAdd0; the
// name is set directly, without the duplicate check.
TLinkParamItem& TLinkParamList::AddValue(const TLinkVariant& value) {
  TLinkParamItem& item = AddParam();
  item.FName = "FastAdd" + std::to_string(Count() - 1);
  item.SetValue(value);
  return item;
}

// Sets the first item whose trimmed name matches case-insensitively; failing that, appends an
// input parameter under exactly the given name.
void TLinkParamList::SetValueByName(std::string_view name, const TLinkVariant& value) {
  if (TLinkParamItem* item = FindParam(name)) {
    item->SetValue(value);
    return;
  }
  TLinkParamItem& item = Add();
  item.FName.assign(name);
  item.SetValue(value);
  item.FParamType = ptInput;
}

// Only the stored names are trimmed, not the name looked for: an item named ' Id ' is found by
// 'id', but not by ' id '.
TLinkParamItem* TLinkParamList::FindParam(std::string_view name) {
  for (auto& item : FItems)
    if (SameText(Trim(item->FName), name)) return item.get();
  return nullptr;
}

const TLinkParamItem* TLinkParamList::FindParam(std::string_view name) const {
  return const_cast<TLinkParamList*>(this)->FindParam(name);
}

TLinkParamItem& TLinkParamList::ParamByName(std::string_view name) {
  if (TLinkParamItem* item = FindParam(name)) return *item;
  throw ELinkParamException("Parameter Not Found: " + std::string(name));
}

const TLinkParamItem& TLinkParamList::ParamByName(std::string_view name) const {
  return const_cast<TLinkParamList*>(this)->ParamByName(name);
}

// The range check raises before erase, so a bad index leaves the list unchanged; the removed item
// is destroyed with its unique pointer.
void TLinkParamList::Delete(int index) {
  Items(index);  // range check
  FItems.erase(FItems.begin() + index);
}

// Appends deep copies owned by target. Copying onto itself with clearFirst does nothing; without
// it the list is first copied aside so the loop never meets its own appends, and the list doubles,
// e.g. three items become six.
void TLinkParamList::CopyTo(TLinkParamList& target, bool clearFirst) const {
  if (&target == this) {
    if (clearFirst) return;  // a list copied onto itself stays what it is
    const TLinkParamList copy(*this);
    copy.CopyTo(target, false);
    return;
  }
  if (clearFirst) target.Clear();
  for (const auto& item : FItems) {
    auto copy = std::make_unique<TLinkParamItem>(*item);
    copy->FOwner = &target;
    target.FItems.push_back(std::move(copy));
  }
}

// Each record is a 32-bit length written by wire::PutInt32, then that many bytes: name, data type
// number, parameter type number, null flag '1' or '0' and value byte count, each ended by
// kSeparator, followed by the raw value.
std::string TLinkParamList::EncodeParams(bool inputOnly) const {
  std::string out;
  std::string record;
  for (const auto& item : FItems) {
    // With inputOnly, only ptInput and ptInputOutput items are sent.
    if (inputOnly && item->FParamType != ptInput && item->FParamType != ptInputOutput) continue;
    record.clear();
    record.append(item->FName);
    record.push_back(kSeparator);
    record.append(std::to_string(static_cast<int>(item->FDataType)));
    record.push_back(kSeparator);
    record.append(std::to_string(static_cast<int>(item->FParamType)));
    record.push_back(kSeparator);
    record.push_back(item->FIsNull ? '1' : '0');
    record.push_back(kSeparator);
    // The count lets the reader find a value that itself holds separator bytes; e.g. the value
    // '42' gives the field '2', the final separator and then '42'.
    record.append(std::to_string(item->FValue.size()));
    record.push_back(kSeparator);
    record.append(item->FValue);
    // The length prefix is a signed 32-bit number, so a record that does not fit in it is refused
    // instead of being cut short.
    if (record.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      throw ELinkParamException("Parameter " + item->FName + " is too large to send");
    wire::PutInt32(out, static_cast<int32_t>(record.size()));
    out.append(record);
  }
  return out;
}

// Reads records until fewer than four bytes remain, so a trailing one to three bytes are ignored.
// Everything goes into a separate list that replaces this one only at the end, so a malformed
// record leaves the list as it was; the move assignment also sets each decoded item's owner.
void TLinkParamList::DecodeParams(std::string_view text) {
  TLinkParamList decoded;
  std::size_t pos = 0;
  int number = 0;
  while (text.size() - pos >= 4) {
    ++number;
    const int32_t length = wire::GetInt32(text.data() + pos);
    pos += 4;
    // A negative or overlong length raises before any bytes are taken.
    if (length < 0 || static_cast<std::size_t>(length) > text.size() - pos)
      throw ELinkParamException("Parameter list record " + std::to_string(number) +
                                " has a length of " + std::to_string(length) + " bytes but only " +
                                std::to_string(text.size() - pos) + " bytes follow");
    const std::string_view record = text.substr(pos, static_cast<std::size_t>(length));
    pos += static_cast<std::size_t>(length);

    // Name, DataType, ParamType, IsNull and the value length end at the first
    // five separators; the value is the record's tail, which may hold
    // separators of its own.
    std::string_view parts[5];
    std::size_t at = 0;
    for (int p = 0; p < 5; ++p) {
      const std::size_t sep = record.find(kSeparator, at);
      if (sep == std::string_view::npos)
        throw ELinkParamException("Parameter list record " + std::to_string(number) +
                                  " is malformed");
      parts[p] = record.substr(at, sep - at);
      at = sep + 1;
    }
    // Malformed numbers read as 0 through DecimalOrZero and are then range-checked; the null flag
    // counts any nonzero number as null.
    const int32_t dataType = DecimalOrZero(std::string(parts[1]));
    const int32_t paramType = DecimalOrZero(std::string(parts[2]));
    const int32_t valueLength = DecimalOrZero(std::string(parts[4]));
    if (dataType < 0 || dataType >= kFieldTypeCount)
      throw ELinkParamException("Parameter list record " + std::to_string(number) +
                                " has the unknown data type " + std::to_string(dataType));
    if (paramType < ptUnknown || paramType > ptResult)
      throw ELinkParamException("Parameter list record " + std::to_string(number) +
                                " has the unknown parameter type " + std::to_string(paramType));
    // The value length is checked against the bytes that follow the fifth separator.
    if (valueLength < 0 || static_cast<std::size_t>(valueLength) > record.size() - at)
      throw ELinkParamException("Parameter list record " + std::to_string(number) +
                                " has a value length of " + std::to_string(valueLength) +
                                " bytes but only " + std::to_string(record.size() - at) +
                                " bytes follow");

    // Named right away: the default naming of Add would make decoding a
    // long list quadratic.
    decoded.FItems.push_back(std::make_unique<TLinkParamItem>());
    TLinkParamItem& item = *decoded.FItems.back();
    item.FName.assign(parts[0]);
    item.FDataType = static_cast<TFieldType>(dataType);
    item.FParamType = static_cast<TLinkParamType>(paramType);
    item.FIsNull = DecimalOrZero(std::string(parts[3])) != 0;
    // The value is the record's last valueLength bytes; any bytes between the fifth separator and
    // that tail are skipped.
    item.FValue.assign(record.substr(record.size() - static_cast<std::size_t>(valueLength)));
  }
  *this = std::move(decoded);
}

}  // namespace hourglide
