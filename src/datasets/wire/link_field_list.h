#pragma once
// The column list of a row store: one TLinkFieldItem per column, in column
// order, with the slot each column occupies inside a stored row. Filled once
// per result (from a field-definition block, an image or the data set's own
// definitions); the offsets are then computed in one pass.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/field_types.h"

namespace hourglide {

struct TLinkFieldItem {
  int32_t FieldNo = 0;  // 1-based position of the column
  int32_t Size = 0;     // slot size in bytes (the declared size for sized types)
  int32_t Offset = 0;   // byte offset of the slot inside a stored row
  TFieldType DataType = ftUnknown;
  std::string FieldName;
};

// What kind of value a column's slot holds; the store operations and the
// decoders dispatch on it.
enum class TSlotKind : uint8_t {
  None,      // not carried: 0-byte slot, always null
  String,    // ftString, ftFixedChar, ftWideString, ftGuid: declared size, zero-padded text
  Bytes,     // ftBytes: declared size, raw bytes
  Int16,     // ftSmallint
  Word,      // ftWord (unsigned 16-bit)
  Boolean,   // ftBoolean: 16-bit, true = -1
  Int32,     // ftInteger, ftAutoInc
  Int64,     // ftLargeint
  Double,    // ftFloat, ftCurrency, ftBCD
  Date,      // ftDate: 32-bit day count in an 8-byte slot
  Time,      // ftTime: 32-bit milliseconds since midnight
  DateTime,  // ftDateTime: double milliseconds since the day count's origin
  BlobId,    // ftVarBytes, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftTypedBinary, ftDataSet: 32-bit blob identifier
};

TSlotKind SlotKindOf(TFieldType type);

// Whether a type takes its slot size from the declared size (1, 12, 23, 24, 35).
bool IsSizedType(TFieldType type);

// The type for a wire or image code; codes outside the type list are not carried.
TFieldType FieldTypeFromCode(int64_t code);

class TLinkFieldList {
 public:
  // Slot size for a type and declared size (a negative declared size counts as 0).
  static int32_t SlotSize(TFieldType type, int32_t declared_size);

  // Appends a column; FieldNo is the count after the append, Offset stays 0
  // until ComputeOffsets.
  TLinkFieldItem& Add(std::string name, TFieldType type, int32_t declared_size);

  // Assigns each column the sum of the slot sizes before it and returns the
  // total (DataSize). The sum is 64-bit so that no layout can wrap around.
  int64_t ComputeOffsets();

  int Count() const { return static_cast<int>(items_.size()); }
  const TLinkFieldItem& operator[](int index) const { return items_[index]; }
  TLinkFieldItem& operator[](int index) { return items_[index]; }
  const std::vector<TLinkFieldItem>& Items() const { return items_; }

  // Index of the first column with that name, compared ignoring ASCII case; -1 when none.
  int IndexOf(std::string_view name) const;

  void Clear() { items_.clear(); }

 private:
  std::vector<TLinkFieldItem> items_;
};

}  // namespace hourglide
