/*
 * Adapts a data set to the report engine's row interface. first checks the binding, caches the
 * data set's field pointers and rewinds; the cursor moves are forwarded as they are; values are
 * read by position in that cache and converted to report values by field type. fieldIndex fills
 * the cache itself if first has not run yet.
 */
#include "reports/engine/dataset_row_source.h"

#include "datasets/engine/dataset.h"

namespace hourglide {

void DataSetRowSource::setDataSet(TDataSet* dataSet) {
  ds_ = dataSet;
  // Dropping the cache makes the next first or fieldIndex fetch the new data set's fields.
  fields_.clear();
}

std::string DataSetRowSource::name() const { return ds_ ? ds_->Name() : std::string(); }

void DataSetRowSource::check() const {
  if (!ds_) throw EReportError("No data set is bound to the report");
  if (!ds_->Active()) throw EReportError(ds_->Name() + ": the data set is not open");
}

void DataSetRowSource::first() {
  check();
  fields_ = ds_->Fields();
  ds_->First();
}
void DataSetRowSource::next() { ds_->Next(); }
void DataSetRowSource::prior() { ds_->Prior(); }
// eof never throws: an unbound or closed data set reads as exhausted, ending a report loop.
bool DataSetRowSource::eof() const { return !ds_ || !ds_->Active() || ds_->Eof(); }

std::vector<std::string> DataSetRowSource::fieldNames() const {
  std::vector<std::string> out;
  if (ds_)
    for (TField* f : ds_->Fields()) out.push_back(f->FieldName());
  return out;
}

int DataSetRowSource::fieldIndex(const std::string& name) const {
  check();
  if (fields_.empty()) fields_ = ds_->Fields();
  TField* f = ds_->FindField(name);
  // The position is that of the found field object within the cached list, which is the index
  // value expects.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i] == f) return int(i);
  return -1;
}

ReportValue DataSetRowSource::value(int field) const {
  // An index outside the cache, including any index used before the cache is filled, reads as an
  // empty value.
  if (field < 0 || size_t(field) >= fields_.size()) return {};
  const TField& f = *fields_[size_t(field)];
  if (f.IsNull()) return {};
  switch (f.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD: return ReportValue::Number(f.AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime: return ReportValue::Date(f.AsDateTime());
    case ftBoolean: return ReportValue::Bool(f.AsBoolean());
    default: return ReportValue::Text(f.AsString());
  }
}

}  // namespace hourglide
