// hourglide-screenshots: renders the desktop client's windows into PNG files
// against a running server (scripts/screenshots starts a demo server and
// runs this under Xvfb).
//   hourglide-screenshots --port N --out DIR
#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>

#include <cstdio>
#include <fstream>
#include <functional>

#include "app/core/config.h"
#include "app/core/tips.h"
#include "app/ui/recording_prompts.h"
#include "app/ui/about_box.h"
#include "app/ui/login_dialog.h"
#include "app/ui/options_dialog.h"
#include "app/ui/report_window.h"
#include "common/date_helpers.h"
#include "common/date_time.h"
#include "desktop/controls/date_edit.h"
#include "reports/engine/report.h"
#include "reports/preview/report_preview.h"
#include "app/ui/splash.h"
#include "app/ui/timesheet.h"
#include "desktop/controls/completing_combo_box.h"
#include "desktop/controls/date_edit.h"
#include "desktop/controls/tip_of_the_day_dlg.h"

namespace {

// Polls the condition, handing the event loop up to 20 ms each round, so signals and socket
// traffic are processed while it waits. It gives up after limitMs, 20 seconds by default, and
// returns false.
bool spinUntil(const std::function<bool()>& done, int limitMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Pending events are processed first so that layouts and paints are up to date before grab(). The
// path of each written file goes to stdout, and a failed write goes to stderr and returns false.
bool save(QWidget* w, const QString& dir, const char* name) {
  QApplication::processEvents();
  const QString file = dir + "/" + name;
  if (!w->grab().save(file)) {
    std::fprintf(stderr, "hourglide-screenshots: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// Uses the button's click() rather than QTest, because this program does not link the test
// library's input helpers. It succeeds only when the dialog appears and is then gone again after
// OK.
bool login(hourglide::TfrmTimeSheet& form, const char* id, const char* password) {
  if (!spinUntil([&] { return form.LoginDialog() != nullptr && form.LoginDialog()->isVisible(); })) return false;
  hourglide::TfrmLogin* dialog = form.LoginDialog();
  dialog->LoginID->setEditText(id);
  dialog->edtPassword->setText(password);
  dialog->OKBtn->click();
  return spinUntil([&] { return form.LoginDialog() == nullptr; });
}

// The report window over the demo company's approved weeks (four and three
// weeks back), then the preview of each stock report.
bool reports(hourglide::TfrmTimeSheet& form, hourglide::test::RecordingPrompts& prompts, const QString& dir) {
  using namespace hourglide;
  TfrmReports window(form.Config(), *form.DM(), prompts, &form);
  // Steps back (DayOfWeek + 5) % 7 days from today. For a DayOfWeek value of 2 that is (2+5)%7 = 0
  // days; for a value of 1 it is (1+5)%7 = 6 days.
  const TDateTime today = std::floor(Date());
  const TDateTime monday = today - ((DayOfWeek(today) + 5) % 7);
  window.show();  // shows the current week, then the period is changed
  window.dedtFrom->setDate(QDate(1899, 12, 30).addDays(static_cast<qint64>(monday - 28)));
  window.dedtTo->setDate(QDate(1899, 12, 30).addDays(static_cast<qint64>(monday - 1)));
  if (!save(&window, dir, "reports-window.png")) return false;
  bool ok = true;
  // The "&& ok" stops the loop at the first preview or save that fails.
  for (size_t i = 0; i < window.Reports().size() && ok; ++i) {
    const std::string name = window.Reports()[i].Name;
    std::string file = "report-";
    // Builds the file name by lowering each character and turning blanks into dashes, so "Hours by
    // Employee" gives report-hours-by-employee.png.
    for (char c : name) file += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    file += ".png";
    // The handler is replaced on each pass because it captures this pass's file name by reference.
    // It builds a real preview window sized for the shot, records in ok whether both prepare and
    // save worked, and closes the window again.
    window.ShowPreview = [&](Report& report) {
      ReportPreviewWindow preview(report, &window);
      preview.resize(900, 720);
      preview.setZoom(ReportPreviewWindow::Zoom::PageWidth);
      ok = preview.prepareAndShow() && save(&preview, dir, file.c_str());
      preview.close();
    };
    window.ChooseReport(static_cast<int>(i));
    window.PrintPreview1Click();
  }
  for (const std::string& error : prompts.Errors) std::fprintf(stderr, "hourglide-screenshots: %s\n", error.c_str());
  window.close();
  // Any error box raised during the previews fails the run, even when every PNG was written.
  return ok && prompts.Errors.empty();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Setting the application display name changes the title bars shown in the grabbed windows.
  QApplication::setApplicationDisplayName("Norbeck Hourglide");
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption port("port", "Port of the running server.", "N", "9000");
  QCommandLineOption out("out", "Folder for the PNG files.", "DIR", "docs/screenshots");
  parser.addOption(port);
  parser.addOption(out);
  parser.process(app);
  const QString dir = parser.value(out);
  // The output folder is created if it does not exist, including any missing parent folders.
  QDir().mkpath(dir);

  auto* splash = new hourglide::TfrmSplash;
  splash->show();
  if (!save(splash, dir, "splash.png")) return 1;
  splash->close();

  QTemporaryDir user;
  // The stock reports in the reports folder beside the (pretended) program.
  std::filesystem::create_directories(user.path().toStdString() + "/app/Reports");
  for (const auto& entry : std::filesystem::directory_iterator(HOURGLIDE_STOCK_REPORTS))
    std::filesystem::copy_file(entry.path(), user.path().toStdString() + "/app/Reports/" + entry.path().filename().string());
  // The user ini sets LastLogin=jsmith, so the login dialog proposes that id in its screenshot.
  std::ofstream(user.filePath("Hourglide.ini").toStdString()) << "[Defaults]\nShowTips=0\nLastLogin=jsmith\n";
  hourglide::test::RecordingPrompts prompts;
  hourglide::TTimeSheetOptions options;
  options.AppPath = user.path().toStdString() + "/app/";
  options.UserDir = user.path().toStdString() + "/";
  options.Port = parser.value(port).toInt();
  options.Prompts = &prompts;
  hourglide::TfrmTimeSheet form(options);
  form.CreateDataModule();
  form.show();
  if (!spinUntil([&] { return form.LoginDialog() != nullptr && form.LoginDialog()->isVisible(); })) {
    std::fprintf(stderr, "hourglide-screenshots: no login dialog (is the server running on port %s?)\n",
                 qPrintable(parser.value(port)));
    return 1;
  }
  // A password is filled in before the grab, so the screenshot shows a filled dialog. login() then
  // types the id and the same password again.
  form.LoginDialog()->edtPassword->setText("jane");
  if (!save(form.LoginDialog(), dir, "login.png")) return 1;
  if (!login(form, "jsmith", "jane")) return 1;
  // Last week: the demo's unapproved entries, with their totals.
  form.DateEdit1->setDate(QDate::currentDate().addDays(-7));
  // setDate alone is not relied on to reload the grid, so the change handler is called explicitly
  // before the shot.
  form.DateEdit1Change();
  if (!save(&form, dir, "main-manager.png")) return 1;

  // The configuration dialog's two pages, over a small default sheet.
  std::ofstream(user.filePath("DefaultTimeSheet.csv").toStdString())
      << "INTERNAL;INT-ADMIN;MEET;Team meeting\r\nACME;ACME-SUP;TEST;\"Regression run; nightly\"\r\n;;;\r\n";
  {
    // The dialog lives only in this block, so it is destroyed before the report window is built.
    // The default sheet written just above must exist before the dialog is constructed; its quoted
    // last field carries a semicolon inside it.
    hourglide::TfrmOptions options(*form.DM(), &form);
    options.show();
    if (!save(&options, dir, "options-timesheet.png")) return 1;
    options.PageControl1->setCurrentWidget(options.tabNetwork);
    if (!save(&options, dir, "options-network.png")) return 1;
    options.reject();
  }
  if (!reports(form, prompts, dir)) return 1;
  // Logs out and back in as the plain user, so that the second main-window shot shows that role's
  // narrower layout.
  form.LogOut1->trigger();
  if (!login(form, "bjones", "bob") || !save(&form, dir, "main-user.png")) return 1;

  hourglide::TAboutBox about(&form);
  about.show();
  if (!save(&about, dir, "about.png")) return 1;
  about.close();

  // The tips dialog gets the stock start-up tips, the number 1 and true as it takes them.
  hourglide::TTipOfTheDayDlg tips(hourglide::StartupTips(), 1, true, &form);
  tips.show();
  if (!save(&tips, dir, "tips.png")) return 1;
  tips.close();
  return 0;
}
