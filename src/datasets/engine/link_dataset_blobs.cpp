/*
 * Implements blob streams and blob access for the in-memory data set. A TLinkBlobStream copies a
 * field's bytes into its own string when created (except in write mode), edits them in memory, and
 * on Flush or destruction hands them back through SetBlobData, which stores only while the data
 * set is editing or inserting. A blob column holds an integer key in the record, and its bytes
 * live in the blob store under that key and the column index plus one. ReleaseRowBlobs and
 * ReleaseEditBlobs remove entries that a deleted row or a dropped edit buffer would otherwise
 * leave behind.
 */
#include "datasets/engine/link_dataset.h"

#include <algorithm>
#include <cstring>

#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"
#include "datasets/engine/link_dataset_parts.h"

namespace hourglide {

using namespace link_dataset_parts;

namespace {

// Blob types whose entries are released with their row.
bool ReleasesBlob(TFieldType t) {
  // The range test depends on the order of TFieldType from ftBlob to ftFmtMemo; BlobId columns of
  // any other type keep their entries when a row is released.
  return t == ftVarBytes || (t >= ftBlob && t <= ftFmtMemo) || t == ftTypedBinary || t == ftDataSet;
}

}  // namespace

// --- TLinkBlobStream ----------------------------------------------------------------------------

TLinkBlobStream::TLinkBlobStream(TLinkCustomDataset* dataSet, TField* field, TBlobStreamMode mode)
    : FDataSet(dataSet), FField(field) {
  // Write mode counts as modified from the start, so an untouched write stream still stores empty
  // bytes on destruction, which makes the field null.
  if (mode == TBlobStreamMode::bmWrite) {
    FModified = true;
  } else {
    dataSet->GetBlobData(*field, FData);
  }
}

// A destructor must not throw, so a failed store goes to the data set exception handler instead.
TLinkBlobStream::~TLinkBlobStream() {
  try {
    Flush();
  } catch (const std::exception& e) {
    HandleDataSetException(e);
  }
}

void TLinkBlobStream::Flush() {
  if (!FModified) return;
  // Cleared before storing, so a failing SetBlobData is not retried by the destructor; outside
  // edit or insert state the bytes are dropped.
  FModified = false;
  if (!FDataSet || !IsEditing(FDataSet->State())) return;
  FDataSet->SetBlobData(*FField, FData);
}

size_t TLinkBlobStream::Read(void* buffer, size_t count) {
  if (FPosition >= FData.size()) return 0;
  size_t n = std::min(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

size_t TLinkBlobStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  // Writing beyond the end grows the string with zero bytes: with size 3, Seek to 5 and Write of 2
  // bytes gives size 7, with bytes 3 and 4 zero.
  if (FPosition + count > FData.size()) FData.resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition += count;
  FModified = true;
  return count;
}

int64_t TLinkBlobStream::Seek(int64_t offset, Origin origin) {
  int64_t base = origin == Origin::Beginning ? 0 : origin == Origin::Current ? Position() : Size();
  // Only negative targets are clamped; a position past the end is kept, and Read there returns 0.
  int64_t target = std::max<int64_t>(0, base + offset);
  FPosition = static_cast<size_t>(target);
  return target;
}

void TLinkBlobStream::SetSize(int64_t size) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  if (FPosition > FData.size()) FPosition = FData.size();
  FModified = true;
}

void TLinkBlobStream::Clear() {
  FData.clear();
  FPosition = 0;
  FModified = true;
}

// --- Blobs ----------------------------------------------------------------------------

bool TLinkCustomDataset::GetBlobData(const TField& field, std::string& bytes) const {
  if (!field.IsDataField()) return TDataSet::GetBlobData(field, bytes);
  // In browse state without a current row there is no record to read.
  if (!Active() || (State() == TDataSetState::dsBrowse && !HasActiveRecord())) return false;
  const char* record = ActiveData();
  if (!record) return false;
  int column = ColumnOf(field);
  const TRowLayout& layout = FRowStore->Layout();
  if (layout.IsNull(record, column)) return false;
  const TSlotInfo& slot = layout.Slot(column);
  if (slot.Kind != TSlotKind::BlobId) {
    bytes.assign(record + slot.Offset, static_cast<size_t>(slot.Size));
    return true;
  }
  // The blob store is looked up by the record's key together with the column index plus one.
  const std::string* stored = FBlobStore ? FBlobStore->StreamOf(layout.GetInt32(record, column), column + 1) : nullptr;
  if (!stored) return false;
  bytes = *stored;
  return true;
}

void TLinkCustomDataset::SetBlobData(TField& field, const std::string& bytes) {
  if (!field.IsDataField()) {
    TDataSet::SetBlobData(field, bytes);
    return;
  }
  if (!IsEditing(State())) DatabaseError("DataSet Not in Edit or Insert Mode");
  if (field.ReadOnly) DatabaseError("Field '" + field.FieldName() + "' cannot be modified");
  char* record = MutableActiveData();
  int column = ColumnOf(field);
  const TRowLayout& layout = FRowStore->Layout();
  const TSlotInfo& slot = layout.Slot(column);
  if (slot.Kind != TSlotKind::BlobId) {
    SetFieldData(field, bytes.empty() ? nullptr : bytes.data(), bytes.size());
    return;
  }
  TLinkBlobList& blobs = BlobStore();
  int32_t key = layout.GetInt32(record, column);
  // The entry this record already refers to takes the new bytes; a record
  // without one gets a new entry (none for empty bytes).
  if (std::string* stored = key > 0 ? blobs.MutableStreamOf(key, column + 1) : nullptr) {
    *stored = bytes;
  } else if (!bytes.empty()) {
    key = blobs.Add(bytes, column + 1);
  } else {
    key = 0;
  }
  // Empty bytes mark the column null; an existing entry keeps its key even though its content is
  // now empty.
  layout.SetInt32(record, column, bytes.empty(), key);
  if (field.OnChange) field.OnChange(&field);
  // Listeners see the change after OnChange has run.
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

std::unique_ptr<TLinkBlobStream> TLinkCustomDataset::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return std::make_unique<TLinkBlobStream>(this, field, mode);
}

void TLinkCustomDataset::ReleaseRowBlobs(const char* record) {
  if (!FBlobStore || !record) return;
  const TRowLayout& layout = FRowStore->Layout();
  for (int c = 0; c < layout.ColumnCount(); ++c) {
    const TSlotInfo& slot = layout.Slot(c);
    if (slot.Kind != TSlotKind::BlobId || !ReleasesBlob(slot.DataType)) continue;
    int32_t key = layout.GetInt32(record, c);
    if (key > 0) FBlobStore->Remove(key, c + 1);
  }
}

// Blob entries made for a record whose edit or insert is dropped belong to no row.
void TLinkCustomDataset::ReleaseEditBlobs() {
  if (!FBlobStore || FEditBuffer.empty() || !FRowStore) return;
  const TRowLayout& layout = FRowStore->Layout();
  // In edit state, keys equal to the stored row's are still in use and are kept; in insert state
  // every positive key in the buffer belongs only to the dropped record.
  const char* stored = State() == TDataSetState::dsEdit && FCurRec >= 0 && FCurRec < FRowStore->Count()
                           ? FRowStore->RowData(FCurRec)
                           : nullptr;
  for (int c = 0; c < layout.ColumnCount(); ++c) {
    if (layout.Slot(c).Kind != TSlotKind::BlobId) continue;
    int32_t key = layout.GetInt32(FEditBuffer.data(), c);
    if (key <= 0) continue;
    if (stored && layout.GetInt32(stored, c) == key) continue;
    FBlobStore->Remove(key, c + 1);
  }
}

}  // namespace hourglide
