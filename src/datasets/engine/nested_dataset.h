#pragma once
// TLinkNestedDataSet: a detail data set whose rows are stored, as a data set
// image, in an ftDataSet field (DataSetField) of its parent's current row. It
// loads from that field when it opens and when the parent moves, and writes
// its rows back into the field when the parent posts. Changing nested rows
// puts the parent into edit state, so that the change is kept with the
// parent row.
#include <memory>

#include "datasets/engine/audit_dataset.h"

namespace hourglide {

class TLinkNestedDataSet : public TLink2AuditDataset, private TLinkOpenWaiter {
 public:
  explicit TLinkNestedDataSet(std::string name = {});
  ~TLinkNestedDataSet() override;

  // The parent's field, looked up by name: the parent's field objects may be
  // made anew each time it opens.
  TField* DataSetField() const;
  // Only while closed. The field's data set becomes the parent.
  void SetDataSetField(TField* field);
  TLinkCustomDataset* ParentDataSet() const { return FParent; }

  // Opening without DataSetField fails with "DataSetField is undefined !";
  // while the parent is closed the data set waits (dsOpening) and opens with it.
  void SetActive(bool value) override;
  int ExtraDeltaFields() const override { return 3; }


 protected:
  void DoBeforeClose() override;
  void DoBeforeEdit() override;
  void DoBeforeInsert() override;
  void DoBeforeDelete() override;
  std::string DeltaKeyFields() const override { return "MasterBookMark;BookMark"; }
  Variant DeltaKeyValues(int32_t rowId) const override;
  void FillDeltaRecord(TLinkDataSet& delta) override;
  void GotoDeltaRow() override;

 private:
  void ParentOpened() override;
  void ParentDestroyed(TLinkCustomDataset* parent) override;
  class ParentLink;
  friend class ParentLink;
  // Loads the rows of the parent's current row.
  void LoadFromParent();
  // Writes modified rows into the parent's field (parent in edit or insert state).
  void SaveToParent();
  void EnsureParentEditing();

  TLinkCustomDataset* FParent = nullptr;
  std::string FDataSetFieldName;
  TDataSource FParentSource;
  std::unique_ptr<ParentLink> FParentLink;
  bool FLoading = false;
};

}  // namespace hourglide
