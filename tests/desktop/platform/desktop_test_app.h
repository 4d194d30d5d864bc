#pragma once
// The widget side of the desktop tests: one application object on the
// offscreen platform, and an answerer for the modal message boxes a test
// provokes.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "desktop/platform/guarded_application.h"

namespace hourglide::test {

inline TGuardedApplication& DesktopApp() {
  static int argc = 1;
  static char name[] = "hourglide-desktop-tests";
  static char* argv[] = {name, nullptr};
  static TGuardedApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new TGuardedApplication(argc, argv);
  }();
  return *app;
}

// Watches for the next modal dialog; when it shows, hands it to `answer`
// (which closes it) once. Checks on every turn of the event loop, so it acts
// as soon as the dialog's own loop runs.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    DesktopApp();
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      timer_.stop();
      ++answered_;
      answer_(modal);
    });
    timer_.start();
  }
  int Answered() const { return answered_; }

 private:
  std::function<void(QWidget*)> answer_;
  QTimer timer_;
  int answered_ = 0;
};

// Closes the next message box, keeping its title and text.
struct MessageBoxCatcher {
  QString title, text;
  ModalAnswerer answerer{[this](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      title = box->windowTitle();
      text = box->text();
    }
    static_cast<QDialog*>(w)->reject();
  }};
};

}  // namespace hourglide::test
