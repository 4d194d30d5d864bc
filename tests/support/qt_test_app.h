#pragma once
// The Qt side of the tests: the one application object the Qt parts need, and
// waits that run its event loop until a condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace hourglide::test {

// Made on first use, unless the test program made its own (a QApplication for widgets).
inline QCoreApplication& TestApp() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "hourglide-tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop until done() holds; false after a generous limit, so a
// broken behaviour fails instead of hanging.
inline bool SpinUntil(const std::function<bool()>& done, int limitMs = 15000) {
  TestApp();
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the event loop for a while, for things that must not happen.
inline void SpinFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  SpinUntil([&] { return timer.elapsed() >= ms; });
}

}  // namespace hourglide::test
