#include "desktop/platform/guarded_application.h"

#include <QMessageBox>

namespace hourglide {

TGuardedApplication::TGuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv), OnException([](QObject*, const std::exception* e) { ShowException(e); }) {}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (OnException) OnException(receiver, &e);
  } catch (...) {
    if (OnException) OnException(receiver, nullptr);
  }
  // The handler did not finish; the event counts as handled so that nobody
  // else acts on it half-done.
  return true;
}

void TGuardedApplication::ShowException(const std::exception* error) {
  QString text = error != nullptr ? QString::fromUtf8(error->what()) : QString();
  if (text.isEmpty()) text = QStringLiteral("An unexpected error occurred.");
  QMessageBox box(QMessageBox::Critical, applicationDisplayName(), text, QMessageBox::Ok, activeWindow());
  box.exec();
}

}  // namespace hourglide
