// hourglide: the desktop client. Shows the splash window, creates the main
// window (which reads the configuration) and the data module (which starts
// connecting), then runs until the main window closes.
#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QImageReader>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "app/core/config.h"
#include "app/ui/bench_hook.h"
#include "app/ui/splash.h"
#include "app/ui/timesheet.h"
#include "common/startup_trace.h"
#include "desktop/platform/crash_handler.h"
#include "desktop/platform/crash_report_dialog.h"
#include "desktop/platform/guarded_application.h"
#include "desktop/platform/help.h"

namespace {

// The first picture a window reads from a file (the buttons' icons) makes Qt
// load and link every image format plugin it has, several milliseconds. A
// helper thread does that while the splash window and the main window are
// built, so the icons find the plugins loaded. Qt moves the plugin objects
// to the main thread itself.
class TImagePluginWarmUp {
 public:
  TImagePluginWarmUp()
      : FThread([] {
          QByteArray nothing;
          QBuffer buffer(&nothing);
          buffer.open(QIODevice::ReadOnly);
          QImageReader(&buffer, "png").canRead();
        }) {}
  ~TImagePluginWarmUp() { FThread.join(); }
  TImagePluginWarmUp(const TImagePluginWarmUp&) = delete;
  TImagePluginWarmUp& operator=(const TImagePluginWarmUp&) = delete;

 private:
  std::thread FThread;
};

// The font configuration (fontconfig reads its configuration files and the
// font cache) is the largest single piece of the first window's paint. A
// helper thread loads it while the application object connects to the
// window system and loads its platform plugin; Qt, asking for it later,
// finds it loaded. fontconfig's loading is safe to race: a second loader's
// copy is thrown away. Looked up at run time because fontconfig is Qt's
// library, not one this program links.
class TFontConfigWarmUp {
 public:
  TFontConfigWarmUp() {
    using InitFn = int (*)();
    if (auto init = reinterpret_cast<InitFn>(dlsym(RTLD_DEFAULT, "FcInit"))) FThread = std::thread(init);
  }
  ~TFontConfigWarmUp() {
    if (FThread.joinable()) FThread.join();
  }
  TFontConfigWarmUp(const TFontConfigWarmUp&) = delete;
  TFontConfigWarmUp& operator=(const TFontConfigWarmUp&) = delete;

 private:
  std::thread FThread;
};

}  // namespace

int main(int argc, char** argv) {
  hourglide::StartupTrace("main");
  std::unique_ptr<TFontConfigWarmUp> fonts = std::make_unique<TFontConfigWarmUp>();
  hourglide::TGuardedApplication app(argc, argv);
  hourglide::StartupTrace("application");
  QApplication::setApplicationName("hourglide");
  QApplication::setApplicationVersion("1.00");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Hourglide, the timesheet client. Connects to Hourglide Server at the address of the\n"
      "per-user settings (default 127.0.0.1) and asks for a login.");
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption port("port", "Server port (default 9000).", "N", "9000");
  QCommandLineOption configDir("config-dir",
                               "Per-user folder for Hourglide.ini and the window settings\n"
                               "(default ~/.config/Norbeck/).",
                               "DIR");
  parser.addOption(port);
  parser.addOption(configDir);
  parser.process(app);
  bool portOk = false;
  const int portNumber = parser.value(port).toInt(&portOk);
  if (!portOk || portNumber < 1 || portNumber > 65535) {
    std::fprintf(stderr, "hourglide: --port needs a number from 1 to 65535\n");
    return 2;
  }

  std::unique_ptr<TImagePluginWarmUp> warmUp = std::make_unique<TImagePluginWarmUp>();

  // 1. The splash window, painted at once.
  auto* splash = new hourglide::TfrmSplash;
  splash->show();
  splash->repaint();
  QApplication::processEvents();
  hourglide::StartupTrace("splash-shown");

  std::unique_ptr<hourglide::TfrmTimeSheet> form;
  try {
    // 2. to 5.
    QApplication::setApplicationDisplayName("Norbeck Hourglide");
    hourglide::TTimeSheetOptions options;
    options.Port = portNumber;
    if (parser.isSet(configDir)) {
      options.AppPath = QCoreApplication::applicationDirPath().toStdString() + "/";
      options.UserDir = parser.value(configDir).toStdString();
    }
    form = std::make_unique<hourglide::TfrmTimeSheet>(options);
    hourglide::StartupTrace("main-window-created");
    warmUp.reset();
    fonts.reset();
    hourglide::InstallCrashHandler(hourglide::CrashReportFolder(form->Config().UserDir));
    hourglide::InstallHelpKey();
      form->CreateDataModule();
    hourglide::StartupTrace("data-module-created");
    QApplication::processEvents();
    hourglide::StartupTrace("events-processed");
  } catch (...) {
    splash->close();
    throw;
  }
  // 6.
  splash->close();
  // 7.
  hourglide::AttachBenchHook(*form);
  form->show();
  hourglide::StartupTrace("main-window-shown");
  hourglide::ShowPendingCrashReports(form.get(), hourglide::CrashReportFolder(form->Config().UserDir));
  return app.exec();
}
