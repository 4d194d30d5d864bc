/*
 * Keeps a change log beside a data set. A second in-memory data set, the delta, holds one record
 * per changed row: its row id in BookMark, the kind of change in Delta, and copies of the row's
 * values from before the first change. While recording is on, the edit, insert, delete, post and
 * cancel hooks add, change or drop these records. UpdateStatus and UpdatesPending read the log.
 * CancelUpdates and RevertRecord write logged values back into the rows with InternalCopy set and
 * the update method held at manual. Changes to the log are taken under the recursive FLock.
 */
#include "datasets/engine/audit_dataset.h"

#include "common/text.h"
#include "common/value_guard.h"
#include "datasets/wire/link_db_list.h"

namespace hourglide {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Two nulls are equal, and null against a value differs. Otherwise the string forms are compared.
bool FieldsDiffer(const TField& a, const TField& b) {
  if (a.IsNull() != b.IsNull()) return true;
  if (a.IsNull()) return false;
  return a.AsString() != b.AsString();
}

// Large integers go through AsLargeInt and other types through Value. A null source clears the
// target.
void CopyValue(const TField& from, TField& to) {
  if (from.IsNull())
    to.Clear();
  else if (from.DataType() == ftLargeint)
    to.SetAsLargeInt(from.AsLargeInt());
  else
    to.SetValue(from.Value());
}

}  // namespace

TLink2CustomAuditDataSet::TLink2CustomAuditDataSet(std::string name) : TLinkCustomDataset(std::move(name)) {}

TLink2CustomAuditDataSet::~TLink2CustomAuditDataSet() {
  // Exceptions from Close are swallowed during destruction.
  if (Active()) {
    SetInternalCopy(true);
    try {
      Close();
    } catch (...) {
    }
  }
  FDeltaDataSet.reset();
}

void TLink2CustomAuditDataSet::InternalClose() {
  TLinkCustomDataset::InternalClose();
  // Unapplied changes go with the rows they describe.
  FDeltaDataSet.reset();
  FPendingDelta.reset();
  // No edit is in progress after a close, so nothing is left for a cancel to drop.
  FHadDelta = false;
}

void TLink2CustomAuditDataSet::CreateDeltaDataSet() {
  Lock lock(FLock);
  // Any earlier log is dropped, and the new one starts empty.
  FDeltaDataSet.reset();
  auto delta = std::make_unique<TLinkDataSet>(Name() + "Delta");
  delta->SetDisposeOnClose(true);
  // MasterBookMark is added only when ExtraDeltaFields() is above 2. BookMark and Delta follow,
  // then copies of this data set's fields.
  if (ExtraDeltaFields() > 2) delta->AddFieldDefinition("MasterBookMark", ftInteger, 0);
  delta->AddFieldDefinition("BookMark", ftInteger, 0);
  delta->AddFieldDefinition("Delta", ftInteger, 0);
  delta->DefineFieldsFrom(*this, false);
  delta->BuildRowStore(false);
  delta->Open();
  FDeltaDataSet = std::move(delta);
  FPendingDelta.reset();
}

bool TLink2CustomAuditDataSet::HasDelta() {
  // On a match, Locate leaves the log's cursor on the row's record, and callers then read its
  // Delta field.
  if (!FDeltaDataSet || FDeltaDataSet->RecordCount() == 0) return false;
  return FDeltaDataSet->Locate(DeltaKeyFields(), DeltaKeyValues(CurrentRowId()), TLocateOptions());
}

bool TLink2CustomAuditDataSet::FindDelta() {
  if (!FDeltaDataSet) return false;
  TBookmark saved = FDeltaDataSet->GetBookmark();
  std::vector<TField*> keys = FDeltaDataSet->GetFieldList(DeltaKeyFields());
  Variant wanted = DeltaKeyValues(CurrentRowId());
  // A linear scan that stops on the match. Without one, the earlier position is restored.
  for (FDeltaDataSet->First(); !FDeltaDataSet->Eof(); FDeltaDataSet->Next()) {
    bool match = true;
    // With one key field the wanted value is element 0, and with several it is element i.
    for (size_t i = 0; i < keys.size() && match; ++i)
      match = keys[i]->AsInteger() == (keys.size() == 1 ? wanted[0] : wanted[i]).asInt64();
    if (match) return true;
  }
  if (saved && FDeltaDataSet->BookmarkValid(saved)) FDeltaDataSet->GotoBookmark(saved);
  return false;
}

void TLink2CustomAuditDataSet::RecordDelta(TDeltaKind kind) {
  // A log that is missing or has fewer value columns than this data set has fields is recreated
  // empty, which discards its records.
  if (!FDeltaDataSet || FDeltaDataSet->FieldCount() - ExtraDeltaFields() < FieldCount()) CreateDeltaDataSet();
  Lock lock(FLock);
  TLinkDataSet& delta = *FDeltaDataSet;
  // Every insert adds a record. An edit or delete adds one only when the row has none yet, so the
  // record keeps the values from before the first change.
  if (kind == dkInserted || !HasDelta()) {
    // An inserted row takes the next counter value as its id. Example: counter 41 gives 42.
    int32_t id = kind == dkInserted ? RowIdCounter() + 1 : CurrentRowId();
    delta.Append();
    try {
      delta.FieldByName("BookMark").SetAsInteger(id);
      delta.FieldByName("Delta").SetAsInteger(kind);
      for (TField* f : Fields())
        if (TField* copy = delta.FindField(f->FieldName())) CopyValue(*f, *copy);
      FillDeltaRecord(delta);
      delta.Post();
    } catch (...) {
      // A failure leaves no half-written record behind.
      delta.Cancel();
      throw;
    }
    // The new record is remembered so that DoAfterCancel can remove it. Deletes are not cancelled
    // that way.
    if (kind != dkDeleted) FPendingDelta = delta.CurrentRowId();
    return;
  }
  if (kind == dkDeleted) {
    // For an inserted row the record is removed. A modified row's record becomes a delete and
    // keeps the original values.
    if (delta.FieldByName("Delta").AsInteger() == dkInserted) {
      // The row never reached the server: nothing to apply for it.
      delta.Delete();
    } else {
      delta.Edit();
      delta.FieldByName("Delta").SetAsInteger(dkDeleted);
      delta.Post();
    }
  }
  // A further edit of a logged row keeps the values from before the first one.
}

// Only fields that have a copy in the log are compared. The log's cursor must already sit on the
// row's record, as HasDelta and FindDelta leave it.
bool TLink2CustomAuditDataSet::DiffersFromDelta() {
  if (!FDeltaDataSet) return false;
  for (TField* f : Fields()) {
    TField* copy = FDeltaDataSet->FindField(f->FieldName());
    if (copy && FieldsDiffer(*f, *copy)) return true;
  }
  return false;
}

// The insert state wins first, then the logged kind. A logged delete reads as unmodified. During
// an edit the row is modified only when its values differ from the logged ones.
TUpdateStatus TLink2CustomAuditDataSet::UpdateStatus() {
  if (State() == TDataSetState::dsInsert) return usInserted;
  if (!HasDelta()) return usUnmodified;
  int kind = FDeltaDataSet->FieldByName("Delta").AsInteger();
  if (kind == dkInserted) return usInserted;
  if (kind == dkDeleted) return usUnmodified;
  if (State() != TDataSetState::dsEdit) return usModified;
  if (!Modified()) return usUnmodified;
  return DiffersFromDelta() ? usModified : usUnmodified;
}

// Outside an edit, any record counts as pending. During an edit, a lone modified record counts
// only if the row differs from it. Example: one dkModified record while editing with Modified
// false gives false.
bool TLink2CustomAuditDataSet::UpdatesPending() {
  if (!FDeltaDataSet || FDeltaDataSet->RecordCount() == 0) return false;
  if (State() != TDataSetState::dsEdit) return true;
  if (FDeltaDataSet->FieldByName("Delta").AsInteger() != dkModified) return true;
  if (FDeltaDataSet->RecordCount() >= 2) return true;
  if (!Modified()) return false;
  return DiffersFromDelta();
}

// --- Hooks ----------------------------------------------------------------------------

void TLink2CustomAuditDataSet::DoBeforeEdit() {
  TLinkCustomDataset::DoBeforeEdit();
  if (!Recording()) return;
  // Whether this row had a record before this edit decides what a cancel drops.
  FHadDelta = HasDelta();
  FPendingDelta.reset();
  RecordDelta(dkModified);
}

void TLink2CustomAuditDataSet::DoAfterInsert() {
  TLinkCustomDataset::DoAfterInsert();
  if (!Recording()) return;
  FHadDelta = false;
  FPendingDelta.reset();
  // A newly inserted row has no earlier record to keep.
  RecordDelta(dkInserted);
}

void TLink2CustomAuditDataSet::DoBeforeDelete() {
  TLinkCustomDataset::DoBeforeDelete();
  if (!Recording()) return;
  RecordDelta(dkDeleted);
}

void TLink2CustomAuditDataSet::DoBeforePost() {
  TLinkCustomDataset::DoBeforePost();
  if (!Recording() || InternalCopy() || State() != TDataSetState::dsEdit) return;
  // An edit that leaves every value as logged leaves no trace. The values are
  // compared even when nothing was typed in this edit, so that an earlier,
  // real change of the row is never dropped.
  if (!HasDelta()) return;
  // Only a modified record is dropped. HasDelta left the cursor on it, so Delete removes this
  // row's record.
  if (FDeltaDataSet->FieldByName("Delta").AsInteger() != dkModified || DiffersFromDelta()) return;
  Lock lock(FLock);
  FDeltaDataSet->Delete();
}

void TLink2CustomAuditDataSet::DoAfterPost() {
  TLinkCustomDataset::DoAfterPost();
  // A posted change keeps its record, so no later cancel may remove it.
  FPendingDelta.reset();
}

void TLink2CustomAuditDataSet::DoAfterCancel() {
  TLinkCustomDataset::DoAfterCancel();
  if (!Recording() || InternalCopy()) return;
  // On cancel, a record made by this edit or insert is removed. A record from an earlier edit
  // stays, because it holds the older values.
  Lock lock(FLock);
  // The record this edit or insert made goes; one from an earlier edit stays.
  if (!FHadDelta && FPendingDelta && FDeltaDataSet && FDeltaDataSet->BookmarkValid(FPendingDelta)) {
    FDeltaDataSet->GotoBookmark(FPendingDelta);
    FDeltaDataSet->Delete();
  }
  FPendingDelta.reset();
  FHadDelta = false;
}

// --- Undo ----------------------------------------------------------------------------

void TLink2CustomAuditDataSet::RestoreFromDelta(bool insert) { RestoreFromDelta(insert, false); }

void TLink2CustomAuditDataSet::RestoreFromDelta(bool insert, bool append) {
  // Held at manual so that the replayed post sends nothing under umAfterPost. The guard restores
  // the method on every exit.
  ValueGuard<TLinkUpdateMethod> manual(FUpdateMethod, umManual);
  if (insert) {
    if (append)
      Append();
    else
      Insert();
  } else if (State() != TDataSetState::dsEdit) {
    Edit();
  }
  for (TField* f : Fields()) {
    // Fields that are not data fields, and read-only fields, are skipped.
    if (!f->IsDataField() || f->ReadOnly) continue;
    if (TField* copy = FDeltaDataSet->FindField(f->FieldName())) CopyValue(*copy, *f);
  }
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) {
    // BeforePost is taken away for the replayed post and put back on every exit.
    TDataSetNotifyEvent beforePost = std::move(BeforePost);
    BeforePost = nullptr;
    try {
      Post();
    } catch (...) {
      BeforePost = std::move(beforePost);
      throw;
    }
    BeforePost = std::move(beforePost);
    // A row put back keeps its identifier, so that bookmarks to it stay good.
    if (insert) {
      int32_t id = FDeltaDataSet->FieldByName("BookMark").AsInteger();
      // The logged id is reused only when it is positive and no other row holds it.
      if (id > 0 && RowStore()->FindRowId(id) < 0) SetCurrentRowId(id);
    }
  }
}

void TLink2CustomAuditDataSet::GotoDeltaRow() {
  int32_t target = FDeltaDataSet ? FDeltaDataSet->FieldByName("BookMark").AsInteger() : 0;
  // Stops at the first row whose id is not below the target, which relies on row ids rising in row
  // order. Without a log the target is 0 and the first row is used.
  First();
  while (!Eof() && CurrentRowId() < target) Next();
}

void TLink2CustomAuditDataSet::CancelUpdates() {
  if (!FDeltaDataSet) return;
  // The event, filter, scroll-event and internal-copy settings are saved, and the restore lambda
  // puts them back on both success and throw.
  TDataSetNotifyEvent beforePost = std::move(BeforePost);
  BeforePost = nullptr;
  const bool filtered = FFiltered;
  const bool scroll = ScrollEvents();
  const bool internal = InternalCopy();
  bool controlsDisabled = false;
  auto restore = [&] {
    SetScrollEvents(scroll);
    BeforePost = std::move(beforePost);
    FFiltered = filtered;
    SetInternalCopy(internal);
    if (controlsDisabled) EnableControls();
  };
  try {
    // A pending edit is posted first, so it is in the log and is undone too.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Post();
    if (FDeltaDataSet && FDeltaDataSet->RecordCount() > 0) {
      int32_t remembered = CurrentRowId();
      SetScrollEvents(false);
      SetInternalCopy(true);
      DisableControls();
      controlsDisabled = true;
      // The filter is switched off so that rows it hides can be reached.
      FFiltered = false;
      TLinkDataSet& delta = *FDeltaDataSet;
      for (delta.First(); !delta.Eof(); delta.Next()) {
        int32_t id = delta.FieldByName("BookMark").AsInteger();
        switch (delta.FieldByName("Delta").AsInteger()) {
          case dkModified:
            // A row that no longer exists is skipped.
            if (RowStore()->FindRowId(id) >= 0) {
              GotoBookmark(id);
              RestoreFromDelta(false, false);
            }
            break;
          case dkDeleted: {
            GotoDeltaRow();
            // Past every remaining row: the row comes back at the end.
            bool atEnd = Eof() || CurrentRowId() < id;
            // Example: for a deleted row with id 7, GotoDeltaRow stops on the first row with id 7
            // or more, say 9, and the row is inserted before it. If every id is below 7, it is
            // appended.
            RestoreFromDelta(true, atEnd);
            Refresh();
            break;
          }
          case dkInserted:
            if (RowStore()->FindRowId(id) >= 0) {
              GotoBookmark(id);
              ValueGuard<TLinkUpdateMethod> manual(FUpdateMethod, umManual);
              Delete();
              // The remembered row is gone, so the position is not restored to it.
              if (id == remembered) remembered = 0;
            }
            break;
        }
      }
      if (remembered > 0 && RowStore()->FindRowId(remembered) >= 0) GotoBookmark(remembered);
      // The log is emptied only after every record has been replayed.
      delta.EmptyDataSet();
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // Refreshed when a filter was on, so that the filter applies again.
  if (Active() && filtered) Refresh();
}

bool TLink2CustomAuditDataSet::RevertRecord() {
  if (!FDeltaDataSet) return false;
  DisableControls();
  Lock lock(FLock);
  const bool internal = InternalCopy();
  SetInternalCopy(true);
  bool result = false;
  try {
    if (FindDelta()) {
      int kind = FDeltaDataSet->FieldByName("Delta").AsInteger();
      // A record still being inserted is cancelled and its log entry dropped. Otherwise the values
      // are restored. A modified record is dropped when no difference remains, and the result is
      // true when the record stays in the log.
      if (kind == dkInserted && State() == TDataSetState::dsInsert) {
        Cancel();
        FDeltaDataSet->Delete();
      } else {
        RestoreFromDelta(false, false);
        if (kind == dkModified && !DiffersFromDelta())
          FDeltaDataSet->Delete();
        else
          result = true;
      }
    }
  } catch (...) {
    SetInternalCopy(internal);
    EnableControls();
    throw;
  }
  SetInternalCopy(internal);
  EnableControls();
  return result;
}

void TLink2CustomAuditDataSet::StampInsertedRow() {
  if (!FDeltaDataSet || FDeltaDataSet->RecordCount() == 0 || FDeltaDataSet->IsEmpty()) return;
  Lock lock(FLock);
  TLinkDataSet& delta = *FDeltaDataSet;
  // Only a current log record of kind inserted whose BookMark is still 0 gets the row's id.
  if (delta.FieldByName("Delta").AsInteger() != dkInserted || delta.FieldByName("BookMark").AsInteger() != 0) return;
  delta.Edit();
  delta.FieldByName("BookMark").SetAsInteger(CurrentRowId());
  delta.Post();
}

void TLink2CustomAuditDataSet::EmptyDataSet() {
  if (!Active()) return;
  // CheckBrowseMode ends an edit in progress before the rows go.
  CheckBrowseMode();
  {
    // Held at manual so that emptying the rows sends no deletes.
    ValueGuard<TLinkUpdateMethod> manual(FUpdateMethod, umManual);
    TLinkCustomDataset::EmptyDataSet();
    if (FDeltaDataSet) FDeltaDataSet->EmptyDataSet();
  }
  if (FDeltaDataSet) FDeltaDataSet->EmptyDataSet();
  FPendingDelta.reset();
}

}  // namespace hourglide
