#pragma once
// The Qt side of the tests: the one application object the Qt parts need, and
// waits that run its event loop until a condition holds (the connection's own
// ServeEventsUntil). Test programs that include it link hourglide_serverlink_client.
#include <QCoreApplication>
#include <QTimer>

#include <functional>

#include "serverlink/client/event_wait.h"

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
  return ServeEventsUntil(done, limitMs);
}

// Serves every event already posted (and what those post in turn at once):
// after it, a notification that was on its way has been delivered.
inline void ServePostedEvents() {
  TestApp();
  bool served = false;
  QTimer::singleShot(0, [&served] { served = true; });
  ServeEventsUntil([&served] { return served; }, 15000);
}

}  // namespace hourglide::test
