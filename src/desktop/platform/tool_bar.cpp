/*
 * Adds tool bar buttons whose tool tip names their shortcut in the platform's notation, so a tip
 * "Print" with Ctrl+P becomes "Print (Ctrl+P)". The icon-less form forwards to the full one with
 * an empty icon.
 */
#include "desktop/platform/tool_bar.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>

namespace hourglide {

QAction* AddToolBarAction(QToolBar* bar, const QIcon& icon, const QString& text, const QKeySequence& key,
                          const QString& tip, std::function<void()> run) {
  QAction* action = bar->addAction(icon, text);
  if (!key.isEmpty()) action->setShortcut(key);
  action->setToolTip(key.isEmpty() ? tip : tip + " (" + key.toString(QKeySequence::NativeText) + ")");
  // The lambda owns the callback and is connected with the bar as context, so the connection ends
  // when the bar is destroyed.
  QObject::connect(action, &QAction::triggered, bar, [run = std::move(run)] { run(); });
  return action;
}

QAction* AddToolBarAction(QToolBar* bar, const QString& text, const QKeySequence& key, const QString& tip,
                          std::function<void()> run) {
  return AddToolBarAction(bar, QIcon(), text, key, tip, std::move(run));
}

}  // namespace hourglide
