/*
 * Maps each field type to the kind and size of its slot, and builds the column list from them.
 * SlotKindOf is the one dispatch that IsSizedType and SlotSize both rely on, so a type added or
 * moved there changes both answers. Add fixes each column's type, slot size and number as it is
 * appended, and ComputeOffsets later lays all slots back to back.
 */
#include "datasets/wire/link_field_list.h"

#include "common/text.h"

namespace hourglide {

TSlotKind SlotKindOf(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
      return TSlotKind::String;
    case ftBytes:
      return TSlotKind::Bytes;
    case ftSmallint:
      return TSlotKind::Int16;
    case ftWord:
      return TSlotKind::Word;
    case ftBoolean:
      return TSlotKind::Boolean;
    case ftInteger:
    case ftAutoInc:
      return TSlotKind::Int32;
    case ftLargeint:
      return TSlotKind::Int64;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return TSlotKind::Double;
    case ftDate:
      return TSlotKind::Date;
    case ftTime:
      return TSlotKind::Time;
    case ftDateTime:
      return TSlotKind::DateTime;
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftDataSet:
      return TSlotKind::BlobId;
    // Any type not listed here, ftUnknown included, gets no slot, and SlotSize then gives it 0
    // bytes.
    default:
      return TSlotKind::None;
  }
}

bool IsSizedType(TFieldType type) {
  TSlotKind kind = SlotKindOf(type);
  return kind == TSlotKind::String || kind == TSlotKind::Bytes;
}

TFieldType FieldTypeFromCode(int64_t code) {
  // Codes map directly to enum values, so this range check is what keeps the cast below inside the
  // type list.
  if (code < 0 || code >= kFieldTypeCount) return ftUnknown;
  return static_cast<TFieldType>(code);
}

int32_t TLinkFieldList::SlotSize(TFieldType type, int32_t declared_size) {
  switch (SlotKindOf(type)) {
    case TSlotKind::String:
    case TSlotKind::Bytes:
      // Sized kinds take the declared size as it is: an ftString declared as 20 gets a 20-byte
      // slot, and one declared as -5 gets 0.
      return declared_size < 0 ? 0 : declared_size;
    case TSlotKind::Int16:
    case TSlotKind::Word:
    case TSlotKind::Boolean:
      return 2;
    case TSlotKind::Int32:
    case TSlotKind::Time:
    case TSlotKind::BlobId:
      return 4;
    case TSlotKind::Int64:
    case TSlotKind::Double:
    case TSlotKind::Date:
    case TSlotKind::DateTime:
      return 8;
    case TSlotKind::None:
      break;
  }
  // Reached only for TSlotKind::None, so a column that is not carried occupies no bytes in the
  // record.
  return 0;
}

TLinkFieldItem& TLinkFieldList::Add(std::string name, TFieldType type, int32_t declared_size) {
  TLinkFieldItem& item = items_.emplace_back();
  item.FieldName = std::move(name);
  item.DataType = type;
  item.Size = SlotSize(type, declared_size);
  item.FieldNo = static_cast<int32_t>(items_.size());
  return item;
}

int64_t TLinkFieldList::ComputeOffsets() {
  int64_t offset = 0;
  for (TLinkFieldItem& item : items_) {
    // Offsets past 32 bits are caught by the row store's size limit before any
    // row is made; until then the truncated value is never used.
    item.Offset = static_cast<int32_t>(offset);
    // Example: slot sizes 4, 20 and 8 give offsets 0, 4 and 24, and a returned total of 32.
    offset += item.Size;
  }
  return offset;
}

int TLinkFieldList::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i].FieldName, name)) return static_cast<int>(i);
  return -1;
}

}  // namespace hourglide
