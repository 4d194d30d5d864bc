#pragma once
// TDataSet: the data-set contract every data set of the system offers (open and
// close, a cursor over rows, typed fields by name, editing with events,
// bookmarks, locate and lookup, filtering hooks). It holds the state machine,
// the field objects and the events; a subclass owns the rows and implements
// the protected Internal* operations and GetRecord.
//
// There is one active record rather than a ring of buffers: in browse state it
// is the row under the cursor, in edit and insert state the record being
// edited, in filter state the row under test. The cursor of the subclass always
// stands on the active record.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datasets/engine/data_source.h"
#include "datasets/engine/database_error.h"
#include "datasets/engine/field.h"
#include "datasets/engine/variant.h"

namespace hourglide {

enum class TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsInternalCalc,
  dsOpening,
};

enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };
enum class TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// A small set of enumerators, as the option sets of the contract are.
template <typename E>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  constexpr bool Contains(E e) const { return (bits_ >> static_cast<unsigned>(e)) & 1u; }
  constexpr void Include(E e) { bits_ |= 1u << static_cast<unsigned>(e); }
  constexpr void Exclude(E e) { bits_ &= ~(1u << static_cast<unsigned>(e)); }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TEnumSet a, TEnumSet b) { return a.bits_ == b.bits_; }

 private:
  uint32_t bits_ = 0;
};

enum class TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = TEnumSet<TLocateOption>;
enum class TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TEnumSet<TFilterOption>;

// A bookmark is the row identifier; empty when there was no current row.
using TBookmark = std::optional<int32_t>;

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

class TDataSet {
 public:
  explicit TDataSet(std::string name = {});
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }

  // --- Opening and state ---------------------------------------------------
  void Open();
  void Close();
  bool Active() const { return FState != TDataSetState::dsInactive && FState != TDataSetState::dsOpening; }
  virtual void SetActive(bool value);
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  // Editing is allowed (not read-only).
  virtual bool CanModify() const { return true; }

  // --- Cursor ----------------------------------------------------------------
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const;
  virtual int RecordCount() const = 0;
  virtual int RecNo() const { return -1; }
  virtual bool IsSequenced() const { return false; }
  // Re-reads the current record from the rows (after they changed underneath).
  void Resync();
  void Refresh();

  // --- Fields -------------------------------------------------------------------
  const std::vector<TField*>& Fields() const { return FFields; }
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // Case-insensitive; FindField gives nullptr, FieldByName raises
  // EDatabaseError "<name>: Field '<field>' not found".
  TField* FindField(std::string_view fieldName) const;
  TField& FieldByName(std::string_view fieldName) const;
  // Resolves a semicolon-separated list of names (FieldByName for each).
  std::vector<TField*> GetFieldList(const std::string& fieldNames) const;
  std::vector<TFieldDef>& FieldDefs() { return FFieldDefs; }
  const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }
  // Adds a persistent field (kept across Close); the data set owns it. Only
  // while closed.
  TField* AddField(std::unique_ptr<TField> field);
  // Removes and destroys a persistent field.
  void RemoveField(TField* field);
  // Moves a field to another position in the field list.
  void MoveField(TField* field, int index);
  // Fields were made from the field definitions at open (no persistent fields).
  bool DefaultFields() const { return FDefaultFields; }

  // --- Editing ----------------------------------------------------------------
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Append or insert with the given values in field order, then post.
  void AppendRecord(const std::vector<Variant>& values);
  void InsertRecord(const std::vector<Variant>& values);
  // Posts or cancels a pending edit (cancel when nothing was changed).
  void CheckBrowseMode();

  // --- Bookmarks ----------------------------------------------------------------
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark) const = 0;
  // A missing bookmark sorts after any present one; otherwise by identifier.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // --- Searching ----------------------------------------------------------------
  // keyValues: one value, or an array with one value per key field.
  virtual bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options);
  // The result field's value (an array for several) of the first row matching
  // the keys, or null. The cursor does not move.
  virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields);
  virtual bool FindFirst() { return false; }
  virtual bool FindLast() { return false; }
  virtual bool FindNext() { return false; }
  virtual bool FindPrior() { return false; }

  // --- Filtering ----------------------------------------------------------------
  const std::string& Filter() const { return FFilterText; }
  virtual void SetFilter(const std::string& text) { FFilterText = text; }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value) { FFiltered = value; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions options) { FFilterOptions = options; }

  // --- Controls -----------------------------------------------------------------
  // While disabled, data sources hear nothing; enabling sends one change.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // --- Field values (used by the field objects) ---------------------------------
  // The raw value of a field in the active record; false when null.
  bool GetFieldData(const TField& field, std::string_view& data) const;
  // Writes the raw value of a field into the active record (nullptr: null).
  void SetFieldData(TField& field, const void* data, size_t size);
  // Blob fields: the bytes of the field in the active record.
  virtual bool GetBlobData(const TField& field, std::string& bytes) const;
  virtual void SetBlobData(TField& field, const std::string& bytes);

  // Sends an event to the data sources (nothing while controls are disabled).
  void DataEvent(TDataEvent event, intptr_t info = 0);
  const std::vector<TDataSource*>& DataSources() const { return FDataSources; }

  // --- Events -------------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TFilterRecordEvent OnFilterRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  bool AutoCalcFields = true;
  bool ObjectView = true;

 protected:
  // --- What a subclass provides -----------------------------------------------
  // Prepares the rows and the field definitions; fields are made afterwards.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  // Cursor before the first / after the last row.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Moves to the current, next or prior visible row and makes it the active
  // record. On a failure the cursor stays on the row it stood on.
  virtual TGetResult GetRecord(TGetMode mode, bool doCheck) = 0;
  virtual void InternalEdit() {}
  // Starts a blank record to be inserted before the current row, or appended.
  virtual void InternalInsert(bool append) = 0;
  virtual void InternalPost() = 0;
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  // The current row becomes the one of the bookmark; raises when it is gone.
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual TBookmark CurrentBookmark() const = 0;
  virtual void InternalRefresh() {}
  // Raw value of a data field in the active record.
  virtual bool GetRecordFieldData(const TField& field, std::string_view& data) const = 0;
  virtual void SetRecordFieldData(TField& field, const void* data, size_t size) = 0;
  // Called before a value is written, after the state check.
  virtual void ValidateFieldWrite(TField& field, const void* data, size_t size);

  // Events, overridable so that a subclass can withhold them.
  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(this);
  }

  // Computes the calculated and lookup fields of the active record.
  void CalculateFields();
  bool HasCalcFields() const { return FCalcFieldCount > 0; }
  // Temporarily switches the state (filter, calculation); returns the old one.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetState(TDataSetState state);
  void CheckActive() const;
  void CheckInactive() const;
  [[noreturn]] void DatabaseError(const std::string& message) const;
  // Runs an operation, giving the error event a chance to retry or abort.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
  // Keys of Locate and Lookup: does the active record match?
  bool RecordMatches(const std::vector<TField*>& fields, const Variant& keyValues, TLocateOptions options) const;
  // Field objects for the field definitions (default fields), bound by name.
  void CreateFields();
  void BindFields(bool binding);
  void DestroyDefaultFields();
  // Re-fetches the active record after the rows changed (delete, post, cancel).
  void ResyncRecord();
  bool HasActiveRecord() const { return FHasRecord; }
  void SetModified(bool value) { FModified = value; }
  void SetBofEof(bool bof, bool eof) {
    FBof = bof;
    FEof = eof;
  }

  std::string FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions;

 private:
  friend class TDataSource;
  void OpenCursor();
  void CloseCursor();
  void BeginInsertAppend(bool append);
  bool Fetch(TGetMode mode);
  void ClearActiveRecord();
  bool GetCalcData(const TField& field, std::string_view& data) const;
  void SetCalcData(const TField& field, const void* data, size_t size);
  void CalculateLookupFields();
  void SetRecordValues(const std::vector<Variant>& values);

  std::string FName;
  TDataSetState FState = TDataSetState::dsInactive;
  bool FBof = true;
  bool FEof = true;
  bool FHasRecord = false;
  bool FModified = false;
  bool FDefaultFields = true;
  int FDisableCount = 0;
  bool FPendingChange = false;
  std::vector<std::unique_ptr<TField>> FFieldStore;
  std::vector<TField*> FFields;
  mutable size_t FLastFound = 0;
  std::vector<TFieldDef> FFieldDefs;
  std::vector<TDataSource*> FDataSources;
  // Calculated area of the active record: per calculated field a value flag
  // and the value in its stored form.
  int FCalcFieldCount = 0;
  std::vector<std::string> FCalcData;
  std::vector<char> FCalcHasValue;
};

// Disables a data set's controls for a scope; the count is restored on every way out.
class ControlsGuard {
 public:
  explicit ControlsGuard(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
  ~ControlsGuard() { ds_.EnableControls(); }
  ControlsGuard(const ControlsGuard&) = delete;
  ControlsGuard& operator=(const ControlsGuard&) = delete;

 private:
  TDataSet& ds_;
};

}  // namespace hourglide
