// The floor of the start-up benchmark: the smallest Qt Widgets program of this
// build that shows a window. Prints "first-window <resident kB>" once its
// window is up, then quits.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
long residentKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel window("Hello");
  window.resize(781, 424);
  window.show();
  QTimer::singleShot(0, &window, [] {
    std::printf("first-window %ld\n", residentKB());
    std::fflush(stdout);
    QApplication::quit();
  });
  return app.exec();
}
