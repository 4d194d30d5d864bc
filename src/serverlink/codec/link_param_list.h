#pragma once
// TLinkParamList: named, typed values that travel in a text field of a string
// line (SQL parameters of a data set, server information, structured error
// details). Each TLinkParamItem keeps its value as the value text, a byte
// string whose form depends on the item's DataType; that text is also the
// value's wire form, so the list never converts it on its own.
//
// Value forms: ftString and the byte types hold their bytes, the integer
// types decimal text, ftBoolean "True"/"False", the float and date types a
// 9-byte form (0x05, then the IEEE 754 double little-endian), ftGuid the
// 38-character "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" text.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/date_time.h"
#include "common/field_types.h"

namespace hourglide {

enum TLinkParamType : uint8_t {
  ptUnknown = 0,
  ptInput = 1,
  ptOutput = 2,
  ptInputOutput = 3,
  ptResult = 4,
};

// The variant value of an item. std::monostate is the empty variant, TVarNull
// the null one; a date keeps its own alternative so that it stays apart from a
// plain double.
struct TVarNull {
  bool operator==(const TVarNull&) const = default;
};
struct TVarDate {
  TDateTime Value = 0;
  bool operator==(const TVarDate&) const = default;
};
struct TVarDispatch {  // an interface reference; only its number travels
  int64_t Reference = 0;
  bool operator==(const TVarDispatch&) const = default;
};
using TLinkVariant = std::variant<std::monostate, TVarNull, bool, uint8_t, int16_t, int32_t, int64_t,
                                  float, double, TVarDate, std::string, TVarDispatch>;

struct TGuid {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};
};
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string GuidToString(const TGuid& guid);

// The 9-byte float form and its reading: 9 bytes starting with 0x05 or a raw
// 8-byte double give the double, anything else 0.
std::string FloatToValueText(double value);
double ValueTextToFloat(std::string_view text);

class TLinkParamList;

class TLinkParamItem {
 public:
  TLinkParamItem() = default;
  // A copy belongs to no list.
  TLinkParamItem(const TLinkParamItem& other);
  TLinkParamItem& operator=(const TLinkParamItem& other);

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }  // no duplicate check
  // Renaming through the display name refuses a name that another item of the
  // same list has (ignoring case): "Error: Duplicate Param Name".
  const std::string& DisplayName() const { return FName; }
  void SetDisplayName(std::string name);

  TLinkParamType ParamType() const { return FParamType; }
  void SetParamType(TLinkParamType type) { FParamType = type; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType type) { FDataType = type; }
  bool IsNull() const { return FIsNull; }
  void SetNull() { FIsNull = true; }
  void SetIsNull(bool isNull) { FIsNull = isNull; }
  int32_t Size() const { return FSize; }
  // Taken only for ftString, ftBytes, ftBlob, ftMemo, ftGraphic and ftGuid and
  // values of 0 or more; ignored otherwise.
  void SetSize(int32_t size);

  // The raw value text, as it travels.
  const std::string& ValueText() const { return FValue; }
  void SetValueText(std::string text) { FValue = std::move(text); }

  // The variant value. Assigning keeps a declared DataType (anything but
  // ftUnknown); the value text takes the form of the assigned variant.
  TLinkVariant Value() const;
  void SetValue(const TLinkVariant& value);

  // Typed assignments: IsNull false, value text and DataType both set.
  void SetAsString(std::string_view text);  // ftString
  void SetAsMemo(std::string_view text);    // ftMemo
  void SetAsBlob(std::string_view bytes);   // ftBlob
  void SetAsBoolean(bool value);            // ftBoolean
  void SetAsFloat(double value);            // ftFloat
  void SetAsSmallInt(int16_t value);        // ftSmallint
  void SetAsInteger(int32_t value);         // ftInteger
  void SetAsLargeInt(int64_t value);        // ftLargeint
  void SetAsDate(TDateTime value);          // ftDate
  void SetAsTime(TDateTime value);          // ftTime
  void SetAsDateTime(TDateTime value);      // ftDateTime
  void SetAsGuid(const TGuid& guid);        // ftGuid
  // ftGuid with the text as given; IsNull when it is not 38 characters long.
  void SetAsGuid(std::string_view text);

  // Typed reads. A null item gives 0, false or empty text. Otherwise the
  // value is read by DataType; a text that does not convert raises
  // EConvertError.
  std::string AsString() const;  // the display text
  std::string AsMemo() const { return FIsNull ? std::string() : FValue; }
  std::string AsBlob() const { return FIsNull ? std::string() : FValue; }
  std::string AsStream() const { return FIsNull ? std::string() : FValue; }
  std::string AsGuid() const { return FIsNull ? std::string() : FValue; }
  bool AsBoolean() const;
  double AsFloat() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  TDateTime AsDateTime() const;
  TDateTime AsDate() const { return AsDateTime(); }
  TDateTime AsTime() const { return AsDateTime(); }

  // Parses text by DataType (ftUnknown becomes ftString first), using the
  // regional settings for numbers and dates. Raises hourglide::Exception
  // "Unable to call SetAsText for <Name>" and leaves the item unchanged when
  // the text does not convert.
  void SetAsText(std::string_view text);
  // The value for people: floats and dates in the regional settings, other
  // types their value text.
  std::string AsDisplayText() const;

  // Takes a data set field over: name, type, size and value.
  void AssignField(std::string_view name, TFieldType type, int32_t size, bool isNull,
                   const TLinkVariant& value);

  TLinkParamList* Owner() const { return FOwner; }

 private:
  friend class TLinkParamList;
  void SetTyped(std::string text, TFieldType type);
  void ApplyText(std::string_view text);

  std::string FName;
  std::string FValue;
  TLinkParamType FParamType = ptUnknown;
  TFieldType FDataType = ftUnknown;
  bool FIsNull = false;
  int32_t FSize = 0;
  TLinkParamList* FOwner = nullptr;
};

class TLinkParamList {
 public:
  TLinkParamList() = default;
  TLinkParamList(const TLinkParamList& other);
  TLinkParamList& operator=(const TLinkParamList& other);
  TLinkParamList(TLinkParamList&& other) noexcept;
  TLinkParamList& operator=(TLinkParamList&& other) noexcept;
  ~TLinkParamList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises ELinkParamException "Index <n> Out of bounds".
  TLinkParamItem& Items(int index);
  const TLinkParamItem& Items(int index) const;
  TLinkParamItem& operator[](int index) { return Items(index); }
  const TLinkParamItem& operator[](int index) const { return Items(index); }

  // A new item named "Param<n>" (the first free n from the count), ptUnknown.
  TLinkParamItem& Add();
  // As Add, with ptInput.
  TLinkParamItem& AddParam();
  // A ptInput item named "FastAdd<index>" holding the value.
  TLinkParamItem& AddValue(const TLinkVariant& value);
  // Assigns to the item FindParam finds, or adds a ptInput item of that name.
  void SetValueByName(std::string_view name, const TLinkVariant& value);

  // Compares name with each item's Name trimmed of blanks and control
  // characters, ignoring ASCII case; the first match wins.
  TLinkParamItem* FindParam(std::string_view name);
  const TLinkParamItem* FindParam(std::string_view name) const;
  // Raises ELinkParamException "Parameter Not Found: <name>".
  TLinkParamItem& ParamByName(std::string_view name);
  const TLinkParamItem& ParamByName(std::string_view name) const;

  void Delete(int index);
  void Clear() { FItems.clear(); }
  // Appends a copy of every item to target, clearing it first when asked.
  void CopyTo(TLinkParamList& target, bool clearFirst) const;

  // The wire text: per item a 4-byte length and the record
  // Name 0x06 DataType 0x06 ParamType 0x06 IsNull 0x06 value-length 0x06 value.
  // inputOnly keeps only ptInput and ptInputOutput items.
  std::string EncodeParams(bool inputOnly = false) const;
  // Replaces the items with those of a wire text. Raises ELinkParamException
  // when a record does not fit the text or is malformed; the list is then
  // unchanged.
  void DecodeParams(std::string_view text);

 private:
  void Adopt();
  std::string DefaultName() const;

  std::vector<std::unique_ptr<TLinkParamItem>> FItems;
};

}  // namespace hourglide
