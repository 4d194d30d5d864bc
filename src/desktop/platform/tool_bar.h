#pragma once
// Tool bar buttons of the desktop windows (the preview's, the help viewer's):
// each has its keyboard shortcut, and its tool tip names the key, so that
// the mouse shows the way to the keyboard.
#include <QKeySequence>
#include <QString>

#include <functional>

class QAction;
class QIcon;
class QToolBar;

namespace hourglide {

// A button that runs `run`; key may be empty (then the tip is the tip alone).
QAction* AddToolBarAction(QToolBar* bar, const QIcon& icon, const QString& text, const QKeySequence& key,
                          const QString& tip, std::function<void()> run);
QAction* AddToolBarAction(QToolBar* bar, const QString& text, const QKeySequence& key, const QString& tip,
                          std::function<void()> run);

}  // namespace hourglide
