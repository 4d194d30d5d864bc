#include "app/ui/desktop_hooks.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace hourglide {

void OpenShellLink(QWidget* parent, const QString& url) {
  if (!QDesktopServices::openUrl(QUrl(url)))
    QMessageBox::warning(parent, "Hourglide", QString("Could not open %1.").arg(url));
}

void ShowHelpContents(QWidget* parent) { ShowHelpContext(parent, "Hourglide.hlp", 0); }
void ShowHelpIndex(QWidget* parent) { ShowHelpContext(parent, "Hourglide.hlp", 0); }

void ShowHelpContext(QWidget* parent, const QString& helpFile, int context) {
  QMessageBox::information(parent, "Hourglide", "The help pages are not installed with this build.");
}

void RestoreWindowPlacement(QWidget*, TConfig&) {}
void StoreWindowPlacement(QWidget*, TConfig&) {}
void TranslateWindow(QWidget*, TConfig&) {}

}  // namespace hourglide
