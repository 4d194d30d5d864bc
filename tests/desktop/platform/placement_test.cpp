// Window placement in the per-user file: restored as saved, maximised state
// kept, and a placement on a screen that is gone moved onto the primary one.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "common/ini_file.h"
#include "desktop/platform/placement.h"
#include "desktop_test_app.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::TempDir;

// Each test gets its own ini file in a fresh folder. The primary screen's available area is read
// in SetUp, after the application exists, and is used to keep test windows on a real screen.
struct PlacementTest : ::testing::Test {
  TempDir dir;
  std::string ini = dir.File("Hourglide.ini");
  QRect primary;

  void SetUp() override {
    test::DesktopApp();
    primary = QGuiApplication::primaryScreen()->availableGeometry();
  }
  // The object name is the ini section the placement is stored under. The designed geometry is
  // what survives when nothing usable is stored.
  static std::unique_ptr<QWidget> Window(const QRect& designed = QRect(10, 20, 200, 150)) {
    auto w = std::make_unique<QWidget>();
    w->setObjectName("frmTimeSheet");
    w->setGeometry(designed);
    return w;
  }
};

// The position is offset inside the primary screen, so restoring it must not move it. Maximized is
// written as the text "0".
TEST_F(PlacementTest, APlacementComesBackAsSaved) {
  const QRect where(primary.left() + 40, primary.top() + 50, 320, 210);
  auto first = Window(where);
  first->show();
  SavePlacement(first.get(), ini);
  TIniFile file(ini);
  EXPECT_EQ(file.ReadInteger("frmTimeSheet", "Left", -1), where.left());
  EXPECT_EQ(file.ReadInteger("frmTimeSheet", "Width", -1), 320);
  EXPECT_EQ(file.ReadString("frmTimeSheet", "Maximized", ""), "0");

  auto second = Window();
  RestorePlacement(second.get(), ini);
  EXPECT_EQ(second->geometry(), where);
  EXPECT_FALSE(second->isMaximized());
}

// A maximised window saves its normal bounds, with Width 300 rather than the screen width.
// Restoring marks the state as maximised before the window is shown, and showNormal then returns
// to the saved bounds.
TEST_F(PlacementTest, AMaximisedWindowReopensMaximisedAndKeepsItsNormalBounds) {
  const QRect normal(primary.left() + 30, primary.top() + 30, 300, 200);
  auto first = Window(normal);
  first->show();
  first->showMaximized();
  ASSERT_TRUE(first->isMaximized());
  SavePlacement(first.get(), ini);
  TIniFile file(ini);
  EXPECT_EQ(file.ReadString("frmTimeSheet", "Maximized", ""), "1");
  EXPECT_EQ(file.ReadInteger("frmTimeSheet", "Width", -1), 300);

  auto second = Window();
  RestorePlacement(second.get(), ini);
  EXPECT_TRUE(second->windowState() & Qt::WindowMaximized);
  second->show();
  second->showNormal();
  EXPECT_EQ(second->geometry(), normal);
}

// Left lies 2000 pixels past the primary screen, so the rectangle is on no screen. It must be
// moved fully onto the primary screen with its size kept.
TEST_F(PlacementTest, APlacementOnNoScreenIsMovedOntoThePrimaryScreen) {
  TIniFile file(ini);
  file.BeginUpdate();
  file.WriteInteger("frmTimeSheet", "Left", primary.right() + 2000);  // a monitor since unplugged
  file.WriteInteger("frmTimeSheet", "Top", 100);
  file.WriteInteger("frmTimeSheet", "Width", 250);
  file.WriteInteger("frmTimeSheet", "Height", 180);
  file.EndUpdate();
  auto w = Window();
  RestorePlacement(w.get(), ini);
  EXPECT_TRUE(primary.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
  EXPECT_EQ(w->size(), QSize(250, 180));
}

// Each value is read on its own. With no file the geometry stays as designed; with a non-numeric
// Left and a valid Top, only Top changes from 25 to 40.
TEST_F(PlacementTest, MissingOrBadValuesKeepTheWindowsOwn) {
  auto w = Window(QRect(15, 25, 210, 160));
  RestorePlacement(w.get(), ini);  // no file, no section
  EXPECT_EQ(w->geometry(), QRect(15, 25, 210, 160));

  TIniFile file(ini);
  file.BeginUpdate();
  file.WriteString("frmTimeSheet", "Left", "wide");
  file.WriteInteger("frmTimeSheet", "Top", 40);
  file.EndUpdate();
  RestorePlacement(w.get(), ini);
  EXPECT_EQ(w->geometry(), QRect(15, 40, 210, 160));
}

// The folder does not exist, so saving must throw rather than fail silently.
TEST_F(PlacementTest, AFileThatCannotBeWrittenRaises) {
  auto w = Window();
  EXPECT_THROW(SavePlacement(w.get(), dir.File("no/such/folder/Hourglide.ini")), Exception);
}

// Pure geometry, with two screens side by side and no real display involved. A moved window is
// centred on the primary: (1920-600)/2 = 660 and (1040-400)/2 = 320. In the sliver case, x = -590
// with width 600 leaves 10 pixels visible, which is too little, so the window is moved. A window
// larger than the primary is cut to the primary's area.
TEST(PlaceOnScreensTest, KeepsWhatCanBeGrabbedAndMovesTheRest) {
  const QRect left(0, 0, 1920, 1040);
  const QRect right(1920, 0, 1280, 984);
  const QList<QRect> screens{left, right};
  struct Case {
    const char* what;
    QRect stored;
    QRect expected;
  } cases[] = {
      {"on the primary", {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"on the second", {2000, 50, 600, 400}, {2000, 50, 600, 400}},
      {"across both", {1700, 50, 600, 400}, {1700, 50, 600, 400}},
      {"mostly off, title bar reachable", {1850, 900, 600, 400}, {1850, 900, 600, 400}},
      {"on a third screen, gone", {3400, 100, 600, 400}, {660, 320, 600, 400}},
      {"left of everything", {-900, 100, 600, 400}, {660, 320, 600, 400}},
      {"title bar above the screens", {100, -300, 600, 400}, {660, 320, 600, 400}},
      {"only a sliver showing", {-590, 100, 600, 400}, {660, 320, 600, 400}},
      {"larger than the primary", {5000, 0, 2500, 1200}, {0, 0, 1920, 1040}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceOnScreens(c.stored, screens, left), c.expected) << c.what;
}

}  // namespace
}  // namespace hourglide
