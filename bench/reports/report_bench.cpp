// report_bench: a grouped report over the 100,000 EmployeeTime rows that
// bench/run loads (the same generator), read through the data link from an
// in-memory data set. Prints, each beside a floor measured in the same run:
//   preparation rows/s   vs a loop measuring every printed text with QFontMetricsF
//   PDF export pages/s   vs a loop drawing every printed text into QPdfWriter
//   peak memory of preparation vs the size of the rows' texts
// and when the first page was ready (a preview shows it then).
// Usage: report_bench [--rows-scale F] [--rounds N]
//   F < 1 for a quick run; N rounds of PDF export and its floor in turn (2).
#include <sys/resource.h>
#include <time.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/date_time.h"
#include "compare_data.h"
#include "datasets/engine/link_dataset.h"
#include "reports/engine/dataset_row_source.h"
#include "reports/engine/page_painter.h"
#include "reports/engine/report.h"
#include "reports/engine/report_exports.h"

using namespace hourglide;
// Times are the process's CPU time: on a machine shared with other work the
// wall clock measures the neighbours as much as the code.
struct CpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return time_point(duration(rep(ts.tv_sec) * 1000000000 + ts.tv_nsec));
  }
};
using Clock = CpuClock;

namespace {

const char* const kComments[] = {"Design review", "Customer's site visit", "Support; tickets",
                                 "Release \"candidate\" tests", "Planning", ""};

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

long currentKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

// The rows of bench/run's generator (bench/compare/compare_data.cpp), in
// report order: by employee, then date.
size_t fillRows(TLinkDataSet& ds, const bench::DataShape& shape) {
  ds.AddFieldDefinition("EmployeeID", ftString, 20);
  ds.AddFieldDefinition("Date", ftDate, 0);
  ds.AddFieldDefinition("ClientID", ftString, 20);
  ds.AddFieldDefinition("ProjectID", ftString, 20);
  ds.AddFieldDefinition("TaskID", ftString, 20);
  ds.AddFieldDefinition("Hours", ftFloat, 0);
  ds.AddFieldDefinition("Comments", ftString, 100);
  ds.Open();
  size_t textBytes = 0;
  const int32_t monday = bench::firstMonday();
  const int lines = shape.clients * shape.projectsPerClient * shape.tasksPerProject;
  for (int e = 0; e < shape.employees; ++e)
    for (int w = 0; w < shape.weeks; ++w)
      for (int d = 0; d < 5; ++d) {
        const int line = (e + w + (d >= 3)) % lines;
        const int t = line % shape.tasksPerProject;
        const int p = (line / shape.tasksPerProject) % shape.projectsPerClient;
        const int c = line / (shape.tasksPerProject * shape.projectsPerClient);
        const double hours = 4 + ((e * 7 + w * 3 + d) % 9) * 0.5;
        const std::string emp = bench::employeeId(e), cl = bench::clientId(c), pr = bench::projectId(c, p),
                          ta = bench::taskId(c, p, t), co = kComments[(e + w + d) % 6];
        ds.AppendRecord({Variant(emp), Variant(double(monday + w * 7 + d)), Variant(cl), Variant(pr), Variant(ta),
                         Variant(hours), Variant(co)});
        // The texts as a report prints them: "2024-01-01", "7.5".
        textBytes += emp.size() + 10 + cl.size() + pr.size() + ta.size() + 3 + co.size();
      }
  return textBytes;
}

void text(ReportBand& b, const char* name, double left, double width, const std::string& t, bool bold = false) {
  ReportObject& o = b.addObject("Text", name);
  o.setProperty("Left", std::to_string(left));
  o.setProperty("Width", std::to_string(width));
  o.setProperty("Height", "4.5");
  o.setProperty("FontSize", "8");
  o.setProperty("Text", t);
  if (bold) o.setProperty("FontBold", "true");
}

void groupedTemplate(ReportTemplate& t) {
  ReportPage& page = t.addPage();
  ReportBand& ph = page.addBand("PageHeader", "PageHeader1");
  ph.setProperty("Height", "10");
  text(ph, "Title", 0, 120, "Approved time by employee", true);
  ReportBand& ch = page.addBand("ColumnHeader", "ColumnHeader1");
  ch.setProperty("Height", "5");
  const char* heads[] = {"Date", "Client", "Project", "Task", "Hours", "Comments"};
  const double lefts[] = {0, 22, 37, 60, 88, 105}, widths[] = {20, 14, 22, 27, 15, 85};
  for (int i = 0; i < 6; ++i) text(ch, heads[i], lefts[i], widths[i], heads[i], true);
  ReportBand& gh = page.addBand("GroupHeader", "GroupHeader1");
  gh.setProperty("Condition", "[EmployeeID]");
  gh.setProperty("Height", "6");
  text(gh, "Emp", 0, 100, "Employee [EmployeeID]", true);
  ReportBand& md = page.addBand("MasterData", "MasterData1");
  md.setProperty("Height", "4.5");
  const char* fields[] = {"[Date]", "[ClientID]", "[ProjectID]", "[TaskID]", "[Hours]", "[Comments]"};
  for (int i = 0; i < 6; ++i) text(md, heads[i], lefts[i], widths[i], fields[i]);
  md.objects()[0]->setProperty("DisplayFormat", "yyyy-mm-dd");
  md.objects()[4]->setProperty("DisplayFormat", "0.00");
  md.objects()[4]->setProperty("HAlign", "Right");
  md.objects()[5]->setProperty("Stretch", "true");
  ReportBand& gf = page.addBand("GroupFooter", "GroupFooter1");
  gf.setProperty("Height", "7");
  text(gf, "Sub", 60, 43, "Total [EmployeeID]: [FormatFloat('#,##0.00', SUM([Hours]))]", true);
  ReportBand& sum = page.addBand("ReportSummary", "ReportSummary1");
  sum.setProperty("Height", "8");
  text(sum, "Grand", 60, 80, "Grand total: [FormatFloat('#,##0.00', SUM([Hours]))] in [COUNT()] rows", true);
  ReportBand& pf = page.addBand("PageFooter", "PageFooter1");
  pf.setProperty("Height", "6");
  text(pf, "PageNo", 150, 40, "Page [PAGE#]");
}

QFont fontOf(const PreparedStyle& s, double dpi) {
  QFont f(QString::fromStdString(s.fontName));
  f.setPointSizeF(s.fontSize * 72.0 / dpi);
  f.setBold(s.bold);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  double scale = 1;
  int rounds = 2;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rows-scale") == 0) scale = std::atof(argv[i + 1]);
    else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  bench::DataShape shape;
  shape.employees = std::max(1, int(shape.employees * scale));

  TLinkDataSet ds("qryReports");
  const size_t textBytes = fillRows(ds, shape);
  const long rows = long(ds.RecordCount());
  DataSetRowSource link(&ds);
  Report report;
  groupedTemplate(report.reportTemplate());
  report.setDataSource(&link, "qryReports");

  // Preparation, then the memory it took at its peak over what was resident before.
  const long before = currentKb();
  const auto p0 = Clock::now();
  // When the preview could show its first page.
  Clock::time_point firstPage{};
  PrepareCallbacks progress;
  progress.onProgress = [&](int pages, long long) {
    if (pages == 1 && firstPage == Clock::time_point{}) firstPage = Clock::now();
    return true;
  };
  report.prepare(progress);
  const auto p1 = Clock::now();
  const long peak = peakKb();
  const PreparedReport& r = report.prepared();
  long items = 0;
  for (const PreparedPage& pg : r.pages) items += long(pg.itemCount);
  // The floors get the pages expanded beforehand, outside their clocks: the
  // engine's own export pays for expanding them.
  std::vector<std::shared_ptr<const ExpandedPage>> expanded;
  const auto x0 = Clock::now();
  for (int i = 0; i < r.pageCount(); ++i) expanded.push_back(r.page(i));
  const auto x1 = Clock::now();

  // Floor of preparation: every printed text measured once at its place.
  const auto f0 = Clock::now();
  {
    QImage dev(1, 1, QImage::Format_ARGB32);
    dev.setDotsPerMeterX(int(72 / 0.0254 + 0.5));
    dev.setDotsPerMeterY(int(72 / 0.0254 + 0.5));
    std::vector<QFontMetricsF> metrics;
    for (const PreparedStyle& s : r.styles) metrics.emplace_back(fontOf(s, 72), &dev);
    double sink = 0;
    for (const auto& held : expanded) {
      const ExpandedPage& pg = *held;
      for (const PreparedItem& it : pg.items) {
        const std::string_view t = pg.text(it);
        sink += metrics[it.style]
                    .boundingRect(QRectF(it.x, it.y, it.w, 1e6), Qt::TextWordWrap,
                                  QString::fromUtf8(t.data(), qsizetype(t.size())))
                    .height();
      }
    }
    if (sink < 0) std::puts("");
  }
  const auto f1 = Clock::now();

  QTemporaryDir dir;
  const std::string ours = dir.filePath("report.pdf").toStdString(), bare = dir.filePath("floor.pdf").toStdString();
  // The export and its floor take turns, each counted by its fastest round:
  // this machine's speed drifts from minute to minute.
  auto ourExport = [&] { exportPdf(r, ours); };
  // Floor of the export: the same texts at the same places, one painter, no styles.
  auto floorExport = [&] {
    {
      QPdfWriter writer(QString::fromStdString(bare));
      writer.setResolution(1200);
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      writer.setPageSize(QPageSize(QSizeF(r.pages[0].width, r.pages[0].height), QPageSize::Point));
      QPainter p(&writer);
      const double s = writer.logicalDpiX() / 72.0;
      std::vector<QFont> fonts;
      for (const PreparedStyle& st : r.styles) fonts.push_back(fontOf(st, writer.logicalDpiY()));
      for (int i = 0; i < r.pageCount(); ++i) {
        if (i) writer.newPage();
        p.resetTransform();
        p.scale(s, s);
        const ExpandedPage& pg = *expanded[size_t(i)];
        for (const PreparedItem& it : pg.items) {
          const std::string_view t = pg.text(it);
          p.setFont(fonts[it.style]);
          p.drawText(QRectF(it.x, it.y, it.w, it.h), Qt::TextWordWrap,
                     QString::fromUtf8(t.data(), qsizetype(t.size())));
        }
      }
    }
  };
  double pdf = 1e300, pdfFloor = 1e300;
  for (int round = 0; round < rounds; ++round) {
    const auto e0 = Clock::now();
    ourExport();
    const auto e1 = Clock::now();
    floorExport();
    const auto g1 = Clock::now();
    pdf = std::min(pdf, seconds(e0, e1));
    pdfFloor = std::min(pdfFloor, seconds(e1, g1));
  }

  const double prep = seconds(p0, p1), prepFloor = seconds(f0, f1);
  const double memMb = (peak - before) / 1024.0, textMb = double(textBytes) / 1048576.0;
  std::printf("report_bench: %ld rows, %d pages, %ld printed items\n", rows, r.pageCount(), items);
  std::printf("%-28s %14s %14s %8s %6s   (per CPU second)\n", "measure", "engine", "floor", "ratio", "goal");
  std::printf("%-28s %14.0f %14.0f %8.2f %6s\n", "preparation rows/s", rows / prep, rows / prepFloor,
              prep / prepFloor, "<=1.5");
  std::printf("%-28s %14.1f %14.1f %8.2f %6s\n", "PDF export pages/s", r.pageCount() / pdf, r.pageCount() / pdfFloor,
              pdf / pdfFloor, "<=1.3");
  std::printf("%-28s %14.1f %14.1f %8.2f %6s\n", "peak memory MB (vs texts)", memMb, textMb, memMb / textMb, "<=3");
  std::printf("all pages expanded from their packed form in %.3f CPU s\n", seconds(x0, x1));
  std::printf("first page ready after %.3f CPU s of %.2f CPU s of preparation\n", seconds(p0, firstPage), prep);
  return 0;
}
