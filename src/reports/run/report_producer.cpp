/*
 * Connects a Report to the program's data sets. Rows reach the report through a DataSetRowSource.
 * User functions are answered by DateFrom/DateTo and then by CallReportFunction. Queries that a
 * template opens are created and kept alive here. Produce loads a template and reads its SQL and
 * Timesheet values. It then either builds a temporary timesheet text table from the General query
 * or runs the Reports query with the filtered statement, and calls output while that data is open.
 * LoadAnyTemplate loads a template and adds the filter condition to a second-page query object.
 */
#include "reports/run/report_producer.h"

#include "common/text.h"
#include "datasets/engine/dataset.h"
#include "datasets/engine/variant.h"
#include "reports/data/report_catalog.h"
#include "reports/data/report_filters.h"
#include "reports/data/text_table.h"
#include "reports/data/timesheet_table.h"
#include "reports/engine/dataset_row_source.h"
#include "reports/engine/report.h"

namespace hourglide {

namespace {

// Null, and any kind not listed, becomes a null Variant; a truth value is read as number != 0.
Variant toVariant(const ReportValue& v) {
  switch (v.kind) {
    case ReportValue::Kind::Number: return Variant(v.number);
    case ReportValue::Kind::Date: return Variant::FromDateTime(v.number);
    case ReportValue::Kind::Text: return Variant(v.text);
    case ReportValue::Kind::Bool: return Variant(v.number != 0);
    case ReportValue::Kind::Null: break;
  }
  return Variant::Null();
}

// Integers and floats both become numbers; every other non-null, non-date, non-boolean kind
// becomes text.
ReportValue fromVariant(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Null: return {};
    case Variant::Kind::Boolean: return ReportValue::Bool(v.asBoolean());
    case Variant::Kind::Integer:
    case Variant::Kind::Float: return ReportValue::Number(v.asFloat());
    case Variant::Kind::DateTime: return ReportValue::Date(v.asDateTime());
    default: return ReportValue::Text(v.asString());
  }
}

// Closes the text table and drops its file whatever way the report ends.
struct TimesheetCleanup {
  TTextTable& table;
  TemporaryFile file;
  // Each step has its own try, so a failing Close still clears the file name and no exception
  // leaves the destructor. The file member is destroyed after this body, once the table no longer
  // refers to it.
  ~TimesheetCleanup() {
    try {
      table.Close();
    } catch (...) {
    }
    try {
      table.SetFileName({});
    } catch (...) {
    }
  }
};

}  // namespace

// A value missing from the template reads as an empty string.
TemplateData ReadTemplateData(const Report& report) {
  TemplateData data;
  data.SQL = report.reportTemplate().value("SQL").value_or(std::string());
  data.Timesheet = IsTimesheetValue(report.reportTemplate().value("Timesheet").value_or(std::string()));
  return data;
}

// The data link starts over the Reports query, which may be null; in that case the data source
// gets an empty name.
ReportProducer::ReportProducer(Report& report, ReportQueries queries)
    : FReport(report),
      FQueries(std::move(queries)),
      FTextTable(std::make_unique<TTextTable>("TextTable1")),
      FDataLink(std::make_unique<DataSetRowSource>(FQueries.Reports)) {
  FTextTable->KeepData = false;
  FTextTable->SetDivChar('\t');
  FReport.setDataSource(FDataLink.get(), FQueries.Reports ? FDataLink->name() : std::string());
  installCallbacks();
}

// The callbacks capture this and the data source points into members, so they are detached before
// the members are destroyed.
ReportProducer::~ReportProducer() {
  FReport.setDataSource(nullptr);
  FReport.OnUserFunction = nullptr;
  FReport.OnOpenQuery = nullptr;
}

void ReportProducer::installCallbacks() {
  // Only calls with no arguments are DateFrom and DateTo; DateFrom("x") goes on to
  // CallReportFunction.
  FReport.OnUserFunction = [this](const std::string& name, const std::vector<std::string>& args,
                                  const ReportEvaluator& evaluate, ReportValue& result) {
    // The period of the report, for its headings.
    if (args.empty() && (SameText(name, "DateFrom") || SameText(name, "DateTo"))) {
      result = ReportValue::Date(SameText(name, "DateFrom") ? FDateFrom : FDateTo);
      return;
    }
    // The incoming result is passed on, and it is replaced only when CallReportFunction reports
    // that it handled the name.
    Variant value = toVariant(result);
    const auto evaluateArgument = [&evaluate](const std::string& expression) { return toVariant(evaluate(expression)); };
    if (CallReportFunction(name, args, evaluateArgument, value, FRounding)) result = fromVariant(value);
  };
  // Each opened data set and its row source stay alive in these vectors until the next Produce or
  // LoadAnyTemplate clears them.
  FReport.OnOpenQuery = [this](const std::string& queryName, const std::string& sql) -> RowSource* {
    if (!FQueries.OpenQuery) throw EReportError(queryName + ": the program offers no queries to templates");
    FOwnQueries.push_back(FQueries.OpenQuery(sql));
    FOwnQuerySources.push_back(std::make_unique<DataSetRowSource>(FOwnQueries.back().get()));
    return FOwnQuerySources.back().get();
  };
}

void ReportProducer::Produce(const std::string& templateFile, const ReportFilters& filters,
                             const std::function<void(Report&)>& output) {
  // The dates are stored first, so the DateFrom and DateTo functions answer for this run.
  FDateFrom = filters.DateFrom();
  FDateTo = filters.DateTo();
  // Row sources are cleared before the data sets they read.
  FOwnQuerySources.clear();
  FOwnQueries.clear();
  FReport.loadFromFile(templateFile);
  const TemplateData data = ReadTemplateData(FReport);
  const std::string condition = filters.FilterCondition(data.SQL);
  const std::string approved = ReportFilters::ApprovedStatement(data.SQL);

  // On the timesheet path the table is closed and unbound, relinked as the data source, then
  // filled from a temporary file that the cleanup object owns.
  if (data.Timesheet) {
    TTextTable& table = *FTextTable;
    table.Close();
    table.SetFileName({});
    FDataLink->setDataSet(&table);
    FReport.setDataSource(FDataLink.get(), table.Name());
    FLastStatement = approved;
    FLastRowFilter = condition;
    // The cleanup is declared before the build, so a throw from the build, Open or output still
    // closes the table. It also runs right after output returns.
    TimesheetCleanup cleanup{table, TemporaryFile()};
    TDataSet& general = *FQueries.General;
    cleanup.file.Reset(BuildTimesheetTable(
        general, [&](const std::string& sql) { FQueries.SetStatement(general, sql); }, approved, condition));
    table.SetFileName(cleanup.file.Path());
    table.Open();
    output(FReport);
    return;
  }

  // The Reports query is closed before its statement changes and opened again before output; no
  // row filter is recorded on this path.
  TDataSet& query = *FQueries.Reports;
  FDataLink->setDataSet(&query);
  FReport.setDataSource(FDataLink.get(), query.Name());
  query.Close();
  FLastStatement = filters.ReportStatement(data.SQL);
  FLastRowFilter.clear();
  FQueries.SetStatement(query, FLastStatement);
  query.Open();
  output(FReport);
}

void ReportProducer::LoadAnyTemplate(const std::string& templateFile, const ReportFilters& filters) {
  FDateFrom = filters.DateFrom();
  FDateTo = filters.DateTo();
  FOwnQuerySources.clear();
  FOwnQueries.clear();
  FReport.loadFromFile(templateFile);
  const TemplateData data = ReadTemplateData(FReport);
  // Templates with fewer than two pages are left as loaded, as are templates without a Query1
  // object that has an SQL property.
  if (FReport.pageCount() < 2) return;
  ReportObject* query = FReport.findObject(2, "Query1");
  if (!query || !query->hasProperty("SQL")) return;
  // The filter condition, built with a single-quote character, is added to the query's SQL text.
  query->setProperty("SQL", AddQueryCondition(query->property("SQL"), filters.FilterCondition(data.SQL, '\'')));
}

}  // namespace hourglide
