#pragma once
// DataSetRowSource: the report's data link over any data set of the system
// (the client data set of a query, the text table of a timesheet report). The
// only part of the engine that knows the data set contract.
#include <string>
#include <vector>

#include "reports/engine/row_source.h"

namespace hourglide {

class TDataSet;
class TField;

class DataSetRowSource : public RowSource {
 public:
  explicit DataSetRowSource(TDataSet* dataSet = nullptr) { setDataSet(dataSet); }

  // Binds another data set (or none); the report reads it from first to last.
  void setDataSet(TDataSet* dataSet);
  TDataSet* dataSet() const { return ds_; }
  // The data set's name, as Name."Field" qualifies fields.
  std::string name() const;

  void first() override;
  void next() override;
  void prior() override;
  bool eof() const override;
  std::vector<std::string> fieldNames() const override;
  int fieldIndex(const std::string& name) const override;
  ReportValue value(int field) const override;

 private:
  void check() const;
  TDataSet* ds_ = nullptr;
  // Fields are looked up again after every First: the field objects of a
  // data set that was closed and opened again are new ones.
  mutable std::vector<TField*> fields_;
};

}  // namespace hourglide
