#pragma once
// The main window logged in against the real server (MainWindowFixture), with
// the helpers the week grid's tests share: picking a week, reading and typing
// cells, and reading what the server stores.
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/ui/main_window_fixture.h"
#include "app/ui/week_grid.h"
#include "desktop/controls/date_edit.h"

QT_BEGIN_NAMESPACE
// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace hourglide::test {

class WeekFixture : public MainWindowFixture {
 protected:
  // Starts the demo server, opens the window and logs in.
  void StartAndLogIn(const std::string& id = "jsmith", const std::string& password = "jane") {
    ASSERT_TRUE(Server.Start(0)) << Server.Error();
    Open(Server.Port());
    LogIn(id, password);
  }

  // Logs in; the week must then be loaded.
  void LogIn(const std::string& id, const std::string& password) {
    MainWindowFixture::LogIn(id, password);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Form->WeekLoaded());
  }

  // Picks a day as the user would; the week it lies in loads.
  // The window active and the grid focused, as a user's first click leaves them.
  void FocusGrid() {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->StringGrid1->setFocus();
  }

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

  // An employee's entries of a date range as "date|client|project|task|hours|comment|approved".
  std::vector<std::string> Stored(const std::string& employee, const std::string& from, const std::string& to) {
    return Rows("SELECT Date,ClientID,ProjectID,TaskID,Hours,Comments,Approved FROM EmployeeTime WHERE "
                "[EmployeeID]='" + employee + "' AND [Date] BETWEEN '" + from + "' AND '" + to +
                "' ORDER BY Date,ClientID,ProjectID,TaskID,Approved");
  }
  void Insert(const std::string& employee, const std::string& date, const std::string& client,
              const std::string& project, const std::string& task, const std::string& hours,
              const std::string& comment, bool approved = false) {
    Exec("INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments,Approved) VALUES('" +
         employee + "','" + date + "','" + client + "','" + project + "','" + task + "'," + hours + ",'" + comment +
         "'," + (approved ? "True" : "False") + ")");
  }
};

}  // namespace hourglide::test
