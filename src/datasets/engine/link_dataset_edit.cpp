/*
 * Implements row editing over the row store: InternalEdit and InternalInsert fill FEditBuffer, and
 * InternalPost copies that buffer into a row, giving a new row an id of FCounter + 1.
 * InternalCancel and InternalDelete release blobs and drop the buffer. All of them share FCurRec
 * (the current row index, -1 when there is none), FActiveData (that row's data) and FCounter (the
 * last id given out). An edit or insert must come before the post or cancel that ends it.
 */
#include "datasets/engine/link_dataset.h"

#include <algorithm>
#include <cstring>

#include "common/value_guard.h"
#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"
#include "datasets/engine/link_dataset_parts.h"

namespace hourglide {

using namespace link_dataset_parts;

// --- Editing ----------------------------------------------------------------------------

void TLinkCustomDataset::InternalEdit() {
  // The edit works on a copy of the current row's bytes held in the member, so cancelling only has
  // to drop the buffer.
  FEditBuffer = FRowStore->RowImage(FCurRec);
  FEditAppend = false;
}

void TLinkCustomDataset::InternalInsert(bool append) {
  // Inserting before any store exists builds one first, because RecordSize is needed to size the
  // blank buffer.
  if (!FRowStore) BuildRowStore(false);
  // A new row starts as RecordSize zero bytes.
  FEditBuffer.assign(static_cast<size_t>(FRowStore->RecordSize()), '\0');
  FEditAppend = append;
  if (append && RecordCount() > 0) {
    // Cancelling an append leaves the cursor on the last row.
    FCurRec = RecordCount() - 1;
    FActiveData = FRowStore->RowData(FCurRec);
  }
}

void TLinkCustomDataset::InternalPost() {
  if (State() == TDataSetState::dsEdit) {
    FRowStore->CopyBufferToRow(FCurRec, FEditBuffer);
  } else {
    // FCounter only moves once the post goes ahead, so a cancelled insert uses no id.
    int32_t id = FCounter + 1;
    int index;
    // An insert goes in at the cursor, with -1 clamped to 0. An append, or any insert into an
    // empty set, goes at the end.
    if (!FEditAppend && RecordCount() > 0)
      index = FRowStore->InsertRow(std::max(FCurRec, 0), id);
    else
      index = FRowStore->AppendRow(id);
    FCounter = id;
    FRowStore->CopyBufferToRow(index, FEditBuffer);
    // The cursor follows the posted row to the index it was stored at.
    FCurRec = index;
  }
  FEditBuffer.clear();
  FActiveData = FRowStore->RowData(FCurRec);
  // Any post marks the data as changed since load, and the blob snapshot of the edit is no longer
  // needed.
  FModifiedSinceLoad = true;
  FBlobSnapshot.clear();
}

void TLinkCustomDataset::InternalCancel() {
  // Blobs made during the edit are released before the buffer that refers to them is dropped.
  ReleaseEditBlobs();
  FEditBuffer.clear();
  FBlobSnapshot.clear();
  // The range check covers a cancelled insert into an empty set, where FCurRec is still -1.
  if (FRowStore && FCurRec >= 0 && FCurRec < FRowStore->Count()) FActiveData = FRowStore->RowData(FCurRec);
}

void TLinkCustomDataset::InternalDelete() {
  if (!FRowStore || FCurRec < 0 || FCurRec >= FRowStore->Count()) DatabaseError("Cannot perform this operation on an empty dataset");
  if (State() == TDataSetState::dsEdit) ReleaseEditBlobs();
  // The row's blobs are released while its data can still be read, before the row itself is
  // removed.
  ReleaseRowBlobs(FRowStore->RowData(FCurRec));
  FRowStore->DeleteRow(FCurRec);
  FEditBuffer.clear();
  // Deleting the last row moves the cursor up one. For example, with 5 rows and index 4 deleted,
  // the count becomes 4 and the cursor 3. Deleting the only row leaves -1.
  if (FCurRec >= FRowStore->Count()) --FCurRec;
  FActiveData = nullptr;
  FModifiedSinceLoad = true;
}

void TLinkCustomDataset::SetCurrentRowId(int32_t rowId) {
  // This is ignored when there is no current row.
  if (!FRowStore || FCurRec < 0 || FCurRec >= FRowStore->Count()) return;
  FRowStore->SetRowId(FCurRec, rowId);
  // The counter is raised to any id that is kept, so later posts, which use FCounter + 1, do not
  // reuse it.
  FCounter = std::max(FCounter, rowId);
}

void TLinkCustomDataset::EmptyDataSet() {
  if (!Active()) return;
  CheckBrowseMode();
  {
    ValueGuard<bool> emptying(FEmptying, true);
    ControlsGuard guard(*this);
    if (!Filtered()) {
      // Every row goes: no need to walk them one by one.
      if (FRowStore) FRowStore->Clear();
      if (FBlobStore) FBlobStore->Clear();
      FCurRec = -1;
      FActiveData = nullptr;
      FModifiedSinceLoad = true;
      ResyncRecord();
    } else {
      // With a filter on, only the visible rows go, one Delete at a time. Hidden rows keep their
      // ids, which is why the counter is taken from what remains.
      if (!HasActiveRecord()) First();
      while (HasActiveRecord()) Delete();
    }
  }
  FCounter = FRowStore ? FRowStore->HighestRowId() : 0;
}

}  // namespace hourglide
