#pragma once
// ReportProducer: producing a report from a template file, the same way for
// the report window (preview, print) and for hourglide-report (exports).
//
//   ReportProducer producer(report, {&qryReports, &qry1, setSQL, openQuery});
//   producer.Produce(file, filters, [](Report& r) { showReportPreview(r); });
//
// A template's "SQL" value is its statement and a "Timesheet" value of
// "true" makes it a timesheet report. A plain report reads the approved rows
// of its statement, narrowed by the filters on the server. A timesheet
// report reads a week-per-row table built on the client from the approved
// rows, the filters applied as the row filter, through TextTable1; the
// table's temporary file is deleted once the output is done, also when it
// fails.
//
// Besides the report functions, templates may call DateFrom() and DateTo():
// the first and last day of the report's period.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/data/report_functions.h"

namespace hourglide {

class DataSetRowSource;
class Report;
class ReportFilters;
class TDataSet;
class TTextTable;

// What a template says about its data. An absent or unreadable "SQL" value
// is empty; "Timesheet" must be exactly "true".
struct TemplateData {
  std::string SQL;
  bool Timesheet = false;
};
TemplateData ReadTemplateData(const Report& report);

// The queries a report runs on; none is owned.
struct ReportQueries {
  // qryReports: the rows of a plain report.
  TDataSet* Reports = nullptr;
  // Qry1: the rows a timesheet table is built from.
  TDataSet* General = nullptr;
  // Gives a closed query its statement.
  std::function<void(TDataSet& query, const std::string& sql)> SetStatement;
  // Opens a template's own query object (a band reading "Query1"); may be
  // empty when no template has one.
  std::function<std::unique_ptr<TDataSet>(const std::string& sql)> OpenQuery;
};

class ReportProducer {
 public:
  ReportProducer(Report& report, ReportQueries queries);
  ~ReportProducer();
  ReportProducer(const ReportProducer&) = delete;
  ReportProducer& operator=(const ReportProducer&) = delete;

  // FracRound's increment and direction.
  void SetRounding(const ReportRounding& rounding) { FRounding = rounding; }

  // Loads the template file, binds its data as the filters say, runs
  // `output` (which prepares the report and previews, prints or exports it)
  // and cleans up. Errors of the template, the server, the row filter and
  // `output` propagate.
  void Produce(const std::string& templateFile, const ReportFilters& filters,
               const std::function<void(Report&)>& output);

  // Any template file: loaded, and when its second page holds "Query1",
  // that query's SQL gets the filter condition. The data link stays bound
  // to what the last report used and approval is not asked for.
  void LoadAnyTemplate(const std::string& templateFile, const ReportFilters& filters);

  // What the last report ran (for tests and the tool's --verbose): the
  // statement of its query and, for a timesheet report, the row filter.
  const std::string& LastStatement() const { return FLastStatement; }
  const std::string& LastRowFilter() const { return FLastRowFilter; }

  TTextTable& TextTable1() { return *FTextTable; }
  DataSetRowSource& DataLink() { return *FDataLink; }

 private:
  void installCallbacks();

  Report& FReport;
  ReportQueries FQueries;
  ReportRounding FRounding;
  std::unique_ptr<TTextTable> FTextTable;
  std::unique_ptr<DataSetRowSource> FDataLink;
  // A template's own queries, alive until the next report.
  std::vector<std::unique_ptr<TDataSet>> FOwnQueries;
  std::vector<std::unique_ptr<DataSetRowSource>> FOwnQuerySources;
  TDateTime FDateFrom = 0;
  TDateTime FDateTo = 0;
  std::string FLastStatement;
  std::string FLastRowFilter;
};

}  // namespace hourglide
