/*
 * Sends a prepared report's pages to a QPrinter and points a template's pages at another printer.
 * printReport narrows the page range and sets a borderless sheet the size of the first page before
 * the painter begins. It then paints one sheet per page and copy through paintPage, scaled by
 * pointScale. Each sheet after the first takes its own page's size.
 */
#include "reports/engine/report_printing.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

#include "reports/engine/page_painter.h"
#include "reports/engine/prepared_report.h"
#include "reports/engine/report_template.h"

namespace hourglide {

void printReport(const PreparedReport& report, QPrinter& printer) {
  int from = 1, to = report.pageCount();
  // The range applies only when the printer is in PageRange mode with a start page; a toPage of 0
  // means to the end. Example: 10 pages, from 3 to 0 gives 3..10, and from 8 to 20 is clamped to
  // 8..10.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = std::max(1, printer.fromPage());
    to = std::min(report.pageCount(), printer.toPage() > 0 ? printer.toPage() : report.pageCount());
  }
  // An empty report (to = 0) or an inverted range returns before the painter begins, so no job is
  // started.
  if (from > to) return;
  // Copies the printer makes by itself are left to it.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  const bool collate = printer.collateCopies();
  auto sizeOf = [&](int page) {
    const PreparedPage& p = report.pages[size_t(page - 1)];
    return QPageSize(QSizeF(p.width, p.height), QPageSize::Point, QString(), QPageSize::FuzzyMatch);
  };
  printer.setFullPage(true);
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  // The first sheet is the one opened by painter.begin and gets no newPage call, so its size must
  // be set here beforehand.
  printer.setPageSize(sizeOf(from));
  QPainter painter;
  if (!painter.begin(&printer)) throw EReportError("The printer cannot be started");
  const double scale = pointScale(printer);
  bool firstSheet = true;
  auto sheet = [&](int page) {
    // Later sheets set their size before newPage so that the new sheet is created with it.
    if (!firstSheet) {
      printer.setPageSize(sizeOf(page));
      printer.newPage();
    }
    firstSheet = false;
    // The scale is applied afresh on every sheet so it does not compound from one sheet to the
    // next.
    painter.resetTransform();
    painter.scale(scale, scale);
    paintPage(painter, report, page - 1);
  };
  // With copies = 2 and pages 1..3, collated prints 1 2 3 1 2 3 and uncollated prints 1 1 2 2 3 3.
  if (collate) {
    for (int c = 0; c < copies; ++c)
      for (int p = from; p <= to; ++p) sheet(p);
  } else {
    for (int p = from; p <= to; ++p)
      for (int c = 0; c < copies; ++c) sheet(p);
  }
  painter.end();
}

void switchTemplatePrinter(ReportTemplate& tmpl, const char* printerName) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(printerName));
  for (auto& page : tmpl.pages()) {
    // Data pages hold queries and have no paper properties.
    if (page->isDataPage()) continue;
    page->setProperty("PrinterName", printerName);
    // PrinterName is always written; paper is taken only when the page asks for it and the printer
    // is known.
    if (!page->flag("UsePrinterPaper") || info.isNull()) continue;
    const QSizeF mm = info.defaultPageSize().size(QPageSize::Millimeter);
    if (mm.isEmpty()) continue;
    page->setProperty("PaperWidth", std::to_string(mm.width()));
    page->setProperty("PaperHeight", std::to_string(mm.height()));
    // The width and height are written as the printer reports them, so orientation is reset to
    // Portrait.
    page->setProperty("Orientation", "Portrait");
  }
}

}  // namespace hourglide
