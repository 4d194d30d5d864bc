/*
 * Shows a crash report left by an earlier run and lets the user save, print or mail it.
 * ShowPendingCrashReports gets the unshown reports from the crash handler and reads the newest
 * file's text. It passes that text, the file's path and the count of the other reports to
 * TCrashReportDialog, runs the dialog modally, then marks every pending report as seen. The dialog
 * keeps the report text and file name itself, and the Save, Print and E-mail buttons all work from
 * that stored text.
 */
#include "desktop/platform/crash_report_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/platform/crash_handler.h"
#include "desktop/platform/help.h"
#include "desktop/platform/shell_links.h"

namespace hourglide {

namespace {

// Mail programs take links of a few thousand characters at most.
constexpr int kMailBodyLimit = 1800;

// Gives an empty string when the file cannot be opened, so the dialog then shows an empty report
// instead of failing; the bytes are read as UTF-8.
QString ReadText(const std::string& file) {
  QFile f(QString::fromStdString(file));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

}  // namespace

TCrashReportDialog::TCrashReportDialog(const QString& report, const QString& file_name, int others,
                                       QWidget* parent)
    : QDialog(parent), report_(report), fileName_(file_name) {
  setObjectName(QStringLiteral("frmCrashReport"));
  setWindowTitle(QStringLiteral("Hourglide Crash Report"));
  SetHelpContext(this, kHelpCrashReport);

  QString intro = QStringLiteral(
      "Hourglide stopped unexpectedly the last time it ran. Nothing you had saved is lost; "
      "hours typed into the grid but not saved may be. The report below shows where the "
      "program was when it stopped. Please send it to support: it helps us find the cause.");
  // The older reports are named only by their folder, taken from the shown report's path; when
  // others is 0 the sentence is left out.
  if (others > 0)
    intro += QStringLiteral("\n\n%1 older report(s) were found as well; they are kept in %2.")
                 .arg(others)
                 .arg(QDir::toNativeSeparators(QFileInfo(file_name).absolutePath()));
  auto* label = new QLabel(intro);
  label->setWordWrap(true);

  view_ = new QPlainTextEdit(report);
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  auto* buttons = new QDialogButtonBox;
  QPushButton* save = buttons->addButton(QStringLiteral("&Save As..."), QDialogButtonBox::ActionRole);
  QPushButton* print = buttons->addButton(QStringLiteral("&Print..."), QDialogButtonBox::ActionRole);
  QPushButton* mail = buttons->addButton(QStringLiteral("&E-mail to Support"), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
  save->setObjectName(QStringLiteral("btnSave"));
  print->setObjectName(QStringLiteral("btnPrint"));
  mail->setObjectName(QStringLiteral("btnMail"));
  close->setObjectName(QStringLiteral("btnClose"));
  // Close is the default button, so Enter closes the dialog; it has RejectRole, so a click on it
  // and Escape both reach reject() through the rejected signal.
  close->setDefault(true);
  connect(save, &QPushButton::clicked, this, &TCrashReportDialog::SaveClick);
  connect(print, &QPushButton::clicked, this, &TCrashReportDialog::PrintClick);
  connect(mail, &QPushButton::clicked, this, &TCrashReportDialog::MailClick);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  // Stretch 1 gives the report view all the height that the label and buttons do not need.
  layout->addWidget(view_, 1);
  layout->addWidget(buttons);
  resize(720, 480);
}

bool TCrashReportDialog::SaveTo(const QString& path, QString* error) const {
  QFile f(path);
  // Truncate drops any older content of an existing file. A failed open, a negative write count or
  // a failed flush each returns false with QFile's own error text.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(report_.toUtf8()) < 0 || !f.flush()) {
    if (error != nullptr) *error = f.errorString();
    return false;
  }
  return true;
}

QString TCrashReportDialog::MailTarget() const {
  QString body = report_;
  // Only the report part is cut. A 5000-character report keeps its first 1800 characters and then
  // gets the note with the file's path, so the body ends up somewhat longer than the limit before
  // encoding.
  if (body.size() > kMailBodyLimit) {
    body.truncate(kMailBodyLimit);
    body += QStringLiteral("\n[...]\n(The report was shortened. The whole report is the file %1 "
                           "on my computer; I can send it on request.)")
                .arg(QDir::toNativeSeparators(fileName_));
  }
  // Subject and body are percent-encoded so that line breaks, '&' and '?' in the report cannot end
  // the query early; the encoded result is plain ASCII, hence fromLatin1.
  return QStringLiteral("mailto:") + QString::fromLatin1(kSupportMailAddress) + QStringLiteral("?subject=") +
         QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Hourglide crash report"))) +
         QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

void TCrashReportDialog::SaveClick() {
  // Suggests the report's own file name in the home folder; an empty path back from the dialog
  // means the user cancelled.
  const QString suggested = QDir::homePath() + '/' + QFileInfo(fileName_).fileName();
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Crash Report"), suggested,
                                                    QStringLiteral("Text files (*.txt);;All files (*)"));
  if (path.isEmpty()) return;
  QString error;
  if (!SaveTo(path, &error))
    QMessageBox::critical(this, windowTitle(), QStringLiteral("Could not save the report to %1: %2")
                                                   .arg(QDir::toNativeSeparators(path), error));
}

void TCrashReportDialog::PrintClick() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("Print Crash Report"));
  if (dialog.exec() != QDialog::Accepted) return;
  QTextDocument document;
  // The view's fixed-width font keeps the stack trace columns lined up on paper as they are on
  // screen.
  document.setDefaultFont(view_->font());
  document.setPlainText(report_);
  document.print(&printer);
}

void TCrashReportDialog::MailClick() { OpenShellTarget(MailTarget().toStdString(), false); }

bool ShowPendingCrashReports(QWidget* parent, const std::string& folder) {
  const std::vector<std::string> pending = PendingCrashReports(folder);
  if (pending.empty()) return false;
  // PendingCrashReports lists the oldest first, so back() is the newest; with three pending, the
  // newest is shown and the intro mentions 2 older ones.
  const std::string& newest = pending.back();
  TCrashReportDialog dialog(ReadText(newest), QString::fromStdString(newest), static_cast<int>(pending.size()) - 1,
                            parent);
  dialog.exec();
  // This runs after exec() returns, whichever button closed the dialog, so none of these reports
  // comes back at the next start.
  for (const std::string& file : pending) MarkCrashReportSeen(file);
  return true;
}

}  // namespace hourglide
