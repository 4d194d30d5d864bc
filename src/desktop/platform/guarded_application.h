#pragma once
// The application object of the desktop programs. An exception that escapes
// an event handler is shown in a message box with its text, and the program
// goes on. Usage in main():
//
//   hourglide::TGuardedApplication app(argc, argv);
//   hourglide::InstallCrashHandler(CrashReportFolder(Config->UserDir));
//   ...
//   return app.exec();
#include <QApplication>

#include <exception>
#include <functional>

namespace hourglide {

class TGuardedApplication : public QApplication {
 public:
  TGuardedApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the error of an escaped exception. The default shows the message
  // box; tests may replace it.
  std::function<void(QObject* receiver, const std::exception* error)> OnException;

  // The default display: a critical message box with the error's text, the
  // application's display name as its title.
  static void ShowException(const std::exception* error);
};

}  // namespace hourglide
