/*
 * Thin adapters from the main window to the platform's help, shell-link, window-placement and
 * translation services. The widget parameters of the link and help calls are not used.
 */
#include "app/ui/desktop_hooks.h"

#include <QWidget>

#include <memory>

#include "app/core/config.h"
#include "desktop/platform/help.h"
#include "desktop/platform/language.h"
#include "desktop/platform/language_lists.h"
#include "desktop/platform/placement.h"
#include "desktop/platform/shell_links.h"

namespace hourglide {

void OpenShellLink(QWidget*, const QString& url) { OpenShellTarget(url.toStdString(), false); }

void ShowHelpContents(QWidget*) { ShowHelpContents(); }
void ShowHelpIndex(QWidget*) { ShowHelpIndex(); }

void ShowHelpContext(QWidget*, const QString& helpFile, int context) {
  // The maker's own help file has one page here, "Other Norbeck software".
  if (helpFile.compare("Norbeck.hlp", Qt::CaseInsensitive) == 0) context = kHelpOtherSoftware;
  ShowHelpContext(context);
}

// The placement is kept in the per-user ini file named in the configuration.
void RestoreWindowPlacement(QWidget* window, TConfig& config) { RestorePlacement(window, config.UserIniFile); }
void StoreWindowPlacement(QWidget* window, TConfig& config) { SavePlacement(window, config.UserIniFile); }

void TranslateWindow(QWidget* window, TConfig& config) {
  // The translator is created with the window as its parent, uses the main window's property list
  // and translates with the program path and the configured language.
  auto* language = new TLanguage(window);
  language->setObjectName("Language1");
  language->Properties = MainWindowProperties();
  language->TranslateFor(config.AppPath, config.Language);
}

}  // namespace hourglide
