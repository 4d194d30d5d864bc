#include "datasets/engine/link_dataset.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "common/number_text.h"
#include "common/text.h"
#include "datasets/wire/block_decoder.h"
#include "datasets/wire/dataset_image.h"
#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"
#include "datasets/engine/link_filter.h"
#include "datasets/engine/nested_dataset.h"

namespace hourglide {

bool TLinkCustomDataset::EmptyStringsAsNull = true;

namespace {

TExceptionHandler& ExceptionHandler() {
  static TExceptionHandler handler;
  return handler;
}

bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

// Blob types whose entries are released with their row.
bool ReleasesBlob(TFieldType t) {
  return t == ftVarBytes || (t >= ftBlob && t <= ftFmtMemo) || t == ftTypedBinary || t == ftDataSet;
}

// Field definitions carry the declared size for these types, 0 for the others.
bool KeepsDeclaredSize(TFieldType t) {
  return t == ftString || t == ftBytes || t == ftVarBytes || t == ftFixedChar || t == ftWideString ||
         t == ftDataSet || t == ftGuid;
}

// A FastFields line read from the right: the name may itself hold commas.
bool ParseFastField(const std::string& line, std::string& name, TFieldType& type, int& size) {
  TFieldDefinition def;
  if (!ParseFastFieldsLine(line, def)) return false;
  name = def.Name;
  type = FieldTypeFromCode(def.DataType);
  size = def.Size;
  return true;
}

TFieldType CopiedType(TFieldType t) {
  if (t == ftGraphic || t == ftFmtMemo) return ftBlob;
  if (t == ftBCD) return ftFloat;
  return t;
}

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

std::string ReadAll(std::istream& stream) {
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

template <typename T>
class FlagGuard {
 public:
  FlagGuard(T& flag, T value) : flag_(flag), old_(flag) { flag_ = value; }
  ~FlagGuard() { flag_ = old_; }

 private:
  T& flag_;
  T old_;
};

}  // namespace

void SetDataSetExceptionHandler(TExceptionHandler handler) { ExceptionHandler() = std::move(handler); }

void HandleDataSetException(const std::exception& error) {
  if (ExceptionHandler())
    ExceptionHandler()(error);
  else
    std::cerr << error.what() << '\n';
}

// --- TLinkDataLink ----------------------------------------------------------------------------

std::vector<TField*> TLinkDataLink::MasterFieldList() const {
  std::vector<TField*> fields;
  TDataSet* master = DataSet();
  if (!master) return fields;
  for (int i = 0;; ++i) {
    std::string name = FDetail->MasterFieldName(i);
    if (name.empty()) break;
    fields.push_back(&master->FieldByName(name));
  }
  return fields;
}

void TLinkDataLink::MasterChanged() {
  if (Active()) MasterFieldList();  // a name that matches no master field fails here
  FDetail->MasterChanged();
}

void TLinkDataLink::ActiveChanged() { MasterChanged(); }
void TLinkDataLink::LayoutChanged() { MasterChanged(); }
void TLinkDataLink::DataSetChanged() {
  if (FDetail->Active()) FDetail->MasterChanged();
}
void TLinkDataLink::DataSetScrolled(int) { DataSetChanged(); }

void TLinkDataLink::RecordChanged(TField* field) {
  if (!FDetail->Active()) return;
  if (field) {
    // Only a change of a linking field moves the detail.
    std::vector<TField*> fields = MasterFieldList();
    if (std::find(fields.begin(), fields.end(), field) == fields.end()) return;
  }
  FDetail->MasterChanged();
}

// --- TLinkBlobStream ----------------------------------------------------------------------------

TLinkBlobStream::TLinkBlobStream(TLinkCustomDataset* dataSet, TField* field, TBlobStreamMode mode)
    : FDataSet(dataSet), FField(field) {
  if (mode == TBlobStreamMode::bmWrite) {
    FModified = true;
  } else {
    dataSet->GetBlobData(*field, FData);
  }
}

TLinkBlobStream::~TLinkBlobStream() {
  try {
    Flush();
  } catch (const std::exception& e) {
    HandleDataSetException(e);
  }
}

void TLinkBlobStream::Flush() {
  if (!FModified) return;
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
  if (FPosition + count > FData.size()) FData.resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition += count;
  FModified = true;
  return count;
}

int64_t TLinkBlobStream::Seek(int64_t offset, Origin origin) {
  int64_t base = origin == Origin::Beginning ? 0 : origin == Origin::Current ? Position() : Size();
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
    try {
      Close();
    } catch (...) {
    }
  }
  std::vector<TLinkNestedDataSet*> waiting;
  waiting.swap(FWaitingNested);
  for (TLinkNestedDataSet* nested : waiting) nested->ParentDestroyed(this);
  FMasterLink.reset();
}

TLinkDataSet::~TLinkDataSet() = default;

TLinkBlobList& TLinkCustomDataset::BlobStore() {
  if (!FBlobStore) FBlobStore = std::make_unique<TLinkBlobList>();
  return *FBlobStore;
}

// --- Master/detail ----------------------------------------------------------------------------

TDataSource* TLinkCustomDataset::MasterSource() const { return FMasterLink ? FMasterLink->DataSource() : nullptr; }

void TLinkCustomDataset::SetMasterSource(TDataSource* source) {
  for (TDataSource* s = source; s && s->DataSet();) {
    if (s->DataSet() == this) throw Exception("Circular Reference to DataSource");
    auto* link = dynamic_cast<TLinkCustomDataset*>(s->DataSet());
    s = link ? link->MasterSource() : nullptr;
  }
  FMasterLink->SetDataSource(source);
}

void TLinkCustomDataset::SetMasterFields(const std::string& names) {
  FMasterFields = names;
  if (Active() && Filtered()) MasterChanged();
}

void TLinkCustomDataset::SetDetailFilter(const std::string& names) {
  FDetailFilter = names;
  if (Active() && Filtered()) MasterChanged();
}

std::string TLinkCustomDataset::MasterFieldName(int n) const {
  std::vector<std::string> names = SplitNames(FMasterFields);
  return n >= 0 && n < static_cast<int>(names.size()) ? names[n] : std::string();
}

bool TLinkCustomDataset::MasterLinkActive() const {
  TDataSource* source = MasterSource();
  return source && source->DataSet() && !Trim(FMasterFields).empty() && !Trim(FDetailFilter).empty();
}

void TLinkCustomDataset::MasterChanged() {
  if (!Active() || IsEditing(State())) return;
  // A detail shows its first row for the new master row.
  First();
}

// --- Filtering ----------------------------------------------------------------------------

void TLinkCustomDataset::SetFilter(const std::string& text) {
  bool present = !Trim(text).empty();
  if (Active()) {
    CheckBrowseMode();
    std::unique_ptr<TLinkFilterTreeReader> reader;
    if (present) reader = std::make_unique<TLinkFilterTreeReader>(this, text);  // raises; the old filter stays
    FFilterReader = std::move(reader);
    FFilterText = text;
    FFilterPresent = present;
    if (Filtered()) First();
    return;
  }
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
  if (Active()) Refresh();
}

void TLinkCustomDataset::SetFilterOptions(TFilterOptions options) {
  FFilterOptions = options;
  if (Active() && Filtered()) Refresh();
}

void TLinkCustomDataset::ParseFilterIfNeeded() {
  if (FFilterPresent && !FFilterReader) FFilterReader = std::make_unique<TLinkFilterTreeReader>(this, FFilterText);
}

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
  if (!FRowStore || FRowStore->Fields().Count() == 0) BuildRowStore(true);
  if (FFastFields.empty() && !DefaultFields()) BuildRowStore(false);
  FCurRec = -1;
  FActiveData = nullptr;
  CacheLayout();
  DeriveCounter();
  // Field definitions follow the row store, one per column.
  FieldDefs().clear();
  const TLinkFieldList& columns = FRowStore->Fields();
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
    def.Size = KeepsDeclaredSize(item.DataType) ? (declared[i] >= 0 && !IsSizedType(item.DataType) ? declared[i] : item.Size) : 0;
    FieldDefs().push_back(def);
  }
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

void TLinkCustomDataset::DeriveCounter() {
  int count = FRowStore ? FRowStore->Count() : 0;
  FCounter = count;
  // Fetched rows are numbered 1..count: then the answer follows from the
  // highest identifier alone, without searching the rows (this runs after
  // every fetched packet).
  if (FRowStore && count > 0 && FRowStore->HighestRowId() <= count) {
    const int32_t highest = FRowStore->HighestRowId();
    FCounter = highest == count ? count + 1 : count;
    return;
  }
  while (FRowStore && FRowStore->FindRowId(FCounter) >= 0) ++FCounter;
  // Rows loaded with identifiers of their own may lie above the row count.
  if (FRowStore) FCounter = std::max(FCounter, FRowStore->HighestRowId());
}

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

bool TLinkCustomDataset::IsCursorOpen() const { return FieldCount() > 0; }

void TLinkCustomDataset::InternalFirst() {
  FCurRec = -1;
  FActiveData = nullptr;
}

void TLinkCustomDataset::InternalLast() {
  FCurRec = RecordCount();
  FActiveData = nullptr;
}

// --- Fetching ----------------------------------------------------------------------------

void TLinkCustomDataset::LoadRow(int index) {
  FCurRec = index;
  FActiveData = index >= 0 && FRowStore && index < FRowStore->Count() ? FRowStore->RowData(index) : nullptr;
  if (FActiveData && HasCalcFields()) CalculateFields();
}

void TLinkCustomDataset::SetCursorIndex(int index) { LoadRow(index); }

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
        LoadRow(start);
        throw;
      }
    }
    if (accepted) return TGetResult::grOK;
    if (mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

int TLinkCustomDataset::RecordCount() const { return FRowStore ? FRowStore->Count() : 0; }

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
  return FCurRec + 1;
}

int32_t TLinkCustomDataset::CurrentRowId() const {
  if (!Active() || State() == TDataSetState::dsInsert || !HasActiveRecord()) return 0;
  if (!FRowStore || FCurRec < 0 || FCurRec >= FRowStore->Count()) return 0;
  return FRowStore->GetRowId(FCurRec);
}

TBookmark TLinkCustomDataset::CurrentBookmark() const {
  if (!FRowStore || FCurRec < 0 || FCurRec >= FRowStore->Count()) return std::nullopt;
  return FRowStore->GetRowId(FCurRec);
}

bool TLinkCustomDataset::BookmarkValid(const TBookmark& bookmark) const {
  return bookmark && FRowStore && FRowStore->FindRowId(*bookmark) >= 0;
}

void TLinkCustomDataset::InternalGotoBookmark(const TBookmark& bookmark) {
  int index = bookmark && FRowStore ? FRowStore->FindRowId(*bookmark) : -1;
  if (index < 0) throw ELinkBookMarkError("Bookmark not found");
  LoadRow(index);
}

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

bool TLinkCustomDataset::FindFirst() { return FindRecord(true, true); }
bool TLinkCustomDataset::FindLast() { return FindRecord(true, false); }
bool TLinkCustomDataset::FindNext() { return FindRecord(false, true); }
bool TLinkCustomDataset::FindPrior() { return FindRecord(false, false); }

// --- Field values ----------------------------------------------------------------------------

const char* TLinkCustomDataset::ActiveData() const {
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

char* TLinkCustomDataset::MutableActiveData() { return const_cast<char*>(ActiveData()); }

namespace {

// Out of the way of the field reads, which call it only for a bad field.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void FieldOffsetError(const TField& field) {
  throw EDatabaseError("Field Offset Error " + field.FieldName());
}

}  // namespace

int TLinkCustomDataset::ColumnOf(const TField& field) const {
  int column = field.FieldNo() - 1;
  if (!FRowStore || column < 0 || column >= FRowStore->Layout().ColumnCount()) FieldOffsetError(field);
  return column;
}

void TLinkCustomDataset::CacheLayout() {
  FSlots.clear();
  FNullMapOffset = 0;
  if (!FRowStore) return;
  const TRowLayout& layout = FRowStore->Layout();
  for (int c = 0; c < layout.ColumnCount(); ++c) FSlots.push_back({layout.Slot(c).Offset, layout.Slot(c).Size});
  FNullMapOffset = layout.NullMapOffset();
}

bool TLinkCustomDataset::GetRecordFieldData(const TField& field, std::string_view& data) const {
  const char* record = ActiveData();
  if (!record) return false;
  const unsigned column = static_cast<unsigned>(field.FieldNo() - 1);
  if (column >= FSlots.size()) FieldOffsetError(field);
  // The null map: bit k mod 8 of byte k div 8 (little-endian words).
  if (!(static_cast<unsigned char>(record[FNullMapOffset + column / 8]) & (1u << (column % 8)))) return false;
  const SlotRef& slot = FSlots[column];
  data = std::string_view(record + slot.Offset, static_cast<size_t>(slot.Size));
  return true;
}

void TLinkCustomDataset::SetRecordFieldData(TField& field, const void* data, size_t size) {
  char* record = MutableActiveData();
  if (!record) DatabaseError("DataSet Not in Edit or Insert Mode");
  int column = ColumnOf(field);
  const TRowLayout& layout = FRowStore->Layout();
  const TSlotInfo& slot = layout.Slot(column);
  TFieldType t = field.DataType();
  bool isNull = data == nullptr;
  if (!isNull && size == 0 && EmptyStringsAsNull && (t == ftString || t == ftFixedChar || t == ftWideString))
    isNull = true;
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
      return;
    case TSlotKind::String:
      layout.SetString(record, column, isNull, value);
      break;
    default:
      // Fixed-width values arrive in their stored form; cut or pad to the slot.
      layout.SetBytes(record, column, isNull, value);
      break;
  }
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
  auto& reader = FConstraints[&field];
  std::string text = RewriteConstraint(field.CustomConstraint, field.FieldName());
  if (!reader || reader->Text() != text) reader = std::make_unique<TLinkFilterTreeReader>(this, text);
  if (reader->Accepts()) return;
  std::string message = field.ConstraintErrorMessage;
  if (message.empty()) message = "Value of field '" + field.FieldName() + "' does not meet " + field.CustomConstraint;
  throw EDatabaseError(message);
}

// --- Blobs ----------------------------------------------------------------------------

bool TLinkCustomDataset::GetBlobData(const TField& field, std::string& bytes) const {
  if (!field.IsDataField()) return TDataSet::GetBlobData(field, bytes);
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
  layout.SetInt32(record, column, bytes.empty(), key);
  if (field.OnChange) field.OnChange(&field);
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

// --- Editing ----------------------------------------------------------------------------

void TLinkCustomDataset::InternalEdit() {
  FEditBuffer = FRowStore->RowImage(FCurRec);
  FEditAppend = false;
}

void TLinkCustomDataset::InternalInsert(bool append) {
  if (!FRowStore) BuildRowStore(false);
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
    int32_t id = FCounter + 1;
    int index;
    if (!FEditAppend && RecordCount() > 0)
      index = FRowStore->InsertRow(std::max(FCurRec, 0), id);
    else
      index = FRowStore->AppendRow(id);
    FCounter = id;
    FRowStore->CopyBufferToRow(index, FEditBuffer);
    FCurRec = index;
  }
  FEditBuffer.clear();
  FActiveData = FRowStore->RowData(FCurRec);
  FModifiedSinceLoad = true;
  FBlobSnapshot.clear();
}

void TLinkCustomDataset::InternalCancel() {
  ReleaseEditBlobs();
  FEditBuffer.clear();
  FBlobSnapshot.clear();
  if (FRowStore && FCurRec >= 0 && FCurRec < FRowStore->Count()) FActiveData = FRowStore->RowData(FCurRec);
}

void TLinkCustomDataset::InternalDelete() {
  if (!FRowStore || FCurRec < 0 || FCurRec >= FRowStore->Count()) DatabaseError("Cannot perform this operation on an empty dataset");
  if (State() == TDataSetState::dsEdit) ReleaseEditBlobs();
  ReleaseRowBlobs(FRowStore->RowData(FCurRec));
  FRowStore->DeleteRow(FCurRec);
  FEditBuffer.clear();
  if (FCurRec >= FRowStore->Count()) --FCurRec;
  FActiveData = nullptr;
  FModifiedSinceLoad = true;
}

void TLinkCustomDataset::SetCurrentRowId(int32_t rowId) {
  if (!FRowStore || FCurRec < 0 || FCurRec >= FRowStore->Count()) return;
  FRowStore->SetRowId(FCurRec, rowId);
  FCounter = std::max(FCounter, rowId);
}

void TLinkCustomDataset::EmptyDataSet() {
  if (!Active()) return;
  CheckBrowseMode();
  {
    FlagGuard<bool> emptying(FEmptying, true);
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
      if (!HasActiveRecord()) First();
      while (HasActiveRecord()) Delete();
    }
  }
  FCounter = FRowStore ? FRowStore->HighestRowId() : 0;
}

// --- Events ----------------------------------------------------------------------------

void TLinkCustomDataset::DoBeforeOpen() {
  if (!FInternalCopy) TDataSet::DoBeforeOpen();
}

void TLinkCustomDataset::DoAfterOpen() {
  if (FInternalCopy) return;
  TDataSet::DoAfterOpen();
  OpenWaitingNested();
}

void TLinkCustomDataset::OpenWaitingNested() {
  std::vector<TLinkNestedDataSet*> waiting;
  waiting.swap(FWaitingNested);
  for (TLinkNestedDataSet* nested : waiting) nested->ParentOpened();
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
  for (TField* f : Fields()) {
    if (!f->IsDataField() || f->ReadOnly || !IsBlobType(*f)) continue;
    FBlobSnapshot.emplace_back(f, f->AsString());
  }
}

void TLinkCustomDataset::DoBeforeCancel() {
  if (FInternalCopy) return;
  TDataSet::DoBeforeCancel();
  if (State() != TDataSetState::dsEdit) return;
  std::vector<std::pair<TField*, std::string>> snapshot;
  snapshot.swap(FBlobSnapshot);
  for (auto& [field, bytes] : snapshot) SetBlobData(*field, bytes);
}

void TLinkCustomDataset::DoOnNewRecord() {
  if (FInternalCopy) return;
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

// --- Structure ----------------------------------------------------------------------------

void TLinkCustomDataset::AddFieldDefinition(const std::string& name, TFieldType type, int size) {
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
    bool same = current.Count() == static_cast<int>(columns.size());
    for (int i = 0; same && i < current.Count(); ++i) {
      same = SameText(current[i].FieldName, columns[i].name) && current[i].DataType == columns[i].type &&
             current[i].Size == TLinkFieldList::SlotSize(columns[i].type, columns[i].size);
    }
    if (!same) {
      FRowStore->Reset();
      if (FBlobStore) FBlobStore->Clear();
      for (const Column& c : columns) FRowStore->AddColumn(c.name, c.type, c.size);
    }
  }
  FRowStore->FinalizeLayout();
  CacheLayout();
}

void TLinkCustomDataset::DisposeLinkList() {
  FRowStore.reset();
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
  if (reset) ResetStructure();
  for (const TField* f : theirs) AddFieldDefinition(f->FieldName(), CopiedType(f->DataType()), f->Size());
}

void TLinkCustomDataset::CloneStructure(TDataSet& source) {
  Close();
  std::vector<TField*> persistent = Fields();
  if (!DefaultFields()) {
    for (TField* f : persistent) {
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
  BuildRowStore(true);
}

void TLinkCustomDataset::CopyFrom(TDataSet& source, bool keepIds) {
  ResetStructure();
  for (const TField* f : source.Fields())
    AddFieldDefinition(f->FieldName(), f->DataType() == ftBCD ? ftFloat : f->DataType(), f->Size());
  BuildRowStore(true);
  {
    FlagGuard<bool> internal(FInternalCopy, true);
    FlagGuard<bool> copying(FCopyFrom, true);
    Open();
    AppendRowsFrom(source, true, keepIds);
  }
  DoAfterOpen();
}

void TLinkCustomDataset::AppendRowsFrom(TDataSet& source, bool withBlobs, bool keepIds) {
  if (!source.Active() || source.IsEmpty()) return;
  ControlsGuard guard(*this);
  if (!Active()) Open();
  auto* linkSource = dynamic_cast<TLinkCustomDataset*>(&source);
  TBookmark saved = source.GetBookmark();
  ControlsGuard sourceGuard(source);
  std::vector<std::pair<TField*, TField*>> pairs;
  for (TField* from : source.Fields()) {
    if (!withBlobs && IsBlobFieldType(from->DataType())) continue;
    TField* to = FindField(from->FieldName());
    if (to && to->IsDataField()) pairs.emplace_back(from, to);
  }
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
      Cancel();
      throw;
    }
    if (keepIds) {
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
  FCounter = 0;
  FActiveData = nullptr;
  FEditBuffer.clear();
  if (Active()) {
    if (IsEditing(State())) SetState(TDataSetState::dsBrowse);
    ResyncRecord();
  }
}

void TLinkCustomDataset::CopyFieldProperties(TDataSet& target) {
  for (TField* f : Fields()) {
    TField* t = target.FindField(f->FieldName());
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
    if (FCurRec >= RecordCount()) FCurRec = RecordCount() - 1;
    ResyncRecord();
  }
}

// --- Persistence ----------------------------------------------------------------------------

void TLinkCustomDataset::SaveToStream(std::ostream& stream) {
  if (!FRowStore) return;
  if (Active()) CheckBrowseMode();
  std::string image = SaveDataSetImage(*FRowStore, BlobStore());
  stream.write(image.data(), static_cast<std::streamsize>(image.size()));
  if (Active()) Refresh();
}

void TLinkCustomDataset::ReadImage(const std::string& bytes, std::unique_ptr<TLinkDBList>& store,
                                   std::unique_ptr<TLinkBlobList>& blobs) {
  store = std::make_unique<TLinkDBList>();
  blobs = std::make_unique<TLinkBlobList>();
  ReadDataSetImage(bytes, *store, *blobs);
}

void TLinkCustomDataset::ReplaceStores(std::unique_ptr<TLinkDBList> store, std::unique_ptr<TLinkBlobList> blobs) {
  FRowStore = std::move(store);
  FBlobStore = std::move(blobs);
  CacheLayout();
  FCurRec = -1;
  FActiveData = nullptr;
  FEditBuffer.clear();
  FCounter = FRowStore->HighestRowId() + 1;
  while (FRowStore->FindRowId(FCounter) >= 0) ++FCounter;
  FModifiedSinceLoad = false;
}

void TLinkCustomDataset::LoadRowsFromString(const std::string& image) {
  if (!FRowStore) return;
  std::unique_ptr<TLinkDBList> store;
  std::unique_ptr<TLinkBlobList> blobs;
  ReadImage(image, store, blobs);  // raises before anything changes
  if (Active() && IsEditing(State())) Cancel();
  ReplaceStores(std::move(store), std::move(blobs));
  if (Active()) {
    First();
    Refresh();
  }
}

void TLinkCustomDataset::LoadRowsFromStream(std::istream& stream) { LoadRowsFromString(ReadAll(stream)); }

void TLinkCustomDataset::LoadFromString(const std::string& image) {
  std::unique_ptr<TLinkDBList> store;
  std::unique_ptr<TLinkBlobList> blobs;
  ReadImage(image, store, blobs);  // raises before anything changes
  ControlsGuard guard(*this);
  Close();
  FFastFields.clear();
  ReplaceStores(std::move(store), std::move(blobs));
  for (const TLinkFieldItem& item : FRowStore->Fields().Items())
    AddFieldDefinition(item.FieldName, item.DataType, item.Size);
  BuildRowStore(false);
  Open();
  Refresh();
}

void TLinkCustomDataset::LoadFromStream(std::istream& stream) { LoadFromString(ReadAll(stream)); }

void TLinkCustomDataset::SaveToFile(const std::string& fileName) {
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (!file) throw EDatabaseError("Unable to save to " + fileName);
  SaveToStream(file);
  file.close();
  if (!file) throw EDatabaseError("Unable to save to " + fileName);
}

void TLinkCustomDataset::LoadFromFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw EDatabaseError("Unable to load from " + fileName);
  LoadFromStream(file);
}

void TLinkCustomDataset::LoadRowsFromFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw EDatabaseError("Unable to load from " + fileName);
  LoadRowsFromStream(file);
}

std::string TLinkCustomDataset::SaveToString() {
  std::ostringstream out;
  SaveToStream(out);
  return out.str();
}

std::unique_ptr<TLinkDataSet> DataSetFromString(const std::string& image) {
  if (image.empty()) return nullptr;
  auto ds = std::make_unique<TLinkDataSet>();
  ds->LoadFromString(image);
  return ds;
}

}  // namespace hourglide
