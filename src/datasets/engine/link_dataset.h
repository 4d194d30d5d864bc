#pragma once
// TLinkCustomDataset: a data set whose rows live in memory, in the row store
// (TLinkDBList) with blob bytes in the blob store (TLinkBlobList). It is the
// base of the change-log data set and of the client data set, and stands alone
// as TLinkDataSet. Rows are kept and visited in the order they arrived or were
// added; a row inserted in the middle is stored at the cursor position. Every
// row has an identifier (its bookmark) that never repeats within the data set.
//
// The structure comes from FastFields lines "name,type,size" (AddFieldDefinition,
// or the field-definition block of a server reply), from persistent fields, or
// from a loaded image.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datasets/engine/dataset.h"

namespace hourglide {

class TLinkDBList;
class TLinkBlobList;
class TLinkFilterTreeReader;
class TLinkCustomDataset;

// The link from a detail data set to its master (MasterSource).
class TLinkDataLink : public TDataLink {
 public:
  explicit TLinkDataLink(TLinkCustomDataset* detail) : FDetail(detail) {}
  // The master's fields named by the detail's MasterFields.
  std::vector<TField*> MasterFieldList() const;

 protected:
  void ActiveChanged() override;
  void LayoutChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void RecordChanged(TField* field) override;

 private:
  void MasterChanged();
  TLinkCustomDataset* FDetail;
};

// The stream handed out for a blob field. Reading modes start with a copy of
// the stored bytes; write mode starts empty. When a written stream is
// destroyed while its data set is in edit or insert state, its bytes become
// the field's value (an empty stream makes the field null).
class TLinkBlobStream {
 public:
  TLinkBlobStream(TLinkCustomDataset* dataSet, TField* field, TBlobStreamMode mode);
  ~TLinkBlobStream();
  TLinkBlobStream(const TLinkBlobStream&) = delete;
  TLinkBlobStream& operator=(const TLinkBlobStream&) = delete;

  size_t Read(void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  void WriteString(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  enum class Origin { Beginning, Current, End };
  int64_t Seek(int64_t offset, Origin origin);
  int64_t Position() const { return static_cast<int64_t>(FPosition); }
  int64_t Size() const { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t size);
  void Clear();
  // The whole content.
  const std::string& DataString() const { return FData; }
  bool Modified() const { return FModified; }
  // Stores a modified stream now (raising on failure); the destructor then has
  // nothing left to do.
  void Flush();

 private:
  TLinkCustomDataset* FDataSet;
  TField* FField;
  std::string FData;
  size_t FPosition = 0;
  bool FModified = false;
};

// Where failures go that cannot be raised to a caller (a blob stream stored
// from its destructor). The default writes the message to stderr.
using TExceptionHandler = std::function<void(const std::exception& error)>;
void SetDataSetExceptionHandler(TExceptionHandler handler);
void HandleDataSetException(const std::exception& error);

// A data set asked to open while the data set it hangs on is still closed
// (a nested data set waiting for its parent) and told when that one opens or
// goes away.
class TLinkOpenWaiter {
 public:
  virtual void ParentOpened() = 0;
  virtual void ParentDestroyed(TLinkCustomDataset* parent) = 0;

 protected:
  ~TLinkOpenWaiter() = default;
};

class TLinkCustomDataset : public TDataSet {
 public:
  explicit TLinkCustomDataset(std::string name = {});
  ~TLinkCustomDataset() override;

  // --- Properties -------------------------------------------------------------------
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool CanModify() const override { return !FReadOnly; }
  TDataSource* MasterSource() const;
  // Raises "Circular Reference to DataSource" when the source is fed by this
  // data set (directly or through its own masters).
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const { return FMasterFields; }
  void SetMasterFields(const std::string& names);
  // Detail field names, pairwise with MasterFields.
  const std::string& DetailFilter() const { return FDetailFilter; }
  void SetDetailFilter(const std::string& names);
  // The n-th (0-based) name of MasterFields; empty past the end.
  std::string MasterFieldName(int n) const;
  bool MasterLinkActive() const;

  // The filter text is parsed at once while open: a text that does not parse
  // raises and leaves the previous filter in force.
  void SetFilter(const std::string& text) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions options) override;

  // --- Cursor and rows --------------------------------------------------------------
  int RecordCount() const override;
  // Visible rows (RecordCount when not filtered).
  int FilteredRecordCount();
  int RecNo() const override;
  bool IsSequenced() const override { return true; }
  // The current row's identifier; 0 without a current row (also while inserting).
  int32_t CurrentRowId() const;
  bool BookmarkValid(const TBookmark& bookmark) const override;
  bool FindFirst() override;
  bool FindLast() override;
  bool FindNext() override;
  bool FindPrior() override;
  // Deletes every visible row.
  virtual void EmptyDataSet();

  // --- Blobs ------------------------------------------------------------------------
  std::unique_ptr<TLinkBlobStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  bool GetBlobData(const TField& field, std::string& bytes) const override;
  void SetBlobData(TField& field, const std::string& bytes) override;
  static bool IsBlobType(const TField& field) { return IsBlobFieldType(field.DataType()); }

  // --- Structure --------------------------------------------------------------------
  const std::vector<std::string>& FastFields() const { return FFastFields; }
  void SetFastFields(std::vector<std::string> lines) { FFastFields = std::move(lines); }
  // Appends "name,type,size" (size 38 for ftGuid).
  void AddFieldDefinition(const std::string& name, TFieldType type, int size);
  // Creates the row store if needed and (re)builds its columns from the
  // persistent fields or the FastFields lines; then finalizes the layout.
  void BuildRowStore(bool clearFieldDefs);
  void DisposeLinkList();
  // Discard the row store when the data set closes (else the rows stay for
  // the next Open).
  void SetDisposeOnClose(bool value) { FDisposeOnClose = value; }
  // Forgets fields, definitions, FastFields and rows.
  void ResetStructure();
  // Takes the structure of another data set (nothing when it already matches).
  void DefineFieldsFrom(TDataSet& source, bool reset);
  void CloneStructure(TDataSet& source);
  // Structure and rows of another data set; keepIds keeps its row identifiers.
  void CopyFrom(TDataSet& source, bool keepIds);
  void AppendRowsFrom(TDataSet& source, bool withBlobs, bool keepIds);
  // Empties rows and blobs; identifiers start again from 1.
  void ClearRows();
  void CopyFieldProperties(TDataSet& target);

  // --- Persistence (the data set image) ---------------------------------------------
  void SaveToStream(std::ostream& stream);
  // Replaces the column list, rows and blobs, keeping the field objects.
  void LoadRowsFromStream(std::istream& stream);
  // Replaces structure and rows.
  void LoadFromStream(std::istream& stream);
  void SaveToFile(const std::string& fileName);
  // Raise EDatabaseError "Unable to load from <file>" when the file cannot be
  // opened; a file that is not an image raises the image's read error. Either
  // way the data set stays as it was.
  void LoadFromFile(const std::string& fileName);
  void LoadRowsFromFile(const std::string& fileName);
  std::string SaveToString();
  void LoadFromString(const std::string& image);
  void LoadRowsFromString(const std::string& image);

  // --- For the client data set and the change log -----------------------------------
  TLinkDBList* RowStore() const { return FRowStore.get(); }
  TLinkBlobList& BlobStore();
  // The row store arrived or changed underneath (rows decoded from the wire):
  // re-derives the identifier counter and re-reads the current row.
  void RowsChanged();
  // The last identifier handed out; a posted row gets this + 1.
  int32_t RowIdCounter() const { return FCounter; }
  // Sets the identifier of the current row (keeps the counter ahead of it).
  void SetCurrentRowId(int32_t rowId);
  bool InternalCopy() const { return FInternalCopy; }
  void SetInternalCopy(bool value) { FInternalCopy = value; }
  bool ScrollEvents() const { return FScrollEvents; }
  void SetScrollEvents(bool value) { FScrollEvents = value; }
  // Rows changed since the last load (used by nested data sets).
  bool ModifiedSinceLoad() const { return FModifiedSinceLoad; }
  void SetModifiedSinceLoad(bool value) { FModifiedSinceLoad = value; }
  // Waiters are told once, when this data set next opens or is destroyed.
  void AddOpenWaiter(TLinkOpenWaiter* waiter);
  void RemoveOpenWaiter(TLinkOpenWaiter* waiter);
  // Empty strings written through fields are stored as null (default on).
  static bool EmptyStringsAsNull;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override;
  void InternalFirst() override;
  void InternalLast() override;
  TGetResult GetRecord(TGetMode mode, bool doCheck) override;
  void InternalEdit() override;
  void InternalInsert(bool append) override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  TBookmark CurrentBookmark() const override;
  bool GetRecordFieldData(const TField& field, std::string_view& data) const override;
  void SetRecordFieldData(TField& field, const void* data, size_t size) override;

  void DoBeforeOpen() override;
  void DoAfterOpen() override;
  void DoBeforeClose() override;
  void DoAfterClose() override;
  void DoBeforeInsert() override;
  void DoAfterInsert() override;
  void DoBeforeEdit() override;
  void DoAfterEdit() override;
  void DoBeforePost() override;
  void DoAfterPost() override;
  void DoBeforeCancel() override;
  void DoAfterCancel() override;
  void DoBeforeDelete() override;
  void DoAfterDelete() override;
  void DoBeforeScroll() override;
  void DoAfterScroll() override;
  void DoOnNewRecord() override;

  // The refresh step run when the master changes; the client data set
  // re-queries instead.
  virtual void MasterChanged();
  // Whether the active record passes master link, filter and OnFilterRecord.
  bool RecordAccepted();
  int CursorIndex() const { return FCurRec; }
  // Makes row `index` current without events (index must be valid or -1).
  void SetCursorIndex(int index);
  bool CopyFromInProgress() const { return FCopyFrom; }
  bool EmptyingInProgress() const { return FEmptying; }
  void SetEmptying(bool value) { FEmptying = value; }
  // Identifier counter as open derives it from the stored rows.
  void DeriveCounter();

 private:
  friend class TLinkDataLink;
  friend class TLinkBlobStream;
  const char* ActiveData() const;
  char* MutableActiveData();
  int ColumnOf(const TField& field) const;
  void LoadRow(int index);
  bool FindRecord(bool restart, bool forward);
  void ParseFilterIfNeeded();
  void CheckConstraint(TField& field);
  void ReleaseRowBlobs(const char* record);
  void ReleaseEditBlobs();
  void ReplaceStores(std::unique_ptr<TLinkDBList> store, std::unique_ptr<TLinkBlobList> blobs);
  void ReadImage(const std::string& bytes, std::unique_ptr<TLinkDBList>& store,
                 std::unique_ptr<TLinkBlobList>& blobs);
  void NotifyOpenWaiters();

  // Where each column lives in a record, taken from the row store's layout
  // whenever the store or its layout changes (field reads are hot).
  struct SlotRef {
    int32_t Offset;
    int32_t Size;
  };
  void CacheLayout();
  std::vector<SlotRef> FSlots;
  int32_t FNullMapOffset = 0;

  std::vector<std::string> FFastFields;
  std::unique_ptr<TLinkDBList> FRowStore;
  std::unique_ptr<TLinkBlobList> FBlobStore;
  int FCurRec = -1;
  int32_t FCounter = 0;
  // The record fields read from: the current row, the record being edited or
  // the row under test.
  const char* FActiveData = nullptr;
  std::string FEditBuffer;
  bool FEditAppend = false;
  bool FReadOnly = false;
  bool FDisposeOnClose = false;
  bool FScrollEvents = true;
  bool FInternalCopy = false;
  bool FCopyFrom = false;
  bool FEmptying = false;
  bool FFilterPresent = false;
  bool FModifiedSinceLoad = false;
  std::unique_ptr<TLinkFilterTreeReader> FFilterReader;
  std::map<const TField*, std::unique_ptr<TLinkFilterTreeReader>> FConstraints;
  std::unique_ptr<TLinkDataLink> FMasterLink;
  std::string FMasterFields;
  std::string FDetailFilter;
  std::vector<TLinkOpenWaiter*> FOpenWaiters;
  // Blob values saved when an edit began, written back if it is cancelled.
  std::vector<std::pair<TField*, std::string>> FBlobSnapshot;
};

// The stand-alone in-memory data set.
class TLinkDataSet : public TLinkCustomDataset {
 public:
  using TLinkCustomDataset::TLinkCustomDataset;
  ~TLinkDataSet() override;
};

// A new owner-less data set loaded from an image; nullptr for an empty string.
std::unique_ptr<TLinkDataSet> DataSetFromString(const std::string& image);

}  // namespace hourglide
