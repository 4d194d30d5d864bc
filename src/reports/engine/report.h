#pragma once
// Report: the engine object a window holds — the loaded template, its one data
// link, the user-function callback, and the prepared pages. What the report
// window needs, in its order of use: load a template, read its values, find a
// query on a page and set its SQL, bind a data set, prepare, then preview or
// print (the preview library adds those two), and switch printers.
#include <memory>
#include <string>

#include "reports/engine/expression.h"
#include "reports/engine/prepared_report.h"
#include "reports/engine/report_preparer.h"
#include "reports/engine/report_template.h"

namespace hourglide {

class RowSource;

class Report {
 public:
  Report();
  ~Report();

  ReportTemplate& reportTemplate() { return template_; }
  const ReportTemplate& reportTemplate() const { return template_; }
  // Remembers the file for the preview's title and relative picture paths.
  void loadFromFile(const std::string& path);
  void saveToFile(const std::string& path) const { template_.saveToFile(path); }
  const std::string& fileName() const { return fileName_; }
  // Clears the template and the prepared pages.
  void clear();

  // A report value as text; EReportError "Report value 'X' not found" when
  // the template has none (the caller decides what that means).
  std::string value(const std::string& name) const;
  // Page numbers count from 1 (the window looks for "Query1" on page 2).
  ReportObject* findObject(int pageNumber, const std::string& name) const {
    return template_.findObject(pageNumber, name);
  }
  int pageCount() const { return template_.pageCount(); }

  // The data link: any row source, most often a DataSetRowSource. Not owned.
  void setDataSource(RowSource* rows, const std::string& dataSetName = {});
  RowSource* dataSource() const { return rows_; }

  TUserFunctionEvent OnUserFunction;
  TOpenQueryEvent OnOpenQuery;

  // Prepares from the bound data; false when cancelled through the callback.
  bool prepare(const PrepareCallbacks& callbacks = {});
  PreparedReport& prepared() { return prepared_; }
  const PreparedReport& prepared() const { return prepared_; }

  // The printer set-up chose another printer (indexes into the system's list
  // of printers); pages keep their paper unless they say UsePrinterPaper.
  void switchPrinter(int oldIndex, int newIndex);

 private:
  ReportTemplate template_;
  std::string fileName_;
  RowSource* rows_ = nullptr;
  std::string dataSetName_;
  PreparedReport prepared_;
};

}  // namespace hourglide
