#pragma once
// Server side of the result-set blocks: builds the field-definition block and
// row blocks that the client's decoders read (block_decoder.h).
//
// Floats, dates, times and date-times go out as binary floats (0x05 + 8
// bytes; dates as day numbers), so no regional setting on either side can
// misread them; nulls as the null marker; blob-like values as 0x06 blocks.
// Rows are appended one by one into one std::string without allocating per
// value, so a large result can be encoded and sent in packets of N rows:
// encode N rows, send Block(), Clear(), go on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "datasets/wire/link_field_list.h"

namespace hourglide {

struct TWireColumn {
  std::string Name;
  TFieldType DataType = ftString;
  // Declared size. A text column must be at least as wide as its longest value
  // in bytes or the client cuts the value (TRowBlockEncoder::FittedColumns).
  int32_t Size = 0;
};

// One record per column: name 0x02 type 0x02 size 0x02 0x04. Control bytes
// 0x02..0x06 in a name are replaced by "_" (they would break the record); a
// sized type (text, bytes) declares at least 1.
std::string EncodeFieldDefinitions(const std::vector<TWireColumn>& columns);

class TRowBlockEncoder {
 public:
  explicit TRowBlockEncoder(std::vector<TWireColumn> columns);

  const std::vector<TWireColumn>& Columns() const { return columns_; }

  // The values of one row, in column order, then EndRow. A value the column
  // cannot carry raises EWireFormatError and drops the row begun, so the block
  // always holds whole rows. What each column type accepts:
  //   text types (ftString, ftFixedChar, ftWideString, ftGuid): AddString, AddInteger;
  //   integer types (ftSmallint, ftWord, ftInteger, ftAutoInc, ftLargeint):
  //     AddInteger within the type's range, AddBoolean (1/0), AddFloat of a whole number;
  //   ftBoolean: AddBoolean, AddInteger (non-zero is true);
  //   float types (ftFloat, ftCurrency, ftBCD): AddFloat, AddInteger, AddDateTime;
  //   ftDate, ftTime, ftDateTime: AddDate, AddTime, AddDateTime (all the same day number), AddFloat;
  //   blob-like types (ftBytes, ftVarBytes, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
  //     ftTypedBinary, ftDataSet): AddBlob, AddString.
  // Every column takes AddNull. Text may not contain the bytes 0x00 and
  // 0x02..0x06 (the row format has no escape for them; see CanCarryAsText):
  // send such values in a blob-like column. An empty blob arrives as null.
  void AddNull();
  void AddString(std::string_view value);
  void AddInteger(int64_t value);
  void AddFloat(double value);
  void AddBoolean(bool value);
  void AddDate(TDateTime value) { AddDayNumber(value); }
  void AddTime(TDateTime value) { AddDayNumber(value); }
  void AddDateTime(TDateTime value) { AddDayNumber(value); }
  void AddBlob(std::string_view value);
  // Raises EWireFormatError (and drops the row) unless every column has a value.
  void EndRow();
  // Drops the values given since the last EndRow.
  void CancelRow();

  // Whole rows encoded since the last Clear / TakeBlock.
  const std::string& Block() const { return block_; }
  int RowCount() const { return rows_; }
  // Starts a new block; Clear keeps the buffer's capacity for the next packet.
  void Clear();
  std::string TakeBlock();

  // Longest text given to each column since the encoder was made, in bytes;
  // FittedColumns returns the columns with each text column's declared size
  // raised to it (and to at least 1).
  size_t LongestText(int column) const { return longest_[column]; }
  std::vector<TWireColumn> FittedColumns() const;

  // Whether a text can travel as a text value.
  static bool CanCarryAsText(std::string_view value);

 private:
  [[noreturn]] void Reject(const std::string& why);
  int NextColumn();
  void AddDayNumber(double value);
  void AppendDecimal(int64_t value);
  void AppendBinaryFloat(double value);

  std::vector<TWireColumn> columns_;
  std::vector<TSlotKind> kinds_;
  std::vector<size_t> longest_;
  std::string block_;
  size_t row_start_ = 0;
  int column_ = 0;  // the next column to receive a value
  int rows_ = 0;
};

}  // namespace hourglide
