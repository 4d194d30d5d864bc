/*
 * Connects windows to the help pages. A table maps help context numbers to page targets, and one
 * shared help window is made on first use and then reused. An application-wide key filter turns F1
 * into a lookup of the nearest widget that carries a context property. Every Show function goes
 * through HelpWindow(), which also moves the window under any modal dialog that is active, and
 * then shows and raises it. The page folder is the one given to SetHelpFolder, else one found from
 * the program's location.
 */
#include "desktop/platform/help.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

#include "common/paths.h"
#include "desktop/platform/help_window.h"

namespace hourglide {

namespace {

constexpr char kContextProperty[] = "hourglideHelpContext";

// Several contexts share one page and differ only by anchor; this table's order is the order
// HelpContexts returns.
const std::pair<int, const char*> kTopics[] = {
    {kHelpSaveCancel, "saving.html"},
    {kHelpOtherSoftware, "norbeck.html"},
    {kHelpMainWindow, "main-window.html"},
    {kHelpWeekGrid, "entering-time.html"},
    {kHelpConfiguration, "configuration.html"},
    {kHelpConfigTimesheet, "configuration.html#timesheet"},
    {kHelpConfigNetwork, "configuration.html#network"},
    {kHelpConfigButtons, "configuration.html#buttons"},
    {kHelpReports, "reports.html"},
    {kHelpCustomReports, "custom-reports.html"},
    {kHelpLogin, "login.html"},
    {kHelpCrashReport, "crash-reports.html"},
    {kHelpConnection, "connection.html"},
};

std::string& FolderOverride() {
  static std::string folder;
  return folder;
}

// A QPointer turns null when the window is destroyed, for instance together with a dialog that
// owned it, so the next call builds a fresh one.
QPointer<THelpWindow>& TheWindow() {
  static QPointer<THelpWindow> window;
  return window;
}

// The help window, made on first use. While a modal dialog runs, the window
// must belong to it, or the dialog would block it.
THelpWindow* HelpWindow() {
  QPointer<THelpWindow>& window = TheWindow();
  QWidget* modal = QApplication::activeModalWidget();
  if (window == nullptr) {
    window = new THelpWindow(QString::fromStdString(HelpFolder()), modal);
    // Without an owner, the window would otherwise count among the windows whose closing decides
    // when the program quits.
    if (modal == nullptr) window->setAttribute(Qt::WA_QuitOnClose, false);
  } else if (window->parentWidget() != modal) {
    // setParent hides the window and may lose its position, so the geometry is saved and put back;
    // Present shows it again.
    const QRect where = window->geometry();
    window->setParent(modal, Qt::Window);
    window->setGeometry(where);
  }
  return window;
}

void Present(THelpWindow* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

class HelpKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1 ||
        static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Presses inside the help window itself are left alone, so its own widgets get F1 as usual.
    if (widget == nullptr || qobject_cast<THelpWindow*>(widget->window()) != nullptr) return false;
    // Walks from the focused widget up through its parents to its window; the first context found
    // wins, and finding none opens the contents.
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
      QVariant context = w->property(kContextProperty);
      if (context.isValid()) {
        ShowHelpContext(context.toInt());
        // Returning true swallows the F1, so the focused widget never sees it.
        return true;
      }
    }
    ShowHelpContents();
    return true;
  }
};

}  // namespace

const std::vector<int>& HelpContexts() {
  static const std::vector<int> contexts = [] {
    std::vector<int> v;
    for (const auto& [context, page] : kTopics) v.push_back(context);
    return v;
  }();
  return contexts;
}

std::string HelpPageForContext(int context) {
  for (const auto& [number, page] : kTopics)
    if (number == context) return page;
  // A number missing from the table gives an empty string, which ShowHelpContext turns into the
  // contents page.
  return "";
}

std::string HelpFolder() {
  if (!FolderOverride().empty()) return FolderOverride();
  const std::string beside = ProgramFolder() + "help/";
  // The folder beside the program is used only if it exists; the installed share path is returned
  // without that check.
  if (QDir(QString::fromStdString(beside)).exists()) return beside;
  return ProgramFolder() + "../share/hourglide/help/";
}

void SetHelpFolder(const std::string& folder) { FolderOverride() = folder; }

void ShowHelpContext(int context) {
  const std::string page = HelpPageForContext(context);
  THelpWindow* window = HelpWindow();
  if (page.empty()) window->ShowContents();
  else window->ShowPage(QString::fromStdString(page));
  Present(window);
}

void ShowHelpContents() {
  THelpWindow* window = HelpWindow();
  window->ShowContents();
  Present(window);
}

void ShowHelpIndex() {
  THelpWindow* window = HelpWindow();
  // A window not yet showing any page first loads contents.html. ShowIndex runs after Present so
  // that raising the window does not take away its focus on the keyword box.
  if (window->CurrentTarget().isEmpty()) window->ShowPage(QStringLiteral("contents.html"));
  Present(window);
  window->ShowIndex();
}

void ShowHelpPage(const std::string& page) {
  THelpWindow* window = HelpWindow();
  window->ShowPage(QString::fromStdString(page));
  Present(window);
}

void SetHelpContext(QWidget* widget, int context) { widget->setProperty(kContextProperty, context); }

void InstallHelpKey() {
  static HelpKeyFilter* filter = nullptr;
  // The static pointer makes repeated calls harmless; the filter is a child of qApp and is deleted
  // with it.
  if (filter != nullptr) return;
  filter = new HelpKeyFilter(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace hourglide
