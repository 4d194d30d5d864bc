/*
 * Implements the link data set's cursor, filtering and field storage over a row store. FCurRec is
 * the cursor: -1 before the first row, RecordCount() past the last. FActiveData points at the
 * stored row that LoadRow picked. ActiveData() chooses between that row and FEditBuffer by state,
 * and every field read and write goes through it. InternalOpen must build the row store and call
 * CacheLayout before any field is read, because GetRecordFieldData relies on FSlots and
 * FNullMapOffset. Navigation, FilteredRecordCount and FindRecord all test rows with RecordAccepted
 * and put the cursor back when a move fails or throws.
 */
#include "datasets/engine/link_dataset.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "common/number_text.h"
#include "common/text.h"
#include "datasets/wire/block_decoder.h"
#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"
#include "datasets/engine/link_filter.h"
#include "datasets/engine/link_dataset_parts.h"

// The data set's cursor, row fetching and field values; editing, blobs, the
// master link, structure and the image each have a file of their own
// (link_dataset_*.cpp).

namespace hourglide {

using namespace link_dataset_parts;

// Read by SetRecordFieldData: while true, a zero-length write to ftString, ftFixedChar or
// ftWideString is stored as null.
bool TLinkCustomDataset::EmptyStringsAsNull = true;

namespace {

// A function-local static, built on first use and replaced by SetDataSetExceptionHandler; while it
// is empty, HandleDataSetException writes to std::cerr.
TExceptionHandler& ExceptionHandler() {
  static TExceptionHandler handler;
  return handler;
}

// Field definitions carry the declared size for these types, 0 for the others.
bool KeepsDeclaredSize(TFieldType t) {
  // InternalOpen gives every other type a field definition Size of 0.
  return t == ftString || t == ftBytes || t == ftVarBytes || t == ftFixedChar || t == ftWideString ||
         t == ftDataSet || t == ftGuid;
}

}  // namespace

namespace link_dataset_parts {

// Returns false without touching the outputs when the line does not parse as a fast-fields line.
bool ParseFastField(const std::string& line, std::string& name, TFieldType& type, int& size) {
  TFieldDefinition def;
  if (!ParseFastFieldsLine(line, def)) return false;
  name = def.Name;
  type = FieldTypeFromCode(def.DataType);
  size = def.Size;
  return true;
}

// Trims each part. Because the loop runs while start <= size, an empty input or a trailing ';'
// adds an empty last entry: "A; B;" gives {"A", "B", ""}. Callers stop at the first empty name.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    out.push_back(Trim(std::string_view(names).substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

}  // namespace link_dataset_parts

void SetDataSetExceptionHandler(TExceptionHandler handler) { ExceptionHandler() = std::move(handler); }

void HandleDataSetException(const std::exception& error) {
  if (ExceptionHandler())
    ExceptionHandler()(error);
  else
    std::cerr << error.what() << '\n';
}

// --- Construction ----------------------------------------------------------------------------

TLinkCustomDataset::TLinkCustomDataset(std::string name)
    : TDataSet(std::move(name)),
      FBlobStore(std::make_unique<TLinkBlobList>()),
      FMasterLink(std::make_unique<TLinkDataLink>(this)) {
  ObjectView = true;
}

TLinkCustomDataset::~TLinkCustomDataset() {
  if (Active()) {
    // Destruction closes without events.
    FInternalCopy = true;
    // Errors from Close are swallowed so that the destructor always goes on to release the
    // waiters.
    try {
      Close();
    } catch (...) {
    }
  }
  // The list is swapped out first, so a waiter that calls RemoveOpenWaiter from ParentDestroyed
  // does not change the vector being walked.
  std::vector<TLinkOpenWaiter*> waiting;
  waiting.swap(FOpenWaiters);
  for (TLinkOpenWaiter* waiter : waiting) waiter->ParentDestroyed(this);
  FMasterLink.reset();
}

TLinkDataSet::~TLinkDataSet() = default;

// Recreates the blob store on demand if it has been released.
TLinkBlobList& TLinkCustomDataset::BlobStore() {
  if (!FBlobStore) FBlobStore = std::make_unique<TLinkBlobList>();
  return *FBlobStore;
}

// --- Filtering ----------------------------------------------------------------------------

void TLinkCustomDataset::SetFilter(const std::string& text) {
  // Text made only of spaces counts as no filter.
  bool present = !Trim(text).empty();
  if (Active()) {
    CheckBrowseMode();
    // The new reader is built before any member changes, so a parse error leaves the text, the
    // flag and the old reader as they were.
    std::unique_ptr<TLinkFilterTreeReader> reader;
    if (present) reader = std::make_unique<TLinkFilterTreeReader>(this, text);  // raises; the old filter stays
    FFilterReader = std::move(reader);
    FFilterText = text;
    FFilterPresent = present;
    // With filtering on, the cursor goes back to the first accepted row.
    if (Filtered()) First();
    return;
  }
  // While closed, the text is only stored; ParseFilterIfNeeded parses it on first use.
  FFilterReader.reset();
  FFilterText = text;
  FFilterPresent = present;
}

void TLinkCustomDataset::SetFiltered(bool value) {
  if (value == FFiltered) return;
  if (Active()) {
    CheckBrowseMode();
    if (value) ParseFilterIfNeeded();  // a text that does not parse changes nothing
  }
  FFiltered = value;
  // The data set is refreshed only when open, so the rows shown follow the new setting.
  if (Active()) Refresh();
}

void TLinkCustomDataset::SetFilterOptions(TFilterOptions options) {
  FFilterOptions = options;
  // Options change the rows shown only while a filter is applied.
  if (Active() && Filtered()) Refresh();
}

void TLinkCustomDataset::ParseFilterIfNeeded() {
  // Throws if the stored text does not parse. When FFilterPresent is true, a reader exists once
  // this returns.
  if (FFilterPresent && !FFilterReader) FFilterReader = std::make_unique<TLinkFilterTreeReader>(this, FFilterText);
}

// Runs up to three tests in order: the master/detail match, the filter expression, then
// OnFilterRecord. Each runs only while the record is still accepted. With none of them present it
// returns true without changing state. Otherwise the state is dsFilter during the tests and is
// restored on both the normal and the throwing path.
bool TLinkCustomDataset::RecordAccepted() {
  bool master = MasterLinkActive();
  if (!OnFilterRecord && !master && !FFilterPresent) return true;
  TDataSetState old = SetTempState(TDataSetState::dsFilter);
  bool accept = true;
  try {
    if (master) {
      TDataSet* masterSet = MasterSource()->DataSet();
      std::vector<std::string> masterNames = SplitNames(FMasterFields);
      std::vector<std::string> detailNames = SplitNames(FDetailFilter);
      // Pairs the i-th master field with the i-th detail field and compares them as text, ignoring
      // case. With FMasterFields "ID;Kind" and FDetailFilter "OrderID", only ID and OrderID are
      // compared. An inactive master compares as an empty string.
      for (size_t i = 0; i < masterNames.size() && !masterNames[i].empty(); ++i) {
        if (i >= detailNames.size() || detailNames[i].empty()) break;
        std::string detail = FieldByName(detailNames[i]).AsString();
        std::string value = masterSet->Active() ? masterSet->FieldByName(masterNames[i]).AsString() : std::string();
        if (!SameText(detail, value)) {
          accept = false;
          break;
        }
      }
    }
    if (accept && FFilterPresent) {
      ParseFilterIfNeeded();
      accept = FFilterReader->Accepts();
    }
    if (accept && OnFilterRecord) OnFilterRecord(this, accept);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return accept;
}

// --- Opening and closing ----------------------------------------------------------------------

void TLinkCustomDataset::InternalOpen() {
  // The row store is built when there is none or it has no columns. It is built again with false
  // when there are no fast-field lines and the fields are not default ones.
  if (!FRowStore || FRowStore->Fields().Count() == 0) BuildRowStore(true);
  if (FFastFields.empty() && !DefaultFields()) BuildRowStore(false);
  FCurRec = -1;
  FActiveData = nullptr;
  // Must come before any field access, because GetRecordFieldData reads FSlots and FNullMapOffset.
  CacheLayout();
  DeriveCounter();
  // Field definitions follow the row store, one per column.
  FieldDefs().clear();
  const TLinkFieldList& columns = FRowStore->Fields();
  // -1 marks a column with no declared size. Fast-field lines count only when there is one per
  // column, and each line only when its name (ignoring case) and type match its column.
  std::vector<int> declared(columns.Count(), -1);
  if (static_cast<int>(FFastFields.size()) == columns.Count()) {
    for (int i = 0; i < columns.Count(); ++i) {
      std::string name;
      TFieldType type;
      int size;
      if (ParseFastField(FFastFields[i], name, type, size) && SameText(name, columns[i].FieldName) &&
          type == columns[i].DataType)
        declared[i] = size;
    }
  }
  for (int i = 0; i < columns.Count(); ++i) {
    const TLinkFieldItem& item = columns[i];
    TFieldDef def;
    def.Name = item.FieldName;
    def.DataType = item.DataType;
    def.FieldNo = i + 1;
    // A declared size wins only for types kept by KeepsDeclaredSize that are not IsSizedType. For
    // an ftString column with a store size of 40 and a matching line of size 20, that gives 20
    // unless IsSizedType(ftString). Any other type gets 0.
    def.Size = KeepsDeclaredSize(item.DataType) ? (declared[i] >= 0 && !IsSizedType(item.DataType) ? declared[i] : item.Size) : 0;
    FieldDefs().push_back(def);
  }
  // With persistent fields, an empty definition list removes every field. Otherwise each data
  // field must match a definition by name and type, or opening fails with the data set's name in
  // the message.
  if (!DefaultFields()) {
    if (FieldDefs().empty()) {
      while (!Fields().empty()) RemoveField(Fields().back());
      return;
    }
    for (TField* f : Fields()) {
      if (!f->IsDataField()) continue;
      bool found = false;
      for (const TFieldDef& def : FieldDefs())
        if (SameText(def.Name, f->FieldName()) && def.DataType == f->DataType()) found = true;
      if (!found) throw EDatabaseError(Name() + ":Field '" + f->FieldName() + "' not found");
    }
  }
}

// Sets FCounter from the row count and the stored row identifiers.
void TLinkCustomDataset::DeriveCounter() {
  int count = FRowStore ? FRowStore->Count() : 0;
  FCounter = count;
  // Fetched rows are numbered 1..count: then the answer follows from the
  // highest identifier alone, without searching the rows (this runs after
  // every fetched packet).
  if (FRowStore && count > 0 && FRowStore->HighestRowId() <= count) {
    const int32_t highest = FRowStore->HighestRowId();
    // Example: 3 rows with identifiers 1, 2 and 3 give highest 3 == count, so FCounter is 4. If
    // the highest is below the count, FCounter stays at the count.
    FCounter = highest == count ? count + 1 : count;
    return;
  }
  while (FRowStore && FRowStore->FindRowId(FCounter) >= 0) ++FCounter;
  // Rows loaded with identifiers of their own may lie above the row count.
  if (FRowStore) FCounter = std::max(FCounter, FRowStore->HighestRowId());
}

// Drops the parsed filter and constraint readers, the blob snapshot and the edit buffer. The row
// list itself is disposed only when FDisposeOnClose is set.
void TLinkCustomDataset::InternalClose() {
  FFilterReader.reset();
  FConstraints.clear();
  FBlobSnapshot.clear();
  FEditBuffer.clear();
  FActiveData = nullptr;
  if (FDisposeOnClose) DisposeLinkList();
  FCurRec = -1;
  FCounter = 0;
}

// The cursor counts as open while the data set has any fields.
bool TLinkCustomDataset::IsCursorOpen() const { return FieldCount() > 0; }

void TLinkCustomDataset::InternalFirst() {
  // The index before the first row, so the next gmNext lands on row 0.
  FCurRec = -1;
  FActiveData = nullptr;
}

void TLinkCustomDataset::InternalLast() {
  // The index past the last row, so the next gmPrior lands on the last row.
  FCurRec = RecordCount();
  FActiveData = nullptr;
}

// --- Fetching ----------------------------------------------------------------------------

void TLinkCustomDataset::LoadRow(int index) {
  FCurRec = index;
  // An index outside the rows still sets FCurRec but leaves FActiveData null, so field reads see
  // null. Calculated fields are computed only for a real row.
  FActiveData = index >= 0 && FRowStore && index < FRowStore->Count() ? FRowStore->RowData(index) : nullptr;
  if (FActiveData && HasCalcFields()) CalculateFields();
}

void TLinkCustomDataset::SetCursorIndex(int index) { LoadRow(index); }

// Moves from FCurRec in the mode's direction and, when Filtered, skips rows the filter rejects. At
// the end it reloads the start row, so a failed move leaves the cursor where it was. Example: with
// 4 rows, cursor 1 and row 2 rejected, gmNext loads row 2, then row 3, and returns grOK. If row 3
// were also rejected, the next pass would reload row 1 and return grEOF.
TGetResult TLinkCustomDataset::GetRecord(TGetMode mode, bool doCheck) {
  int count = RecordCount();
  if (count == 0) return TGetResult::grEOF;
  const int start = FCurRec;
  const bool filtered = Filtered();
  int index = FCurRec;
  for (;;) {
    switch (mode) {
      case TGetMode::gmCurrent:
        if (index < 0) return TGetResult::grBOF;
        if (index >= count) return TGetResult::grEOF;
        break;
      case TGetMode::gmNext:
        if (index >= count - 1) {
          LoadRow(start);
          return TGetResult::grEOF;
        }
        ++index;
        break;
      case TGetMode::gmPrior:
        if (index <= 0) {
          LoadRow(start);
          return TGetResult::grBOF;
        }
        --index;
        break;
    }
    LoadRow(index);
    bool accepted = true;
    if (filtered) {
      try {
        accepted = RecordAccepted();
      } catch (...) {
        // The start row is reloaded before the filter's error propagates.
        LoadRow(start);
        throw;
      }
    }
    if (accepted) return TGetResult::grOK;
    // gmCurrent does not move, so a rejected current row is an error rather than a skip.
    if (mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

int TLinkCustomDataset::RecordCount() const { return FRowStore ? FRowStore->Count() : 0; }

// Loads every row in turn to test it, then reloads the saved index, also when a test throws.
int TLinkCustomDataset::FilteredRecordCount() {
  if (!Filtered() || !Active()) return RecordCount();
  CheckBrowseMode();
  ControlsGuard guard(*this);
  const int saved = FCurRec;
  int visible = 0;
  try {
    for (int i = 0; i < RecordCount(); ++i) {
      LoadRow(i);
      if (RecordAccepted()) ++visible;
    }
  } catch (...) {
    LoadRow(saved);
    throw;
  }
  LoadRow(saved);
  return visible;
}

int TLinkCustomDataset::RecNo() const {
  if (!Active()) return 0;
  // 1-based, so a cursor before the first row gives 0.
  return FCurRec + 1;
}

int32_t TLinkCustomDataset::CurrentRowId() const {
  // 0 when no stored row is current: closed, inserting, no active record, or the cursor is off the
  // rows.
  if (!Active() || State() == TDataSetState::dsInsert || !HasActiveRecord()) return 0;
  if (!FRowStore || FCurRec < 0 || FCurRec >= FRowStore->Count()) return 0;
  return FRowStore->GetRowId(FCurRec);
}

// The bookmark is the row identifier, not the index, so FindRowId locates the row wherever it now
// sits. Off the rows it is empty.
TBookmark TLinkCustomDataset::CurrentBookmark() const {
  if (!FRowStore || FCurRec < 0 || FCurRec >= FRowStore->Count()) return std::nullopt;
  return FRowStore->GetRowId(FCurRec);
}

bool TLinkCustomDataset::BookmarkValid(const TBookmark& bookmark) const {
  return bookmark && FRowStore && FRowStore->FindRowId(*bookmark) >= 0;
}

void TLinkCustomDataset::InternalGotoBookmark(const TBookmark& bookmark) {
  int index = bookmark && FRowStore ? FRowStore->FindRowId(*bookmark) : -1;
  // An empty or unknown bookmark throws ELinkBookMarkError, and the cursor does not move.
  if (index < 0) throw ELinkBookMarkError("Bookmark not found");
  LoadRow(index);
}

// With restart, the cursor goes before the first or after the last row, so the single GetRecord
// move lands on the first or last accepted row. On failure the saved row is reloaded and no events
// fire. The events on success are sent after the guard is released.
bool TLinkCustomDataset::FindRecord(bool restart, bool forward) {
  CheckBrowseMode();
  const int saved = FCurRec;
  bool found = false;
  {
    ControlsGuard guard(*this);
    if (restart) {
      if (forward)
        InternalFirst();
      else
        InternalLast();
    }
    // Navigation skips the rows the filter rejects, so the first row reached passes.
    found = GetRecord(forward ? TGetMode::gmNext : TGetMode::gmPrior, false) == TGetResult::grOK;
    if (!found) LoadRow(saved);
  }
  if (found) {
    SetBofEof(false, false);
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
  }
  return found;
}

// The four Find calls differ only in restart and direction.
bool TLinkCustomDataset::FindFirst() { return FindRecord(true, true); }
bool TLinkCustomDataset::FindLast() { return FindRecord(true, false); }
bool TLinkCustomDataset::FindNext() { return FindRecord(false, true); }
bool TLinkCustomDataset::FindPrior() { return FindRecord(false, false); }

// --- Field values ----------------------------------------------------------------------------

const char* TLinkCustomDataset::ActiveData() const {
  // Editing states work on the edit buffer, and other states on the stored row under the cursor.
  // An empty buffer gives null, which reads treat as a null field and writes refuse.
  switch (State()) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsNewValue:
      return FEditBuffer.empty() ? nullptr : FEditBuffer.data();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc:
      // Calculating for the record being edited, or for a row being fetched.
      if (!FEditBuffer.empty()) return FEditBuffer.data();
      return FActiveData;
    default:
      return FActiveData;
  }
}

// The same buffer as ActiveData: the edit buffer while editing, otherwise the stored row itself.
char* TLinkCustomDataset::MutableActiveData() { return const_cast<char*>(ActiveData()); }

namespace {

// Out of the way of the field reads, which call it only for a bad field.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void FieldOffsetError(const TField& field) {
  throw EDatabaseError("Field Offset Error " + field.FieldName());
}

}  // namespace

int TLinkCustomDataset::ColumnOf(const TField& field) const {
  // FieldNo is 1-based. Calculated fields have FieldNo 0, so they give -1 and raise.
  int column = field.FieldNo() - 1;
  if (!FRowStore || column < 0 || column >= FRowStore->Layout().ColumnCount()) FieldOffsetError(field);
  return column;
}

void TLinkCustomDataset::CacheLayout() {
  FSlots.clear();
  FNullMapOffset = 0;
  if (!FRowStore) return;
  const TRowLayout& layout = FRowStore->Layout();
  // Copies each column's offset and size, so that field reads do not have to query the layout.
  for (int c = 0; c < layout.ColumnCount(); ++c) FSlots.push_back({layout.Slot(c).Offset, layout.Slot(c).Size});
  FNullMapOffset = layout.NullMapOffset();
}

bool TLinkCustomDataset::GetRecordFieldData(const TField& field, std::string_view& data) const {
  const char* record = ActiveData();
  if (!record) return false;
  // The unsigned cast turns column -1 (FieldNo 0) into a huge value, so a single comparison
  // rejects both ends.
  const unsigned column = static_cast<unsigned>(field.FieldNo() - 1);
  if (column >= FSlots.size()) FieldOffsetError(field);
  // The null map: bit k mod 8 of byte k div 8 (little-endian words).
  if (!(static_cast<unsigned char>(record[FNullMapOffset + column / 8]) & (1u << (column % 8)))) return false;
  const SlotRef& slot = FSlots[column];
  // The view points into the record buffer; nothing is copied.
  data = std::string_view(record + slot.Offset, static_cast<size_t>(slot.Size));
  return true;
}

void TLinkCustomDataset::SetRecordFieldData(TField& field, const void* data, size_t size) {
  char* record = MutableActiveData();
  // Without a buffer there is no row or edit record to write into.
  if (!record) DatabaseError("DataSet Not in Edit or Insert Mode");
  int column = ColumnOf(field);
  const TRowLayout& layout = FRowStore->Layout();
  const TSlotInfo& slot = layout.Slot(column);
  TFieldType t = field.DataType();
  bool isNull = data == nullptr;
  // Empty text counts as null only for these three string types.
  if (!isNull && size == 0 && EmptyStringsAsNull && (t == ftString || t == ftFixedChar || t == ftWideString))
    isNull = true;
  // Non-null writes to a constrained field first save the slot bytes and the null flag, so that a
  // failed check can restore both.
  const bool constrained = !field.CustomConstraint.empty() && !isNull;
  std::string oldSlot;
  bool oldNull = true;
  if (constrained) {
    oldSlot.assign(record + slot.Offset, static_cast<size_t>(slot.Size));
    oldNull = layout.IsNull(record, column);
  }
  std::string_view value(isNull ? "" : static_cast<const char*>(data), isNull ? 0 : size);
  switch (slot.Kind) {
    case TSlotKind::None:
      // A column with no slot ignores the write, and no constraint check runs.
      return;
    case TSlotKind::String:
      layout.SetString(record, column, isNull, value);
      break;
    default:
      // Fixed-width values arrive in their stored form; cut or pad to the slot.
      layout.SetBytes(record, column, isNull, value);
      break;
  }
  // The check runs after the write, because the constraint's filter reader evaluates against the
  // record that now holds the new value.
  if (constrained) {
    bool ok = false;
    try {
      CheckConstraint(field);
      ok = true;
    } catch (...) {
      std::memcpy(record + slot.Offset, oldSlot.data(), oldSlot.size());
      layout.SetNullFlag(record, column, oldNull);
      throw;
    }
    (void)ok;
  }
}

void TLinkCustomDataset::CheckConstraint(TField& field) {
  // Keeps one reader per field and rebuilds it only when the rewritten constraint text changes.
  auto& reader = FConstraints[&field];
  std::string text = RewriteConstraint(field.CustomConstraint, field.FieldName());
  if (!reader || reader->Text() != text) reader = std::make_unique<TLinkFilterTreeReader>(this, text);
  if (reader->Accepts()) return;
  std::string message = field.ConstraintErrorMessage;
  // Without a custom message, the message names the field and quotes the constraint.
  if (message.empty()) message = "Value of field '" + field.FieldName() + "' does not meet " + field.CustomConstraint;
  throw EDatabaseError(message);
}

// --- Events ----------------------------------------------------------------------------

void TLinkCustomDataset::DoBeforeOpen() {
  // Each Do* override skips the base event while FInternalCopy is set. Insert-after events are
  // also skipped while copying (FCopyFrom), and delete events while emptying. Scroll events also
  // need FScrollEvents and an open data set.
  if (!FInternalCopy) TDataSet::DoBeforeOpen();
}

void TLinkCustomDataset::DoAfterOpen() {
  if (FInternalCopy) return;
  TDataSet::DoAfterOpen();
  // Waiters hear of the open only after the base AfterOpen event.
  NotifyOpenWaiters();
}

void TLinkCustomDataset::AddOpenWaiter(TLinkOpenWaiter* waiter) {
  // Adding a waiter that is already registered does nothing.
  if (std::find(FOpenWaiters.begin(), FOpenWaiters.end(), waiter) == FOpenWaiters.end())
    FOpenWaiters.push_back(waiter);
}

void TLinkCustomDataset::RemoveOpenWaiter(TLinkOpenWaiter* waiter) {
  FOpenWaiters.erase(std::remove(FOpenWaiters.begin(), FOpenWaiters.end(), waiter), FOpenWaiters.end());
}

void TLinkCustomDataset::NotifyOpenWaiters() {
  std::vector<TLinkOpenWaiter*> waiting;
  // Swapping empties the list first, so each waiter is notified once, and a waiter that registers
  // again lands in the fresh list.
  waiting.swap(FOpenWaiters);
  for (TLinkOpenWaiter* waiter : waiting) waiter->ParentOpened();
}

void TLinkCustomDataset::DoBeforeClose() {
  if (!FInternalCopy) TDataSet::DoBeforeClose();
}
void TLinkCustomDataset::DoAfterClose() {
  if (!FInternalCopy) TDataSet::DoAfterClose();
}
void TLinkCustomDataset::DoBeforeInsert() {
  if (!FInternalCopy) TDataSet::DoBeforeInsert();
}
void TLinkCustomDataset::DoAfterInsert() {
  if (!FInternalCopy && !FCopyFrom) TDataSet::DoAfterInsert();
}
void TLinkCustomDataset::DoAfterEdit() {
  if (!FInternalCopy) TDataSet::DoAfterEdit();
}
void TLinkCustomDataset::DoBeforePost() {
  if (!FInternalCopy) TDataSet::DoBeforePost();
}
void TLinkCustomDataset::DoAfterPost() {
  if (!FInternalCopy) TDataSet::DoAfterPost();
}
void TLinkCustomDataset::DoAfterCancel() {
  if (!FInternalCopy) TDataSet::DoAfterCancel();
}
void TLinkCustomDataset::DoBeforeDelete() {
  if (!FInternalCopy && !FEmptying) TDataSet::DoBeforeDelete();
}
void TLinkCustomDataset::DoAfterDelete() {
  if (!FInternalCopy && !FEmptying) TDataSet::DoAfterDelete();
}
void TLinkCustomDataset::DoBeforeScroll() {
  if (FScrollEvents && !FInternalCopy && Active()) TDataSet::DoBeforeScroll();
}
void TLinkCustomDataset::DoAfterScroll() {
  if (FScrollEvents && !FInternalCopy && Active()) TDataSet::DoAfterScroll();
}

void TLinkCustomDataset::DoBeforeEdit() {
  if (FInternalCopy) return;
  TDataSet::DoBeforeEdit();
  // Blob bytes are stored at once, not in the edit record: keep the old ones
  // so that a cancel can put them back.
  FBlobSnapshot.clear();
  // Saves the current bytes of writable blob-type data fields after the base BeforeEdit event;
  // ReadOnly fields are not saved.
  for (TField* f : Fields()) {
    if (!f->IsDataField() || f->ReadOnly || !IsBlobType(*f)) continue;
    FBlobSnapshot.emplace_back(f, f->AsString());
  }
}

void TLinkCustomDataset::DoBeforeCancel() {
  if (FInternalCopy) return;
  TDataSet::DoBeforeCancel();
  // Only cancelling an edit restores blobs. The swap empties the snapshot before the writes back.
  if (State() != TDataSetState::dsEdit) return;
  std::vector<std::pair<TField*, std::string>> snapshot;
  snapshot.swap(FBlobSnapshot);
  for (auto& [field, bytes] : snapshot) SetBlobData(*field, bytes);
}

void TLinkCustomDataset::DoOnNewRecord() {
  if (FInternalCopy) return;
  // Copies the master values into the paired detail fields, so that the new row passes the master
  // test in RecordAccepted. Copying stops at the first detail name that has no field. OnNewRecord
  // is skipped while copying (FCopyFrom).
  if (MasterLinkActive() && MasterSource()->DataSet()->Active()) {
    TDataSet* master = MasterSource()->DataSet();
    std::vector<std::string> masterNames = SplitNames(FMasterFields);
    std::vector<std::string> detailNames = SplitNames(FDetailFilter);
    for (size_t i = 0; i < masterNames.size() && !masterNames[i].empty(); ++i) {
      if (i >= detailNames.size()) break;
      TField* detail = FindField(detailNames[i]);
      if (!detail) break;
      detail->SetValue(master->FieldByName(masterNames[i]).Value());
    }
  }
  if (!FCopyFrom) TDataSet::DoOnNewRecord();
}

}  // namespace hourglide
