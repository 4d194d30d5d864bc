/*
 * Builds and rebuilds the row store's column layout. AddFieldDefinition collects definitions as
 * FastFields lines, and BuildRowStore turns those lines, or the persistent data fields, into
 * columns, keeping stored rows when the columns have not changed. CloneStructure, CopyFrom,
 * DefineFieldsFrom and AppendRowsFrom take structure and rows from another dataset, turning BCD
 * into float and, in DefineFieldsFrom, graphic and formatted memo into blob. ResetStructure and
 * DisposeLinkList remove the fields and free the store. RowsChanged re-syncs the counter and
 * cursor after the rows change.
 */
#include "datasets/engine/link_dataset.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "common/value_guard.h"
#include "datasets/wire/block_decoder.h"
#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"
#include "datasets/engine/link_dataset_parts.h"

namespace hourglide {

using namespace link_dataset_parts;

namespace {

TFieldType CopiedType(TFieldType t) {
  if (t == ftGraphic || t == ftFmtMemo) return ftBlob;
  if (t == ftBCD) return ftFloat;
  return t;
}

}  // namespace

// --- Structure ----------------------------------------------------------------------------

void TLinkCustomDataset::AddFieldDefinition(const std::string& name, TFieldType type, int size) {
  // A GUID definition always gets size 38, whatever size is passed.
  FFastFields.push_back(FastFieldsLine(name, type, type == ftGuid ? 38 : size));
}

void TLinkCustomDataset::BuildRowStore(bool clearFieldDefs) {
  if (!FRowStore) FRowStore = std::make_unique<TLinkDBList>();
  struct Column {
    std::string name;
    TFieldType type;
    int size;
  };
  std::vector<Column> columns;
  bool rebuild = false;
  // First case: persistent fields with no FastFields lines, where only data fields become columns.
  // Second case: FastFields lines with no fields or an empty store, where lines that fail to parse
  // are dropped. Otherwise the stored layout is kept.
  if (!DefaultFields() && FFastFields.empty()) {
    for (TField* f : Fields())
      if (f->IsDataField()) columns.push_back({f->FieldName(), f->DataType(), f->Size()});
    rebuild = true;
  } else if (!FFastFields.empty() && (FieldCount() == 0 || FRowStore->Fields().Count() == 0)) {
    if (clearFieldDefs) FieldDefs().clear();
    for (const std::string& line : FFastFields) {
      Column c;
      if (ParseFastField(line, c.name, c.type, c.size)) columns.push_back(c);
    }
    rebuild = true;
  }
  if (rebuild) {
    // Rows already stored stay when the columns are the same ones.
    const TLinkFieldList& current = FRowStore->Fields();
    // Columns match on name (case-insensitive), type and slot size. SlotSize is used because the
    // store keeps the slot size, not the size that was asked for.
    bool same = current.Count() == static_cast<int>(columns.size());
    for (int i = 0; same && i < current.Count(); ++i) {
      same = SameText(current[i].FieldName, columns[i].name) && current[i].DataType == columns[i].type &&
             current[i].Size == TLinkFieldList::SlotSize(columns[i].type, columns[i].size);
    }
    if (!same) {
      // Any difference drops all rows and blobs, since the old row bytes no longer fit the new
      // layout.
      FRowStore->Reset();
      if (FBlobStore) FBlobStore->Clear();
      for (const Column& c : columns) FRowStore->AddColumn(c.name, c.type, c.size);
    }
  }
  // The layout is finalised and cached in every case, including when nothing was rebuilt.
  FRowStore->FinalizeLayout();
  CacheLayout();
}

void TLinkCustomDataset::DisposeLinkList() {
  FRowStore.reset();
  // The cached layout is refreshed after the store is freed, so it no longer refers to the old
  // store.
  CacheLayout();
  if (FBlobStore) FBlobStore->Clear();
  FDisposeOnClose = false;
  FCurRec = -1;
  FActiveData = nullptr;
}

void TLinkCustomDataset::ResetStructure() {
  if (Active()) {
    FDisposeOnClose = true;
    Close();
  }
  while (!Fields().empty()) RemoveField(Fields().back());
  FieldDefs().clear();
  FFastFields.clear();
  DisposeLinkList();
}

void TLinkCustomDataset::DefineFieldsFrom(TDataSet& source, bool reset) {
  const std::vector<TField*>& theirs = source.Fields();
  if (!theirs.empty() && theirs.size() == Fields().size()) {
    bool same = true;
    for (size_t i = 0; same && i < theirs.size(); ++i) {
      const TField* a = Fields()[i];
      const TField* b = theirs[i];
      same = (SameText(a->FieldName(), b->FieldName()) && a->DataType() == CopiedType(b->DataType())) ||
             a->Size() == b->Size();
    }
    if (same) return;
  }
  // Without reset, the new definitions are added after those already collected.
  if (reset) ResetStructure();
  for (const TField* f : theirs) AddFieldDefinition(f->FieldName(), CopiedType(f->DataType()), f->Size());
}

void TLinkCustomDataset::CloneStructure(TDataSet& source) {
  Close();
  // The list is copied first because RemoveField changes Fields() while the loop runs.
  std::vector<TField*> persistent = Fields();
  if (!DefaultFields()) {
    for (TField* f : persistent) {
      // Only data fields are checked. A persistent data field with no source field of the same
      // name and exact type is removed.
      if (!f->IsDataField()) continue;
      bool found = false;
      for (const TField* s : source.Fields())
        if (SameText(s->FieldName(), f->FieldName()) && s->DataType() == f->DataType()) found = true;
      if (!found) RemoveField(f);
    }
  }
  FieldDefs().clear();
  FFastFields.clear();
  DisposeLinkList();
  for (const TField* f : source.Fields())
    AddFieldDefinition(f->FieldName(), f->DataType() == ftBCD ? ftFloat : f->DataType(), f->Size());
  // Passing true also clears FieldDefs before the columns are built from the FastFields lines.
  BuildRowStore(true);
}

void TLinkCustomDataset::CopyFrom(TDataSet& source, bool keepIds) {
  // CopyFrom drops every field first, persistent ones included, before taking the source's fields.
  ResetStructure();
  for (const TField* f : source.Fields())
    AddFieldDefinition(f->FieldName(), f->DataType() == ftBCD ? ftFloat : f->DataType(), f->Size());
  BuildRowStore(true);
  {
    // Both flags are restored by the guards even if Open or the copy throws. DoAfterOpen runs only
    // after a successful copy, once the flags are restored.
    ValueGuard<bool> internal(FInternalCopy, true);
    ValueGuard<bool> copying(FCopyFrom, true);
    Open();
    AppendRowsFrom(source, true, keepIds);
  }
  DoAfterOpen();
}

void TLinkCustomDataset::AppendRowsFrom(TDataSet& source, bool withBlobs, bool keepIds) {
  // An inactive or empty source changes nothing, and this dataset is not even opened.
  if (!source.Active() || source.IsEmpty()) return;
  ControlsGuard guard(*this);
  if (!Active()) Open();
  auto* linkSource = dynamic_cast<TLinkCustomDataset*>(&source);
  TBookmark saved = source.GetBookmark();
  ControlsGuard sourceGuard(source);
  std::vector<std::pair<TField*, TField*>> pairs;
  for (TField* from : source.Fields()) {
    // Fields are paired by name, to data fields only, and blob fields are left out when withBlobs
    // is false.
    if (!withBlobs && IsBlobFieldType(from->DataType())) continue;
    TField* to = FindField(from->FieldName());
    if (to && to->IsDataField()) pairs.emplace_back(from, to);
  }
  // The destructor returns the source to its saved bookmark on every exit path, and it swallows
  // errors so that they do not replace an exception already in flight.
  struct Restore {
    TDataSet& source;
    TBookmark saved;
    ~Restore() {
      try {
        if (saved && source.BookmarkValid(saved)) source.GotoBookmark(saved);
      } catch (...) {
      }
    }
  } restore{source, saved};
  for (source.First(); !source.Eof(); source.Next()) {
    Append();
    try {
      for (auto& [from, to] : pairs) {
        if (from->IsNull())
          to->Clear();
        else if (from->DataType() == ftLargeint)
          to->SetAsLargeInt(from->AsLargeInt());
        else
          to->SetValue(from->Value());
      }
      Post();
    } catch (...) {
      // A row that fails part-way is cancelled, so no half-filled row is posted, and then the
      // error is passed on.
      Cancel();
      throw;
    }
    if (keepIds) {
      // The id comes from the source row's id for a link dataset and from its bookmark otherwise.
      // Zero or less, including a missing bookmark, keeps the new id.
      int32_t id = linkSource ? linkSource->CurrentRowId() : source.GetBookmark().value_or(0);
      if (id > 0) SetCurrentRowId(id);
    }
  }
  First();
}

void TLinkCustomDataset::ClearRows() {
  if (FRowStore) FRowStore->Clear();
  if (FBlobStore) FBlobStore->Clear();
  FCurRec = -1;
  // Unlike EmptyDataSet, the counter starts again from 0.
  FCounter = 0;
  FActiveData = nullptr;
  FEditBuffer.clear();
  if (Active()) {
    // The edit state is dropped directly because the edit buffer has already been cleared above.
    if (IsEditing(State())) SetState(TDataSetState::dsBrowse);
    ResyncRecord();
  }
}

void TLinkCustomDataset::CopyFieldProperties(TDataSet& target) {
  for (TField* f : Fields()) {
    TField* t = target.FindField(f->FieldName());
    // Only target fields with the same name and the same type are updated, and each is then moved
    // to the source field's index.
    if (!t || t->DataType() != f->DataType()) continue;
    t->DisplayLabel = f->DisplayLabel;
    t->DisplayWidth = f->DisplayWidth;
    t->Tag = f->Tag;
    t->ReadOnly = f->ReadOnly;
    t->Alignment = f->Alignment;
    t->Required = f->Required;
    t->Visible = f->Visible;
    t->EditMask = f->EditMask;
    t->DisplayFormat = f->DisplayFormat;
    t->EditFormat = f->EditFormat;
    target.MoveField(t, f->Index());
  }
}

void TLinkCustomDataset::RowsChanged() {
  DeriveCounter();
  if (Active() && State() == TDataSetState::dsBrowse) {
    // The cursor is clamped to the new row count. For example, 3 rows with FCurRec 5 gives 2, and
    // no rows gives -1.
    if (FCurRec >= RecordCount()) FCurRec = RecordCount() - 1;
    ResyncRecord();
  }
}

}  // namespace hourglide
