/*
 * Helpers shared by the engine tests: short constructors for text, number and date values,
 * in-memory row sources with the five EmployeeTime columns, and a builder that lays out a grouped
 * time report band by band. It also provides readers that collect the strings of text items from
 * prepared pages. Tests build a template with GroupedTemplate, feed it TimeRows or ManyRows,
 * prepare it, then inspect the result through PageTexts or AllTexts. RunTool runs an external
 * program and hands back what it printed.
 */
#pragma once
// Shared pieces of the report engine tests: the GUI application the fonts
// need, a few rows of time entries, a grouped template, and readers of
// prepared pages.
#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

#include "common/date_time.h"
#include "reports/engine/prepared_report.h"
#include "reports/engine/report_template.h"
#include "reports/engine/row_source.h"
#include "support/gui_test_app.h"

namespace hourglide::test {

inline ReportValue T(const char* s) { return ReportValue::Text(s); }
inline ReportValue N(double v) { return ReportValue::Number(v); }
inline ReportValue D(int y, int m, int d) { return ReportValue::Date(EncodeDate(y, m, d)); }

// Time entries of two employees, sorted by employee.
inline MemoryRowSource TimeRows() {
  return MemoryRowSource({"EmployeeID", "Date", "ClientID", "Hours", "Comments"},
                         {{T("E1"), D(2024, 1, 1), T("C1"), N(8), T("design")},
                          {T("E1"), D(2024, 1, 2), T("C2"), N(7.5), T("review")},
                          {T("E2"), D(2024, 1, 1), T("C1"), N(6), T("support")},
                          {T("E2"), D(2024, 1, 3), T("C2"), N(2.25), T("calls")}});
}

// n rows spread over `employees` employees in order.
inline MemoryRowSource ManyRows(int n, int employees) {
  std::vector<std::vector<ReportValue>> rows;
  for (int i = 0; i < n; ++i) {
    // Integer division hands out employees in consecutive blocks, so rows stay sorted by employee;
    // with n=3000 and employees=12, rows 0–249 get E1 and rows 250–499 get E2.
    const int e = i * employees / n;
    // Dates cycle every 300 days, clients over C0–C6 and hours over 1–8, while each comment is
    // unique ("row 1" up to "row n").
    rows.push_back({ReportValue::Text("E" + std::to_string(e + 1)), ReportValue::Date(EncodeDate(2024, 1, 1) + i % 300),
                    ReportValue::Text("C" + std::to_string(i % 7)), N(1 + i % 8), ReportValue::Text("row " + std::to_string(i + 1))});
  }
  return MemoryRowSource({"EmployeeID", "Date", "ClientID", "Hours", "Comments"}, std::move(rows));
}

inline ReportObject& AddText(ReportBand& band, const std::string& name, double left, double top, double width,
                             const std::string& text, double height = 5) {
  // Numbers are passed as std::to_string text, such as "5.000000", so setProperty must parse them
  // back as numbers.
  ReportObject& o = band.addObject("Text", name);
  o.setProperty("Left", std::to_string(left));
  o.setProperty("Top", std::to_string(top));
  o.setProperty("Width", std::to_string(width));
  o.setProperty("Height", std::to_string(height));
  o.setProperty("Text", text);
  return o;
}

// Page header, column header, a group per employee with a subtotal, the rows,
// a grand total and a page footer "Page n of m". `paperHeight` in mm decides
// how many rows fit a page.
inline void GroupedTemplate(ReportTemplate& t, double paperHeight = 297) {
  t.setValue("SQL", "SELECT EmployeeID, Date, ClientID, Hours, Comments FROM EmployeeTime ORDER BY EmployeeID");
  t.setValue("Timesheet", "false");
  ReportPage& page = t.addPage();
  page.setProperty("PaperHeight", std::to_string(paperHeight));
  ReportBand& ph = page.addBand("PageHeader", "PageHeader1");
  ph.setProperty("Height", "8");
  AddText(ph, "Title", 0, 0, 100, "Time report");
  ReportBand& ch = page.addBand("ColumnHeader", "ColumnHeader1");
  ch.setProperty("Height", "6");
  AddText(ch, "ColDate", 0, 0, 30, "Date");
  AddText(ch, "ColHours", 100, 0, 30, "Hours");
  ReportBand& gh = page.addBand("GroupHeader", "GroupHeader1");
  // The group follows [EmployeeID]; both row sources here arrive sorted by it.
  gh.setProperty("Condition", "[EmployeeID]");
  gh.setProperty("Height", "6");
  AddText(gh, "Emp", 0, 0, 100, "Employee [EmployeeID]");
  ReportBand& md = page.addBand("MasterData", "MasterData1");
  md.setProperty("Height", "5");
  AddText(md, "FDate", 0, 0, 30, "[Date]").setProperty("DisplayFormat", "yyyy-mm-dd");
  AddText(md, "FClient", 40, 0, 30, "[ClientID]");
  AddText(md, "FHours", 100, 0, 30, "[Hours]").setProperty("DisplayFormat", "0.00");
  ReportBand& gf = page.addBand("GroupFooter", "GroupFooter1");
  gf.setProperty("Height", "6");
  AddText(gf, "Sub", 0, 0, 100, "Total [EmployeeID]: [FormatFloat('0.00', SUM([Hours]))]");
  ReportBand& sum = page.addBand("ReportSummary", "ReportSummary1");
  sum.setProperty("Height", "8");
  AddText(sum, "Grand", 0, 0, 100, "Grand total: [FormatFloat('0.00', SUM([Hours]))] in [COUNT()] rows");
  ReportBand& pf = page.addBand("PageFooter", "PageFooter1");
  pf.setProperty("Height", "6");
  AddText(pf, "PageNo", 0, 0, 60, "Page [PAGE#] of [TOTALPAGES]");
  // A second page named DataPage holds a Query object rather than bands; template_test looks it up
  // as page 2.
  ReportPage& data = t.addPage("DataPage");
  data.addObject("Query", "Query1").setProperty("SQL", "SELECT * FROM EmployeeTime");
}

inline std::vector<std::string> PageTexts(const PreparedReport& r, int page) {
  std::vector<std::string> out;
  // Copies the expanded page so the text it returns stays valid while the strings are built.
  const ExpandedPage p = *r.page(page);
  for (const PreparedItem& it : p.items)
    if (it.kind == PreparedItem::Text) out.emplace_back(p.text(it));
  return out;
}

inline std::vector<std::string> AllTexts(const PreparedReport& r) {
  std::vector<std::string> out;
  for (int i = 0; i < r.pageCount(); ++i)
    for (std::string& s : PageTexts(r, i)) out.push_back(std::move(s));
  return out;
}

// Standard output of a command; empty when it fails.
inline std::string RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // Waits up to 60 seconds; a timeout, a crash or a nonzero exit all give an empty string, so
  // callers cannot tell failure from empty output.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return p.readAllStandardOutput().toStdString();
}

}  // namespace hourglide::test
