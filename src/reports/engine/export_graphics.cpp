// PDF and PNG: the page painter on Qt's PDF writer and on images.
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "reports/engine/page_painter.h"
#include "reports/engine/prepared_report.h"
#include "reports/engine/report_exports.h"
#include "reports/engine/report_value.h"

namespace hourglide {

namespace {

// Sizes are in points with an exact match, so a custom page is not snapped to the nearest standard
// paper.
QPageSize pageSizeOf(const PreparedPage& p) {
  return QPageSize(QSizeF(p.width, p.height), QPageSize::Point, QString(), QPageSize::ExactMatch);
}

}  // namespace

void exportPdf(const PreparedReport& report, const std::string& path) {
  const QString file = QString::fromStdString(path);
  {
    QPdfWriter writer(file);
    writer.setCreator("Hourglide");
    writer.setResolution(1200);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first page's size must be set before the painter begins; later pages set theirs just
    // before newPage.
    if (report.pageCount() > 0) writer.setPageSize(pageSizeOf(report.pages[0]));
    QPainter painter;
    if (!painter.begin(&writer)) {
      QFile::remove(file);
      throw EReportError("Cannot write " + path);
    }
    const double scale = pointScale(writer);
    for (int i = 0; i < report.pageCount(); ++i) {
      if (i > 0) {
        writer.setPageSize(pageSizeOf(report.pages[size_t(i)]));
        writer.newPage();
      }
      // The transform is reset for each page so the scaling does not compound from page to page.
      painter.resetTransform();
      painter.scale(scale, scale);
      paintPage(painter, report, i);
    }
    painter.end();
  }
  // The writer is destroyed at the closing brace, which finishes the file; an empty file
  // afterwards counts as a failed write and is removed.
  if (QFile(file).size() == 0) {
    QFile::remove(file);
    throw EReportError("Cannot write " + path);
  }
}

std::vector<std::string> exportPng(const PreparedReport& report, const std::string& path, int dpi) {
  std::string base = path;
  // A ".png" or ".PNG" ending is stripped so page numbers go before the extension: "out.png" gives
  // out_1.png, out_2.png and so on.
  if (base.size() > 4 && (base.substr(base.size() - 4) == ".png" || base.substr(base.size() - 4) == ".PNG"))
    base.resize(base.size() - 4);
  std::vector<std::string> files;
  for (int i = 0; i < report.pageCount(); ++i) {
    const PreparedPage& p = report.pages[size_t(i)];
    // 72 points per inch: at 150 dpi a 595 by 842 point page becomes a 1240 by 1754 pixel image.
    const double scale = dpi / 72.0;
    QImage img(int(p.width * scale + 0.5), int(p.height * scale + 0.5), QImage::Format_RGB32);
    // 0.0254 metres per inch: 150 dpi is stored as 5906 dots per metre.
    img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    {
      // The painter is scoped so it has ended before the image is saved.
      QPainter painter(&img);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      painter.scale(scale, scale);
      paintPage(painter, report, i);
    }
    const std::string name = base + "_" + std::to_string(i + 1) + ".png";
    if (!img.save(QString::fromStdString(name), "PNG")) {
      // On a failed save the pages already written are removed, so no partial set of images
      // remains.
      for (const std::string& f : files) QFile::remove(QString::fromStdString(f));
      throw EReportError("Cannot write " + name);
    }
    files.push_back(name);
  }
  return files;
}

}  // namespace hourglide
