#pragma once
// The main window's calls into the desktop services (help window, shell
// links, window placement, translation) in one place.
#include <QString>

class QWidget;

namespace hourglide {

class TConfig;

// Opens a web address or a mail in the desktop's program for it; a failure is
// reported in a message box.
void OpenShellLink(QWidget* parent, const QString& url);

// Help: the contents, the keyword index, or the page of a help context of a
// help file ("Hourglide.hlp", "Norbeck.hlp").
void ShowHelpContents(QWidget* parent);
void ShowHelpIndex(QWidget* parent);
void ShowHelpContext(QWidget* parent, const QString& helpFile, int context);

// The stored placement of a window, by its object name, in the per-user file.
void RestoreWindowPlacement(QWidget* window, TConfig& config);
void StoreWindowPlacement(QWidget* window, TConfig& config);

// Translates a window into the configured language.
void TranslateWindow(QWidget* window, TConfig& config);

}  // namespace hourglide
