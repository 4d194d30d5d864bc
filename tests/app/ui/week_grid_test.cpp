// The week grid against the real server: loading a week, saving and
// approving it, the guard of unsaved edits, the keyboard path, the
// configuration dialog and the waiting window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include "app/core/week_sheet.h"
#include "app/ui/login_dialog.h"
#include "app/ui/options_dialog.h"
#include "app/ui/wait_window.h"
#include "app/ui/week_fixture.h"
#include "app/ui/week_totals_view.h"
#include "common/format_settings.h"
#include "desktop/controls/column_combo_box.h"
#include "serverlink/client/link_smart_wait.h"
#include "support/regional_settings.h"

namespace hourglide {
namespace {

using test::SpinUntil;
using test::TempDir;

using WeekGridTest = test::WeekFixture;

// Monday 2 December 2030 and its week.
const char* const kFrom = "2030-12-02";
const char* const kTo = "2030-12-08";

std::string StoredSql(const std::string& employee, const std::string& from, const std::string& to) {
  return "SELECT substr(Date,1,10) AS D,ClientID,ProjectID,TaskID,CAST(Hours AS TEXT) AS H,Comments,Approved "
         "FROM EmployeeTime WHERE [EmployeeID]='" + employee + "' AND [Date] BETWEEN '" + from + "' AND '" + to +
         "' ORDER BY Date,ClientID,ProjectID,TaskID,Approved,Comments";
}

TEST_F(WeekGridTest, LoadsEntriesLeavesApprovedOutAndFallsBackToTheDefaultSheet) {
  TempDir::Write(DefaultSheetFile(UserDir()), "ACME;ACME-WEB;DEV;\"a;b \"\"c\"\"\"\r\n;GLX-ERP;;\r\n");
  StartAndLogIn();
  Insert("jsmith", "2030-12-02", "ACME", "ACME-WEB", "DEV", "7.5", "first");
  Insert("jsmith", "2030-12-04", "ACME", "ACME-WEB", "DEV", "8", "later wins");
  Insert("jsmith", "2030-12-08", "GLOBEX", "GLX-ERP", "DOC", "1.25", "sunday");
  Insert("jsmith", "2030-12-03", "INITECH", "INI-TPS", "MEET", "3", "approved", true);
  Insert("jsmith", "2030-12-09", "INITECH", "INI-TPS", "DEV", "2", "next week");

  Pick(2030, 12, 4);  // a Wednesday: the picker moves to the Monday
  EXPECT_EQ(Form->DateEdit1->date(), QDate(2030, 12, 2));
  EXPECT_EQ(Line(0), (std::vector<QString>{"ACME", "ACME-WEB", "DEV", "7.5", "", "8", "", "", "", "", "later wins"}));
  EXPECT_EQ(Line(1), (std::vector<QString>{"GLOBEX", "GLX-ERP", "DOC", "", "", "", "", "", "", "1.25", "sunday"}));
  EXPECT_EQ(Line(2), std::vector<QString>(11));
  EXPECT_EQ(Form->StringGrid1->rowCount(), 9);  // TimesheetRows 10 less the header
  EXPECT_EQ(Form->WeekTotals->LineTotalText(0), "15.5");
  EXPECT_EQ(Form->WeekTotals->DayTotalText(6), "1.25");
  EXPECT_EQ(Form->WeekTotals->WeekTotalText(), "16.75");
  EXPECT_FALSE(Form->Modified());

  // A week without unapproved entries: the default sheet, whole.
  Exec("UPDATE EmployeeTime SET Approved=True WHERE [EmployeeID]='jsmith' AND [Date]='2030-12-09'");
  Pick(2030, 12, 10);
  EXPECT_EQ(Line(0), (std::vector<QString>{"ACME", "ACME-WEB", "DEV", "", "", "", "", "", "", "", "a;b \"c\""}));
  EXPECT_EQ(Line(1), (std::vector<QString>{"", "GLX-ERP", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(Form->StringGrid1->rowCount(), 9);
  EXPECT_TRUE(Prompts.Errors.empty()) << Prompts.Errors.front();
}

TEST_F(WeekGridTest, FirstDayOfTheWeekPlacesSundayEntries) {
  StartAndLogIn();
  Insert("jsmith", "2030-12-01", "ACME", "ACME-WEB", "DEV", "2", "sunday before");
  Insert("jsmith", "2030-12-08", "ACME", "ACME-WEB", "DEV", "3", "sunday after");
  Pick(2030, 12, 2);
  EXPECT_EQ(Cell(0, 9), "3");  // DayOfWeek 1: Monday first, Sunday last
  EXPECT_EQ(Form->StringGrid1->horizontalHeaderItem(3)->text(), "Mo");

  Form->Config().DayOfWeek = 0;
  Form->SetUpWeekGrid();
  Pick(2030, 12, 4);  // the week from Sunday 6 December
  EXPECT_EQ(Form->DateEdit1->date(), QDate(2030, 12, 1));
  EXPECT_EQ(Form->StringGrid1->horizontalHeaderItem(3)->text(), "Su");
  EXPECT_EQ(Cell(0, 3), "2");
  EXPECT_EQ(Cell(0, 9), "");
}

TEST_F(WeekGridTest, MoreLinesThanRowsAreShownAndKeptBySave) {
  StartAndLogIn();
  const char* clients[] = {"ACME", "GLOBEX", "INITECH"};
  const char* tasks[] = {"DEV", "TEST", "MEET", "DOC"};
  for (const char* client : clients)
    for (const char* task : tasks) Insert("jsmith", "2030-12-03", client, "INT-ADMIN", task, "1", "");
  Pick(2030, 12, 2);
  ASSERT_EQ(Form->StringGrid1->rowCount(), 12);
  EXPECT_EQ(Cell(11, 0), "INITECH");
  EXPECT_EQ(Cell(11, 2), "TEST");
  SetCell(11, 5, "2");
  EXPECT_TRUE(Form->Modified());
  EXPECT_TRUE(Form->windowTitle().startsWith('*'));
  Form->bbtnSaveClick();
  EXPECT_FALSE(Form->Modified());
  EXPECT_FALSE(Form->windowTitle().startsWith('*'));
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)).size(), 13u);
  EXPECT_EQ(Form->statusBar()->currentMessage(), "Saved 13 entries for the week of 2 December 2030");
}

TEST_F(WeekGridTest, SaveWritesQuotesSeparatorsAndTypedHoursForms) {
  StartAndLogIn();
  Pick(2030, 12, 2);
  const ScopedFormatSettings german(test::GermanFormatSettings());
  SetCell(0, 0, "ACME");
  SetCell(0, 1, "ACME-WEB");
  SetCell(0, 2, "DEV");
  SetCell(0, 3, "7,5");
  SetCell(0, 4, "7:30");
  SetCell(0, 5, "0:45");
  SetCell(0, 10, "Bob's cafe; 10:30 \"kick-off\"");
  SetCell(1, 4, "1");  // empty IDs pass without a lookup
  Form->bbtnSaveClick();
  ASSERT_TRUE(Prompts.Errors.empty()) << Prompts.Errors.front();
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)),
            (std::vector<std::string>{
                "2030-12-02|ACME|ACME-WEB|DEV|7.5|Bob's cafe; 10:30 \"kick-off\"|False",
                "2030-12-03||||1.0||False",  // a line without IDs
                "2030-12-03|ACME|ACME-WEB|DEV|7.5|Bob's cafe; 10:30 \"kick-off\"|False",
                "2030-12-04|ACME|ACME-WEB|DEV|0.75|Bob's cafe; 10:30 \"kick-off\"|False",
            }));
}

TEST_F(WeekGridTest, RefusedSavesLeaveTheStoredWeekAsItWas) {
  StartAndLogIn();
  Insert("jsmith", "2030-12-02", "ACME", "ACME-WEB", "DEV", "4", "kept");
  Pick(2030, 12, 2);
  const std::vector<std::string> before = Rows(StoredSql("jsmith", kFrom, kTo));
  ASSERT_EQ(before.size(), 1u);

  // An invalid client in the last row: nothing is sent.
  SetCell(0, 4, "5");
  SetCell(8, 0, "X99");
  SetCell(8, 3, "1");
  Form->bbtnSaveClick();
  EXPECT_EQ(Prompts.Messages.back(), "X99 is not a valid Client");
  EXPECT_EQ(Form->StringGrid1->currentRow(), 8);
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)), before);
  EXPECT_TRUE(Form->Modified());

  // The server refuses the last INSERT (a comment too long for its column):
  // the DELETE and the INSERTs before it are undone with it.
  SetCell(8, 0, "ACME");
  SetCell(8, 10, QString(300, 'x'));
  Form->bbtnSaveClick();
  ASSERT_EQ(Prompts.Errors.size(), 1u);
  EXPECT_NE(Prompts.Errors[0].find("[LINK SERVER ERROR]"), std::string::npos) << Prompts.Errors[0];
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)), before);
  EXPECT_TRUE(Form->Modified());

  // A day cell that is no number.
  SetCell(8, 10, "short");
  SetCell(8, 5, "12.5.1");
  Form->bbtnSaveClick();
  EXPECT_EQ(Prompts.Errors.back(), "'12.5.1' is not a valid floating point value");
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)), before);
}

TEST_F(WeekGridTest, MinBillRaisesSmallHours) {
  StartAndLogIn();
  Form->Config().MinBill = 0.25;
  Pick(2030, 12, 2);
  SetCell(0, 0, "ACME");
  SetCell(0, 3, "0.1");
  SetCell(0, 4, "0");
  SetCell(0, 5, "3");
  Form->bbtnSaveClick();
  EXPECT_EQ(Rows("SELECT CAST(Hours AS TEXT) FROM EmployeeTime WHERE [EmployeeID]='jsmith' AND [Date] BETWEEN '" +
                 std::string(kFrom) + "' AND '" + kTo + "' ORDER BY Date"),
            (std::vector<std::string>{"0.25", "0.25", "3.0"}));
}

TEST_F(WeekGridTest, ApprovingReloadsSoNothingIsStoredTwice) {
  StartAndLogIn();
  Pick(2030, 12, 2);
  SetCell(0, 0, "ACME");
  SetCell(0, 3, "8");

  // Unsaved edits: approving asks first. Cancel does nothing at all.
  Prompts.ThreeWayAnswers = {TAnswer::Cancel};
  Form->btnApproveClick();
  EXPECT_EQ(Prompts.Questions.back(),
            "The week of 2 December 2030 has changes that are not saved. Save them now?");
  EXPECT_TRUE(Rows(StoredSql("jsmith", kFrom, kTo)).empty());
  EXPECT_EQ(Cell(0, 3), "8");

  // Yes saves, then approves; the grid then no longer holds the approved entry.
  Prompts.ThreeWayAnswers = {TAnswer::Yes};
  Form->btnApproveClick();
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)),
            (std::vector<std::string>{"2030-12-02|ACME|||8.0||True"}));
  EXPECT_EQ(Cell(0, 0), "");
  EXPECT_FALSE(Form->Modified());
  Form->bbtnSaveClick();
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)).size(), 1u);

  // No approves what is stored and drops the edits.
  SetCell(0, 0, "GLOBEX");
  SetCell(0, 4, "2");
  Form->bbtnSaveClick();
  SetCell(0, 5, "6");
  Prompts.ThreeWayAnswers = {TAnswer::No};
  Form->btnApproveClick();
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)),
            (std::vector<std::string>{"2030-12-02|ACME|||8.0||True", "2030-12-03|GLOBEX|||2.0||True"}));
  EXPECT_EQ(Cell(0, 5), "");
}

TEST_F(WeekGridTest, UnsavedEditsAreOfferedBeforeAnotherWeekReplacesThem) {
  StartAndLogIn();
  Pick(2030, 12, 2);
  SetCell(0, 0, "ACME");
  SetCell(0, 3, "8");

  Prompts.ThreeWayAnswers = {TAnswer::Cancel};
  Pick(2030, 12, 11);
  EXPECT_EQ(Form->DateEdit1->date(), QDate(2030, 12, 2));  // the picker goes back to the week shown
  EXPECT_EQ(Cell(0, 3), "8");

  Prompts.ThreeWayAnswers = {TAnswer::Yes};
  Pick(2030, 12, 11);
  EXPECT_EQ(Form->LoadedWeek(), EncodeDate(2030, 12, 9));
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)).size(), 1u);

  // Another employee, then closing the window.
  SetCell(0, 3, "1");
  Prompts.ThreeWayAnswers = {TAnswer::No};
  Form->cboEmployee->setCurrentIndex(Form->cboEmployee->FindIDPrefix("bjones"));
  Form->cboEmployeeClick();
  EXPECT_EQ(Form->LoadedEmployee(), "bjones");
  EXPECT_EQ(Rows(StoredSql("jsmith", "2030-12-09", "2030-12-15")).size(), 0u);

  SetCell(0, 0, "ACME");
  SetCell(0, 3, "2");
  const size_t asked = Prompts.Questions.size();
  Prompts.ThreeWayAnswers = {TAnswer::Cancel};
  EXPECT_FALSE(Form->close());
  EXPECT_EQ(Prompts.Questions.size(), asked + 1);
  Prompts.ThreeWayAnswers = {TAnswer::Yes};
  EXPECT_TRUE(Form->close());
  EXPECT_EQ(Rows(StoredSql("bjones", "2030-12-09", "2030-12-15")),
            (std::vector<std::string>{"2030-12-09|ACME|||2.0||False"}));
}

TEST_F(WeekGridTest, GridRowsContextMenuAndSorting) {
  StartAndLogIn();
  Pick(2030, 12, 2);
  TWeekGrid* grid = Form->StringGrid1;
  SetCell(0, 0, "initech");
  SetCell(1, 0, "ACME");
  SetCell(2, 0, "globex");
  grid->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(Cell(6, 0), "ACME");  // the six empty rows first
  EXPECT_EQ(Cell(8, 0), "initech");
  grid->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(Cell(0, 0), "initech");
  EXPECT_EQ(Cell(2, 0), "ACME");

  // Down on the last row adds one; "&Delete row" on the last row only empties it.
  grid->setFocus();
  grid->setCurrentCell(8, 4);
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->rowCount(), 10);
  EXPECT_EQ(grid->currentRow(), 9);
  SetCell(9, 4, "1");
  Form->PopupMenu1->hide();
  struct MenuPress {
    int row;  // grid row numbering: 0 the header, -1 outside the cells
    bool add;
    int rows;
  } presses[] = {{10, false, 10}, {1, false, 9}, {0, true, 10}, {-1, true, 10}, {-1, false, 10}};
  for (const MenuPress& p : presses) {
    // Where the right button was pressed, as the grid reports it.
    if (p.row >= 0) {
      const QRect cell = p.row == 0 ? QRect() : grid->visualRect(grid->model()->index(p.row - 1, 0));
      if (p.row == 0)
        emit grid->horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
      else
        emit grid->customContextMenuRequested(cell.center());
    } else {
      emit grid->customContextMenuRequested(QPoint(5, 100000));
    }
    Form->PopupMenu1->hide();
    (p.add ? Form->Addrow1 : Form->Deleterow1)->trigger();
    EXPECT_EQ(grid->rowCount(), p.rows) << p.row << (p.add ? " add" : " delete");
  }
  EXPECT_EQ(Cell(0, 0), "");  // inserted at the top after the header press
  EXPECT_EQ(Cell(1, 0), "globex");

  // Line breaks typed or pasted become blanks.
  SetCell(1, 10, "two\nlines\r\nhere");
  EXPECT_EQ(Cell(1, 10), "two lines here");
}

TEST_F(WeekGridTest, KeyboardOnlyEntryAndSave) {
  StartAndLogIn();
  Pick(2030, 12, 2);
  TWeekGrid* grid = Form->StringGrid1;
  ASSERT_NO_FATAL_FAILURE(FocusGrid());
  grid->setCurrentCell(0, 0);
  ASSERT_TRUE(SpinUntil([&] { return Form->cboClient->isVisible() && Form->cboClient->hasFocus(); }));
  QTest::keyClicks(Form->cboClient, "glo");
  EXPECT_EQ(Form->cboClient->SelectedID(), "GLOBEX");
  QTest::keyClick(Form->cboClient, Qt::Key_Tab);
  EXPECT_EQ(Cell(0, 0), "GLOBEX");
  ASSERT_TRUE(SpinUntil([&] { return Form->cboAccount->hasFocus(); }));
  QTest::keyClicks(Form->cboAccount, "glx");
  QTest::keyClick(Form->cboAccount, Qt::Key_Tab);
  ASSERT_TRUE(SpinUntil([&] { return Form->cboJobCode->hasFocus(); }));
  QTest::keyClicks(Form->cboJobCode, "dev");
  QTest::keyClick(Form->cboJobCode, Qt::Key_Tab);
  ASSERT_TRUE(SpinUntil([&] { return grid->hasFocus() && grid->currentColumn() == 3; }));
  EXPECT_EQ(Line(0)[1], "GLX-ERP");
  EXPECT_EQ(Line(0)[2], "DEV");
  QTest::keyClick(grid, '7');  // opens the cell's editor with the key
  ASSERT_NE(QApplication::focusWidget(), grid);
  QTest::keyClicks(QApplication::focusWidget(), ":30");
  EXPECT_EQ(Form->WeekTotals->WeekTotalText(), "7.5");  // while typing
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)),
            (std::vector<std::string>{"2030-12-02|GLOBEX|GLX-ERP|DEV|7.5||False"}))
      << (Prompts.Messages.empty() ? "" : Prompts.Messages.back()) << Form->statusBar()->currentMessage().toStdString()
      << Line(0)[3].toStdString();

  // Enter on "&Save", the default button.
  SetCell(0, 4, "2");
  Form->bbtnSave->setFocus();
  QTest::keyClick(Form->bbtnSave, Qt::Key_Return);
  EXPECT_EQ(Rows(StoredSql("jsmith", kFrom, kTo)).size(), 2u);
  EXPECT_TRUE(Prompts.Errors.empty()) << Prompts.Errors.front();
}

TEST_F(WeekGridTest, RowKeysAddAndDeleteTheCurrentRow) {
  StartAndLogIn();
  Pick(2030, 12, 2);
  TWeekGrid* grid = Form->StringGrid1;
  // The menu shows the keys, and no other key of the window or its menus is the same.
  EXPECT_EQ(Form->Addrow1->shortcut(), QKeySequence(Qt::Key_Insert));
  EXPECT_EQ(Form->Deleterow1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  for (QAction* a : Form->findChildren<QAction*>()) {
    if (a == Form->Addrow1 || a == Form->Deleterow1 || a->objectName().endsWith("Key")) continue;
    for (const QKeySequence& key : a->shortcuts())
      EXPECT_TRUE(key != Form->Addrow1->shortcut() && key != Form->Deleterow1->shortcut()) << a->objectName().toStdString();
  }
  for (QShortcut* s : Form->findChildren<QShortcut*>())
    EXPECT_TRUE(s->key() != Form->Addrow1->shortcut() && s->key() != Form->Deleterow1->shortcut());

  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  for (int r = 0; r < 3; ++r) SetCell(r, 10, QString("line %1").arg(r));
  const int rows = grid->rowCount();
  grid->setFocus();
  grid->setCurrentCell(1, 4);
  QTest::keyClick(grid, '5');  // an open editor: Insert keeps what it holds
  ASSERT_NE(QApplication::focusWidget(), grid);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
  EXPECT_EQ(grid->rowCount(), rows + 1);
  EXPECT_EQ(Cell(1, 4), "5");
  EXPECT_EQ(Line(2), std::vector<QString>(11));
  EXPECT_EQ(Cell(3, 10), "line 2");
  EXPECT_EQ(grid->currentRow(), 2);  // the new row, ready for typing
  EXPECT_TRUE(Form->Modified());

  // From a drop-down: Ctrl+Delete takes the current row out.
  grid->setCurrentCell(1, 0);
  ASSERT_TRUE(SpinUntil([&] { return Form->cboClient->isVisible() && Form->cboClient->hasFocus(); }));
  QTest::keyClick(Form->cboClient, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid->rowCount(), rows);
  EXPECT_EQ(Cell(0, 10), "line 0");
  EXPECT_EQ(Cell(1, 10), "");
  EXPECT_EQ(Cell(2, 10), "line 2");

  // From the grid itself, and Insert with the cursor on the last row.
  grid->setCurrentCell(rows - 1, 5);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert);
  EXPECT_EQ(grid->rowCount(), rows + 1);
  EXPECT_EQ(grid->currentRow(), rows);
  grid->setCurrentCell(0, 5);
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Cell(0, 10), "");
  EXPECT_EQ(Cell(1, 10), "line 2");
}

TEST_F(WeekGridTest, EscapeClosesOnlyAnOpenCellOrListAndCtrlTabLeavesTheGrid) {
  StartAndLogIn();
  Pick(2030, 12, 2);
  TWeekGrid* grid = Form->StringGrid1;
  ASSERT_NO_FATAL_FAILURE(FocusGrid());
  grid->setCurrentCell(0, 4);
  QTest::keyClick(grid, '5');
  ASSERT_NE(QApplication::focusWidget(), grid);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Cell(0, 4), "");  // what was typed is undone
  EXPECT_EQ(QApplication::focusWidget(), grid);

  grid->setCurrentCell(0, 0);
  ASSERT_TRUE(SpinUntil([&] { return Form->cboClient->isVisible() && Form->cboClient->hasFocus(); }));
  QTest::keyClick(Form->cboClient, Qt::Key_Escape);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_FALSE(Form->cboClient->isVisible());

  // Ctrl+Tab and Ctrl+Shift+Tab leave the grid, whose Tab moves between
  // cells: from a cell and from a drop-down.
  grid->setCurrentCell(0, 5);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), Form->bbtnSave);
  grid->setCurrentCell(0, 1);
  ASSERT_TRUE(SpinUntil([&] { return Form->cboAccount->hasFocus(); }));
  QTest::keyClick(Form->cboAccount, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(Form->cboAccount->isVisible());
  EXPECT_FALSE(grid->hasFocus());
  EXPECT_FALSE(grid->isAncestorOf(QApplication::focusWidget()));
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Prompts.Questions.empty());
}

TEST_F(WeekGridTest, DropDownOpensOnTheCellsIdIgnoringCase) {
  StartAndLogIn();
  Pick(2030, 12, 2);
  SetCell(0, 0, "acme");
  Form->setFocus();
  Form->StringGrid1->setCurrentCell(1, 3);
  Form->StringGrid1->setCurrentCell(0, 0);
  ASSERT_TRUE(Form->cboClient->isVisible());
  EXPECT_EQ(Form->cboClient->SelectedID(), "ACME");
  EXPECT_EQ(Form->cboClient->geometry().topLeft(), Form->StringGrid1->visualRect(Form->StringGrid1->model()->index(0, 0)).topLeft());
  EXPECT_EQ(Form->cboClient->width(), Form->StringGrid1->visualRect(Form->StringGrid1->model()->index(0, 0)).width());
  Form->StringGrid1->setCurrentCell(0, 3);  // leaving writes the list's ID
  EXPECT_FALSE(Form->cboClient->isVisible());
  EXPECT_EQ(Cell(0, 0), "ACME");
}

namespace {

// The access keys ("&x") of a window's labels, buttons, tabs and menus, in
// lower case; each must be there once only.
std::vector<QChar> AccessKeys(QWidget* window) {
  std::vector<QChar> keys;
  auto add = [&](const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] != '&') keys.push_back(text[i + 1].toLower());
      ++i;
    }
  };
  // Hidden controls left out; those of a page not on top count.
  for (QLabel* l : window->findChildren<QLabel*>())
    if (l->window() == window && !l->isHidden() && l->buddy() != nullptr) add(l->text());
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->window() == window && !b->isHidden()) add(b->text());
  for (QTabWidget* t : window->findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i)
      if (t->window() == window && t->isTabVisible(i)) add(t->tabText(i));
  for (QMenuBar* bar : window->findChildren<QMenuBar*>())
    for (QAction* a : bar->actions()) add(a->text());
  return keys;
}

void ExpectLabelsAndKeys(QWidget* window, const std::string& expected) {
  for (QLabel* l : window->findChildren<QLabel*>()) {
    if (l->window() == window && !l->isHidden() && l->buddy() != nullptr) {
      EXPECT_TRUE(l->text().contains('&')) << l->text().toStdString() << " has no access key";
    }
  }
  std::vector<QChar> keys = AccessKeys(window);
  std::string text;
  for (QChar k : keys) text += k.toLatin1();
  std::sort(text.begin(), text.end());
  EXPECT_EQ(text, expected) << window->objectName().toStdString();
}

}  // namespace

TEST_F(WeekGridTest, EveryLabelHasAnAccessKeyAndNoKeyIsUsedTwice) {
  StartAndLogIn();  // a manager: the employee picker and "&Approve" are there
  // File, View, Help; Week start date, Employee; Approve, Save, Cancel.
  ExpectLabelsAndKeys(Form.get(), "acefhsvw");
  EXPECT_EQ(Form->lblEmployee->buddy(), Form->cboEmployee);
  EXPECT_TRUE(Form->bbtnSave->isDefault());
  // A term whose first letters the window uses already gets the next free one.
  EXPECT_EQ(EmployeeLabelText("Staff & co"), "S&taff && co");
  EXPECT_EQ(EmployeeLabelText("Sachbearbeiter"), "Sach&bearbeiter");

  TfrmOptions options(*Form->DM(), Form.get());
  options.show();
  // Timesheet, Network, IP Address; OK, Cancel, Help.
  ExpectLabelsAndKeys(&options, "chinot");
  EXPECT_TRUE(options.btnOK->isDefault());
  options.reject();

  TfrmLogin login(*Form->DM(), Form.get());
  login.show();
  // Enter LoginID, Enter password, OK (Cancel: the platform's own text).
  ExpectLabelsAndKeys(&login, std::string("lop") + (login.CancelBtn->text().contains('&') ? "c" : ""));
  EXPECT_TRUE(login.OKBtn->isDefault());
  login.reject();
}

TEST_F(WeekGridTest, ConfigurationDialogRoundTripCancelAndSetUpAfterOk) {
  StartAndLogIn();
  const std::string sheet = DefaultSheetFile(UserDir());
  {
    TfrmOptions dialog(*Form->DM(), Form.get());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Configuration");
    EXPECT_EQ(dialog.PageControl1->currentWidget(), dialog.tabTimeSheet);
    EXPECT_FALSE(dialog.PageControl1->isTabVisible(dialog.PageControl1->indexOf(dialog.tabGen)));
    EXPECT_EQ(dialog.sgSSheet->rowCount(), 10);
    EXPECT_EQ(dialog.sgSSheet->horizontalHeaderItem(3)->text(), "Comment");
    EXPECT_GT(dialog.cboClient->ItemCount(), 1);
    dialog.sgSSheet->setItem(0, 1, new QTableWidgetItem("GLX-ERP"));
    dialog.sgSSheet->setItem(1, 0, new QTableWidgetItem("ACME"));
    dialog.sgSSheet->setItem(1, 3, new QTableWidgetItem("say \"hi\"; then go"));
    dialog.edtIPAddr->setText("10.0.0.9");
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  std::string expected = ";GLX-ERP;;\r\nACME;;;\"say \"\"hi\"\"; then go\"\r\n";
  for (int i = 0; i < 8; ++i) expected += ";;;\r\n";
  EXPECT_EQ(TempDir::Read(sheet), expected);
  EXPECT_NE(TempDir::Read(UserDir() + "Hourglide.ini").find("IPAddr=10.0.0.9"), std::string::npos);
  {
    TfrmOptions dialog(*Form->DM(), Form.get());
    dialog.show();
    EXPECT_EQ(dialog.sgSSheet->rowCount(), 10);
    EXPECT_EQ(dialog.sgSSheet->Cell(1, 3), "say \"hi\"; then go");
    EXPECT_EQ(dialog.edtIPAddr->text(), "10.0.0.9");
    dialog.sgSSheet->setItem(2, 0, new QTableWidgetItem("INITECH"));
    dialog.edtIPAddr->setText("10.0.0.10");
    dialog.btnCancel->click();
  }
  EXPECT_EQ(TempDir::Read(sheet).substr(0, 10), ";GLX-ERP;;");
  EXPECT_EQ(TempDir::Read(sheet).find("INITECH"), std::string::npos);
  EXPECT_NE(TempDir::Read(UserDir() + "Hourglide.ini").find("IPAddr=10.0.0.9"), std::string::npos);
  EXPECT_EQ(TempDir::Read(UserDir() + "Hourglide.ini").find("10.0.0.10"), std::string::npos);

  // Through the menu: after OK the grid is set up again (its rows) and the
  // week (empty: the new default sheet) loaded.
  Form->StringGrid1->setRowCount(3);
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->btnOK->click();
  });
  Form->Configuration1Click();
  EXPECT_EQ(Form->StringGrid1->rowCount(), 9);
  EXPECT_EQ(Cell(0, 1), "GLX-ERP");
  EXPECT_EQ(Cell(1, 10), "say \"hi\"; then go");
}

TEST_F(WeekGridTest, WaitingWindowCancelsASlowRequestAndTheClientComesBack) {
  // A stand-in that accepts the connection and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  std::vector<QTcpSocket*> peers;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { peers.push_back(silent.nextPendingConnection()); });
  const int port = silent.serverPort();
  Open(port);
  Form->DM()->LinkClientSocket1.SmartWait().WaitIndicatorDelayMs = 100;
  // The first request after connecting (the presence record) waits in vain.
  QTimer poll;
  bool seen = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TWaitWindow* w = Form->WaitWindow();
    if (w == nullptr || !w->isVisible() || seen) return;
    seen = true;
    EXPECT_EQ(w->lblWaiting->text(), QString::fromUtf8("Waiting for the server\u2026"));
    EXPECT_TRUE(w->isModal());
    w->btnCancel->click();
  });
  poll.start(20);
  ASSERT_TRUE(SpinUntil([&] { return seen && !Form->DM()->LinkClientSocket1.Waiting(); }));
  poll.stop();
  EXPECT_FALSE(Form->WaitWindow()->isVisible());
  ASSERT_TRUE(SpinUntil([&] { return !Prompts.Errors.empty(); }));
  EXPECT_EQ(Prompts.Errors.front(), "The wait for the server was cancelled; the connection was closed.");

  // The real server takes the stand-in's place; the reconnect finds it.
  silent.close();
  for (QTcpSocket* peer : peers) peer->abort();
  ASSERT_TRUE(Server.Start(port)) << Server.Error();
  ASSERT_TRUE(SpinUntil([&] { return Form->LoginDialog() != nullptr && Form->LoginDialog()->isVisible(); }, 60000));
  LogIn("jsmith", "jane");
  EXPECT_EQ(Form->CurrentEmployee(), "jsmith");
}

TEST_F(WeekGridTest, APlainUserLoadsAndSavesTheOwnWeekAndCannotPickAnother) {
  StartAndLogIn();  // the manager puts in a week for two employees
  Insert("jsmith", "2030-12-03", "ACME", "ACME-WEB", "DEV", "4", "by the manager");
  Insert("bjones", "2030-12-02", "GLOBEX", "GLX-ERP", "DOC", "2", "own");
  Insert("bjones", "2030-12-04", "ACME", "ACME-WEB", "DEV", "3", "approved", true);
  Form->LogOut1->trigger();
  ASSERT_NO_FATAL_FAILURE(LogIn("bjones", "bob"));
  EXPECT_EQ(Form->Config().Role, 'U');
  EXPECT_EQ(Form->CurrentEmployee(), "bjones");
  EXPECT_FALSE(Form->cboEmployee->isVisible());
  EXPECT_EQ(Form->cboEmployee->ItemCount(), 0);  // nothing left of the manager's list

  Pick(2030, 12, 2);
  EXPECT_EQ(Line(0), (std::vector<QString>{"GLOBEX", "GLX-ERP", "DOC", "2", "", "", "", "", "", "", "own"}));
  EXPECT_EQ(Line(1), std::vector<QString>(11));
  SetCell(0, 4, "1.5");
  SetCell(1, 0, "ACME");
  SetCell(1, 1, "ACME-WEB");
  SetCell(1, 2, "TEST");
  SetCell(1, 5, "6");
  Form->bbtnSaveClick();
  ASSERT_TRUE(Prompts.Errors.empty()) << Prompts.Errors.front();
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(Rows(StoredSql("bjones", kFrom, kTo)), (std::vector<std::string>{
                                                       "2030-12-02|GLOBEX|GLX-ERP|DOC|2.0|own|False",
                                                       "2030-12-03|GLOBEX|GLX-ERP|DOC|1.5|own|False",
                                                       "2030-12-04|ACME|ACME-WEB|DEV|3.0|approved|True",
                                                       "2030-12-04|ACME|ACME-WEB|TEST|6.0||False",
                                                   }));
  // The server shows this session nobody else's time.
  EXPECT_TRUE(Rows(StoredSql("jsmith", kFrom, kTo)).empty());

  // Another week and back: the saved week loads as stored, in the order of its IDs.
  Pick(2030, 12, 10);
  Pick(2030, 12, 2);
  EXPECT_EQ(Line(0), (std::vector<QString>{"ACME", "ACME-WEB", "TEST", "", "", "6", "", "", "", "", ""}));
  EXPECT_EQ(Line(1), (std::vector<QString>{"GLOBEX", "GLX-ERP", "DOC", "2", "1.5", "", "", "", "", "", "own"}));

  // An employee pick that reaches the window anyway changes nothing.
  emit Form->cboEmployee->activated(0);
  EXPECT_EQ(Form->CurrentEmployee(), "bjones");
  EXPECT_EQ(Cell(1, 0), "GLOBEX");
  EXPECT_TRUE(Prompts.Errors.empty()) << Prompts.Errors.front();
}

}  // namespace
}  // namespace hourglide
