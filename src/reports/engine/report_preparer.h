#pragma once
// ReportPreparer: lays a template's first report page out over the rows of the
// data link into a PreparedReport.
//
// Order on a page: page header, (first page) report title, column header, then
// the data area: group headers, master data rows, group footers, and at the
// end the report summary; the page footer sits at the bottom. A band that does
// not fit moves whole to the next page (or column); a text with Stretch grows
// its band; a group header with KeepTogether is not left alone at a page end;
// StartNewPage starts a page before the band. When any text uses TOTALPAGES the
// layout runs twice: the first pass counts the pages (and shows them without
// those texts), the second makes them final.
#include <functional>
#include <memory>
#include <string>

#include "reports/engine/expression.h"

namespace hourglide {

class PreparedReport;
class ReportTemplate;
class RowSource;

// Opens a query of a data page for a master data band whose DataSet names it;
// nullptr when the query is unknown. The engine does not own the result.
using TOpenQueryEvent = std::function<RowSource*(const std::string& queryName, const std::string& sql)>;

struct PrepareCallbacks {
  // After each finished page; false cancels. A report that counts its pages
  // (TOTALPAGES) is made twice: the first pass adds its pages with the texts
  // that need the count left blank, so that they can be shown at once, and
  // the second replaces them in order, counting pagesDone from 1 again.
  std::function<bool(int pagesDone, long long rowsDone)> onProgress;
};

class ReportPreparer {
 public:
  ReportPreparer(const ReportTemplate& tmpl, RowSource* rows, std::string dataSetName = {});
  ~ReportPreparer();

  TUserFunctionEvent userFunction;
  TOpenQueryEvent openQuery;

  // Fills `out` (cleared first). False when cancelled: the pages made so far
  // stay. EReportError for faults of the template or its expressions.
  bool prepare(PreparedReport& out, const PrepareCallbacks& callbacks = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace hourglide
