/*
 * Keeps one template, the file it came from and the prepared pages, and delegates to them: loading
 * and clearing go to the template and also drop the prepared pages. Each prepare call builds a
 * fresh ReportPreparer from the bound rows, the data-set name and both callbacks.
 */
#include "reports/engine/report.h"

#include <QPrinterInfo>
#include <QStringList>

#include "reports/engine/report_printing.h"

namespace hourglide {

Report::Report() = default;
Report::~Report() = default;

void Report::loadFromFile(const std::string& path) {
  template_.loadFromFile(path);
  fileName_ = path;
  prepared_.clear();
}

void Report::clear() {
  template_.clear();
  fileName_.clear();
  prepared_.clear();
}

std::string Report::value(const std::string& name) const {
  auto v = template_.value(name);
  if (!v) throw EReportError("Report value '" + name + "' not found");
  return *v;
}

void Report::setDataSource(RowSource* rows, const std::string& dataSetName) {
  rows_ = rows;
  dataSetName_ = dataSetName;
}

bool Report::prepare(const PrepareCallbacks& callbacks) {
  ReportPreparer preparer(template_, rows_, dataSetName_);
  preparer.userFunction = OnUserFunction;
  preparer.openQuery = OnOpenQuery;
  return preparer.prepare(prepared_, callbacks);
}

void Report::switchPrinter(int oldIndex, int newIndex) {
  if (oldIndex == newIndex) return;
  const QStringList names = QPrinterInfo::availablePrinterNames();
  // An unchanged index, or one outside the system's current printer list, leaves the template's
  // printer as it is.
  if (newIndex < 0 || newIndex >= names.size()) return;
  switchTemplatePrinter(template_, names[newIndex].toUtf8().constData());
}

}  // namespace hourglide
