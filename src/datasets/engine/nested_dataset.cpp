/*
 * Keeps a nested data set in step with one field of its parent's current row. A private
 * ParentLink, attached through FParentSource, reacts to the parent: it reloads through
 * LoadFromParent when the parent scrolls or changes, writes back through SaveToParent when the
 * parent checks browse mode, and closes and re-waits when the parent closes. Opening while the
 * parent is closed sets a temporary dsOpening state and registers this object as an open waiter,
 * and ParentOpened then finishes the open. FLoading stops loads, saves and parent edits from
 * starting while a load is running. Edits, inserts and deletes first put the parent into edit
 * state, and delta records carry the parent's row id next to the nested row id.
 */
#include "datasets/engine/nested_dataset.h"

namespace hourglide {

namespace {

bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

}  // namespace

// Follows the parent: reloads when it moves or changes its row, saves the
// nested rows when it checks for pending changes, waits again when it closes.
class TLinkNestedDataSet::ParentLink : public TDataLink {
 public:
  explicit ParentLink(TLinkNestedDataSet* nested) : FNested(nested) {}

 protected:
  void ActiveChanged() override {
    if (Active()) return;  // the parent's after-open step opens waiting data sets
    // With no data set behind the source the parent reference is dropped, so the reopen below is
    // skipped and the data set stays closed; with a parent still set, the reopen puts it back into
    // dsOpening.
    if (!DataSet()) FNested->FParent = nullptr;
    if (FNested->Active()) {
      FNested->Close();
      if (FNested->FParent) FNested->SetActive(true);  // waits for the parent
    }
  }
  // Skipped while FLoading is set, so a load in progress does not start another one.
  void DataSetChanged() override {
    if (FNested->Active() && !FNested->FLoading) FNested->LoadFromParent();
  }
  void DataSetScrolled(int) override { DataSetChanged(); }
  void LayoutChanged() override { DataSetChanged(); }
  void RecordChanged(TField*) override {}
  // Writes the nested rows while the parent may still be in edit or insert state, the only parent
  // states in which SaveToParent writes.
  void CheckBrowseMode() override { FNested->SaveToParent(); }

 private:
  TLinkNestedDataSet* FNested;
};

TLinkNestedDataSet::TLinkNestedDataSet(std::string name)
    : TLink2AuditDataset(std::move(name)), FParentLink(std::make_unique<ParentLink>(this)) {}

TLinkNestedDataSet::~TLinkNestedDataSet() {
  // A data set still waiting is taken off the parent's waiter list so the parent does not call
  // ParentOpened on a destroyed object.
  if (State() == TDataSetState::dsOpening) {
    if (TLinkCustomDataset* parent = ParentDataSet()) parent->RemoveOpenWaiter(this);
    RestoreState(TDataSetState::dsInactive);
  }
  if (Active()) {
    SetInternalCopy(true);
    try {
      // Errors from closing are swallowed because a destructor must not throw.
      Close();
    } catch (...) {
    }
  }
  // Detaching the link stops parent notifications from reaching this object once it is gone.
  FParentLink->SetDataSource(nullptr);
}

TField* TLinkNestedDataSet::DataSetField() const {
  // Looked up on each call, so it returns null when no parent is set or the parent lacks the
  // field.
  return FParent ? FParent->FindField(FDataSetFieldName) : nullptr;
}

void TLinkNestedDataSet::SetDataSetField(TField* field) {
  CheckInactive();
  // A field whose data set is not a TLinkCustomDataset leaves no parent and an empty field name.
  FParent = field ? dynamic_cast<TLinkCustomDataset*>(field->DataSet()) : nullptr;
  FDataSetFieldName = FParent ? field->FieldName() : std::string();
  FParentSource.SetDataSet(FParent);
  FParentLink->SetDataSource(&FParentSource);
}

void TLinkNestedDataSet::SetActive(bool value) {
  // Closing while waiting only deregisters and drops the temporary state; the data set never
  // opened, so there is nothing to close.
  if (!value && State() == TDataSetState::dsOpening) {
    if (TLinkCustomDataset* parent = ParentDataSet()) parent->RemoveOpenWaiter(this);
    RestoreState(TDataSetState::dsInactive);
    return;
  }
  // Closes, repeated opens and opens made during a load go straight to the base class.
  if (!value || Active() || FLoading) {
    TLink2AuditDataset::SetActive(value);
    return;
  }
  if (!FParent) throw Exception("DataSetField is undefined !");
  TLinkCustomDataset* parent = FParent;
  if (!parent->Active()) {
    // Entering dsOpening only once keeps repeated opens from registering as a waiter twice.
    if (State() != TDataSetState::dsOpening) {
      SetTempState(TDataSetState::dsOpening);
      parent->AddOpenWaiter(this);
    }
    return;
  }
  // Drops a leftover dsOpening state before the rows are loaded and the data set really opens.
  RestoreState(TDataSetState::dsInactive);
  LoadFromParent();
  TLink2AuditDataset::SetActive(true);
}

void TLinkNestedDataSet::ParentOpened() {
  // Ignored unless waiting; open errors go to HandleDataSetException rather than into the parent's
  // open.
  if (State() != TDataSetState::dsOpening) return;
  RestoreState(TDataSetState::dsInactive);
  try {
    SetActive(true);
  } catch (const std::exception& e) {
    HandleDataSetException(e);
  }
}

void TLinkNestedDataSet::ParentDestroyed(TLinkCustomDataset* parent) {
  if (FParent == parent) FParent = nullptr;
  if (State() == TDataSetState::dsOpening) RestoreState(TDataSetState::dsInactive);
}

void TLinkNestedDataSet::LoadFromParent() {
  TLinkCustomDataset* parent = ParentDataSet();
  if (!parent) return;
  // Restoring the previous value, not false, keeps an outer load's flag set when loads nest.
  bool wasLoading = FLoading;
  FLoading = true;
  try {
    std::string bytes;
    TField* field = DataSetField();
    if (!field) throw EDatabaseError(parent->Name() + ": Field '" + FDataSetFieldName + "' not found");
    // A closed or empty parent yields no bytes, which clears the rows instead of loading.
    if (parent->Active() && !parent->IsEmpty()) parent->GetBlobData(*field, bytes);
    // An open data set replaces its rows in place; a closed one, reached from SetActive, loads the
    // whole image.
    if (bytes.empty()) {
      if (RowStore()) ClearRows();
    } else if (Active()) {
      LoadRowsFromString(bytes);
    } else {
      LoadFromString(bytes);
    }
  } catch (...) {
    FLoading = wasLoading;
    throw;
  }
  FLoading = wasLoading;
  // A fresh load counts as unmodified, so SaveToParent writes nothing until rows change; after a
  // failed load the flag is left as it was.
  SetModifiedSinceLoad(false);
}

void TLinkNestedDataSet::SaveToParent() {
  TLinkCustomDataset* parent = ParentDataSet();
  if (!parent || !Active() || FLoading) return;
  // Posts a pending nested edit first so it is part of the saved image.
  if (IsEditing(State())) CheckBrowseMode();
  // Writes only when rows changed and the parent is in edit or insert state, where it can take a
  // field value.
  if (!ModifiedSinceLoad() || !IsEditing(parent->State())) return;
  TField* field = DataSetField();
  if (!field) return;
  std::string image = SaveToString();
  parent->SetBlobData(*field, image);
  SetModifiedSinceLoad(false);
}

void TLinkNestedDataSet::EnsureParentEditing() {
  TLinkCustomDataset* parent = ParentDataSet();
  // Only a browsing parent with a current row is put into edit; an editing or empty parent, or a
  // load in progress, is left as it is.
  if (FLoading || !parent || !parent->Active() || parent->State() != TDataSetState::dsBrowse || parent->IsEmpty())
    return;
  parent->Edit();
}

void TLinkNestedDataSet::DoBeforeClose() {
  TLinkCustomDataset* parent = ParentDataSet();
  // A parent in edit or insert state is posted before the nested rows close.
  if (parent && IsEditing(parent->State())) parent->Post();
  TLink2AuditDataset::DoBeforeClose();
}

void TLinkNestedDataSet::DoBeforeEdit() {
  EnsureParentEditing();
  TLink2AuditDataset::DoBeforeEdit();
}

void TLinkNestedDataSet::DoBeforeInsert() {
  EnsureParentEditing();
  TLink2AuditDataset::DoBeforeInsert();
}

void TLinkNestedDataSet::DoBeforeDelete() {
  EnsureParentEditing();
  TLink2AuditDataset::DoBeforeDelete();
}

Variant TLinkNestedDataSet::DeltaKeyValues(int32_t rowId) const {
  TLinkCustomDataset* parent = ParentDataSet();
  // The key matches DeltaKeyFields: parent row 7 and nested row 3 give [7, 3]; with no parent the
  // first item is 0.
  int64_t parentId = parent ? parent->CurrentRowId() : 0;
  return Variant(std::vector<Variant>{Variant(parentId), Variant(static_cast<int64_t>(rowId))});
}

void TLinkNestedDataSet::FillDeltaRecord(TLinkDataSet& delta) {
  TLinkCustomDataset* parent = ParentDataSet();
  delta.FieldByName("MasterBookMark").SetAsInteger(parent ? parent->CurrentRowId() : 0);
}

void TLinkNestedDataSet::GotoDeltaRow() {
  TLinkCustomDataset* parent = ParentDataSet();
  TLinkDataSet* delta = DeltaDataSet();
  if (parent && delta) {
    int32_t parentRow = delta->FieldByName("MasterBookMark").AsInteger();
    // Moves the parent to the row recorded in MasterBookMark, when it differs and that bookmark is
    // still valid, before the base class finds the nested row.
    if (parent->CurrentRowId() != parentRow && parent->BookmarkValid(parentRow)) parent->GotoBookmark(parentRow);
  }
  TLink2AuditDataset::GotoDeltaRow();
}

}  // namespace hourglide
