#pragma once
// The main window against the real server with a fresh user folder: opening
// it, logging in through the login dialog, and statements on the window's own
// connection. The window's tests and the week grid's build on it.
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/dm.h"
#include "app/ui/app_server.h"
#include "app/ui/login_dialog.h"
#include "app/ui/recording_prompts.h"
#include "app/ui/timesheet.h"
#include "datasets/engine/field.h"
#include "desktop/controls/completing_combo_box.h"
#include "support/qt_test_app.h"
#include "support/temp_dir.h"

namespace hourglide::test {

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(UserDir());
    TempDir::Write(UserDir() + "Hourglide.ini", "[Defaults]\nShowTips=0\n");
  }
  void TearDown() override { Form.reset(); }

  std::string UserDir() const { return Folders.Path() + "user/"; }

  void Open(int port) {
    TTimeSheetOptions options;
    options.AppPath = Folders.Path() + "app/";
    options.UserDir = UserDir();
    options.Port = port;
    options.Prompts = &Prompts;
    Form = std::make_unique<TfrmTimeSheet>(options);
    Form->CreateDataModule();
    Form->show();
  }

  // The login dialog once it shows; nullptr when it does not come.
  TfrmLogin* WaitForLogin() {
    SpinUntil([&] { return Form->LoginDialog() != nullptr && Form->LoginDialog()->isVisible(); });
    return Form->LoginDialog();
  }

  // Types into the open login dialog and presses OK.
  void TypeLogin(const std::string& id, const std::string& password) {
    TfrmLogin* dialog = Form->LoginDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->LoginID->setEditText(QString::fromStdString(id));
    dialog->edtPassword->setText(QString::fromStdString(password));
    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
  }

  // Waits for the dialog, logs in and waits for it to close.
  void LogIn(const std::string& id, const std::string& password) {
    ASSERT_NE(WaitForLogin(), nullptr);
    TypeLogin(id, password);
    ASSERT_TRUE(SpinUntil([&] { return Form->LoginDialog() == nullptr; })) << id;
  }

  // Rows of a statement as "a|b|c" texts, on the window's own connection.
  std::vector<std::string> Rows(const std::string& sql) {
    TLinkClientDataSet& q = Form->DM()->Qry1;
    q.Close();
    q.SQL().Assign({sql});
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) {
      std::string row;
      for (TField* f : q.Fields()) row += (row.empty() ? "" : "|") + (f->IsNull() ? "<null>" : f->AsString());
      rows.push_back(row);
    }
    q.Close();
    return rows;
  }

  void Exec(const std::string& sql) {
    TLinkClientDataSet& q = Form->DM()->Qry1;
    q.Close();
    q.SQL().Assign({sql});
    q.ExecSQL();
  }

  TempDir Folders;
  AppServer Server;
  RecordingPrompts Prompts;
  std::unique_ptr<TfrmTimeSheet> Form;
};

}  // namespace hourglide::test
