#pragma once
// The desktop client's data module hook for generated statements: date and
// date-time values as its own SQL date texts in quotes; null values and other
// types are left to the default rules.
#include <string>

#include "common/date_helpers.h"
#include "datasets/engine/field.h"
#include "datasets/engine/link_dataset.h"

namespace hourglide::test {

inline void DataModuleDateSyntax(TLinkCustomDataset& ds, const std::string& fieldName, std::string& result,
                                 bool& handled) {
  TField& f = ds.FieldByName(fieldName);
  if (f.IsNull()) return;
  if (f.DataType() == ftDate) {
    result = "'" + FormatSQLDate(f.AsDateTime()) + "'";
    handled = true;
  } else if (f.DataType() == ftDateTime) {
    result = "'" + FormatSQLDateTime(f.AsDateTime()) + "'";
    handled = true;
  }
}

}  // namespace hourglide::test
