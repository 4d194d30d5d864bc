#pragma once
// The dialog that shows a crash report at the next start: the report's text,
// and buttons to save it, print it, or open a new mail with it to support.
// ShowPendingCrashReports does the whole round for main().
#include <QDialog>

#include <string>

class QPlainTextEdit;
class QLabel;

namespace hourglide {

class TCrashReportDialog : public QDialog {
 public:
  // `others` is the number of further reports found with this one.
  TCrashReportDialog(const QString& report, const QString& file_name, int others = 0, QWidget* parent = nullptr);

  const QString& Report() const { return report_; }
  QPlainTextEdit* ReportView() const { return view_; }

  // Writes the report to `path`; false (and `error` says why) when it could not.
  bool SaveTo(const QString& path, QString* error) const;
  // The "mailto:" address of a new mail to support holding the report; a
  // long report is shortened to what mail programs take in a link.
  QString MailTarget() const;

  void SaveClick();
  void PrintClick();
  void MailClick();

 private:
  QString report_;
  QString fileName_;
  QPlainTextEdit* view_ = nullptr;
};

// Shows the newest report not shown yet (saying how many more there were),
// then marks them all as shown. Returns whether a report was shown.
bool ShowPendingCrashReports(QWidget* parent, const std::string& folder);

}  // namespace hourglide
