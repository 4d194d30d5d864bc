#pragma once
// TLink2CustomAuditDataSet: the in-memory data set with a change log. While
// UpdateMethod is not umManual, every edit, insert and delete is recorded in
// the DeltaDataSet, one record per changed row: the row's identifier
// ("BookMark"), the kind of change ("Delta": 0 modified, 1 deleted, 2
// inserted) and the row's values from before the change (for an insert, the
// values when it began). Statement generation for cached updates reads the
// DeltaDataSet in order; CancelUpdates and RevertRecord undo from it.
#include <memory>
#include <mutex>

#include "datasets/engine/link_dataset.h"

namespace hourglide {

enum TLinkUpdateMethod : uint8_t { umManual = 0, umCached = 1, umAfterPost = 2 };
enum TUpdateStatus : uint8_t { usUnmodified = 0, usModified = 1, usInserted = 2 };
// Values of the change log's "Delta" field.
enum TDeltaKind : uint8_t { dkModified = 0, dkDeleted = 1, dkInserted = 2 };

class TLink2CustomAuditDataSet : public TLinkCustomDataset {
 public:
  explicit TLink2CustomAuditDataSet(std::string name = {});
  ~TLink2CustomAuditDataSet() override;

  TLinkUpdateMethod UpdateMethod() const { return FUpdateMethod; }
  void SetUpdateMethod(TLinkUpdateMethod method) { FUpdateMethod = method; }
  // Changes are being recorded.
  bool Recording() const { return FUpdateMethod != umManual; }

  // The change log; nullptr until the first recorded change (or
  // CreateDeltaDataSet), and again after Close.
  TLinkDataSet* DeltaDataSet() const { return FDeltaDataSet.get(); }
  // Leading change-log fields before the copied ones: "BookMark", "Delta"
  // (and "MasterBookMark" first for a nested data set).
  virtual int ExtraDeltaFields() const { return 2; }

  // The change state of the current row.
  TUpdateStatus UpdateStatus();
  // The change log holds something to apply.
  bool UpdatesPending();
  // Undoes every logged change: modified rows get their old values, deleted
  // rows come back where they were (with their identifiers), inserted rows go.
  // The change log ends empty.
  void CancelUpdates();
  // Restores the current row from its log record; true when a record for it
  // remains.
  bool RevertRecord();
  // Gives an insert record without identifier the current row's identifier.
  void StampInsertedRow();
  // The current row has a log record; the change log is left on it.
  bool HasDelta();
  // The same, scanning from the first record; the change log returns to
  // where it was when none is found.
  bool FindDelta();
  // Moves to the first row whose identifier is not below the current log
  // record's "BookMark" (Eof when there is none).
  virtual void GotoDeltaRow();
  // (Re)builds and opens an empty change log.
  void CreateDeltaDataSet();
  // Records one change of the current row (see TDeltaKind).
  void RecordDelta(TDeltaKind kind);
  // Writes the current log record's values into this data set, editing the
  // current row or inserting a new one.
  void RestoreFromDelta(bool insert);
  // Deletes every visible row without logging and empties the change log.
  void EmptyDataSet() override;

 protected:
  void InternalClose() override;
  void DoBeforeEdit() override;
  void DoAfterInsert() override;
  void DoBeforeDelete() override;
  void DoBeforePost() override;
  void DoAfterPost() override;
  void DoAfterCancel() override;
  // The keys that find the current row's log record.
  virtual std::string DeltaKeyFields() const { return "BookMark"; }
  virtual Variant DeltaKeyValues(int32_t rowId) const { return Variant(static_cast<int64_t>(rowId)); }
  // A nested data set fills "MasterBookMark" of a new log record.
  virtual void FillDeltaRecord(TLinkDataSet& delta) {}
  // Some field of the current record differs from its log copy (one null and
  // the other not, or different texts).
  bool DiffersFromDelta();
  void RestoreFromDelta(bool insert, bool append);

 private:
  std::unique_ptr<TLinkDataSet> FDeltaDataSet;
  TLinkUpdateMethod FUpdateMethod = umCached;
  bool FHadDelta = false;
  // The log record the edit or insert in progress made, dropped on cancel.
  std::optional<int32_t> FPendingDelta;
  std::recursive_mutex FLock;
};

class TLink2AuditDataset : public TLink2CustomAuditDataSet {
 public:
  using TLink2CustomAuditDataSet::TLink2CustomAuditDataSet;
};

}  // namespace hourglide
