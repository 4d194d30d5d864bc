/*
 * Stores rows as fixed-size byte records. TRowLayout, built from a TLinkFieldList, gives each
 * column a slot (offset, size, kind) and places a null bitmap after the data; its typed getters
 * and setters read and write one slot of a record the caller supplies. TLinkDBList owns the
 * records and pairs each with a RowId: columns are added, FinalizeLayout builds the layout, then
 * rows are appended, inserted or deleted. Records come from growing chunks, either heap or, on
 * Linux, large mapped chunks recycled through a process-wide pool. Deleted records are reused from
 * a free list, and the highest RowId is cached and recomputed lazily.
 */
#include "datasets/wire/link_db_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "datasets/wire/time_stamp.h"
#include "datasets/wire/wire_errors.h"

namespace hourglide {

// Slots hold little-endian values; they are read and written with memcpy.
static_assert(std::endian::native == std::endian::little, "the row store assumes a little-endian host");

namespace {

[[noreturn]] void AssertionFailure() { throw EAssertionFailed("Assertion failure"); }
[[noreturn]] void OutOfRange() { throw EAssertionFailed("GetFromBuffer Out of range"); }

// Slots sit at arbitrary byte offsets, so values go through memcpy rather than typed pointers,
// which avoids misaligned access.
template <typename T>
void Store(char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Load(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

// ---------------------------------------------------------------- TRowLayout

void TRowLayout::Build(TLinkFieldList& fields) {
  // Every check runs before any member is assigned, so a layout that is too large throws and
  // leaves this layout unchanged. For example, 40 columns with 300 data bytes give 40/32 + 2 = 3
  // bitmap words and a record size of 300 + 12 = 312.
  const int64_t data_size = fields.ComputeOffsets();
  const int64_t words = fields.Count() / 32 + 2;
  const int64_t record_size = data_size + 4 * words;
  if (record_size > kMaxRecordSize)
    throw EWireFormatError("The row layout needs " + std::to_string(record_size) +
                           " bytes per row, more than the limit of " + std::to_string(kMaxRecordSize));
  std::vector<TSlotInfo> slots;
  slots.reserve(fields.Count());
  for (const TLinkFieldItem& item : fields.Items())
    slots.push_back(TSlotInfo{item.Offset, item.Size, SlotKindOf(item.DataType), item.DataType});
  slots_ = std::move(slots);
  data_size_ = static_cast<int32_t>(data_size);
  null_map_words_ = static_cast<int32_t>(words);
  null_map_offset_ = static_cast<int32_t>(data_size + 1);
  record_size_ = static_cast<int32_t>(record_size);
}

void TRowLayout::BadColumn() { AssertionFailure(); }

const TSlotInfo& TRowLayout::SlotAtLeast(int column, int32_t width) const {
  const TSlotInfo& slot = Slot(column);
  if (slot.Size < width) AssertionFailure();
  return slot;
}

// Bit k mod 32 of little-endian word k div 32 is bit k mod 8 of byte k div 8.
bool TRowLayout::IsNull(const char* record, int column) const {
  Slot(column);
  // A set bit means the column holds a value, so a freshly zeroed record reads as all null. Column
  // 10 is bit 2 of the second bitmap byte.
  const unsigned char byte = static_cast<unsigned char>(record[null_map_offset_ + column / 8]);
  return (byte & (1u << (column % 8))) == 0;
}

void TRowLayout::SetNullFlag(char* record, int column, bool is_null) const {
  Slot(column);
  unsigned char& byte = reinterpret_cast<unsigned char&>(record[null_map_offset_ + column / 8]);
  const unsigned char mask = static_cast<unsigned char>(1u << (column % 8));
  // Clearing the bit marks null and setting it marks a value; the other columns' bits in the same
  // byte are kept.
  byte = is_null ? static_cast<unsigned char>(byte & ~mask) : static_cast<unsigned char>(byte | mask);
}

void TRowLayout::SetNull(char* record, int column) const {
  const TSlotInfo& slot = Slot(column);
  // Zeroing the slot as well means a null column leaves no stale bytes in row images.
  std::memset(record + slot.Offset, 0, slot.Size);
  SetNullFlag(record, column, true);
}

void TRowLayout::SetString(char* record, int column, bool is_null, std::string_view value) const {
  const TSlotInfo& slot = Slot(column);
  char* at = record + slot.Offset;
  size_t n = std::min(value.size(), static_cast<size_t>(slot.Size));
  // The text is cut at the slot size and at its first NUL, and the rest of the slot is
  // zero-filled: "abcdef" in a 4-byte slot stores "abcd", and a text with a NUL after "ab" stores
  // "ab".
  if (const void* zero = std::memchr(value.data(), 0, n)) n = static_cast<const char*>(zero) - value.data();
  std::memcpy(at, value.data(), n);
  std::memset(at + n, 0, slot.Size - n);
  SetNullFlag(record, column, is_null);
}

void TRowLayout::SetBytes(char* record, int column, bool is_null, std::string_view value) const {
  const TSlotInfo& slot = Slot(column);
  char* at = record + slot.Offset;
  // Unlike SetString, bytes are copied as they are, NULs included, and only cut to the slot size.
  const size_t n = std::min(value.size(), static_cast<size_t>(slot.Size));
  std::memcpy(at, value.data(), n);
  std::memset(at + n, 0, slot.Size - n);
  SetNullFlag(record, column, is_null);
}

void TRowLayout::SetInt16(char* record, int column, bool is_null, int16_t value) const {
  Store(record + SlotAtLeast(column, 2).Offset, value);
  SetNullFlag(record, column, is_null);
}

void TRowLayout::SetInt32(char* record, int column, bool is_null, int32_t value) const {
  Store(record + SlotAtLeast(column, 4).Offset, value);
  SetNullFlag(record, column, is_null);
}

void TRowLayout::SetInt64(char* record, int column, bool is_null, int64_t value) const {
  Store(record + SlotAtLeast(column, 8).Offset, value);
  SetNullFlag(record, column, is_null);
}

void TRowLayout::SetDouble(char* record, int column, bool is_null, double value) const {
  Store(record + SlotAtLeast(column, 8).Offset, value);
  SetNullFlag(record, column, is_null);
}

std::string_view TRowLayout::GetString(const char* record, int column) const {
  const TSlotInfo& slot = Slot(column);
  const char* at = record + slot.Offset;
  const void* zero = std::memchr(at, 0, slot.Size);
  // A value that fills its slot has no terminating zero, so its length is then the full slot size.
  return {at, zero ? static_cast<size_t>(static_cast<const char*>(zero) - at) : static_cast<size_t>(slot.Size)};
}

std::string_view TRowLayout::GetBytes(const char* record, int column) const {
  const TSlotInfo& slot = Slot(column);
  // The whole slot is returned, padding included, since byte values carry no length of their own.
  return {record + slot.Offset, static_cast<size_t>(slot.Size)};
}

int16_t TRowLayout::GetInt16(const char* record, int column) const {
  return Load<int16_t>(record + SlotAtLeast(column, 2).Offset);
}

int32_t TRowLayout::GetInt32(const char* record, int column) const {
  return Load<int32_t>(record + SlotAtLeast(column, 4).Offset);
}

int64_t TRowLayout::GetInt64(const char* record, int column) const {
  return Load<int64_t>(record + SlotAtLeast(column, 8).Offset);
}

double TRowLayout::GetDouble(const char* record, int column) const {
  return Load<double>(record + SlotAtLeast(column, 8).Offset);
}

void TRowLayout::SetAsInteger(char* record, int column, bool is_null, int64_t value) const {
  switch (Slot(column).Kind) {
    case TSlotKind::Int16:
    case TSlotKind::Word:
      // Word values share the 16-bit slot: 65535 is stored as the bit pattern of -1 and read back
      // as 65535 by GetAsInteger.
      SetInt16(record, column, is_null, static_cast<int16_t>(value));
      return;
    case TSlotKind::Boolean:
      // True is stored as -1 (all bits set) and false as 0; GetAsBoolean reads any nonzero slot as
      // true.
      SetInt16(record, column, is_null, value != 0 ? int16_t{-1} : int16_t{0});
      return;
    case TSlotKind::Int32:
    case TSlotKind::BlobId:
      SetInt32(record, column, is_null, static_cast<int32_t>(value));
      return;
    case TSlotKind::Int64:
      SetInt64(record, column, is_null, value);
      return;
    default:
      AssertionFailure();
  }
}

int64_t TRowLayout::GetAsInteger(const char* record, int column) const {
  switch (Slot(column).Kind) {
    case TSlotKind::Int16:
    case TSlotKind::Boolean:
      return GetInt16(record, column);
    case TSlotKind::Word:
      return static_cast<uint16_t>(GetInt16(record, column));
    case TSlotKind::Int32:
    case TSlotKind::BlobId:
      return GetInt32(record, column);
    case TSlotKind::Int64:
      return GetInt64(record, column);
    default:
      AssertionFailure();
  }
}

void TRowLayout::SetAsFloat(char* record, int column, bool is_null, double value) const {
  if (Slot(column).Kind != TSlotKind::Double) AssertionFailure();
  SetDouble(record, column, is_null, value);
}

double TRowLayout::GetAsFloat(const char* record, int column) const {
  if (Slot(column).Kind != TSlotKind::Double) AssertionFailure();
  return GetDouble(record, column);
}

void TRowLayout::SetAsBoolean(char* record, int column, bool is_null, bool value) const {
  if (Slot(column).Kind != TSlotKind::Boolean) AssertionFailure();
  SetInt16(record, column, is_null, value ? int16_t{-1} : int16_t{0});
}

bool TRowLayout::GetAsBoolean(const char* record, int column) const {
  if (Slot(column).Kind != TSlotKind::Boolean) AssertionFailure();
  return GetInt16(record, column) != 0;
}

// Day number 0 is kept as an all-zero slot, as the wire stores it, and an
// all-zero slot reads back as 0.
void TRowLayout::SetAsDateTime(char* record, int column, bool is_null, TDateTime value) const {
  const TSlotInfo& slot = Slot(column);
  TTimeStamp stamp;
  // Day number 0, or one that DayNumberToTimeStamp cannot convert, writes an all-zero slot.
  const bool zero = value == 0 || !DayNumberToTimeStamp(value, stamp);
  switch (slot.Kind) {
    case TSlotKind::Date:
      SetInt64(record, column, is_null, zero ? 0 : stamp.Date);
      return;
    case TSlotKind::Time:
      SetInt32(record, column, is_null, zero ? 0 : stamp.Time);
      return;
    case TSlotKind::DateTime:
      SetDouble(record, column, is_null, zero ? 0.0 : TimeStampToMSecs(stamp));
      return;
    default:
      AssertionFailure();
  }
}

TDateTime TRowLayout::GetAsDateTime(const char* record, int column) const {
  const TSlotInfo& slot = Slot(column);
  switch (slot.Kind) {
    case TSlotKind::Date: {
      const int32_t date = GetInt32(record, column);
      // An all-zero date slot reads back as day number 0.
      return date == 0 ? 0.0 : TimeStampToDateTime(TTimeStamp{0, date});
    }
    case TSlotKind::Time:
      // A time slot holds milliseconds and is returned as a fraction of a day, so an all-zero slot
      // reads as 0.
      return static_cast<double>(GetInt32(record, column)) / MSecsPerDay;
    case TSlotKind::DateTime: {
      const double msecs = GetDouble(record, column);
      return msecs == 0 ? 0.0 : TimeStampToDateTime(MSecsToTimeStamp(msecs));
    }
    default:
      AssertionFailure();
  }
}

// --------------------------------------------------------------- TLinkDBList

TLinkDBList::TLinkDBList() = default;
TLinkDBList::~TLinkDBList() = default;

void TLinkDBList::AddColumn(std::string name, TFieldType type, int32_t declared_size) {
  fields_.Add(std::move(name), type, declared_size);
}

void TLinkDBList::FinalizeLayout() {
  TRowLayout layout;
  layout.Build(fields_);
  // When the record size changes, the existing records have the wrong size, so rows and their
  // chunks are dropped; with an equal size the rows are kept. If Build throws, it does so before
  // any of this.
  if (layout.RecordSize() != layout_.RecordSize()) {
    rows_.clear();
    ReleaseRecords();
  }
  layout_ = std::move(layout);
}

// Leaves a store with no columns and a layout built for the empty field list, ready for AddColumn
// and FinalizeLayout.
void TLinkDBList::Reset() {
  rows_.clear();
  ReleaseRecords();
  fields_.Clear();
  layout_ = TRowLayout();
  layout_.Build(fields_);
}

const TLinkDBListItem& TLinkDBList::Items(int index) const {
  if (index < 0 || index >= Count()) AssertionFailure();
  return rows_[index];
}

// Large chunks are mapped directly and marked for transparent huge pages: a
// result of many rows then costs a few page faults instead of one per 4 KiB,
// and its memory needs no zero-filling. (Not under AddressSanitizer, which
// only watches heap blocks.)
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define HOURGLIDE_MAP_CHUNKS 1
#endif
namespace {
constexpr size_t kMappedChunkBytes = size_t{2} << 20;
constexpr size_t kMaxChunkBytes = size_t{4} << 20;

#ifdef HOURGLIDE_MAP_CHUNKS
// Mapped chunks of released rows, kept for the next rows: a result that is
// closed and opened again (or fetched packet by packet) then reuses memory
// that is already faulted in instead of mapping and faulting fresh pages.
// Shared by every store of the process, up to kKeptBytes.
class MappedChunkPool {
 public:
  static constexpr size_t kKeptBytes = size_t{96} << 20;

  static MappedChunkPool& Instance() {
    static MappedChunkPool* pool = new MappedChunkPool;  // never destroyed: stores may outlive statics
    return *pool;
  }

  // A kept mapping of exactly that length, or nullptr.
  char* Take(size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Searches from the most recently kept mapping, and only an exact length matches; this is why
    // chunk lengths are rounded to whole multiples of kMappedChunkBytes.
    for (size_t i = kept_.size(); i-- > 0;) {
      if (kept_[i].second != length) continue;
      char* data = kept_[i].first;
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
      kept_bytes_ -= length;
      return data;
    }
    return nullptr;
  }

  void Give(char* data, size_t length) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A mapping that would push the pool past kKeptBytes is unmapped instead, after the lock has
      // been released.
      if (kept_bytes_ + length <= kKeptBytes) {
        kept_.emplace_back(data, length);
        kept_bytes_ += length;
        return;
      }
    }
    munmap(data, length);
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<char*, size_t>> kept_;
  size_t kept_bytes_ = 0;
};
#endif
}  // namespace

TLinkDBList::Chunk::~Chunk() {
  // Mapped chunks go back to the pool, which may unmap them; heap chunks are freed with delete[].
  if (data == nullptr) return;
#ifdef HOURGLIDE_MAP_CHUNKS
  if (mapped_bytes != 0) {
    MappedChunkPool::Instance().Give(data, mapped_bytes);
    return;
  }
#endif
  delete[] data;
}

char* TLinkDBList::NewRecord() {
  const size_t size = static_cast<size_t>(layout_.RecordSize());
  // A reused record may still hold an old row, so it is zeroed, and the new row starts all null.
  if (!free_records_.empty()) {
    char* record = free_records_.back();
    free_records_.pop_back();
    std::memset(record, 0, size);
    return record;
  }
  if (chunk_left_ == 0) {
    // Chunks grow with the row count, so a result of one row does not
    // reserve much and a large one makes few allocations.
    const size_t limit = std::max<size_t>(1, kMaxChunkBytes / size);
    // Chunk sizes double from next_chunk_records_ (8 after a release) up to the number of records
    // that fit kMaxChunkBytes. With 100-byte records the limit is 41943, so chunks hold 8, 16, 32,
    // ... records until that limit.
    const size_t count = std::min(next_chunk_records_, limit);
    if (next_chunk_records_ < limit) next_chunk_records_ *= 2;
    Chunk chunk;
    chunk.bytes = count * size;
    bool zeroed = false;
#ifdef HOURGLIDE_MAP_CHUNKS
    // Chunks of 2 MiB or more are rounded up to whole multiples of 2 MiB: a 3 MiB chunk maps 4
    // MiB.
    if (chunk.bytes >= kMappedChunkBytes) {
      // Whole huge pages, so that kept mappings fit the next store's chunks.
      const size_t length = (chunk.bytes + kMappedChunkBytes - 1) / kMappedChunkBytes * kMappedChunkBytes;
      // Pooled mappings are not zeroed; only a fresh anonymous mapping is known to be all zero.
      chunk.data = MappedChunkPool::Instance().Take(length);
      if (chunk.data == nullptr) {
        void* mem = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem != MAP_FAILED) {
          madvise(mem, length, MADV_HUGEPAGE);
          chunk.data = static_cast<char*>(mem);
          // If mmap fails, the heap allocation below is used instead.
          zeroed = true;
        }
      }
      if (chunk.data != nullptr) chunk.mapped_bytes = length;
    }
#endif
    if (chunk.data == nullptr) chunk.data = new char[chunk.bytes];
    // Reserving first means push_back cannot throw after chunk_next_ and chunk_zeroed_ are set; if
    // reserve throws, the local chunk's destructor releases its memory.
    chunks_.reserve(chunks_.size() + 1);
    chunk_next_ = chunk.data;
    chunk_zeroed_ = zeroed;
    chunks_.push_back(std::move(chunk));
    chunk_left_ = count;
  }
  char* record = chunk_next_;
  chunk_next_ += size;
  --chunk_left_;
  // Records from a fresh mapping skip the memset; all others are zeroed here.
  if (!chunk_zeroed_) std::memset(record, 0, size);
  return record;
}

// Record pointers held in rows_ become invalid here, so each caller clears rows_ first.
void TLinkDBList::ReleaseRecords() {
  chunks_.clear();
  free_records_.clear();
  chunk_next_ = nullptr;
  chunk_left_ = 0;
  chunk_zeroed_ = false;
  next_chunk_records_ = 8;
}

int TLinkDBList::AppendRow(int32_t row_id) {
  char* data = NewRecord();
  rows_.push_back(TLinkDBListItem{row_id, data});
  NoteRowId(row_id);
  return Count() - 1;
}

int TLinkDBList::InsertRow(int index, int32_t row_id) {
  // Indices outside the row range are clamped: -3 inserts at the front and Count() + 5 appends.
  index = std::clamp(index, 0, Count());
  char* data = NewRecord();
  rows_.insert(rows_.begin() + index, TLinkDBListItem{row_id, data});
  NoteRowId(row_id);
  return index;
}

void TLinkDBList::DeleteRow(int index) {
  if (index < 0 || index >= Count()) AssertionFailure();
  // The record goes to the free list for the next NewRecord, not back to its chunk.
  free_records_.push_back(rows_[index].Data);
  // Deleting the row that holds the cached highest RowId marks the cache unknown, and HighestRowId
  // then rescans.
  if (rows_[index].RowId == highest_row_id_) highest_known_ = false;
  rows_.erase(rows_.begin() + index);
}

void TLinkDBList::Clear() {
  rows_.clear();
  ReleaseRecords();
}

void TLinkDBList::SetRowId(int index, int32_t row_id) {
  // An index outside the rows is silently ignored.
  if (index < 0 || index >= Count()) return;
  if (rows_[index].RowId == highest_row_id_) highest_known_ = false;
  rows_[index].RowId = row_id;
  if (highest_known_) highest_row_id_ = std::max(highest_row_id_, row_id);
}

int32_t TLinkDBList::GetRowId(int index) const { return index >= 0 && index < Count() ? rows_[index].RowId : 0; }

void TLinkDBList::NoteRowId(int32_t row_id) {
  // The first row starts the cache; later rows only raise it while it is known.
  if (rows_.size() == 1) {
    highest_row_id_ = row_id;
    highest_known_ = true;
  } else if (highest_known_) {
    highest_row_id_ = std::max(highest_row_id_, row_id);
  }
}

int32_t TLinkDBList::HighestRowId() const {
  if (rows_.empty()) return 0;
  // Rescans every row only when the cache was invalidated, then caches the result.
  if (highest_known_) return highest_row_id_;
  int32_t highest = rows_.front().RowId;
  for (const TLinkDBListItem& row : rows_) highest = std::max(highest, row.RowId);
  highest_row_id_ = highest;
  highest_known_ = true;
  return highest;
}

// Linear scan that returns the first row with that RowId, or -1.
int TLinkDBList::FindRowId(int32_t row_id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].RowId == row_id) return static_cast<int>(i);
  return -1;
}

void TLinkDBList::CopyBufferToRow(int index, std::string_view buffer) {
  // A negative index means the first row; a buffer longer than a record has its extra bytes
  // ignored.
  if (index < 0) index = 0;
  if (index >= Count() || buffer.size() < static_cast<size_t>(RecordSize())) OutOfRange();
  std::memcpy(rows_[index].Data, buffer.data(), RecordSize());
}

void TLinkDBList::CopyRowToBuffer(int index, char* buffer, size_t buffer_size) const {
  if (index < 0 || index >= Count() || buffer_size < static_cast<size_t>(RecordSize())) OutOfRange();
  std::memcpy(buffer, rows_[index].Data, RecordSize());
}

std::string TLinkDBList::RowImage(int index) const {
  if (index < 0 || index >= Count()) OutOfRange();
  return std::string(rows_[index].Data, RecordSize());
}

char* TLinkDBList::RowData(int row) {
  if (row < 0 || row >= Count()) AssertionFailure();
  return rows_[row].Data;
}

const char* TLinkDBList::RowData(int row) const {
  if (row < 0 || row >= Count()) AssertionFailure();
  return rows_[row].Data;
}

char* TLinkDBList::SlotAddress(int row, int column) { return RowData(row) + layout_.Slot(column).Offset; }

char* TLinkDBList::NullMapAddress(int row) { return RowData(row) + layout_.NullMapOffset(); }

}  // namespace hourglide
