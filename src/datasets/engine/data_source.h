#pragma once
// TDataSource and TDataLink: how a data set tells the parties that follow it
// (a detail data set, a grid, a window) that it opened, moved, changed a
// field or is about to leave its record. A data set notifies each of its data
// sources; a source passes the event to each link attached to it.
#include <cstdint>
#include <functional>
#include <vector>

namespace hourglide {

class TDataSet;
class TField;
class TDataLink;

enum class TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
};

class TDataSource {
 public:
  TDataSource() = default;
  explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled = true;

  std::function<void(TDataSource* sender, TField* field)> OnDataChange;
  std::function<void(TDataSource* sender)> OnStateChange;

  // Called by the data set; passes the event on to every link.
  void DataEvent(TDataEvent event, intptr_t info);
  const std::vector<TDataLink*>& DataLinks() const { return FDataLinks; }

 private:
  friend class TDataLink;
  friend class TDataSet;
  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
};

// A party that follows a data source. Subclasses override the notifications
// they care about.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // The link follows an open data set.
  bool Active() const { return FActive; }

 protected:
  friend class TDataSource;
  virtual void ActiveChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void EditingChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void UpdateData() {}
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();

 private:
  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
};

}  // namespace hourglide
