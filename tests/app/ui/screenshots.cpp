// hourglide-screenshots: renders the desktop client's windows into PNG files
// against a running server (scripts/screenshots starts a demo server and
// runs this under Xvfb).
//   hourglide-screenshots --port N --out DIR
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>

#include "app/core/config.h"
#include "app/core/tips.h"
#include "app/ui/recording_prompts.h"
#include "app/ui/about_box.h"
#include "app/ui/login_dialog.h"
#include "app/ui/splash.h"
#include "app/ui/timesheet.h"
#include "desktop/controls/completing_combo_box.h"
#include "desktop/controls/tip_of_the_day_dlg.h"

namespace {

bool spinUntil(const std::function<bool()>& done, int limitMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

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

bool login(hourglide::TfrmTimeSheet& form, const char* id, const char* password) {
  if (!spinUntil([&] { return form.LoginDialog() != nullptr && form.LoginDialog()->isVisible(); })) return false;
  hourglide::TfrmLogin* dialog = form.LoginDialog();
  dialog->LoginID->setEditText(id);
  dialog->edtPassword->setText(password);
  dialog->OKBtn->click();
  return spinUntil([&] { return form.LoginDialog() == nullptr; });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Norbeck Hourglide");
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption port("port", "Port of the running server.", "N", "9000");
  QCommandLineOption out("out", "Folder for the PNG files.", "DIR", "docs/screenshots");
  parser.addOption(port);
  parser.addOption(out);
  parser.process(app);
  const QString dir = parser.value(out);
  QDir().mkpath(dir);

  auto* splash = new hourglide::TfrmSplash;
  splash->show();
  if (!save(splash, dir, "splash.png")) return 1;
  splash->close();

  QTemporaryDir user;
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
  form.LoginDialog()->edtPassword->setText("jane");
  if (!save(form.LoginDialog(), dir, "login.png")) return 1;
  if (!login(form, "jsmith", "jane") || !save(&form, dir, "main-manager.png")) return 1;
  form.LogOut1->trigger();
  if (!login(form, "bjones", "bob") || !save(&form, dir, "main-user.png")) return 1;

  hourglide::TAboutBox about(&form);
  about.show();
  if (!save(&about, dir, "about.png")) return 1;
  about.close();

  hourglide::TTipOfTheDayDlg tips(hourglide::StartupTips(), 1, true, &form);
  tips.show();
  if (!save(&tips, dir, "tips.png")) return 1;
  tips.close();
  return 0;
}
