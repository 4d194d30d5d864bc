#pragma once
// For tests that paint or measure text (the report engine): a GUI
// application on the offscreen platform, made before anything asks for the
// plain one.
#include <QGuiApplication>

namespace hourglide::test {

inline void GuiApp() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "hourglide-gui-tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among the static destructors at exit crashes.
  new QGuiApplication(argc, argv);
}

}  // namespace hourglide::test
