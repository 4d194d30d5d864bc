// The help pages and the help window: every context the windows use has its
// page, every link leads somewhere, and the window finds pages by contents,
// keyword and search.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "desktop/platform/help.h"
#include "desktop/platform/help_book.h"
#include "desktop/platform/help_window.h"
#include "desktop_test_app.h"

namespace hourglide {
namespace {

// The macro is a compile-time string, and literal concatenation appends "/help". The tests
// therefore read the help pages from the source tree.
const QString kHelpFolder = QStringLiteral(HOURGLIDE_DESKTOP_SOURCE "/help");

// Reads a whole page as UTF-8. If the file cannot be opened, the stream copies nothing and the
// result is empty, so the later contains() checks fail instead of the test crashing.
QString ReadPage(const QString& page) {
  std::ifstream in((kHelpFolder + '/' + page).toStdString());
  std::stringstream s;
  s << in.rdbuf();
  return QString::fromStdString(s.str());
}

// The set of contexts that HelpContexts lists must equal the used set exactly, so a context added
// on either side alone fails. Each mapped target must also name an existing page, plus an existing
// anchor when it has one.
TEST(HelpTest, EveryContextTheWindowsUseOpensAnExistingPlace) {
  test::DesktopApp();
  // The numbers the windows name: main window, its Save and Cancel, other
  // software, the week grid, configuration dialog with its pages and buttons, report window,
  // custom reporting, login dialog, and the crash report dialog.
  const std::set<int> used = {20, 40, 60, kHelpWeekGrid, 70, 105, 107, 111, 240, 260, 280, kHelpCrashReport, kHelpConnection};
  // Comparing as sets means the order and any repeats in HelpContexts do not matter.
  const std::set<int> mapped(HelpContexts().begin(), HelpContexts().end());
  EXPECT_EQ(mapped, used);
  THelpBook book(kHelpFolder);
  for (int context : HelpContexts()) {
    const QString target = QString::fromStdString(HelpPageForContext(context));
    // Splits at the first '#'. For example, "configuration.html#network" gives page
    // "configuration.html" and anchor "network". A target without '#' gives an empty anchor, and
    // the anchor check is then skipped.
    const QString page = target.section('#', 0, 0);
    const QString anchor = target.section('#', 1);
    EXPECT_TRUE(book.HasPage(page)) << context << " " << target.toStdString();
    if (!anchor.isEmpty()) {
      EXPECT_TRUE(book.HasAnchor(page, anchor)) << context << " " << target.toStdString();
    }
  }
  // A context with no mapping yields an empty target.
  EXPECT_EQ(HelpPageForContext(12345), "");
}

// Every page needs a title, and every page except contents.html needs a keywords meta tag.
// Internal links are checked, while web, mail and stylesheet links are skipped. Every page except
// the contents must also be reachable from the contents.
TEST(HelpTest, EveryLinkLeadsToAPageAndEveryPageCanBeFound) {
  test::DesktopApp();
  THelpBook book(kHelpFolder);
  static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
  for (const QString& page : book.Pages()) {
    const QString html = ReadPage(page);
    EXPECT_TRUE(html.contains("<title>")) << page.toStdString();
    EXPECT_TRUE(html.contains("name=\"keywords\"") || page == "contents.html") << page.toStdString();
    for (auto it = link.globalMatch(html); it.hasNext();) {
      const QString target = it.next().captured(1);
      if (target.startsWith("http") || target.startsWith("mailto:") || target.endsWith(".css")) continue;
      const QString file = target.section('#', 0, 0);
      const QString anchor = target.section('#', 1);
      // A link such as "#top" has an empty file part, so its anchor is looked up on the page that
      // holds the link.
      const QString in = file.isEmpty() ? page : file;
      EXPECT_TRUE(book.HasPage(in)) << page.toStdString() << " -> " << target.toStdString();
      if (!anchor.isEmpty()) {
        EXPECT_TRUE(book.HasAnchor(in, anchor)) << page.toStdString() << " -> " << target.toStdString();
      }
    }
  }
  // Only the page part of each contents entry counts, so an entry pointing at an anchor still
  // lists its page.
  std::set<QString> listed;
  for (const auto& e : book.Contents()) listed.insert(e.target.section('#', 0, 0));
  for (const QString& page : book.Pages())
    if (page != "contents.html") {
      EXPECT_TRUE(listed.count(page)) << page.toStdString() << " is not in the contents";
    }
}

// Covers the shared help window: opening at a context, moving through the history, the fallback to
// the contents, keyword lookup and full-text search.
TEST(HelpTest, TheWindowOpensAtAContextAndFindsByKeywordAndSearch) {
  test::DesktopApp();
  SetHelpFolder(kHelpFolder.toStdString());
  ShowHelpContext(kHelpConfigNetwork);
  // On the offscreen platform the new window may not become the active one. The loop below
  // therefore falls back to scanning the top-level widgets, and the last help window it finds
  // wins.
  auto* window = qobject_cast<THelpWindow*>(QApplication::activeWindow());
  if (window == nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* h = qobject_cast<THelpWindow*>(w)) window = h;
  }
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->CurrentTarget(), "configuration.html#network");

  ShowHelpContext(kHelpLogin);
  EXPECT_EQ(window->CurrentTarget(), "login.html");
  // Back and forward act on the browser's own history. The target must follow them, returning from
  // login.html to the anchored configuration target and back again.
  window->Browser()->backward();
  EXPECT_EQ(window->CurrentTarget(), "configuration.html#network");
  window->Browser()->forward();
  EXPECT_EQ(window->CurrentTarget(), "login.html");

  // The test expects an unmapped context to open the contents instead of failing.
  ShowHelpContext(999);  // a number nobody uses: the contents
  EXPECT_EQ(window->CurrentTarget(), "contents.html");

  // The index opens with an empty filter. Typing a prefix selects the first matching keyword, and
  // Return opens that keyword's page.
  ShowHelpIndex();
  EXPECT_TRUE(window->IndexEdit()->text().isEmpty());
  QTest::keyClicks(window->IndexEdit(), "passw");
  ASSERT_NE(window->IndexList()->currentItem(), nullptr);
  EXPECT_TRUE(window->IndexList()->currentItem()->text().startsWith("password", Qt::CaseInsensitive));
  QTest::keyClick(window->IndexEdit(), Qt::Key_Return);
  EXPECT_EQ(window->CurrentTarget(), "login.html");

  window->SearchEdit()->setText("port address");
  window->RunSearch();
  ASSERT_GT(window->SearchResults()->count(), 0);
  // Each result item carries its page in Qt::UserRole. The test accepts either of two pages as the
  // best match.
  const QString first = window->SearchResults()->item(0)->data(Qt::UserRole).toString();
  EXPECT_THAT(first.toStdString(), ::testing::AnyOf("connection.html", "configuration.html"));
  window->SearchEdit()->setText("xylophone");
  window->RunSearch();
  // When nothing matches, the list holds a single informational item instead of being left empty.
  EXPECT_EQ(window->SearchResults()->item(0)->text(), "No topics found.");
  window->close();
}

// The focused edit has no context of its own. F1 therefore has to walk up to the parent widget and
// use the context set there.
TEST(HelpTest, F1OpensThePageOfTheNearestContext) {
  test::DesktopApp();
  SetHelpFolder(kHelpFolder.toStdString());
  InstallHelpKey();
  QWidget dialog;
  SetHelpContext(&dialog, kHelpConfiguration);
  auto* edit = new QLineEdit(&dialog);
  dialog.show();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  THelpWindow* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* h = qobject_cast<THelpWindow*>(w)) window = h;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentTarget(), "configuration.html");
  window->close();
}

// The toolbar holds exactly three actions in the order back, forward, contents. A tooltip names
// its key in native text only when a shortcut exists. Forward stays disabled until back has been
// used.
TEST(HelpTest, ToolBarButtonsMoveThroughTheHistoryAndNameTheirKeys) {
  test::DesktopApp();
  THelpWindow window(kHelpFolder);
  ASSERT_TRUE(window.ShowPage("login.html"));
  ASSERT_TRUE(window.ShowPage("configuration.html"));
  auto* bar = window.findChild<QToolBar*>("tbHelp");
  ASSERT_NE(bar, nullptr);
  const QList<QAction*> actions = bar->actions();
  ASSERT_EQ(actions.size(), 3);
  QAction* back = actions[0];
  QAction* forward = actions[1];
  const QString backKey = back->shortcut().toString(QKeySequence::NativeText);
  EXPECT_EQ(back->toolTip(), backKey.isEmpty() ? QString("Back") : "Back (" + backKey + ")");
  EXPECT_FALSE(forward->isEnabled());
  ASSERT_TRUE(back->isEnabled());
  back->trigger();
  EXPECT_EQ(window.CurrentTarget(), "login.html");
  ASSERT_TRUE(forward->isEnabled());
  forward->trigger();
  EXPECT_EQ(window.CurrentTarget(), "configuration.html");
  actions[2]->trigger();
  EXPECT_EQ(window.CurrentTarget(), "contents.html");
}

}  // namespace
}  // namespace hourglide
