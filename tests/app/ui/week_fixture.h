#pragma once
// The main window logged in against the real server, with the helpers the
// week grid's tests share: picking a week, reading and typing cells, and
// reading what the server stores.
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/data/dm.h"
#include "app/ui/app_server.h"
#include "app/ui/login_dialog.h"
#include "app/ui/recording_prompts.h"
#include "app/ui/timesheet.h"
#include "app/ui/week_grid.h"
#include "datasets/engine/field.h"
#include "desktop/controls/completing_combo_box.h"
#include "desktop/controls/date_edit.h"
#include "support/qt_test_app.h"

QT_BEGIN_NAMESPACE
// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace hourglide::test {

class WeekFixture : public ::testing::Test {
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

  // Starts the demo server, opens the window and logs in.
  void StartAndLogIn(const std::string& id = "jsmith", const std::string& password = "jane") {
    ASSERT_TRUE(Server.Start(0)) << Server.Error();
    Open(Server.Port());
    LogIn(id, password);
  }

  void LogIn(const std::string& id, const std::string& password) {
    ASSERT_TRUE(SpinUntil([&] { return Form->LoginDialog() != nullptr && Form->LoginDialog()->isVisible(); }));
    TfrmLogin* dialog = Form->LoginDialog();
    dialog->LoginID->setEditText(QString::fromStdString(id));
    dialog->edtPassword->setText(QString::fromStdString(password));
    QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return Form->LoginDialog() == nullptr; })) << id;
    ASSERT_TRUE(Form->WeekLoaded());
  }

  // Picks a day as the user would; the week it lies in loads.
  void Pick(int year, int month, int day) {
    Form->DateEdit1->setDate(QDate(year, month, day));
    Form->DateEdit1Change();
  }

  QString Cell(int row, int column) const { return Form->StringGrid1->Cell(row, column); }
  void SetCell(int row, int column, const QString& text) {
    Form->StringGrid1->setCurrentCell(row, column);
    auto* item = Form->StringGrid1->item(row, column);
    if (item == nullptr) Form->StringGrid1->setItem(row, column, item = new QTableWidgetItem);
    item->setText(text);  // as a finished edit: the grid reports it
  }
  std::vector<QString> Line(int row) const {
    std::vector<QString> cells;
    for (int c = 0; c < 11; ++c) cells.push_back(Cell(row, c));
    return cells;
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
  // An employee's entries of a date range as "date|client|project|task|hours|comment|approved".
  std::vector<std::string> Stored(const std::string& employee, const std::string& from, const std::string& to) {
    return Rows("SELECT Date,ClientID,ProjectID,TaskID,Hours,Comments,Approved FROM EmployeeTime WHERE "
                "[EmployeeID]='" + employee + "' AND [Date] BETWEEN '" + from + "' AND '" + to +
                "' ORDER BY Date,ClientID,ProjectID,TaskID,Approved");
  }
  void Exec(const std::string& sql) {
    TLinkClientDataSet& q = Form->DM()->Qry1;
    q.Close();
    q.SQL().Assign({sql});
    q.ExecSQL();
  }
  void Insert(const std::string& employee, const std::string& date, const std::string& client,
              const std::string& project, const std::string& task, const std::string& hours,
              const std::string& comment, bool approved = false) {
    Exec("INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments,Approved) VALUES('" +
         employee + "','" + date + "','" + client + "','" + project + "','" + task + "'," + hours + ",'" + comment +
         "'," + (approved ? "True" : "False") + ")");
  }

  TempDir Folders;
  AppServer Server;
  RecordingPrompts Prompts;
  std::unique_ptr<TfrmTimeSheet> Form;
};

}  // namespace hourglide::test
