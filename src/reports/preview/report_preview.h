#pragma once
// The preview window of prepared reports: pages at a zoom (page width, whole
// page, 100 % or any percentage), page navigation, find, open and save of
// prepared reports, print, export, help and close. Preparation runs inside
// show(): the window shows the first page as soon as it is made and stays
// usable (scroll, zoom, cancel) while the rest is prepared.
#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace hourglide {

class PreparedReport;
class PreviewPageView;
class Report;

class ReportPreviewWindow : public QDialog {
 public:
  enum class Zoom { PageWidth, WholePage, Percent };

  // Over a report whose pages it may prepare (prepareAndShow), or over pages
  // loaded from a file.
  explicit ReportPreviewWindow(Report& report, QWidget* parent = nullptr);
  ~ReportPreviewWindow() override;

  // Shows the window, prepares the report into it page by page and returns
  // when the preparation ended: true when it finished, false when the user
  // cancelled or closed the window. Errors propagate after the window closed.
  bool prepareAndShow();

  // Called by the Help command; without one a short guide to the keys shows.
  std::function<void()> onHelp;
  // Called after each page made during preparation (tests watch with it).
  std::function<void(int pages)> onPageAdded;

  int currentPage() const { return current_; }  // from 0
  int pageCount() const;
  void showPage(int index);
  void setZoom(Zoom mode, int percent = 100);
  Zoom zoomMode() const { return zoomMode_; }
  // Pixels per point of the page shown.
  double scale() const;

  // Next page (after the current one, wrapping) holding the text; shows it and
  // returns true, or false when there is none.
  bool findNext(const QString& text);
  // The commands without their file dialogs; EReportError on failure.
  void savePrepared(const std::string& path);
  void openPrepared(const std::string& path);
  void exportTo(const std::string& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void refresh();
  void applyZoom();
  void print();
  void chooseOpen();
  void chooseSave();
  void chooseExport();
  void help();
  void guarded(const std::function<void()>& action);

  Report& report_;
  int current_ = 0;
  Zoom zoomMode_ = Zoom::PageWidth;
  int percent_ = 100;
  bool preparing_ = false;
  bool cancelRequested_ = false;

  QScrollArea* scroll_ = nullptr;
  PreviewPageView* view_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QSpinBox* pageBox_ = nullptr;
  QLabel* pageCountLabel_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
  QLabel* status_ = nullptr;
  QToolButton* cancelButton_ = nullptr;
};

// What the report window calls: prepare and preview (modal), prepare and
// print through the print dialog (false when the dialog was cancelled), and
// the printer set-up dialog (the template follows a change of printer).
void showReportPreview(Report& report, QWidget* parent = nullptr);
bool printReportWithDialog(Report& report, QWidget* parent = nullptr);
bool printPreparedWithDialog(const PreparedReport& prepared, QWidget* parent = nullptr);
bool printerSetup(Report& report, QWidget* parent = nullptr);

}  // namespace hourglide
