// The floor of the start-up benchmark: the smallest Qt Widgets program of this
// build that shows a window. Prints "first-window <resident kB>" from the
// first turn of its event loop after show(), and "first-paint <resident kB>"
// once the window has been painted (on the offscreen platform the first turn
// comes before the paint), then quits. HOURGLIDE_STARTUP_TRACE=1 prints the
// time stamps of its steps as the client does.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

#include "common/process_status.h"
#include "common/startup_trace.h"

namespace {
long residentKB() { return static_cast<long>(hourglide::ProcStatusBytes("VmRSS") / 1024); }

bool gShown = false;
bool gPainted = false;

void quitWhenBothReported() {
  if (gShown && gPainted) QApplication::quit();
}

class PaintedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (gPainted) return;
    gPainted = true;
    hourglide::StartupTrace("painted");
    QTimer::singleShot(0, this, [] {
      std::printf("first-paint %ld\n", residentKB());
      std::fflush(stdout);
      quitWhenBothReported();
    });
  }
};
}  // namespace

int main(int argc, char** argv) {
  hourglide::StartupTrace("main");
  QApplication app(argc, argv);
  hourglide::StartupTrace("application");
  PaintedLabel window("Hello");
  window.resize(781, 424);
  window.show();
  hourglide::StartupTrace("shown");
  QTimer::singleShot(0, &window, [] {
    std::printf("first-window %ld\n", residentKB());
    std::fflush(stdout);
    gShown = true;
    quitWhenBothReported();
  });
  return app.exec();
}
