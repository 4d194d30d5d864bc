// The main window, the login dialog and the data module against the real
// server: the connection sequence, logins of each role, reconnection, the
// options broadcast, the socket error boxes and the lookup loaders.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/core/config.h"
#include "app/core/connection_rules.h"
#include "app/core/tips.h"
#include "app/data/dm.h"
#include "app/data/lookup_lists.h"
#include "app/ui/app_server.h"
#include "app/ui/recording_prompts.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window_fixture.h"
#include "app/ui/timesheet.h"
#include "common/date_helpers.h"
#include "datasets/engine/field.h"
#include "desktop/controls/column_combo_box.h"
#include "desktop/controls/completing_combo_box.h"
#include "desktop/controls/date_edit.h"
#include "desktop/controls/tip_of_the_day_dlg.h"
#include "support/qt_test_app.h"
#include "support/reserved_port.h"

namespace hourglide {
namespace {

using test::AppServer;
using test::RecordingPrompts;
using test::ReservedPort;
using test::SpinUntil;
using test::TempDir;

class TimeSheetTest : public test::MainWindowFixture {
 protected:
  // Returns the whole user ini as text, so tests can search it for key=value lines.
  std::string UserIni() { return TempDir::Read(UserDir() + "Hourglide.ini"); }

  // Asks the server for port 0 and opens the window on whatever port Server.Port() then reports.
  bool StartServerAndOpen() {
    if (!Server.Start(0)) return false;
    Open(Server.Port());
    return true;
  }

  // Collects the items' IDs in order, blank ones included, so whole lists can be compared.
  std::vector<std::string> Ids(const TLookupItems& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.ID);
    return ids;
  }
};

TEST_F(TimeSheetTest, ConnectionSequenceThenLoginsOfEachRole) {
  ASSERT_TRUE(StartServerAndOpen()) << Server.Error();
  TfrmLogin* dialog = WaitForLogin();
  ASSERT_NE(dialog, nullptr);
  // Before the dialog: the options file is stored in DataPath.
  const std::string stored = Form->Config().SharedIniFile();
  EXPECT_EQ(stored, UserDir() + "Hourglide/Hourglide.ini");
  EXPECT_EQ(TempDir::Read(stored), TempDir::Read(Server.DataPath() + "Hourglide.ini"));
  EXPECT_EQ(Form->windowTitle(), "Timesheet entry screen");
  EXPECT_EQ(dialog->windowTitle(), "Login Dialog");
  EXPECT_EQ(dialog->LoginID->currentText(), "Administrator");
  // Five ids are expected in the login dialog's list.
  EXPECT_EQ(dialog->LoginID->count(), 5);  // the active employees
  // The lookup lists were filled by the set-up: blank first, server order.
  EXPECT_EQ(Ids(Form->ClientItems()), (std::vector<std::string>{"", "ACME", "GLOBEX", "INITECH", "INTERNAL"}));
  EXPECT_EQ(Form->cboClient->ItemCount(), 5);
  EXPECT_FALSE(Form->DataManager1->isVisible());

  TypeLogin("Administrator", "wrong");
  TypeLogin("nobody", "admin");
  // Each failed login shows its message, and the same dialog stays open for another try.
  EXPECT_EQ(Prompts.Messages, (std::vector<std::string>{"Password incorrect.", "Invalid LoginID."}));
  EXPECT_EQ(Form->LoginDialog(), dialog);
  EXPECT_TRUE(dialog->isVisible());

  TypeLogin("Administrator", "admin");
  ASSERT_TRUE(SpinUntil([&] { return Form->LoginDialog() == nullptr; }));
  EXPECT_EQ(Form->windowTitle(), "Timesheet entry screen - Administrator");
  EXPECT_EQ(Form->Config().Role, 'A');
  EXPECT_TRUE(Form->cboEmployee->isVisible());
  EXPECT_TRUE(Form->btnApprove->isVisible());
  EXPECT_EQ(Form->cboEmployee->ItemCount(), 5);
  EXPECT_EQ(Form->cboEmployee->SelectedID(), "Administrator");
  // The presence row of this account, written before the login.
  const auto users = Rows("SELECT LoginID,LastOut FROM Users WHERE LoginID=" + SqlQuoted(WindowsUserName()));
  // Expects exactly one Users row for the account name, with LastOut still NULL.
  EXPECT_EQ(users, std::vector<std::string>{WindowsUserName() + "|<null>"});

  // Log Out: the first login of the run leaves nothing to offer.
  Form->LogOut1->trigger();
  dialog = WaitForLogin();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Form->Config().Role, 0);
  // Right after the first logout of a run the id box is empty. After the later logout below it
  // shows "Administrator".
  EXPECT_EQ(dialog->LoginID->currentText(), "");
  TypeLogin("jsmith", "jane");
  ASSERT_TRUE(SpinUntil([&] { return Form->LoginDialog() == nullptr; }));
  EXPECT_EQ(Form->windowTitle(), "Timesheet entry screen - jsmith");
  EXPECT_EQ(Form->Config().Role, 'M');
  EXPECT_TRUE(Form->cboEmployee->isVisible());
  EXPECT_EQ(Form->cboEmployee->SelectedID(), "jsmith");
  EXPECT_EQ(Form->CurrentEmployee(), "jsmith");

  // A plain user, password typed with blanks around it.
  Form->LogOut1->trigger();
  dialog = WaitForLogin();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->LoginID->currentText(), "Administrator");
  // The login succeeds even though the password has blanks around it.
  TypeLogin("bjones", "  bob ");
  ASSERT_TRUE(SpinUntil([&] { return Form->LoginDialog() == nullptr; }));
  EXPECT_EQ(Form->windowTitle(), "Timesheet entry screen - bjones");
  EXPECT_EQ(Form->Config().Role, 'U');
  EXPECT_FALSE(Form->lblEmployee->isVisible());
  EXPECT_FALSE(Form->cboEmployee->isVisible());
  EXPECT_FALSE(Form->btnApprove->isVisible());
  // The last login id is written to the user ini as soon as the login succeeds.
  EXPECT_NE(UserIni().find("LastLogin=bjones"), std::string::npos);

  // "&Login" cancelled while logged in ends the program.
  Form->Login1->trigger();
  dialog = WaitForLogin();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
  EXPECT_TRUE(SpinUntil([&] { return !Form->isVisible(); }));
  EXPECT_TRUE(Prompts.Errors.empty()) << Prompts.Errors.front();
}

TEST_F(TimeSheetTest, CancelledFirstLoginClosesTheWindow) {
  ASSERT_TRUE(StartServerAndOpen()) << Server.Error();
  TfrmLogin* dialog = WaitForLogin();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
  EXPECT_TRUE(SpinUntil([&] { return !Form->isVisible(); }));
}

TEST_F(TimeSheetTest, ServerRestartShowsTheLossReconnectsAndAsksForTheLoginAgain) {
  ASSERT_TRUE(StartServerAndOpen()) << Server.Error();
  LogIn("jsmith", "jane");
  const QString connected = Form->ConnectionText();
  EXPECT_TRUE(connected.startsWith("Connected to 127.0.0.1:")) << connected.toStdString();
  // Stopping the server is expected to switch the status text to the retry form. Start() with no
  // port brings the server back, and the client reconnects on its own with the same connection
  // text as before.
  Server.Stop();
  EXPECT_TRUE(SpinUntil([&] { return Form->ConnectionText().startsWith(QString::fromUtf8("Not connected \u2014 retrying in ")); }))
      << Form->ConnectionText().toStdString();
  ASSERT_TRUE(Server.Start()) << Server.Error();
  EXPECT_NE(WaitForLogin(), nullptr);
  EXPECT_EQ(Form->ConnectionText(), connected);
  // The streamed Questions.front() is evaluated only when the check fails, so it never reads an
  // empty list.
  EXPECT_TRUE(Prompts.Questions.empty()) << Prompts.Questions.front();  // no box for the loss
  TypeLogin("jsmith", "jane");
  EXPECT_TRUE(SpinUntil([&] { return Form->LoginDialog() == nullptr; }));
}

TEST_F(TimeSheetTest, ChangedOptionsReachTheClientThroughTheBroadcast) {
  ASSERT_TRUE(StartServerAndOpen()) << Server.Error();
  LogIn("Administrator", "admin");
  EXPECT_EQ(Form->Config().EmployeeTerm, "Employee");
  // The admin command must exit with 0. The new term then has to reach both the running client's
  // config and its stored shared ini.
  ASSERT_EQ(Server.Admin({"set-option", "EmployeeTerm", "Staff member"}), 0);
  EXPECT_TRUE(SpinUntil([&] { return Form->Config().EmployeeTerm == "Staff member"; }));
  EXPECT_NE(TempDir::Read(Form->Config().SharedIniFile()).find("EmployeeTerm=Staff member"), std::string::npos);
}

TEST_F(TimeSheetTest, RefusedConnectionAsksAndTakesANewAddressThenRetriesQuietly) {
  ReservedPort refusing;
  const int port = refusing.port();
  ASSERT_NE(port, 0);
  Prompts.Answers = {true, true, true, true};
  Prompts.InputAnswers = {"127.0.0.2", "127.0.0.1"};
  Open(port);
  // Boxes for the start address, then for each typed address, until a No.
  ASSERT_TRUE(SpinUntil([&] { return Prompts.Questions.size() >= 7; })) << Prompts.Questions.size();
  const std::string p = std::to_string(port);
  const std::vector<std::string> expected{
      "Design time socket Error 10061\r\nUnable to Connect to 127.0.0.1 Port " + p +
          "\rIs the Hourglide Server running?",
      "Would you like to try a different IP Address?",
      "Enter New IP Address | Enter the IP address for the server | 127.0.0.1",
      "Design time socket Error 10061\r\nUnable to Connect to 127.0.0.2 Port " + p +
          "\rIs the Hourglide Server running?",
      "Would you like to try a different IP Address?",
      "Enter New IP Address | Enter the IP address for the server | 127.0.0.2",
      "Design time socket Error 10061\r\nUnable to Connect to 127.0.0.1 Port " + p +
          "\rIs the Hourglide Server running?",
  };
  EXPECT_EQ(Prompts.Questions, expected);
  EXPECT_TRUE(Prompts.Errors.empty()) << Prompts.Errors.front();  // the address changed on a closed socket
  // The last address typed is the one kept in the user ini.
  EXPECT_NE(UserIni().find("IPAddr=127.0.0.1"), std::string::npos);
  EXPECT_TRUE(SpinUntil([&] { return Form->ConnectionText().startsWith(QString::fromUtf8("Not connected")); }));
  // The server comes up: the client finds it by itself, without another box.
  refusing.Release();
  // The port is released first so the server can bind it. The client must then find the server by
  // retrying, and the question count must stay at seven.
  ASSERT_TRUE(Server.Start(port)) << Server.Error();
  EXPECT_NE(WaitForLogin(), nullptr);
  EXPECT_EQ(Prompts.Questions.size(), expected.size());
}

TEST_F(TimeSheetTest, SocketErrorsAbortedLocallyShowNoBox) {
  struct Case {
    int code;
    bool box;
  } cases[] = {{10053, false}, {10061, true}, {10054, true}};
  ReservedPort refusing;
  // Each case gets its own prompts and data module on the refusing port. The handler is called
  // directly with the code, and is expected to clear the code to 0 and move to Retrying. Only the
  // expected cases show one box.
  for (const Case& c : cases) {
    RecordingPrompts prompts;
    TConfig config(Folders.Path() + "app/", UserDir());
    TDM dm(config, prompts, refusing.port());
    int code = c.code;
    dm.LinkClientSocket1Error(dm.LinkClientSocket1, eeGeneral, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(SpinUntil([&] { return dm.ConnectionState() == TConnectionState::Retrying; }));
    EXPECT_EQ(prompts.Questions.size(), c.box ? 1u : 0u) << c.code;
  }
}

TEST_F(TimeSheetTest, EscapeAndExitCloseTheProgramAsCancelDoes) {
  ReservedPort refusing;
  // On a refusing port no login dialog comes, so the window itself is active and gets the Esc. The
  // window is rebuilt before the Exit check because Esc closed it.
  Open(refusing.port());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  EXPECT_FALSE(Form->isVisible());
  Form.reset();
  Open(refusing.port());
  Form->Exit1->trigger();
  EXPECT_FALSE(Form->isVisible());
}

TEST_F(TimeSheetTest, StartUpTipsShowOnceAndRememberTheNextTip) {
  // StartingTip=0 shows tip 1. Next moves on to tip 2, and OK stores 3, which is the tip after the
  // last one shown.
  TempDir::Write(UserDir() + "Hourglide.ini", "[Defaults]\nShowTips=1\nStartingTip=0\n");
  ReservedPort refusing;
  Open(refusing.port());
  ASSERT_TRUE(SpinUntil([&] { return Form->TipDialog() != nullptr && Form->TipDialog()->isVisible(); }));
  TTipOfTheDayDlg* tips = Form->TipDialog();
  EXPECT_EQ(tips->TipText().toStdString(), StartupTips()[1]);
  QTest::mouseClick(tips->btnNextTip(), Qt::LeftButton);
  QTest::mouseClick(tips->btnOK(), Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return Form->TipDialog() == nullptr; }));
  EXPECT_NE(UserIni().find("StartingTip=3"), std::string::npos) << UserIni();
  EXPECT_NE(UserIni().find("ShowTips=1"), std::string::npos);
}

// The first activation's save waits for the login dialog's first paint, and
// is still made when no dialog ever comes (no server) or the window closes.
TEST_F(TimeSheetTest, StartUpSettingsSaveFollowsTheLoginDialog) {
  TempDir::Write(UserDir() + "Hourglide.ini", "[Defaults]\nShowTips=0\nLastLogin=jsmith\n");
  ASSERT_TRUE(StartServerAndOpen()) << Server.Error();
  std::string atDialog;
  // Snapshots the ini the moment the login dialog first shows; it must still equal the text
  // written above, so no save has happened before that point.
  QObject::connect(Form.get(), &TfrmTimeSheet::loginDialogShown, Form.get(), [&] { atDialog = UserIni(); });
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  ASSERT_NE(WaitForLogin(), nullptr);
  EXPECT_EQ(atDialog, "[Defaults]\nShowTips=0\nLastLogin=jsmith\n");
  // Before the first login the save writes an empty LastLogin; the dialog
  // still offers the one read at the start.
  ASSERT_TRUE(SpinUntil([&] { return UserIni().find("LastLogin=\n") != std::string::npos; })) << UserIni();
  EXPECT_EQ(Form->LoginDialog()->LoginIDText().toStdString(), "jsmith");
  Form.reset();

  // On a refused port no dialog ever shows, and the save must still happen whether the window
  // stays open or is closed at once.
  for (const bool closeAtOnce : {false, true}) {
    TempDir::Write(UserDir() + "Hourglide.ini", "[Defaults]\nShowTips=0\nLastLogin=jsmith\n");
    ReservedPort refusing;
    Open(refusing.port());  // refused: no login dialog
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    if (closeAtOnce) Form->close();
    ASSERT_TRUE(SpinUntil([&] { return UserIni().find("LastLogin=\n") != std::string::npos; }))
        << closeAtOnce << UserIni();
    // The window is closed before reset even when it was already closed, so both passes end the
    // same way.
    Form->close();  // as the program does before it destroys the window
    Form.reset();
  }
}

// A window destroyed while shown (a parent going, an embedding program)
// loses its controls one by one; the date box, losing the focus, must not
// reach the window's handlers after the window's own parts are gone.
TEST_F(TimeSheetTest, DestroyedWhileShownWithTheDateBoxFocused) {
  ReservedPort refusing;
  Open(refusing.port());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  Form->DateEdit1->setFocus();
  ASSERT_TRUE(SpinUntil([&] { return Form->DateEdit1->hasFocus(); }));
  // Up changes the date text without committing it, so destroying the window with focus on the box
  // must not run its handlers. The test passes if reset returns without a crash.
  QTest::keyClick(Form->DateEdit1, Qt::Key_Up);  // an edit not yet taken
  Form.reset();
}

TEST_F(TimeSheetTest, LookupLoadersBlankItemsMessagesAndNarrowing) {
  ASSERT_TRUE(StartServerAndOpen()) << Server.Error();
  LogIn("Administrator", "admin");
  // Adds a client without a name, an ACME project without a description and a task without one, so
  // the loaders meet blank text. Messages are cleared after the inserts so that only the loaders'
  // messages are counted.
  Exec("INSERT INTO Clients (ClientID,Name) VALUES('NONAME','')");
  Exec("INSERT INTO Projects (ProjectID,Description,ClientID) VALUES('ACME-X','','ACME')");
  Exec("INSERT INTO Tasks (TaskID,Description,ProjectID) VALUES('NODESC','','')");
  TDM& dm = *Form->DM();
  Prompts.Messages.clear();
  using V = std::vector<std::string>;
  TLookupItems items;

  LoadClientList(dm, items);
  EXPECT_EQ(Ids(items), (V{"", "ACME", "GLOBEX", "INITECH", "INTERNAL"}));
  EXPECT_EQ(items[1].Description, "Acme Corporation");
  LoadProjectList(dm, items, "ACME");
  EXPECT_EQ(Ids(items), (V{"", "ACME-WEB", "ACME-SUP"}));
  // The nameless client and the project without a description are left out of their lists. Each
  // one leaves a message, and both messages are there after the project load.
  EXPECT_EQ(Prompts.Messages, (V{"NONAME has no associated name", "ACME-X has no associated description"}));

  LoadTaskList(dm, items, "");
  // The task list has no leading blank entry and keeps NODESC even though its description is
  // empty.
  EXPECT_EQ(Ids(items), (V{"DEV", "TEST", "MEET", "DOC", "HOL", "SICK", "TRAIN", "NODESC"}));
  EXPECT_EQ(items.back().Description, "");
  LoadTaskList(dm, items, "INT-ADMIN");
  EXPECT_EQ(Ids(items), (V{"HOL", "SICK", "TRAIN"}));
  LoadTaskList(dm, items, "ACME-WEB");  // no tasks of its own: all of them
  EXPECT_EQ(items.size(), 8u);

  LoadEmployeeList(dm, items, true);
  EXPECT_EQ(Ids(items), (V{"", "Administrator", "jsmith", "bjones", "cdavis", "dmiller"}));
  // Changing the config's role and login makes the same loader, called with false, return only the
  // current user's id.
  Form->Config().Role = 'U';
  Form->Config().CurrentLogin = "bjones";
  LoadEmployeeList(dm, items, false);
  EXPECT_EQ(Ids(items), (V{"bjones"}));
}

}  // namespace
}  // namespace hourglide
