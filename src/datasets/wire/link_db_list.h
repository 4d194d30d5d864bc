#pragma once
// The row store of a data set: the column list, the row layout derived from
// it, and the rows themselves, each a RowId plus one fixed-size record.
//
// A record holds the column slots back to back (TLinkFieldItem::Offset), one
// spare byte, then the null map: 32-bit little-endian words of which column k
// owns bit k mod 32 of word k div 32; a set bit means the column has a value.
// A new row is all zero and therefore all null.
//
// TRowLayout reads and writes values in any record laid out this way (a
// stored row or a copy the data set edits); TLinkDBList adds the rows and the
// same operations addressed by row index. Every store writes the slot first
// and then sets the null bit; a row or column index out of range raises
// EAssertionFailed ("Assertion failure") and changes nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "datasets/wire/link_field_list.h"

namespace hourglide {

// Where one column lives inside a record.
struct TSlotInfo {
  int32_t Offset = 0;
  int32_t Size = 0;
  TSlotKind Kind = TSlotKind::None;
  TFieldType DataType = ftUnknown;
};

class TRowLayout {
 public:
  // Largest record the layout accepts; a layout beyond it raises EWireFormatError.
  static constexpr int64_t kMaxRecordSize = int64_t{64} << 20;

  // Derives the layout from the column list (computing its offsets):
  // NullMapWords = count div 32 + 2, NullMapOffset = DataSize + 1,
  // RecordSize = DataSize + 4 x NullMapWords.
  void Build(TLinkFieldList& fields);

  int ColumnCount() const { return static_cast<int>(slots_.size()); }
  int32_t DataSize() const { return data_size_; }
  int32_t NullMapWords() const { return null_map_words_; }
  int32_t NullMapOffset() const { return null_map_offset_; }
  int32_t RecordSize() const { return record_size_; }
  // Raises EAssertionFailed for a column out of range.
  const TSlotInfo& Slot(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= slots_.size()) BadColumn();
    return slots_[column];
  }
  const std::vector<TSlotInfo>& Slots() const { return slots_; }

  // Null map. SetNullFlag changes only the bit.
  bool IsNull(const char* record, int column) const;
  void SetNullFlag(char* record, int column, bool is_null) const;
  // Zero-fills the slot and clears the bit.
  void SetNull(char* record, int column) const;

  // Raw slot writes. Text: the slot is zero-filled and receives the value up
  // to the slot size or the first zero byte, whichever comes first; nothing is
  // written beyond the slot. Bytes: the first min(length, size) bytes. The
  // fixed-width writes need a slot at least that wide.
  void SetString(char* record, int column, bool is_null, std::string_view value) const;
  void SetBytes(char* record, int column, bool is_null, std::string_view value) const;
  void SetInt16(char* record, int column, bool is_null, int16_t value) const;
  void SetInt32(char* record, int column, bool is_null, int32_t value) const;
  void SetInt64(char* record, int column, bool is_null, int64_t value) const;
  void SetDouble(char* record, int column, bool is_null, double value) const;

  // Raw slot reads (the slot's content whether or not the column is null).
  // Text stops at the first zero byte or the slot's end.
  std::string_view GetString(const char* record, int column) const;
  std::string_view GetBytes(const char* record, int column) const;
  int16_t GetInt16(const char* record, int column) const;
  int32_t GetInt32(const char* record, int column) const;
  int64_t GetInt64(const char* record, int column) const;
  double GetDouble(const char* record, int column) const;

  // By type family; a column of another family raises EAssertionFailed.
  // Integers: ftSmallint, ftWord, ftInteger, ftAutoInc, ftLargeint, ftBoolean
  // (stored as -1 / 0) and the blob identifier slots; a value is cut to the
  // slot's width.
  void SetAsInteger(char* record, int column, bool is_null, int64_t value) const;
  int64_t GetAsInteger(const char* record, int column) const;
  // Floats: ftFloat, ftCurrency, ftBCD.
  void SetAsFloat(char* record, int column, bool is_null, double value) const;
  double GetAsFloat(const char* record, int column) const;
  // Booleans: ftBoolean.
  void SetAsBoolean(char* record, int column, bool is_null, bool value) const;
  bool GetAsBoolean(const char* record, int column) const;
  // Dates and times: ftDate (date part only), ftTime (time of day only),
  // ftDateTime, converted through the time stamp (millisecond precision).
  void SetAsDateTime(char* record, int column, bool is_null, TDateTime value) const;
  TDateTime GetAsDateTime(const char* record, int column) const;

 private:
  [[noreturn]] static void BadColumn();
  const TSlotInfo& SlotAtLeast(int column, int32_t width) const;

  std::vector<TSlotInfo> slots_;
  int32_t data_size_ = 0;
  int32_t null_map_words_ = 2;
  int32_t null_map_offset_ = 1;
  int32_t record_size_ = 8;
};

struct TLinkDBListItem {
  int32_t RowId = 0;
  char* Data = nullptr;  // RecordSize bytes, owned by the store
};

class TLinkDBList {
 public:
  TLinkDBList();
  ~TLinkDBList();
  TLinkDBList(const TLinkDBList&) = delete;
  TLinkDBList& operator=(const TLinkDBList&) = delete;

  // Columns. Add them, then FinalizeLayout before the first row is stored.
  TLinkFieldList& Fields() { return fields_; }
  const TLinkFieldList& Fields() const { return fields_; }
  void AddColumn(std::string name, TFieldType type, int32_t declared_size);
  // Computes offsets and the record layout. Rows already stored stay when the
  // record size is unchanged and are removed otherwise. Raises EWireFormatError
  // when the record would exceed TRowLayout::kMaxRecordSize.
  void FinalizeLayout();
  // Removes the rows and the columns.
  void Reset();
  const TRowLayout& Layout() const { return layout_; }
  int32_t DataSize() const { return layout_.DataSize(); }
  int32_t NullMapWords() const { return layout_.NullMapWords(); }
  int32_t NullMapOffset() const { return layout_.NullMapOffset(); }
  int32_t RecordSize() const { return layout_.RecordSize(); }

  // Rows.
  int Count() const { return static_cast<int>(rows_.size()); }
  const TLinkDBListItem& Items(int index) const;  // EAssertionFailed when out of range
  // Adds a zero-filled (all-null) row and returns its index.
  int AppendRow(int32_t row_id);
  // Inserts a zero-filled row at index (clamped to 0 .. Count) and returns its index.
  int InsertRow(int index, int32_t row_id);
  void DeleteRow(int index);
  void Clear();  // removes every row, keeps the columns

  void SetRowId(int index, int32_t row_id);  // ignored when out of range
  int32_t GetRowId(int index) const;         // 0 when out of range
  int32_t HighestRowId() const;              // 0 when empty
  int FindRowId(int32_t row_id) const;       // first row with that RowId, or -1

  // Whole records. The buffer holds at least RecordSize bytes; a row index out
  // of range raises EAssertionFailed "GetFromBuffer Out of range". A negative
  // index counts as 0 when copying into a row.
  void CopyBufferToRow(int index, std::string_view buffer);
  void CopyRowToBuffer(int index, char* buffer, size_t buffer_size) const;
  std::string RowImage(int index) const;

  // Addresses inside a stored row (valid until the row is deleted or the
  // store cleared): the record, a column's slot, the null map.
  char* RowData(int row);
  const char* RowData(int row) const;
  char* SlotAddress(int row, int column);
  char* NullMapAddress(int row);

  // The TRowLayout operations addressed by row index.
  bool IsNull(int row, int column) const { return layout_.IsNull(RowData(row), column); }
  void SetNull(int row, int column) { layout_.SetNull(RowData(row), column); }
  void SetString(int row, int column, bool is_null, std::string_view value) {
    layout_.SetString(RowData(row), column, is_null, value);
  }
  void SetBytes(int row, int column, bool is_null, std::string_view value) {
    layout_.SetBytes(RowData(row), column, is_null, value);
  }
  void SetInt16(int row, int column, bool is_null, int16_t value) {
    layout_.SetInt16(RowData(row), column, is_null, value);
  }
  void SetInt32(int row, int column, bool is_null, int32_t value) {
    layout_.SetInt32(RowData(row), column, is_null, value);
  }
  void SetInt64(int row, int column, bool is_null, int64_t value) {
    layout_.SetInt64(RowData(row), column, is_null, value);
  }
  void SetDouble(int row, int column, bool is_null, double value) {
    layout_.SetDouble(RowData(row), column, is_null, value);
  }
  std::string_view GetString(int row, int column) const { return layout_.GetString(RowData(row), column); }
  std::string_view GetBytes(int row, int column) const { return layout_.GetBytes(RowData(row), column); }
  int16_t GetInt16(int row, int column) const { return layout_.GetInt16(RowData(row), column); }
  int32_t GetInt32(int row, int column) const { return layout_.GetInt32(RowData(row), column); }
  int64_t GetInt64(int row, int column) const { return layout_.GetInt64(RowData(row), column); }
  double GetDouble(int row, int column) const { return layout_.GetDouble(RowData(row), column); }
  void SetAsInteger(int row, int column, bool is_null, int64_t value) {
    layout_.SetAsInteger(RowData(row), column, is_null, value);
  }
  int64_t GetAsInteger(int row, int column) const { return layout_.GetAsInteger(RowData(row), column); }
  void SetAsFloat(int row, int column, bool is_null, double value) {
    layout_.SetAsFloat(RowData(row), column, is_null, value);
  }
  double GetAsFloat(int row, int column) const { return layout_.GetAsFloat(RowData(row), column); }
  void SetAsBoolean(int row, int column, bool is_null, bool value) {
    layout_.SetAsBoolean(RowData(row), column, is_null, value);
  }
  bool GetAsBoolean(int row, int column) const { return layout_.GetAsBoolean(RowData(row), column); }
  void SetAsDateTime(int row, int column, bool is_null, TDateTime value) {
    layout_.SetAsDateTime(RowData(row), column, is_null, value);
  }
  TDateTime GetAsDateTime(int row, int column) const { return layout_.GetAsDateTime(RowData(row), column); }

 private:
  char* NewRecord();
  void ReleaseRecords();

  TLinkFieldList fields_;
  TRowLayout layout_;
  std::vector<TLinkDBListItem> rows_;
  // The highest RowId, kept up to date as rows come and go (a data set asks
  // for it after every fetched packet); recomputed only after the row that
  // held it was removed or renumbered.
  void NoteRowId(int32_t row_id);
  mutable int32_t highest_row_id_ = 0;
  mutable bool highest_known_ = true;
  // Records come from chunks of equal-sized blocks; deleted records are reused.
  struct Chunk {
    char* data = nullptr;
    size_t bytes = 0;
    size_t mapped_bytes = 0;  // length of the mapping when mapped, else 0
    Chunk() = default;
    Chunk(Chunk&& other) noexcept : data(other.data), bytes(other.bytes), mapped_bytes(other.mapped_bytes) {
      other.data = nullptr;
    }
    Chunk& operator=(Chunk&&) = delete;
    ~Chunk();
  };
  std::vector<Chunk> chunks_;
  std::vector<char*> free_records_;
  char* chunk_next_ = nullptr;
  size_t chunk_left_ = 0;  // records still free at chunk_next_
  bool chunk_zeroed_ = false;
  size_t next_chunk_records_ = 8;
};

}  // namespace hourglide
