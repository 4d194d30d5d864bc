/*
 * Runs the base data set's lifecycle on top of the Internal* and GetRecord hooks that subclasses
 * supply. Opening builds and binds the fields, then fetches the first row. Moving the cursor goes
 * through Fetch, which keeps Bof, Eof and the has-record flag. Edit, Insert/Append, Post, Cancel
 * and Delete each change state, with before and after hooks around them. Field values pass through
 * GetFieldData and SetFieldData, and calculated fields live in per-data-set slot buffers. Each
 * change is announced through DataEvent, which marks field changes as modifications and forwards
 * to the attached sources unless controls are disabled.
 */
#include "datasets/engine/dataset.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace hourglide {

namespace {

bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

}  // namespace

TDataSet::TDataSet(std::string name) : FName(std::move(name)) {}

TDataSet::~TDataSet() {
  // Subclasses close in their own destructor; what is left here is unhooking.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->SetDataSet(nullptr);
  for (auto& f : FFieldStore) f->FDataSet = nullptr;
}

// --- Opening and closing -------------------------------------------------------

void TDataSet::Open() { SetActive(true); }
void TDataSet::Close() { SetActive(false); }

// Opening runs BeforeOpen, then the cursor, then AfterOpen, and calls AfterScroll only when a
// first row was fetched; closing cancels an edit in progress before the state drops to inactive.
void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoBeforeOpen();
    OpenCursor();
    DoAfterOpen();
    if (FHasRecord) DoAfterScroll();
  } else {
    DoBeforeClose();
    // A pending edit is dropped with the cursor.
    if (IsEditing(FState)) InternalCancel();
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    DoAfterClose();
  }
}

// If the open or the field binding fails, the cursor is closed, the fields are unbound, default
// fields are dropped and the state is forced to inactive with no notification. Errors from
// InternalClose are swallowed so that the original error is the one rethrown.
void TDataSet::OpenCursor() {
  try {
    InternalOpen();
    if (FDefaultFields) CreateFields();
    BindFields(true);
  } catch (...) {
    try {
      InternalClose();
    } catch (...) {
    }
    BindFields(false);
    DestroyDefaultFields();
    FState = TDataSetState::dsInactive;
    throw;
  }
  // The state is set directly rather than through SetState, so the deUpdateState at the end is the
  // only notice the links get for the open.
  FHasRecord = false;
  FState = TDataSetState::dsBrowse;
  FModified = false;
  // Bof is always true after opening, and Eof is true only when no first row could be fetched.
  InternalFirst();
  bool found = false;
  try {
    found = Fetch(TGetMode::gmNext);
  } catch (...) {
    // A filter that cannot be read fails the open: the data set stays closed.
    FState = TDataSetState::dsInactive;
    try {
      // A failure while closing is swallowed so that the fetch error is the one that propagates.
      CloseCursor();
    } catch (...) {
    }
    throw;
  }
  FBof = true;
  FEof = !found;
  DataEvent(TDataEvent::deUpdateState);
}

// The flags are cleared before InternalClose, and the fields are unbound and default fields
// dropped whether or not InternalClose throws.
void TDataSet::CloseCursor() {
  FHasRecord = false;
  FBof = FEof = true;
  try {
    InternalClose();
  } catch (...) {
    BindFields(false);
    DestroyDefaultFields();
    throw;
  }
  BindFields(false);
  DestroyDefaultFields();
}

// One field is made per definition, in definition order, so each FIndex equals its position;
// FFieldStore owns the field and FFields holds the raw pointer.
void TDataSet::CreateFields() {
  for (const TFieldDef& def : FFieldDefs) {
    std::unique_ptr<TField> field = hourglide::CreateField(def.DataType, def.Name, def.Size);
    field->Required = def.Required;
    field->FDataSet = this;
    field->FIndex = static_cast<int>(FFields.size());
    FFields.push_back(field.get());
    FFieldStore.push_back(std::move(field));
  }
}

// While binding, non-data fields get consecutive calc slots and data fields take FieldNo from the
// definition whose name matches case-insensitively. For example, fields [Name, Total, Tax] with
// Total and Tax not data fields give Total slot 0, Tax slot 1 and a count of 2. Unbinding leaves
// the count at 0.
void TDataSet::BindFields(bool binding) {
  FCalcFieldCount = 0;
  for (TField* f : FFields) {
    f->FCalcIndex = -1;
    if (!f->IsDataField()) {
      f->FFieldNo = 0;
      f->FCalcIndex = binding ? FCalcFieldCount++ : -1;
      continue;
    }
    // Unbinding resets only the calc index, so a data field keeps its old FFieldNo.
    if (!binding) continue;
    const TFieldDef* found = nullptr;
    for (const TFieldDef& def : FFieldDefs)
      if (SameText(def.Name, f->FieldName())) {
        found = &def;
        break;
      }
    // DatabaseError throws, so found is never null on the next line.
    if (!found) DatabaseError(FName + ":Field '" + f->FieldName() + "' not found");
    f->FFieldNo = found->FieldNo;
  }
  // The slot buffers are resized to the slot count and emptied, so each slot starts without a
  // value.
  FCalcData.assign(FCalcFieldCount, std::string());
  FCalcHasValue.assign(FCalcFieldCount, 0);
}

// Fields added with AddField survive a close; only default fields are rebuilt from the definitions
// on each open.
void TDataSet::DestroyDefaultFields() {
  if (!FDefaultFields) return;
  FFields.clear();
  FFieldStore.clear();
}

// Fields can be added only while the data set is closed.
TField* TDataSet::AddField(std::unique_ptr<TField> field) {
  CheckInactive();
  if (FDefaultFields) {
    // The first persistent field replaces any default fields left over.
    FFields.clear();
    FFieldStore.clear();
    FDefaultFields = false;
  }
  field->FDataSet = this;
  field->FIndex = static_cast<int>(FFields.size());
  FFields.push_back(field.get());
  FFieldStore.push_back(std::move(field));
  return FFields.back();
}

// The index is clamped after the field is taken out. For example, moving a field to index 10 among
// 3 fields puts it last, at 2. Every FIndex is then renumbered.
void TDataSet::MoveField(TField* field, int index) {
  auto it = std::find(FFields.begin(), FFields.end(), field);
  if (it == FFields.end()) return;
  FFields.erase(it);
  index = std::clamp(index, 0, static_cast<int>(FFields.size()));
  FFields.insert(FFields.begin() + index, field);
  for (size_t i = 0; i < FFields.size(); ++i) FFields[i]->FIndex = static_cast<int>(i);
  DataEvent(TDataEvent::deLayoutChange);
}

// Erasing the field from FFieldStore destroys it, so the caller's pointer is dangling afterwards.
// Removing the last field goes back to default fields, so the next open builds them from the
// definitions.
void TDataSet::RemoveField(TField* field) {
  auto it = std::find(FFields.begin(), FFields.end(), field);
  if (it == FFields.end()) return;
  FFields.erase(it);
  for (size_t i = 0; i < FFields.size(); ++i) FFields[i]->FIndex = static_cast<int>(i);
  FFieldStore.erase(std::remove_if(FFieldStore.begin(), FFieldStore.end(),
                                   [field](const std::unique_ptr<TField>& f) { return f.get() == field; }),
                    FFieldStore.end());
  if (FFields.empty()) FDefaultFields = true;
}

// --- State ----------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
  // A real state change always clears FModified and notifies the links.
  if (FState == state) return;
  FState = state;
  FModified = false;
  DataEvent(TDataEvent::deUpdateState);
}

// SetTempState and RestoreState switch the state without clearing FModified or notifying anyone,
// for brief internal states such as dsCalcFields.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  TDataSetState old = FState;
  FState = state;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) { FState = state; }

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::DatabaseError(const std::string& message) const { throw EDatabaseError(message); }

// Only EDatabaseError is caught. With no handler the action stays daFail and the error is
// rethrown; daAbort becomes a silent EAbort; any other action runs the operation again, as often
// as the handler keeps asking.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent) {
  for (;;) {
    try {
      operation();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = TDataAction::daFail;
      if (errorEvent) errorEvent(this, e, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort();
    }
  }
}

// --- Cursor ----------------------------------------------------------------------

bool TDataSet::Fetch(TGetMode mode) {
  // FHasRecord is set only on success, and a failed fetch leaves it unchanged, which is why
  // callers clear it before fetching.
  if (GetRecord(mode, false) == TGetResult::grOK) {
    FHasRecord = true;
    return true;
  }
  return false;
}

void TDataSet::ClearActiveRecord() {
  FHasRecord = false;
  FBof = FEof = true;
}

// A data set in edit or insert counts as non-empty even when no row was fetched.
bool TDataSet::IsEmpty() const { return !Active() || (!FHasRecord && !IsEditing(FState)); }

// After First, Bof is always true, and Eof is true only when there was no row to fetch.
void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalFirst();
  FHasRecord = false;
  bool found = Fetch(TGetMode::gmNext);
  FBof = true;
  FEof = !found;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

// Last mirrors First: Eof is always true, and Bof is true only when no row was fetched.
void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalLast();
  FHasRecord = false;
  bool found = Fetch(TGetMode::gmPrior);
  FEof = true;
  FBof = !found;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Each step fetches one row. For example, distance 3 with two rows after the current one gives two
// fetches, then a failed one that sets Eof, and the call returns 2. Moving forward at Eof, or
// backward at Bof, moves nothing and sends no scroll event, but AfterScroll still runs.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEof) || (distance < 0 && !FBof)) {
    FBof = false;
    FEof = false;
    while (distance > 0) {
      if (!Fetch(TGetMode::gmNext)) {
        FEof = true;
        break;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (!Fetch(TGetMode::gmPrior)) {
        FBof = true;
        break;
      }
      ++distance;
      --moved;
    }
    DataEvent(TDataEvent::deDataSetScroll, moved);
  }
  DoAfterScroll();
  return moved;
}

void TDataSet::ResyncRecord() {
  FHasRecord = false;
  // The current row is tried first, then the next, then the prior, so when the current row is gone
  // the cursor lands on the following row, or on the previous one at the end.
  if (Fetch(TGetMode::gmCurrent) || Fetch(TGetMode::gmNext) || Fetch(TGetMode::gmPrior)) {
    // Bof and Eof stay as the moves left them, unless the data set was empty.
    if (FBof && FEof) FBof = FEof = false;
  } else {
    ClearActiveRecord();
  }
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Resync() {
  CheckActive();
  ResyncRecord();
}

// Any pending edit is posted or cancelled before the rows are reread and the cursor is resynced.
void TDataSet::Refresh() {
  CheckBrowseMode();
  InternalRefresh();
  ResyncRecord();
}

// --- Fields ----------------------------------------------------------------------

TField* TDataSet::FindField(std::string_view fieldName) const {
  // Rows are usually read field after field, so the field after the last one
  // found is tried first.
  const size_t count = FFields.size();
  // FLastFound carries over between calls. For example, with 4 fields and the last hit at 3, the
  // search wraps around and starts at 0.
  if (count == 0) return nullptr;
  size_t start = FLastFound + 1 < count ? FLastFound + 1 : 0;
  for (size_t n = 0; n < count; ++n) {
    size_t i = start + n < count ? start + n : start + n - count;
    const std::string& name = FFields[i]->FieldName();
    // Lengths are compared first, so the case-insensitive SameText runs only on names of equal
    // length.
    if (name.size() == fieldName.size() && (name == fieldName || SameText(name, fieldName))) {
      FLastFound = i;
      return FFields[i];
    }
  }
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view fieldName) const {
  TField* f = FindField(fieldName);
  if (!f) {
    std::string prefix = FName.empty() ? std::string() : FName + ": ";
    throw EDatabaseError(prefix + "Field '" + std::string(fieldName) + "' not found");
  }
  return *f;
}

// Names are split at ';' and trimmed, and empty ones are skipped, so "A; ;B" gives A and B. An
// unknown name throws from FieldByName. The <= lets a trailing segment after the last ';' be read.
std::vector<TField*> TDataSet::GetFieldList(const std::string& fieldNames) const {
  std::vector<TField*> list;
  size_t start = 0;
  while (start <= fieldNames.size()) {
    size_t end = fieldNames.find(';', start);
    if (end == std::string::npos) end = fieldNames.size();
    std::string name = Trim(std::string_view(fieldNames).substr(start, end - start));
    if (!name.empty()) list.push_back(&FieldByName(name));
    start = end + 1;
  }
  return list;
}

// Non-data fields are read from their calc slot in any state; data fields give nothing while the
// data set is closed or opening, or in browse without a row.
bool TDataSet::GetFieldData(const TField& field, std::string_view& data) const {
  if (!field.IsDataField()) return GetCalcData(field, data);
  if (FState == TDataSetState::dsInactive || FState == TDataSetState::dsOpening) return false;
  if (FState == TDataSetState::dsBrowse && !FHasRecord) return false;
  return GetRecordFieldData(field, data);
}

bool TDataSet::GetCalcData(const TField& field, std::string_view& data) const {
  int i = field.FCalcIndex;
  // A slot has a value only once SetCalcData has written one since CalculateFields last cleared
  // the flags.
  if (i < 0 || i >= FCalcFieldCount || !FCalcHasValue[i]) return false;
  data = FCalcData[i];
  return true;
}

void TDataSet::SetCalcData(const TField& field, const void* data, size_t size) {
  int i = field.FCalcIndex;
  if (i < 0 || i >= FCalcFieldCount) return;
  // A null pointer marks the slot null, while a non-null pointer with size 0 stores an empty
  // value.
  FCalcHasValue[i] = data != nullptr;
  FCalcData[i].assign(data ? static_cast<const char*>(data) : "", data ? size : 0);
}

void TDataSet::ValidateFieldWrite(TField& field, const void* data, size_t size) {}

// Writes are refused outside the listed states.
void TDataSet::SetFieldData(TField& field, const void* data, size_t size) {
  switch (FState) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      break;
    default:
      DatabaseError("DataSet Not in Edit or Insert Mode");
  }
  // Outside calculation, only fkCalculated non-data fields can be written; other non-data kinds,
  // lookups among them, can be set only during calculation. Writes during calculation send no
  // OnChange and no deFieldChange.
  if (!field.IsDataField()) {
    if (FState != TDataSetState::dsCalcFields && FState != TDataSetState::dsInternalCalc &&
        field.FieldKind() != TFieldKind::fkCalculated)
      DatabaseError("Field '" + field.FieldName() + "' cannot be modified");
    SetCalcData(field, data, size);
    if (FState != TDataSetState::dsCalcFields && FState != TDataSetState::dsInternalCalc) {
      if (field.OnChange) field.OnChange(&field);
      DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
    }
    return;
  }
  // ReadOnly is enforced only in edit and insert, so internal states such as dsSetKey or dsFilter
  // can still write these fields.
  if (field.ReadOnly && IsEditing(FState)) DatabaseError("Field '" + field.FieldName() + "' cannot be modified");
  ValidateFieldWrite(field, data, size);
  if (field.OnValidate) {
    // The handler sees the new value through the field; a failure puts the old one back.
    std::string_view old;
    // The old bytes are copied before the write, because the view may refer to storage that the
    // write replaces.
    bool hadValue = GetRecordFieldData(field, old);
    std::string saved(old);
    SetRecordFieldData(field, data, size);
    try {
      field.OnValidate(&field);
    } catch (...) {
      SetRecordFieldData(field, hadValue ? saved.data() : nullptr, saved.size());
      throw;
    }
  } else {
    SetRecordFieldData(field, data, size);
  }
  // Calc, filter and new-value writes send no change notice, while dsSetKey and dsInternalCalc
  // writes do.
  if (FState != TDataSetState::dsCalcFields && FState != TDataSetState::dsFilter &&
      FState != TDataSetState::dsNewValue) {
    if (field.OnChange) field.OnChange(&field);
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
  }
}

bool TDataSet::GetBlobData(const TField& field, std::string& bytes) const {
  std::string_view data;
  if (!GetFieldData(field, data)) return false;
  bytes.assign(data);
  return true;
}

void TDataSet::SetBlobData(TField& field, const std::string& bytes) {
  // An empty byte string is written as null, not as an empty value.
  SetFieldData(field, bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

// Calculation is skipped when there are no calc fields or when it is already in internal calc. The
// slot flags are cleared first, so a field not set this round reads as null. The old state is
// restored even when a handler throws.
void TDataSet::CalculateFields() {
  if (FCalcFieldCount == 0 || FState == TDataSetState::dsInternalCalc) return;
  std::fill(FCalcHasValue.begin(), FCalcHasValue.end(), 0);
  TDataSetState old = SetTempState(TDataSetState::dsCalcFields);
  try {
    CalculateLookupFields();
    DoOnCalcFields();
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
}

// The key values come from this data set's KeyFields: a single value for one key, an array for
// several. They are looked up in LookupDataSet, and the result is written with SetValue while the
// state is dsCalcFields.
void TDataSet::CalculateLookupFields() {
  for (TField* f : FFields) {
    if (f->FieldKind() != TFieldKind::fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active()) continue;
    std::vector<TField*> keys = GetFieldList(f->KeyFields);
    Variant keyValues;
    if (keys.size() == 1) {
      keyValues = keys[0]->Value();
    } else {
      std::vector<Variant> values;
      for (TField* k : keys) values.push_back(k->Value());
      keyValues = Variant(std::move(values));
    }
    Variant result = f->LookupDataSet->Lookup(f->LookupKeyFields, keyValues, f->LookupResultField);
    f->SetValue(result);
  }
}

// --- Editing ----------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
  // Links first flush their pending input (deUpdateRecord); then a modified record is posted and
  // an unmodified one cancelled.
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (IsEditing(FState)) {
    DataEvent(TDataEvent::deUpdateRecord);
    if (FModified)
      Post();
    else
      Cancel();
  }
}

void TDataSet::Edit() {
  if (IsEditing(FState)) return;
  CheckActive();
  // Editing a data set with no current row starts an insert instead.
  if (!FHasRecord) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
  DoBeforeEdit();
  // InternalEdit runs under CheckOperation so that OnEditError can retry or abort; if it fails,
  // the state stays browse and no AfterEdit runs.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  DoAfterEdit();
}

void TDataSet::Insert() { BeginInsertAppend(false); }
void TDataSet::Append() { BeginInsertAppend(true); }

// Append leaves Bof false and Eof true. The calc flags are cleared so the new row starts without
// calc values.
void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
  DoBeforeInsert();
  DoBeforeScroll();
  InternalInsert(append);
  if (append) {
    FBof = false;
    FEof = true;
  }
  std::fill(FCalcHasValue.begin(), FCalcHasValue.end(), 0);
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // If OnNewRecord fails, the half-made row is dropped, the state returns to browse and the
    // cursor is resynced before rethrowing.
    InternalCancel();
    SetState(TDataSetState::dsBrowse);
    ResyncRecord();
    throw;
  }
  // FModified is reset after OnNewRecord, so defaults set there do not count as changes;
  // CheckBrowseMode will then cancel, not post, an insert that holds only defaults.
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

// Links flush their input before the state check, so Post in browse mode sends only that event.
// The required-field check runs inside CheckOperation so that OnPostError can retry after filling
// values; read-only and non-data fields are not checked.
void TDataSet::Post() {
  CheckActive();
  DataEvent(TDataEvent::deUpdateRecord);
  if (!IsEditing(FState)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoBeforePost();
  CheckOperation(
      [this] {
        for (TField* f : FFields)
          if (f->Required && f->IsDataField() && !f->ReadOnly && f->IsNull())
            DatabaseError("Field '" + f->FieldName() + "' must have a value");
        InternalPost();
      },
      OnPostError);
  SetState(TDataSetState::dsBrowse);
  ResyncRecord();
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (!IsEditing(FState)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoBeforeCancel();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  ResyncRecord();
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting during an insert only cancels the new row.
  if (FState == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (!FHasRecord) DatabaseError("Cannot perform this operation on an empty dataset");
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  // A failed delete goes to OnDeleteError; after a successful one, ResyncRecord moves to the next
  // row, or to the prior one at the end.
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  ResyncRecord();
  DoAfterDelete();
  DoAfterScroll();
}

// Values are matched to fields by position, and skipped fields still use up their position. For
// example, [1, "a"] against [Id (read-only), Name] sets only Name to "a". Extra values or extra
// fields are ignored.
void TDataSet::SetRecordValues(const std::vector<Variant>& values) {
  for (size_t i = 0; i < values.size() && i < FFields.size(); ++i) {
    TField* f = FFields[i];
    if (!f->IsDataField() || f->ReadOnly) continue;
    f->SetValue(values[i]);
  }
}

// Any failure while filling or posting cancels the new row and rethrows.
void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  Append();
  try {
    SetRecordValues(values);
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  Insert();
  try {
    SetRecordValues(values);
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

// --- Bookmarks ----------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() const {
  // There is no bookmark while closed, while there is no row, or during an insert.
  if (!Active() || !FHasRecord || FState == TDataSetState::dsInsert) return std::nullopt;
  return CurrentBookmark();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckBrowseMode();
  TBookmark old = FHasRecord ? CurrentBookmark() : std::nullopt;
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  if (!Fetch(TGetMode::gmCurrent)) {
    // The row exists but is not visible: stay where we were.
    if (old) {
      InternalGotoBookmark(old);
      ResyncRecord();
    }
    // The error is thrown after the old row is restored; with no old row, the cursor is left at
    // the bookmark position without a record.
    DatabaseError("Record not found");
  }
  FBof = FEof = false;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

// An empty bookmark sorts after any set one, and two empty bookmarks compare equal.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (!a) return b ? 1 : 0;
  if (!b) return -1;
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

// --- Locate and Lookup ----------------------------------------------------------------

bool TDataSet::RecordMatches(const std::vector<TField*>& fields, const Variant& keyValues,
                             TLocateOptions options) const {
  // String-like types are compared as right-trimmed text. Partial keys match as prefixes:
  // case-insensitive "SMITH" matches "Smithson". Other types compare with ValuesEqual. A null key
  // matches only a null field. With one key field, keyValues[0] is used.
  bool caseInsensitive = options.Contains(TLocateOption::loCaseInsensitive);
  bool partial = options.Contains(TLocateOption::loPartialKey);
  for (size_t i = 0; i < fields.size(); ++i) {
    const TField* f = fields[i];
    const Variant& key = fields.size() == 1 ? keyValues[0] : keyValues[i];
    TFieldType t = f->DataType();
    if (t == ftString || t == ftFixedChar || t == ftDataSet || t == ftGuid) {
      if (key.isNull()) {
        if (!f->IsNull()) return false;
        continue;
      }
      std::string value = TrimRight(f->AsString());
      std::string k = key.asString();
      if (partial) {
        k = TrimRight(k);
        if (caseInsensitive) {
          value = LowerCase(value);
          k = LowerCase(k);
        }
        if (value.compare(0, k.size(), k) != 0) return false;
      } else if (caseInsensitive) {
        if (!SameText(value, k)) return false;
      } else if (value != k) {
        return false;
      }
    } else {
      if (key.isNull()) {
        if (!f->IsNull()) return false;
        continue;
      }
      if (f->IsNull() || !ValuesEqual(f->Value(), key)) return false;
    }
  }
  return true;
}

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  // With several key fields, at least that many values are needed; a single key field is not
  // checked.
  if (fields.size() > 1 && keyValues.count() < fields.size())
    DatabaseError("Locate needs one key value per key field");
  TBookmark saved = FHasRecord ? CurrentBookmark() : std::nullopt;
  bool found = false;
  {
    ControlsGuard guard(*this);
    InternalFirst();
    FHasRecord = false;
    try {
      // The scan starts from the first row and stops at the first match, leaving the cursor on it.
      while (Fetch(TGetMode::gmNext)) {
        if (RecordMatches(fields, keyValues, options)) {
          found = true;
          break;
        }
      }
    } catch (...) {
      // On a failure during the scan, the cursor goes back to the saved row and resyncs before the
      // error is rethrown.
      FHasRecord = false;
      if (saved) InternalGotoBookmark(saved);
      ResyncRecord();
      throw;
    }
    // With no match, the cursor goes back to the saved row without any notice, and Bof and Eof are
    // left as they were; with no saved row, it rests at the start without a record.
    if (!found) {
      FHasRecord = false;
      if (saved) {
        InternalGotoBookmark(saved);
        Fetch(TGetMode::gmCurrent);
      } else {
        InternalFirst();
      }
    }
  }
  // Only a match announces the move and runs AfterScroll.
  if (found) {
    FBof = FEof = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
  }
  return found;
}

// The match is exact and case-sensitive. The result is a single value for one result field, an
// array for several, and the default Variant when nothing matches. The cursor, Bof and Eof are
// always put back.
Variant TDataSet::Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields) {
  CheckBrowseMode();
  std::vector<TField*> fields = GetFieldList(keyFields);
  std::vector<TField*> results = GetFieldList(resultFields);
  TBookmark saved = FHasRecord ? CurrentBookmark() : std::nullopt;
  bool bof = FBof, eof = FEof;
  Variant result;
  ControlsGuard guard(*this);
  auto restore = [&] {
    FHasRecord = false;
    if (saved) {
      InternalGotoBookmark(saved);
      Fetch(TGetMode::gmCurrent);
    } else {
      InternalFirst();
    }
    FBof = bof;
    FEof = eof;
  };
  InternalFirst();
  FHasRecord = false;
  try {
    while (Fetch(TGetMode::gmNext)) {
      if (!RecordMatches(fields, keyValues, TLocateOptions())) continue;
      if (results.size() == 1) {
        result = results[0]->Value();
      } else {
        std::vector<Variant> values;
        for (TField* f : results) values.push_back(f->Value());
        result = Variant(std::move(values));
      }
      break;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

// --- Controls and notifications ----------------------------------------------------

void TDataSet::DisableControls() { ++FDisableCount; }

// DisableControls calls nest, and only the final EnableControls notifies: a layout change if
// something was deferred, otherwise a data set change if the data set is open. Extra calls are
// ignored.
void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0 && FPendingChange) {
    FPendingChange = false;
    DataEvent(TDataEvent::deLayoutChange);
  } else if (FDisableCount == 0 && Active()) {
    DataEvent(TDataEvent::deDataSetChange);
  }
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (event == TDataEvent::deFieldChange) {
    const TField* field = reinterpret_cast<const TField*>(info);
    // A data-field change recalculates the calc fields when AutoCalcFields is set and the data set
    // is editing. Any field change marks the record modified, even with no sources attached.
    if (field && field->IsDataField() && AutoCalcFields && IsEditing(FState)) CalculateFields();
    FModified = true;
  }
  if (FDataSources.empty()) return;
  if (FDisableCount == 0) {
    // Sources are walked over a copy because a notified party may detach its source.
    for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->DataEvent(event, info);
  } else if ((event == TDataEvent::deUpdateState && FState == TDataSetState::dsInactive) ||
             event == TDataEvent::deLayoutChange) {
    // While controls are disabled, only a close or a layout change is remembered; other events are
    // dropped, since EnableControls sends a full change afterwards.
    FPendingChange = true;
  }
}

}  // namespace hourglide
