/*
 * Opens a URL or mail target through a replaceable opener, by default QDesktopServices, optionally
 * after a Yes/No confirmation. SetShellOpener installs any other function and returns the previous
 * one, so it can be put back.
 */
#include "desktop/platform/shell_links.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace hourglide {

namespace {

ShellOpener& Opener() {
  // The function-local static gives the default opener until SetShellOpener replaces it.
  static ShellOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

}  // namespace

ShellOpener SetShellOpener(ShellOpener opener) {
  ShellOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

bool OpenShellTarget(const std::string& target, bool confirm) {
  // No is the default button, so just pressing Enter declines and nothing is opened.
  if (confirm) {
    auto answer = QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                                        QStringLiteral("Connect to the Internet now?"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
  }
  // A mail address may carry a subject and a body; TolerantMode keeps what the
  // caller escaped and escapes the rest.
  QUrl url(QString::fromStdString(target), QUrl::TolerantMode);
  // An unparsable target, one without a scheme, or an opener returning false all lead to the
  // warning box and false.
  if (url.isValid() && !url.scheme().isEmpty() && Opener()(url)) return true;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Could not start your Internet browser"),
                  QStringLiteral("Launch Error"), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
  return false;
}

}  // namespace hourglide
