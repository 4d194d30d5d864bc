#pragma once
// Small fixtures for the data set tests: a data set with given columns and
// rows, and the rows a walk visits.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "datasets/engine/link_dataset.h"

namespace hourglide::test {

struct Column {
  std::string name;
  TFieldType type;
  int size = 0;
};

// Adds the columns to a closed data set, opens it and appends the rows (values
// in column order; Variant() for null).
template <typename DataSet>
void Fill(DataSet& ds, const std::vector<Column>& columns, const std::vector<std::vector<Variant>>& rows) {
  for (const Column& c : columns) ds.AddFieldDefinition(c.name, c.type, c.size);
  ds.Open();
  for (const auto& row : rows) ds.AppendRecord(row);
  ds.First();
}

inline std::unique_ptr<TLinkDataSet> MakeDataSet(const std::vector<Column>& columns,
                                                 const std::vector<std::vector<Variant>>& rows) {
  auto ds = std::make_unique<TLinkDataSet>("Test");
  Fill(*ds, columns, rows);
  return ds;
}

// The texts of one field over a walk from First to Eof.
inline std::vector<std::string> Values(TDataSet& ds, const std::string& field) {
  std::vector<std::string> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
  return out;
}

}  // namespace hourglide::test
