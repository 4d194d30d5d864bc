#pragma once
// Field objects: the typed view of one column of a data set's current record.
// A field reads and writes its value through its data set, which decides where
// the value lives (a stored row, the record being edited, a calculated area).
// One subclass per value family; CreateField picks the one for a field type.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "common/field_types.h"
#include "datasets/engine/variant.h"

namespace hourglide {

class TDataSet;

enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// One column as the data set describes it before field objects exist.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int FieldNo = 0;  // 1-based position in the record
  bool Required = false;
};

class TField {
 public:
  TField(TFieldType type, std::string name, int size = 0);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name) { FFieldName = name; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  void SetSize(int size) { FSize = size; }
  // 1-based position of the column in the record; 0 for calculated fields.
  int FieldNo() const { return FFieldNo; }
  // Position in the data set's field list.
  int Index() const { return FIndex; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind) { FFieldKind = kind; }
  bool IsDataField() const { return FFieldKind == TFieldKind::fkData; }
  TDataSet* DataSet() const { return FDataSet; }
  // Types whose value is kept outside the row (or raw bytes in it).
  bool IsBlob() const;

  bool IsNull() const;
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  // Null for a null field; otherwise the value in its family's kind.
  virtual Variant Value() const;
  virtual void SetValue(const Variant& value);
  // Makes the field null.
  void Clear();
  // AsString, or what OnGetText makes of it.
  std::string DisplayText() const;

  // Properties copied between data sets (CopyFieldProperties); the data set
  // itself only honours ReadOnly, Required and the constraint.
  std::string DisplayLabel;
  int DisplayWidth = 0;
  int Tag = 0;
  bool ReadOnly = false;
  TAlignment Alignment = TAlignment::taLeftJustify;
  bool Required = false;
  bool Visible = true;
  std::string EditMask;
  std::string DisplayFormat;
  std::string EditFormat;
  // A filter expression over this field that every written value must meet,
  // and the message raised when it does not.
  std::string CustomConstraint;
  std::string ConstraintErrorMessage;

  // Lookup fields: the value of LookupResultField in the row of LookupDataSet
  // whose LookupKeyFields equal this data set's KeyFields.
  TDataSet* LookupDataSet = nullptr;
  std::string KeyFields;
  std::string LookupKeyFields;
  std::string LookupResultField;

  std::function<void(TField* sender)> OnChange;
  std::function<void(TField* sender)> OnValidate;
  std::function<void(TField* sender, std::string& text, bool displayText)> OnGetText;

 protected:
  // The raw value in its stored form; false when the field is null.
  bool GetData(std::string_view& data) const;
  // Writes the raw value; nullptr writes null.
  void SetData(const void* data, size_t size);
  [[noreturn]] void AccessError(const char* typeName) const;

 private:
  friend class TDataSet;
  std::string FFieldName;
  TFieldType FDataType;
  int FSize;
  int FFieldNo = 0;
  int FIndex = -1;
  int FCalcIndex = -1;
  TFieldKind FFieldKind = TFieldKind::fkData;
  TDataSet* FDataSet = nullptr;
};

// ftString, ftFixedChar, ftWideString, ftGuid: up to Size bytes of text.
class TStringField : public TField {
 public:
  TStringField(TFieldType type, std::string name, int size);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

// ftSmallint, ftInteger, ftWord, ftAutoInc: 16- or 32-bit whole numbers.
class TIntegerField : public TField {
 public:
  TIntegerField(TFieldType type, std::string name);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
  int64_t MinValue() const;
  int64_t MaxValue() const;
};

// ftLargeint: 64-bit whole numbers.
class TLargeintField : public TField {
 public:
  explicit TLargeintField(std::string name);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

// ftBoolean: a 16-bit flag, non-zero is true.
class TBooleanField : public TField {
 public:
  explicit TBooleanField(std::string name);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

// ftFloat, ftCurrency, ftBCD: 64-bit floating point.
class TFloatField : public TField {
 public:
  TFloatField(TFieldType type, std::string name);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

// ftDate, ftTime, ftDateTime, stored as a time stamp: a day count from 1 January
// of year 1 (that day is 1) and milliseconds since midnight.
class TDateTimeField : public TField {
 public:
  TDateTimeField(TFieldType type, std::string name);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

// ftBytes: Size raw bytes kept in the row.
class TBytesField : public TField {
 public:
  TBytesField(std::string name, int size);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

// ftVarBytes, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftTypedBinary, ftDataSet:
// bytes kept outside the row; AsString is the bytes.
class TBlobField : public TField {
 public:
  TBlobField(TFieldType type, std::string name, int size = 0);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  Variant Value() const override;
  void SetValue(const Variant& value) override;
};

// The field object for a type; types that hold no value get a plain TField.
std::unique_ptr<TField> CreateField(TFieldType type, const std::string& name, int size);

// Whether values of the type live outside the row or as raw bytes: 12, 13,
// 15-22, 26-29. These are copied only on request and saved before an edit.
bool IsBlobFieldType(TFieldType type);
bool IsStringFieldType(TFieldType type);  // 1, 23, 24, 35
const char* FieldTypeName(TFieldType type);

}  // namespace hourglide
