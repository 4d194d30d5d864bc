/*
 * Keeps data sets, data sources and links registered with each other in both directions and fans
 * events out along those lists. A data set's event reaches each of its sources, each source hands
 * it to each of its links, and each link turns it into one virtual notification. Attaching or
 * detaching on either side edits the other side's list and makes each affected link recompute its
 * active and editing flags. State events go through UpdateState rather than the dispatch switch,
 * and OnDataChange fires only for the five content events.
 */
#include "datasets/engine/data_source.h"

#include <algorithm>

#include "datasets/engine/dataset.h"

namespace hourglide {

// Links are cut loose directly rather than through SetDataSource, so none of them edits this
// source's list while it is being walked; they end up inactive without an ActiveChanged call.
TDataSource::~TDataSource() {
  for (TDataLink* link : FDataLinks) {
    link->FDataSource = nullptr;
    link->FActive = false;
  }
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet) {
    auto& list = FDataSet->FDataSources;
    // Erase-remove drops every entry that points at this source, not just the first one.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  FDataSet = dataSet;
  if (FDataSet) FDataSet->FDataSources.push_back(this);
  // A new data set can change whether each link is active, so every link recomputes its state.
  for (TDataLink* link : FDataLinks) link->UpdateState();
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (!Enabled) return;
  if (event == TDataEvent::deUpdateState) {
    // Links may detach themselves while being told; walk a copy.
    std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* link : links) link->UpdateState();
    if (OnStateChange) OnStateChange(this);
    return;
  }
  std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links) link->DataEvent(event, info);
  if (OnDataChange && (event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange ||
                       event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll ||
                       event == TDataEvent::deLayoutChange))
    OnDataChange(this, event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
}

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource) {
    auto& list = FDataSource->FDataLinks;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  FDataSource = source;
  if (FDataSource) FDataSource->FDataLinks.push_back(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  // A link is active only when three things hold: it has a data set, its source is enabled, and
  // that data set is open.
  bool active = ds && FDataSource->Enabled && ds->Active();
  // When activity flips, the editing flag is set silently and only ActiveChanged fires;
  // EditingChanged is kept for a change in editing while activity stays the same.
  if (active != FActive) {
    FActive = active;
    FEditing = active && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
    ActiveChanged();
    return;
  }
  bool editing = active && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  // An inactive link hears none of these events, and deUpdateState, dePropertyChange and
  // deFieldListChange fall through to default.
  if (!FActive) return;
  switch (event) {
    case TDataEvent::deFieldChange:
      RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deRecordChange:
      RecordChanged(nullptr);
      break;
    case TDataEvent::deDataSetChange:
      DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      DataSetScrolled(static_cast<int>(info));
      break;
    case TDataEvent::deLayoutChange:
      LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateData();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    default:
      break;
  }
}

}  // namespace hourglide
