/*
 * Turns typed values into the wire blocks that the client decoders read. EncodeFieldDefinitions
 * writes one record per column. TRowBlockEncoder appends row values into block_ in column order.
 * Each Add call asks NextColumn for the column index, which advances column_, checks the value
 * against that column's cached slot kind, and appends the value and a separator. EndRow adds the
 * record terminator and moves row_start_ to the end. A rejected value truncates block_ back to
 * row_start_ before throwing, so a caller can catch, skip the row and go on; longest_ gathers text
 * widths across all rows for FittedColumns.
 */
#include "datasets/wire/block_encoder.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "datasets/wire/block_decoder.h"
#include "datasets/wire/wire_errors.h"

namespace hourglide {

namespace {

// Maps a field type code to its ftXxx name for error messages; a code at or past kFieldTypeCount
// yields "?".
const char* TypeName(TFieldType type) {
  static const char* const names[kFieldTypeCount] = {
      "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
      "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
      "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
      "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
      "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
      "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid"};
  return type < kFieldTypeCount ? names[type] : "?";
}

bool IsIntegerKind(TSlotKind kind) {
  return kind == TSlotKind::Int16 || kind == TSlotKind::Word || kind == TSlotKind::Int32 || kind == TSlotKind::Int64;
}

// Range check for the narrower integer slots; Int64 and every non-integer kind pass. For example,
// 70000 fits Int32 but not Word (0..65535) or Int16, so AddInteger(70000) on a Word column is
// rejected.
bool FitsKind(TSlotKind kind, int64_t value) {
  switch (kind) {
    case TSlotKind::Int16:
      return value >= INT16_MIN && value <= INT16_MAX;
    case TSlotKind::Word:
      return value >= 0 && value <= UINT16_MAX;
    case TSlotKind::Int32:
      return value >= INT32_MIN && value <= INT32_MAX;
    default:
      return true;
  }
}

bool IsDateKind(TSlotKind kind) {
  return kind == TSlotKind::Date || kind == TSlotKind::Time || kind == TSlotKind::DateTime;
}

bool IsBlobKind(TSlotKind kind) { return kind == TSlotKind::Bytes || kind == TSlotKind::BlobId; }

}  // namespace

// Each column becomes its name, type code and size, each followed by the value separator, then a
// record terminator. A negative size is sent as 0 and a sized type is raised to 1, so a text
// column declared with size -5 goes out with size 1.
std::string EncodeFieldDefinitions(const std::vector<TWireColumn>& columns) {
  std::string block;
  for (const TWireColumn& column : columns) {
    for (char c : column.Name) block += (c >= 0x02 && c <= 0x06) ? '_' : c;
    block += kValueSeparator;
    block += std::to_string(static_cast<int>(column.DataType));
    block += kValueSeparator;
    int32_t size = column.Size < 0 ? 0 : column.Size;
    if (IsSizedType(column.DataType) && size < 1) size = 1;
    block += std::to_string(size);
    block += kValueSeparator;
    block += kRecordTerminator;
  }
  return block;
}

// kinds_ and longest_ run parallel to columns_: one slot kind and one running maximum text length
// (starting at 0) per column, indexed by the number NextColumn hands out.
TRowBlockEncoder::TRowBlockEncoder(std::vector<TWireColumn> columns)
    : columns_(std::move(columns)), longest_(columns_.size(), 0) {
  kinds_.reserve(columns_.size());
  for (const TWireColumn& column : columns_) kinds_.push_back(SlotKindOf(column.DataType));
}

// Returns false when any byte is 0x00 or 0x02..0x06, that is, any byte below 7 except 0x01; an
// empty text passes through bytes_ok with n = 0 and is accepted.
bool TRowBlockEncoder::CanCarryAsText(std::string_view value) {
  // A word at a time (the last one overlapping the one before): only a word
  // holding a byte below 7 is looked at byte by byte (0x01 is allowed).
  auto bytes_ok = [](const char* at, size_t n) {
    for (size_t j = 0; j < n; ++j) {
      const auto b = static_cast<unsigned char>(at[j]);
      if (b < 7 && b != 1) return false;
    }
    return true;
  };
  auto word8_ok = [&](const char* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    // The expression is nonzero whenever some byte of the word is below 0x07, so a word of
    // ordinary text passes with one test; only a nonzero result falls back to bytes_ok, which then
    // lets 0x01 through.
    return ((word - 0x0707070707070707ULL) & ~word & 0x8080808080808080ULL) == 0 || bytes_ok(at, 8);
  };
  auto word4_ok = [&](const char* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return ((word - 0x07070707U) & ~word & 0x80808080U) == 0 || bytes_ok(at, 4);
  };
  const char* p = value.data();
  const size_t n = value.size();
  if (n < 4) return bytes_ok(p, n);
  // Lengths 4..7 use two 4-byte words that overlap: for n = 6 they cover bytes 0..3 and 2..5, so
  // every byte is tested at least once.
  if (n < 8) return word4_ok(p) && word4_ok(p + n - 4);
  for (size_t i = 0; i + 8 <= n; i += 8)
    if (!word8_ok(p + i)) return false;
  // For a length that is not a multiple of 8, one more word ending at the last byte covers the
  // tail: with n = 11 the loop checks bytes 0..7 and this word checks bytes 3..10.
  return n % 8 == 0 || word8_ok(p + n - 8);
}

// Drops the partial row first, so block_ ends on a whole row when EWireFormatError reaches the
// caller; longest_ is left as it is.
void TRowBlockEncoder::Reject(const std::string& why) {
  CancelRow();
  throw EWireFormatError(why);
}

// Returns the current column and advances column_. Once every column has a value, a further call
// rejects the row, so an extra value never lands past the last column.
int TRowBlockEncoder::NextColumn() {
  if (column_ >= static_cast<int>(columns_.size()))
    Reject("Row has more values than the " + std::to_string(columns_.size()) + " columns of the result");
  return column_++;
}

// 24 bytes hold any int64 in decimal; the longest, INT64_MIN, is 20 characters with its sign, so
// to_chars cannot run out of room here.
void TRowBlockEncoder::AppendDecimal(int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  block_.append(digits, result.ptr);
}

// Nine bytes: the float introducer, then the 8 bytes of the double as they lie in memory.
void TRowBlockEncoder::AppendBinaryFloat(double value) {
  char bytes[9];
  bytes[0] = kFloatIntroducer;
  std::memcpy(bytes + 1, &value, sizeof value);  // little-endian host (link_db_list.cpp)
  block_.append(bytes, sizeof bytes);
}

void TRowBlockEncoder::AddNull() {
  NextColumn();
  const char null_value[2] = {kNullMarker, kValueSeparator};
  block_.append(null_value, 2);
}

void TRowBlockEncoder::AddString(std::string_view value) {
  const int k = column_;
  // The common case first: a text column and a text it can carry.
  if (static_cast<size_t>(k) < kinds_.size() && kinds_[k] == TSlotKind::String && CanCarryAsText(value)) {
    column_ = k + 1;
    // Keeps the longest text in bytes per column: the values "ab" and then "abcde" leave 5, which
    // FittedColumns uses to widen the declared size.
    if (value.size() > longest_[k]) longest_[k] = value.size();
    block_.append(value);
    block_ += kValueSeparator;
    return;
  }
  NextColumn();
  const TSlotKind kind = kinds_[k];
  if (kind == TSlotKind::String)
    Reject("The text in column " + columns_[k].Name +
           " contains a control byte that a text value cannot carry; send the column as a memo");
  if (IsBlobKind(kind)) {
    // Undoes NextColumn's advance, because AddBlob calls NextColumn again for the same column k.
    --column_;
    AddBlob(value);
    return;
  }
  Reject("Column " + columns_[k].Name + " (" + TypeName(columns_[k].DataType) + ") does not take a text");
}

void TRowBlockEncoder::AddInteger(int64_t value) {
  const int k = NextColumn();
  const TSlotKind kind = kinds_[k];
  // A Word column rejects -5; an Int16 column writes it as the text -5.
  if (IsIntegerKind(kind)) {
    if (!FitsKind(kind, value))
      Reject("The value " + std::to_string(value) + " does not fit column " + columns_[k].Name + " (" +
             TypeName(columns_[k].DataType) + ")");
    AppendDecimal(value);
  } else if (kind == TSlotKind::String) {
    // A text column stores the decimal digits, and their count feeds longest_: -12345 counts as 6
    // bytes.
    const size_t before = block_.size();
    AppendDecimal(value);
    if (block_.size() - before > longest_[k]) longest_[k] = block_.size() - before;
  } else if (kind == TSlotKind::Boolean) {
    // Any nonzero value becomes '1', so 2 and -1 both arrive as true.
    block_ += value != 0 ? '1' : '0';
  } else if (kind == TSlotKind::Double) {
    // The integer goes out as a binary float; beyond 2^53 in magnitude the conversion can round to
    // the nearest representable double.
    AppendBinaryFloat(static_cast<double>(value));
  } else {
    Reject("Column " + columns_[k].Name + " (" + TypeName(columns_[k].DataType) + ") does not take an integer");
  }
  block_ += kValueSeparator;
}

void TRowBlockEncoder::AddFloat(double value) {
  const int k = NextColumn();
  const TSlotKind kind = kinds_[k];
  if (kind == TSlotKind::Double || IsDateKind(kind)) {
    AppendBinaryFloat(value);
  } else if (IsIntegerKind(kind) && std::isfinite(value) && value == std::trunc(value) && value >= -9.2e18 &&
             value <= 9.2e18 && FitsKind(kind, static_cast<int64_t>(value))) {
    AppendDecimal(static_cast<int64_t>(value));
  } else {
    Reject("Column " + columns_[k].Name + " (" + TypeName(columns_[k].DataType) + ") does not take the value " +
           WireFloatText(value));
  }
  block_ += kValueSeparator;
}

void TRowBlockEncoder::AddBoolean(bool value) {
  const int k = NextColumn();
  const TSlotKind kind = kinds_[k];
  // Integer columns take a boolean as 1 or 0, the same text a Boolean column gets.
  if (kind != TSlotKind::Boolean && !IsIntegerKind(kind))
    Reject("Column " + columns_[k].Name + " (" + TypeName(columns_[k].DataType) + ") does not take a boolean");
  const char text[2] = {value ? '1' : '0', kValueSeparator};
  block_.append(text, 2);
}

void TRowBlockEncoder::AddDayNumber(double value) {
  const int k = NextColumn();
  const TSlotKind kind = kinds_[k];
  // Double columns also take day numbers, since dates and floats travel in the same binary float
  // form.
  if (!IsDateKind(kind) && kind != TSlotKind::Double)
    Reject("Column " + columns_[k].Name + " (" + TypeName(columns_[k].DataType) + ") does not take a date");
  AppendBinaryFloat(value);
  block_ += kValueSeparator;
}

void TRowBlockEncoder::AddBlob(std::string_view value) {
  const int k = NextColumn();
  if (!IsBlobKind(kinds_[k]))
    Reject("Column " + columns_[k].Name + " (" + TypeName(columns_[k].DataType) + ") does not take a blob");
  // The limit keeps the length representable in the signed 32-bit header field.
  if (value.size() > static_cast<size_t>(INT32_MAX))
    Reject("The blob in column " + columns_[k].Name + " is larger than 2 GiB");
  char header[5];
  header[0] = kBlobIntroducer;
  const int32_t length = static_cast<int32_t>(value.size());
  // The blob is framed as introducer, a 4-byte length in host byte order, then the raw bytes, so
  // the bytes need no escaping; an empty value still writes a header with length 0.
  std::memcpy(header + 1, &length, sizeof length);
  block_.append(header, sizeof header);
  block_.append(value);
  block_ += kValueSeparator;
}

// Too few values reject the row through Reject, which also resets column_. On success, row_start_
// marks the new end, so a later CancelRow or Reject keeps this row.
void TRowBlockEncoder::EndRow() {
  if (column_ != static_cast<int>(columns_.size()))
    Reject("Row has " + std::to_string(column_) + " values for " + std::to_string(columns_.size()) + " columns");
  block_ += kRecordTerminator;
  row_start_ = block_.size();
  column_ = 0;
  ++rows_;
}

void TRowBlockEncoder::CancelRow() {
  block_.resize(row_start_);
  column_ = 0;
}

void TRowBlockEncoder::Clear() {
  block_.clear();
  row_start_ = 0;
  column_ = 0;
  rows_ = 0;
}

std::string TRowBlockEncoder::TakeBlock() {
  // Moving out leaves block_ in an unspecified state, so it is reset explicitly before Clear;
  // unlike Clear, this hands the buffer's capacity to the caller.
  std::string block = std::move(block_);
  block_ = std::string();
  Clear();
  return block;
}

std::vector<TWireColumn> TRowBlockEncoder::FittedColumns() const {
  std::vector<TWireColumn> fitted = columns_;
  for (size_t k = 0; k < fitted.size(); ++k) {
    if (!IsSizedType(fitted[k].DataType)) continue;
    // Each sized column grows to at least its longest text and to at least 1, and never shrinks.
    // Declared 10 with longest 25 becomes 25; declared 40 with longest 25 stays 40. A negative
    // size is replaced, and sizes above INT32_MAX are capped.
    const size_t want = std::max<size_t>(longest_[k], 1);
    if (fitted[k].Size < 0 || static_cast<size_t>(fitted[k].Size) < want)
      fitted[k].Size = want > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(want);
  }
  return fitted;
}

}  // namespace hourglide
