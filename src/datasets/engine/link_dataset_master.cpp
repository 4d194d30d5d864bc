/*
 * Connects a detail dataset to a master through TLinkDataLink, which turns master events into
 * MasterChanged on the detail, and that moves the detail to its first row. The master field names
 * are a ';'-separated list in FMasterFields, read by position through MasterFieldName. The link
 * counts as active only with a master dataset and with non-blank master fields and detail filter.
 * SetMasterSource refuses a master chain that leads back to this dataset.
 */
#include "datasets/engine/link_dataset.h"

#include <algorithm>

#include "common/text.h"
#include "datasets/engine/link_dataset_parts.h"

namespace hourglide {

using namespace link_dataset_parts;

// --- TLinkDataLink ----------------------------------------------------------------------------

std::vector<TField*> TLinkDataLink::MasterFieldList() const {
  std::vector<TField*> fields;
  TDataSet* master = DataSet();
  if (!master) return fields;
  // The loop ends at the first empty name, which MasterFieldName returns once past the end of the
  // list.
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
// Unlike MasterChanged, this does not check the master field names and does nothing while the
// detail is closed.
void TLinkDataLink::DataSetChanged() {
  if (FDetail->Active()) FDetail->MasterChanged();
}
void TLinkDataLink::DataSetScrolled(int) { DataSetChanged(); }

void TLinkDataLink::RecordChanged(TField* field) {
  if (!FDetail->Active()) return;
  // A null field means the whole record changed, so the detail always follows.
  if (field) {
    // Only a change of a linking field moves the detail.
    std::vector<TField*> fields = MasterFieldList();
    if (std::find(fields.begin(), fields.end(), field) == fields.end()) return;
  }
  FDetail->MasterChanged();
}

// --- Master/detail ----------------------------------------------------------------------------

TDataSource* TLinkCustomDataset::MasterSource() const { return FMasterLink ? FMasterLink->DataSource() : nullptr; }

void TLinkCustomDataset::SetMasterSource(TDataSource* source) {
  // Walks up the chain of masters. If A's master is B and B's master is A, setting it throws. The
  // walk stops at a dataset that is not a link dataset.
  for (TDataSource* s = source; s && s->DataSet();) {
    if (s->DataSet() == this) throw Exception("Circular Reference to DataSource");
    auto* link = dynamic_cast<TLinkCustomDataset*>(s->DataSet());
    s = link ? link->MasterSource() : nullptr;
  }
  FMasterLink->SetDataSource(source);
}

void TLinkCustomDataset::SetMasterFields(const std::string& names) {
  FMasterFields = names;
  // New names take effect at once only while the dataset is active and filtered.
  if (Active() && Filtered()) MasterChanged();
}

void TLinkCustomDataset::SetDetailFilter(const std::string& names) {
  FDetailFilter = names;
  if (Active() && Filtered()) MasterChanged();
}

std::string TLinkCustomDataset::MasterFieldName(int n) const {
  std::vector<std::string> names = SplitNames(FMasterFields);
  // For example, "Id; Code" gives "Code" for n = 1 and an empty string for n = 2 or for any
  // negative n.
  return n >= 0 && n < static_cast<int>(names.size()) ? names[n] : std::string();
}

bool TLinkCustomDataset::MasterLinkActive() const {
  TDataSource* source = MasterSource();
  return source && source->DataSet() && !Trim(FMasterFields).empty() && !Trim(FDetailFilter).empty();
}

void TLinkCustomDataset::MasterChanged() {
  // The detail is not moved while a row is being edited or inserted.
  if (!Active() || IsEditing(State())) return;
  // A detail shows its first row for the new master row.
  First();
}

}  // namespace hourglide
