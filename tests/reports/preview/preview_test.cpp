/*
 * Tests the preview window on reports it prepares while showing them. The first page must be on
 * screen before preparation ends, closing the window must stop preparation, and navigation, find
 * and zoom must work. Prepared reports must save, export to PDF and open again, and an error while
 * preparing must propagate. WidgetApp makes one offscreen QApplication for the whole process, and
 * SmallPages fits exactly four rows on a page, so page numbers follow from row numbers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "reports/engine/report.h"
#include "reports/preview/report_preview.h"
#include "reports/engine/report_fixture.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using namespace test;

void WidgetApp() {
  // Only the first call creates the application; later tests reuse it.
  if (QCoreApplication::instance()) return;
  // The offscreen platform lets the windows render without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QApplication keeps referring to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "reports-preview-tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among the static destructors at exit crashes.
  new QApplication(argc, argv);
}

// Four rows of 5 mm on a 40 mm paper: one page per four rows.
void SmallPages(ReportTemplate& t) {
  ReportPage& page = t.addPage();
  page.setProperty("PaperHeight", "40");
  ReportBand& md = page.addBand("MasterData", "MasterData1");
  md.setProperty("Height", "5");
  AddText(md, "Line", 0, 0, 30, "Line [LINE#]");
  AddText(md, "Emp", 40, 0, 30, "[EmployeeID]");
}

TEST(PreviewTest, LongReportShowsItsFirstPageWhileTheRestIsPrepared) {
  WidgetApp();
  Report report;
  SmallPages(report.reportTemplate());
  // 8000 rows at four per page give the 2000 pages checked below.
  MemoryRowSource rows = ManyRows(8000, 4);
  report.setDataSource(&rows);
  ReportPreviewWindow window(report);
  bool visibleAtFirst = false;
  int shownAtFirst = -1;
  long long inkAtFirst = 0;
  // Runs when the first page arrives: it records whether the window is visible and counts dark
  // pixels (gray below 64), sampling every second pixel each way.
  window.onPageAdded = [&](int pages) {
    if (pages != 1) return;
    visibleAtFirst = window.isVisible();
    shownAtFirst = window.pageCount();
    const QImage shot = window.grab().toImage();
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) inkAtFirst += qGray(shot.pixel(x, y)) < 64;
  };
  EXPECT_TRUE(window.prepareAndShow());
  EXPECT_TRUE(visibleAtFirst);
  EXPECT_EQ(shownAtFirst, 1);
  EXPECT_GT(inkAtFirst, 20);  // page 1's texts were on screen
  EXPECT_EQ(window.pageCount(), 2000);

  // Navigation, find and zoom on the finished report.
  QTest::keyClick(&window, Qt::Key_End);
  // Pages count from 0, so End lands on 1999 of 2000.
  EXPECT_EQ(window.currentPage(), 1999);
  window.showPage(0);
  EXPECT_TRUE(window.findNext("Line 7001"));
  // Row 7001 is on page (7001 - 1) / 4 = 1750.
  EXPECT_EQ(window.currentPage(), 1750);
  EXPECT_FALSE(window.findNext("no such text"));
  window.setZoom(ReportPreviewWindow::Zoom::Percent, 100);
  // At 100 percent, one page unit is drawn as logical DPI / 72 pixels.
  EXPECT_NEAR(window.scale(), window.logicalDpiX() / 72.0, 1e-9);
  window.setZoom(ReportPreviewWindow::Zoom::WholePage);
  const double whole = window.scale();
  window.setZoom(ReportPreviewWindow::Zoom::PageWidth);
  EXPECT_GE(window.scale(), whole);
  window.close();
}

TEST(PreviewTest, ClosingTheWindowStopsThePreparation) {
  WidgetApp();
  Report report;
  SmallPages(report.reportTemplate());
  MemoryRowSource rows = ManyRows(800, 1);
  report.setDataSource(&rows);
  ReportPreviewWindow window(report);
  window.onPageAdded = [&](int pages) {
    // Closing at the fifth page makes prepareAndShow return false, and the five pages made so far
    // remain.
    if (pages == 5) window.close();
  };
  EXPECT_FALSE(window.prepareAndShow());
  EXPECT_EQ(window.pageCount(), 5);
}

TEST(PreviewTest, SavedPreparedReportOpensAgain) {
  WidgetApp();
  TempDir dir;
  Report report;
  SmallPages(report.reportTemplate());
  MemoryRowSource rows = ManyRows(40, 2);
  report.setDataSource(&rows);
  ReportPreviewWindow window(report);
  ASSERT_TRUE(window.prepareAndShow());
  window.savePrepared(dir.File("r.hgp"));
  window.exportTo(dir.File("r.pdf"));
  EXPECT_NE(RunTool("pdftotext", {QString::fromStdString(dir.File("r.pdf")), "-"}).find("Line 40"), std::string::npos);
  window.close();

  Report other;
  ReportPreviewWindow second(other);
  EXPECT_EQ(second.pageCount(), 0);
  second.openPrepared(dir.File("r.hgp"));
  // 40 rows at four per page give 10 pages.
  EXPECT_EQ(second.pageCount(), 10);
  EXPECT_TRUE(second.findNext("Line 33"));
  // Row 33 is on page (33 - 1) / 4 = 8.
  EXPECT_EQ(second.currentPage(), 8);
  EXPECT_THROW(second.openPrepared(dir.File("missing.hgp")), EReportError);
  // A failed open keeps the report that was already shown.
  EXPECT_EQ(second.pageCount(), 10);
}

TEST(PreviewTest, AnErrorWhilePreparingClosesTheWindowAndPropagates) {
  WidgetApp();
  Report report;
  SmallPages(report.reportTemplate());
  // [Nope] names no column of the rows, so preparing the first row throws.
  AddText(*report.reportTemplate().pages()[0]->findBand("MasterData1"), "Bad", 80, 0, 10, "[Nope]");
  MemoryRowSource rows = ManyRows(4, 1);
  report.setDataSource(&rows);
  ReportPreviewWindow window(report);
  EXPECT_THROW(window.prepareAndShow(), EReportError);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace hourglide
