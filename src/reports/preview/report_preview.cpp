/*
 * A dialog previews a report's prepared pages. Its toolbar holds zoom, page navigation, find,
 * open, save, print, export and help. A scroll area holds one PreviewPageView that paints the
 * current page, and a status line holds a Cancel button. Every change of page, zoom, window size
 * or page count goes through refresh(), which recomputes scale(), resizes the view and updates the
 * page box and count label. prepareAndShow() runs the report's preparation with a progress
 * callback that processes events, so the window stays usable and Cancel or closing can stop the
 * work. Free functions at the end wrap the print and page set-up dialogs.
 */
#include "reports/preview/report_preview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/platform/tool_bar.h"
#include "reports/engine/page_painter.h"
#include "reports/engine/report.h"
#include "reports/engine/report_exports.h"
#include "reports/engine/report_printing.h"

namespace hourglide {

// One page on white paper with a shadow, at the window's scale.
class PreviewPageView : public QWidget {
 public:
  // Keeps a reference to the prepared report, which must outlive the view. The opaque-paint flag
  // is valid because paintEvent fills the whole rectangle.
  explicit PreviewPageView(const PreparedReport& report) : report_(report) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
  }
  void setPage(int page, double scale) {
    page_ = page;
    scale_ = scale;
    // A fixed size is used when the page index is out of range, so the view keeps a sensible size
    // with no pages.
    QSizeF size(595, 842);
    if (page >= 0 && page < report_.pageCount())
      size = QSizeF(report_.pages[size_t(page)].width, report_.pages[size_t(page)].height);
    const int margin = 2 * kMargin;
    // The size is the page in points times the scale, plus the margins. For example, 595 pt at
    // scale 1.5 gives 892 + 24 = 916 px.
    setFixedSize(int(size.width() * scale) + margin, int(size.height() * scale) + margin);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QRect paper = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // The shadow is drawn first and offset by 3 px, so the paper covers all of it but its right
    // and bottom edges.
    p.fillRect(paper.translated(3, 3), Qt::black);
    p.fillRect(paper, Qt::white);
    // With no valid page, only blank paper shows.
    if (page_ < 0 || page_ >= report_.pageCount()) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(paper);
    // The painter is translated before it is scaled, so the margin stays in pixels while the page
    // is drawn in points.
    p.translate(paper.topLeft());
    // The painter counts in points; the screen's own resolution is folded
    // into the scale by the page painter's font handling.
    p.scale(scale_, scale_);
    paintPage(p, report_, page_);
  }

 private:
  static constexpr int kMargin = 12;
  const PreparedReport& report_;
  int page_ = -1;
  double scale_ = 1;
};

namespace {

// The prepared pages of a report window's preview must outlive it; the ones
// opened from a file live in the report too (they replace its pages).
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// build() must come before refresh(), which uses the widgets it creates.
ReportPreviewWindow::ReportPreviewWindow(Report& report, QWidget* parent) : QDialog(parent), report_(report) {
  setWindowTitle(report.fileName().empty() ? tr("Preview")
                                           : tr("Preview - %1").arg(QFileInfo(qs(report.fileName())).completeBaseName()));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(900, 1000);
  build();
  refresh();
}

ReportPreviewWindow::~ReportPreviewWindow() = default;

void ReportPreviewWindow::build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);

  zoomBox_ = new QComboBox(bar);
  zoomBox_->setEditable(true);
  zoomBox_->addItems({tr("Page width"), tr("Whole page"), "50%", "75%", "100%", "150%", "200%"});
  zoomBox_->setToolTip(tr("Zoom (type any percentage)"));
  zoomBox_->setInsertPolicy(QComboBox::NoInsert);
  bar->addWidget(zoomBox_);
  // The typed text loses its '%' before parsing, so "125 %" becomes 125. Text that is not a number
  // only calls refresh(), which puts the current zoom back into the box.
  connect(zoomBox_, &QComboBox::textActivated, this, [this](const QString& t) {
    if (t == tr("Page width")) setZoom(Zoom::PageWidth);
    else if (t == tr("Whole page")) setZoom(Zoom::WholePage);
    else {
      QString digits = t;
      digits.remove('%');
      bool ok = false;
      const int v = digits.trimmed().toInt(&ok);
      if (ok) setZoom(Zoom::Percent, v);
      else refresh();
    }
  });
  bar->addSeparator();

  auto add = [bar](const QString& text, const QKeySequence& key, const QString& tip, std::function<void()> run) {
    return AddToolBarAction(bar, text, key, tip, std::move(run));
  };
  add(tr("First"), QKeySequence(Qt::CTRL | Qt::Key_Home), tr("First page"), [this] { showPage(0); });
  // showPage clamps the index, so Prior on the first page and Next on the last page stay where
  // they are.
  add(tr("Prior"), QKeySequence(Qt::Key_PageUp), tr("Prior page"), [this] { showPage(current_ - 1); });
  pageBox_ = new QSpinBox(bar);
  pageBox_->setMinimum(1);
  pageBox_->setToolTip(tr("Page number"));
  bar->addWidget(pageBox_);
  // The spin box counts from 1 and current_ counts from 0.
  connect(pageBox_, &QSpinBox::editingFinished, this, [this] { showPage(pageBox_->value() - 1); });
  pageCountLabel_ = new QLabel(bar);
  bar->addWidget(pageCountLabel_);
  add(tr("Next"), QKeySequence(Qt::Key_PageDown), tr("Next page"), [this] { showPage(current_ + 1); });
  add(tr("Last"), QKeySequence(Qt::CTRL | Qt::Key_End), tr("Last page"), [this] { showPage(pageCount() - 1); });
  bar->addSeparator();

  findEdit_ = new QLineEdit(bar);
  findEdit_->setPlaceholderText(tr("Find text"));
  findEdit_->setClearButtonEnabled(true);
  findEdit_->setMaximumWidth(180);
  bar->addWidget(findEdit_);
  // Shows a message only on failure; findNext writes the status itself when it finds the text.
  auto find = [this] {
    if (!findNext(findEdit_->text())) status_->setText(tr("\"%1\" not found").arg(findEdit_->text()));
  };
  connect(findEdit_, &QLineEdit::returnPressed, this, find);
  // With an empty field, the Find command moves focus to the field instead of searching.
  add(tr("Find"), QKeySequence::Find, tr("Find the text on the next pages"), [this, find] {
    if (findEdit_->text().isEmpty()) findEdit_->setFocus();
    else find();
  });
  bar->addSeparator();
  add(tr("Open"), QKeySequence::Open, tr("Open a saved prepared report"), [this] { chooseOpen(); });
  add(tr("Save"), QKeySequence::Save, tr("Save the prepared report"), [this] { chooseSave(); });
  add(tr("Print"), QKeySequence::Print, tr("Print"), [this] { print(); });
  add(tr("Export"), QKeySequence(Qt::CTRL | Qt::Key_E), tr("Export to PDF, HTML, CSV, RTF, text, XLSX or PNG"),
      [this] { chooseExport(); });
  add(tr("Help"), QKeySequence::HelpContents, tr("Help"), [this] { help(); });
  add(tr("Close"), QKeySequence(), tr("Close the preview (Esc)"), [this] { close(); });

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Dark);
  // The view reads report_.prepared() by reference, so pages prepared or opened later show without
  // a new view.
  view_ = new PreviewPageView(report_.prepared());
  scroll_->setWidget(view_);
  layout->addWidget(scroll_, 1);

  auto* statusBar = new QHBoxLayout;
  statusBar->setContentsMargins(6, 2, 6, 2);
  status_ = new QLabel(this);
  statusBar->addWidget(status_, 1);
  cancelButton_ = new QToolButton(this);
  cancelButton_->setText(tr("Cancel"));
  cancelButton_->setToolTip(tr("Stop preparing the report"));
  cancelButton_->hide();
  // Cancel only sets a flag; the progress callback reads it and stops preparation.
  connect(cancelButton_, &QToolButton::clicked, this, [this] { cancelRequested_ = true; });
  statusBar->addWidget(cancelButton_);
  layout->addLayout(statusBar);
  scroll_->setFocus();
}

int ReportPreviewWindow::pageCount() const { return report_.prepared().pageCount(); }

// Gives pixels per point. For a percentage zoom: 96 dpi at 150 % gives 96/72 × 1.5 = 2.0. The fit
// modes use the current page, clamped into range, and are never below 0.05.
double ReportPreviewWindow::scale() const {
  const double screen = logicalDpiX() / 72.0;
  if (zoomMode_ == Zoom::Percent || pageCount() == 0) return screen * percent_ / 100.0;
  const PreparedPage& p = report_.prepared().pages[size_t(std::clamp(current_, 0, pageCount() - 1))];
  // maximumViewportSize excludes scroll bars. The 24 px of page margins and a vertical scroll
  // bar's width are taken off, so the page still fits when the bar appears.
  const QSize room = scroll_->maximumViewportSize() - QSize(24 + scroll_->verticalScrollBar()->sizeHint().width(), 24);
  const double byWidth = room.width() / double(p.width);
  if (zoomMode_ == Zoom::PageWidth) return std::max(0.05, byWidth);
  // Whole page takes the smaller of the width fit and the height fit.
  return std::max(0.05, std::min(byWidth, room.height() / double(p.height)));
}

void ReportPreviewWindow::setZoom(Zoom mode, int percent) {
  zoomMode_ = mode;
  // The percentage is kept within 10–800 even when a fit mode ignores it.
  percent_ = std::clamp(percent, 10, 800);
  refresh();
}

void ReportPreviewWindow::showPage(int index) {
  // With no pages, the page and scroll position stay as they are.
  if (pageCount() == 0) return;
  current_ = std::clamp(index, 0, pageCount() - 1);
  refresh();
  scroll_->verticalScrollBar()->setValue(0);
}

void ReportPreviewWindow::refresh() {
  const int n = pageCount();
  // Pulls current_ back when the page count shrinks, for example after opening a shorter prepared
  // report.
  if (current_ >= n) current_ = std::max(0, n - 1);
  view_->setPage(n ? current_ : -1, scale());
  // Signals are blocked so that changing the range and value does not feed back into the page
  // box's handlers.
  pageBox_->blockSignals(true);
  pageBox_->setMaximum(std::max(1, n));
  pageBox_->setValue(current_ + 1);
  pageBox_->blockSignals(false);
  // While preparing, a trailing '+' marks a count that is still growing, as in " of 3+ ".
  pageCountLabel_->setText(tr(" of %1%2 ").arg(n).arg(preparing_ ? "+" : ""));
  const QString zoomText = zoomMode_ == Zoom::PageWidth   ? tr("Page width")
                           : zoomMode_ == Zoom::WholePage ? tr("Whole page")
                                                          : QString("%1%").arg(percent_);
  // Leaves the box alone while the user is typing in it.
  if (!zoomBox_->hasFocus()) zoomBox_->setCurrentText(zoomText);
}

void ReportPreviewWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Only the fit modes depend on the viewport size.
  if (zoomMode_ != Zoom::Percent) refresh();
}

void ReportPreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Home: showPage(0); return;
    case Qt::Key_End: showPage(pageCount() - 1); return;
    case Qt::Key_Plus:
    // Turns the current scale back into a percentage and adds 25. For example, page width at scale
    // 1.6 on 96 dpi is 1.6 × 72 / 96 × 100 = 120, so the zoom becomes 145 %. Zooming this way
    // leaves a fit mode.
    case Qt::Key_Equal: setZoom(Zoom::Percent, int(std::lround(scale() * 72.0 / logicalDpiX() * 100)) + 25); return;
    case Qt::Key_Minus: setZoom(Zoom::Percent, int(std::lround(scale() * 72.0 / logicalDpiX() * 100)) - 25); return;
    default: QDialog::keyPressEvent(event);
  }
}

// Also stops a running preparation at its next progress callback.
void ReportPreviewWindow::closeEvent(QCloseEvent* event) {
  cancelRequested_ = true;
  QDialog::closeEvent(event);
}

// The window is shown and events are processed before the work starts, so it paints before
// preparation begins.
bool ReportPreviewWindow::prepareAndShow() {
  show();
  preparing_ = true;
  cancelRequested_ = false;
  cancelButton_->show();
  status_->setText(tr("Preparing..."));
  refresh();
  QApplication::processEvents();
  PrepareCallbacks cb;
  cb.onProgress = [this](int pages, long long rows) {
    status_->setText(tr("Preparing... page %1, %2 rows").arg(pages).arg(rows));
    // The first pages show as soon as they exist; later ones only move the count.
    if (pages <= 2) refresh();
    else pageCountLabel_->setText(tr(" of %1+ ").arg(pages));
    if (onPageAdded) onPageAdded(pages);
    QApplication::processEvents();
    // Returning false stops preparation, either after Cancel or once the window is no longer
    // visible.
    return !cancelRequested_ && isVisible();
  };
  bool finished = false;
  try {
    finished = report_.prepare(cb);
  } catch (...) {
    preparing_ = false;
    close();
    throw;
  }
  preparing_ = false;
  cancelButton_->hide();
  const int pages = pageCount();
  const QString counted = pages == 1 ? tr("1 page") : tr("%1 pages").arg(pages);
  status_->setText(finished ? counted : tr("Stopped after %1").arg(counted));
  refresh();
  return finished;
}

// Searches from the page after the current one, then from page 0. For example, with current page 3
// and the text only on page 1, the second search finds page 1. A match only on the current page is
// found the same way.
bool ReportPreviewWindow::findNext(const QString& text) {
  if (text.isEmpty() || pageCount() == 0) return false;
  const std::string t = text.toStdString();
  int page = report_.prepared().findText(t, current_ + 1);
  if (page < 0) page = report_.prepared().findText(t, 0);
  if (page < 0) return false;
  showPage(page);
  status_->setText(tr("Found on page %1").arg(page + 1));
  return true;
}

// Errors propagate from here; the toolbar commands wrap these calls in guarded().
void ReportPreviewWindow::savePrepared(const std::string& path) { report_.prepared().saveToFile(path); }

void ReportPreviewWindow::openPrepared(const std::string& path) {
  report_.prepared().loadFromFile(path);
  current_ = 0;
  refresh();
}

void ReportPreviewWindow::exportTo(const std::string& path) { exportByExtension(report_.prepared(), path); }

// Shows a wait cursor, restores it whether or not the action throws, and reports any
// std::exception in a message box.
void ReportPreviewWindow::guarded(const std::function<void()>& action) {
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    action();
    QApplication::restoreOverrideCursor();
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
  }
}

void ReportPreviewWindow::chooseOpen() {
  const QString f = QFileDialog::getOpenFileName(this, tr("Open prepared report"), QString(),
                                                 tr("Prepared report (*.hgp);;Any file (*)"));
  if (!f.isEmpty()) guarded([&] { openPrepared(f.toStdString()); });
}

void ReportPreviewWindow::chooseSave() {
  QString f = QFileDialog::getSaveFileName(this, tr("Save prepared report"), QString(), tr("Prepared report (*.hgp)"));
  if (f.isEmpty()) return;
  // A name without a suffix gets ".hgp".
  if (QFileInfo(f).suffix().isEmpty()) f += ".hgp";
  guarded([&] { savePrepared(f.toStdString()); });
}

void ReportPreviewWindow::chooseExport() {
  QStringList filters;
  // The filters follow the order of exportFormats(), so the chosen filter's index selects the
  // matching format. When the filter is not found, the index -1 is clamped to the first format.
  for (const ExportFormat& fmt : exportFormats()) filters << QString("%1 (*.%2)").arg(tr(fmt.name), fmt.extension);
  QString chosen;
  QString f = QFileDialog::getSaveFileName(this, tr("Export"), QString(), filters.join(";;"), &chosen);
  if (f.isEmpty()) return;
  if (QFileInfo(f).suffix().isEmpty()) {
    const int i = filters.indexOf(chosen);
    f += QString(".") + exportFormats()[size_t(std::max(0, i))].extension;
  }
  guarded([&] { exportTo(f.toStdString()); });
}

void ReportPreviewWindow::print() { printPreparedWithDialog(report_.prepared(), this); }

void ReportPreviewWindow::help() {
  if (onHelp) {
    onHelp();
    return;
  }
  QMessageBox::information(this, tr("Preview"),
                           tr("Page Up / Page Down: prior and next page\n"
                              "Ctrl+Home / Ctrl+End: first and last page\n"
                              "+ and -: zoom in and out\n"
                              "Ctrl+F: find text, Enter: find the next\n"
                              "Ctrl+P: print, Ctrl+E: export, Ctrl+S: save, Ctrl+O: open\n"
                              "Esc: close"));
}

// The window lives on the stack. Preparation may end with the window already closed, so exec()
// runs only if it is still visible.
void showReportPreview(Report& report, QWidget* parent) {
  ReportPreviewWindow window(report, parent);
  window.setWindowModality(Qt::ApplicationModal);
  window.prepareAndShow();
  if (window.isVisible()) window.exec();
}

bool printPreparedWithDialog(const PreparedReport& prepared, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
  // The page range runs from 1 to the page count, and to at least 1 when there are no pages.
  dialog.setMinMax(1, std::max(1, prepared.pageCount()));
  if (dialog.exec() != QDialog::Accepted) return false;
  // A printing error is raised again after the cursor has been restored.
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    printReport(prepared, printer);
    QApplication::restoreOverrideCursor();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  return true;
}

bool printReportWithDialog(Report& report, QWidget* parent) {
  report.prepare();
  return printPreparedWithDialog(report.prepared(), parent);
}

// Printers are compared by their index in the list of available printers, which is -1 for a name
// not in it. The report is told only when the index changes.
bool printerSetup(Report& report, QWidget* parent) {
  const QStringList names = QPrinterInfo::availablePrinterNames();
  QPrinter printer(QPrinter::HighResolution);
  const int oldIndex = names.indexOf(printer.printerName());
  QPageSetupDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const int newIndex = names.indexOf(printer.printerName());
  if (newIndex != oldIndex) report.switchPrinter(oldIndex, newIndex);
  return true;
}

}  // namespace hourglide
