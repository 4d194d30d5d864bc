// The report window against the demo server: its controls and their rules,
// print and preview of the stock reports with the window's filters, a plain
// user's narrowing, the empty reports folder, the missing template, the
// designer commands, closing, and the main window's "&Reports" command.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/core/config.h"
#include "app/data/dm.h"
#include "app/ui/app_server.h"
#include "app/ui/login_dialog.h"
#include "app/ui/recording_prompts.h"
#include "app/ui/report_window.h"
#include "app/ui/timesheet.h"
#include "common/date_helpers.h"
#include "datasets/engine/field.h"
#include "desktop/controls/column_combo_box.h"
#include "desktop/controls/completing_combo_box.h"
#include "desktop/controls/date_edit.h"
#include "reports/data/report_filters.h"
#include "reports/engine/prepared_report.h"
#include "reports/engine/report.h"
#include "reports/run/report_figures.h"
#include "support/qt_test_app.h"

namespace hourglide {
namespace {

using test::AppServer;
using test::FigureBeside;
using test::RecordingPrompts;
using test::SpinUntil;
using test::TempDir;
using test::ThisMonday;

// Turns a TDateTime day count into a calendar date by adding its whole days to 1899-12-30.
// std::floor drops the time of day, so 2.75 becomes 2 and gives 1900-01-01, and -0.5 becomes -1
// and gives 1899-12-29.
QDate toQDate(TDateTime value) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value))); }

class ReportWindowTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh user folder whose ini turns the start-up tips off, and a reports
  // folder filled with copies of the stock templates. The server is started last; if it fails to
  // start, its error text is reported and the test stops.
  void SetUp() override {
    std::filesystem::create_directories(Folders.Path() + "user/");
    std::filesystem::create_directories(ReportsPath());
    TempDir::Write(Folders.Path() + "user/Hourglide.ini", "[Defaults]\nShowTips=0\n");
    for (const auto& entry : std::filesystem::directory_iterator(HOURGLIDE_STOCK_REPORTS))
      std::filesystem::copy_file(entry.path(), ReportsPath() + entry.path().filename().string());
    ASSERT_TRUE(Server.Start(0)) << Server.Error();
  }
  // The report window is released before the main window because it was built over the main
  // window's config and data module.
  void TearDown() override {
    Reports.reset();
    Main.reset();
  }

  std::string ReportsPath() const { return Folders.Path() + "app/Reports/"; }

  // Builds the main window against this fixture's server and waits for the login dialog to show.
  // It types the credentials, presses OK, and then waits until the dialog is gone. Each wait is
  // asserted, so callers wrap this in ASSERT_NO_FATAL_FAILURE to stop the test on the first failed
  // step.
  void LogIn(const std::string& id, const std::string& password) {
    TTimeSheetOptions options;
    options.AppPath = Folders.Path() + "app/";
    options.UserDir = Folders.Path() + "user/";
    options.Port = Server.Port();
    options.Prompts = &Prompts;
    Main = std::make_unique<TfrmTimeSheet>(options);
    Main->CreateDataModule();
    Main->show();
    ASSERT_TRUE(SpinUntil([&] { return Main->LoginDialog() != nullptr && Main->LoginDialog()->isVisible(); }));
    Main->LoginDialog()->LoginID->setEditText(QString::fromStdString(id));
    Main->LoginDialog()->edtPassword->setText(QString::fromStdString(password));
    QTest::mouseClick(Main->LoginDialog()->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return Main->LoginDialog() == nullptr; }));
  }

  // The report window with its dialogs replaced: a preview or print
  // prepares the report and keeps it.
  void OpenReports() {
    Reports = std::make_unique<TfrmReports>(Main->Config(), *Main->DM(), Prompts, Main.get());
    // ASSERT_TRUE in a lambda that returns void only leaves the lambda, so a failed prepare still
    // records the failure but does not count a preview.
    Reports->ShowPreview = [this](Report& r) {
      ASSERT_TRUE(r.prepare());
      Shown = r.prepared();
      ++Previews;
    };
    // The print replacement reports success even when preparing fails, so the window carries on as
    // if the job went out, while the test still records the failed prepare.
    Reports->PrintReport = [this](Report& r) {
      EXPECT_TRUE(r.prepare());
      Shown = r.prepared();
      ++Prints;
      return true;
    };
    Reports->show();
  }

  // Sets the filter range from 28 days before this week's Monday up to the Sunday just before it,
  // which is the same span that Sum totals.
  void ApprovedWeeks() {
    Reports->dedtFrom->setDate(toQDate(ThisMonday() - 28));
    Reports->dedtTo->setDate(toQDate(ThisMonday() - 1));
  }

  // Clicks the radio button whose id is the report's position in Reports(), so this relies on the
  // button ids matching that order. An unknown name records a failure and returns -1, and nothing
  // is clicked.
  int Choose(const std::string& name) {
    for (size_t i = 0; i < Reports->Reports().size(); ++i)
      if (Reports->Reports()[i].Name == name) {
        Reports->rgReportButtons->button(static_cast<int>(i))->click();
        return static_cast<int>(i);
      }
    ADD_FAILURE() << name;
    return -1;
  }

  // Selects the entry whose item id matches. Passing "" picks the blank entry, which clears that
  // filter.
  static void Select(TColumnComboBox* box, const std::string& id) {
    for (int i = 0; i < box->count(); ++i)
      if (box->ItemID(i).toStdString() == id) return box->setCurrentIndex(i);
    ADD_FAILURE() << id;
  }

  // Totals the approved hours in the same 28-day span as ApprovedWeeks. The query runs on the main
  // window's own connection, and the condition text is appended as given, so it must begin with "
  // AND". The result is the reference figure for the report checks.
  double Sum(const std::string& condition) {
    TLinkClientDataSet& q = Main->DM()->Qry1;
    q.Close();
    q.SQL().Assign({"SELECT SUM(Hours) AS S FROM EmployeeTime WHERE Approved=True AND [Date] >= '" +
                    FormatSQLDate(ThisMonday() - 28) + "' AND [Date] <= '" + FormatSQLDate(ThisMonday() - 1) + "'" +
                    condition});
    q.Open();
    const double sum = q.FieldByName("S").AsFloat();
    q.Close();
    return sum;
  }

  TempDir Folders;
  AppServer Server;
  RecordingPrompts Prompts;
  std::unique_ptr<TfrmTimeSheet> Main;
  std::unique_ptr<TfrmReports> Reports;
  PreparedReport Shown;
  int Previews = 0, Prints = 0;
};

TEST_F(ReportWindowTest, ControlsListsAndTheCurrentWeek) {
  // Writes a template whose SQL names only EmployeeID, so choosing it later should leave only the
  // employee list enabled.
  TempDir::Write(ReportsPath() + "Employees only.hgr",
                 "<?xml version=\"1.0\"?><HourglideReport version=\"1\"><Value Name=\"SQL\">SELECT EmployeeID, "
                 "[Date], Hours FROM EmployeeTime</Value><Page Name=\"Page1\"><MasterData Name=\"M\"/></Page>"
                 "</HourglideReport>");
  ASSERT_NO_FATAL_FAILURE(LogIn("jsmith", "jane"));
  OpenReports();
  EXPECT_EQ(Reports->windowTitle(), "Time Reporting");
  EXPECT_EQ(Reports->rgReport->title(), "Choose Report");
  EXPECT_EQ(Reports->GroupBox1->title(), "Filters");
  EXPECT_EQ(Reports->Label1->text(), "Date From:");
  EXPECT_EQ(Reports->btnOK->text(), "&Print");
  EXPECT_EQ(Reports->btnCancel->text(), "Pre&view");
  EXPECT_TRUE(Reports->btnCancel->isDefault());
  EXPECT_FALSE(Reports->PrintReport1->isVisible());
  EXPECT_EQ(Reports->lblEmployee->text(), "Employee");
  EXPECT_FALSE(Reports->lblNoReports->isVisible());

  std::vector<std::string> names;
  for (const ReportFile& r : Reports->Reports()) names.push_back(r.Name);
  // The expected order is alphabetical by name, so the template written above sorts in among the
  // stock ones.
  EXPECT_EQ(names, (std::vector<std::string>{"Client Summary", "Employees only", "Hours by Employee",
                                             "Hours by Project", "Project Hours Chart", "Time Detail"}));
  // With reports present, the first entry is chosen when the window opens.
  EXPECT_EQ(Reports->ChosenReport(), 0);
  // Lists follow the chosen template's SQL text.
  EXPECT_TRUE(Reports->cboClient->isEnabled());
  // Switching to a template whose SQL names only EmployeeID disables the client, project and task
  // lists. Switching to "Time Detail" turns the task list back on.
  Choose("Employees only");
  EXPECT_TRUE(Reports->cboEmployee->isEnabled());
  EXPECT_FALSE(Reports->cboClient->isEnabled());
  EXPECT_FALSE(Reports->cboProject->isEnabled());
  EXPECT_FALSE(Reports->cboTask->isEnabled());
  Choose("Time Detail");
  EXPECT_TRUE(Reports->cboTask->isEnabled());

  // The current week, from its first day.
  EXPECT_EQ(Reports->dedtFrom->date(), toQDate(ThisMonday()));
  EXPECT_EQ(Reports->dedtTo->date(), toQDate(ThisMonday() + 6));
  // The date condition covers Monday through Monday + 6, and both ends are inclusive.
  EXPECT_EQ(Reports->Filters().FilterCondition("SELECT EmployeeID FROM EmployeeTime"),
            "[Date] >= '" + FormatSQLDate(ThisMonday()) + "' And [Date] <= '" + FormatSQLDate(ThisMonday() + 6) + "'");
}

TEST_F(ReportWindowTest, TranslatedThroughTheFrmRepEntries) {
  TempDir::Write(Folders.Path() + "app/Deutsch.lng",
                 "[Translations]\nfrmRep.Caption=Zeitberichte\nfrmRep.btnOK.Caption=&Drucken\n"
                 "frmRep.Label1.Caption=Datum von:\nfrmRep.NewReport1.Caption=&Neuer Bericht\n");
  ASSERT_NO_FATAL_FAILURE(LogIn("jsmith", "jane"));
  // The language is set after login and before the window is built, which shows that the report
  // window picks up its captions when it is constructed.
  Main->Config().Language = "Deutsch";
  OpenReports();
  EXPECT_EQ(Reports->windowTitle(), "Zeitberichte");
  EXPECT_EQ(Reports->btnOK->text(), "&Drucken");
  EXPECT_EQ(Reports->Label1->text(), "Datum von:");
  EXPECT_EQ(Reports->NewReport1->text(), "&Neuer Bericht");
  // The filter labels are the configured terms, whatever the language.
  EXPECT_EQ(Reports->lblClient->text(), "Client");
}

TEST_F(ReportWindowTest, PreviewAndPrintWithTheWindowsFilters) {
  ASSERT_NO_FATAL_FAILURE(LogIn("jsmith", "jane"));
  OpenReports();
  ApprovedWeeks();
  Choose("Time Detail");
  Select(Reports->cboClient, "ACME");
  // btnCancel carries the "Pre&view" caption, so this click runs a preview, not a cancel.
  QTest::mouseClick(Reports->btnCancel, Qt::LeftButton);
  EXPECT_EQ(Previews, 1);
  // A tolerance of 0.005 allows for the report printing its figures rounded, compared against the
  // floating-point SUM.
  EXPECT_NEAR(FigureBeside(Shown, "Grand total"), Sum(" AND ClientID = 'ACME'"), 0.005);

  // A timesheet report through File > Print.
  Choose("Hours by Employee");
  // The client filter is cleared so that only the employee filter narrows this report. With one
  // employee left, that employee's own row equals the report total.
  Select(Reports->cboClient, "");
  Select(Reports->cboEmployee, "cdavis");
  Reports->Print1->trigger();
  EXPECT_EQ(Prints, 1);
  EXPECT_NEAR(FigureBeside(Shown, "Total"), Sum(" AND EmployeeID = 'cdavis'"), 0.005);
  EXPECT_NEAR(FigureBeside(Shown, "Carol Davis (cdavis)"), Sum(" AND EmployeeID = 'cdavis'"), 0.005);
  // gtest evaluates the streamed message only when the check fails, so Errors.front() is called
  // only when Errors is not empty.
  EXPECT_TRUE(Prompts.Errors.empty()) << Prompts.Errors.front();
}

TEST_F(ReportWindowTest, APlainUserIsNarrowedToTheOwnTime) {
  ASSERT_NO_FATAL_FAILURE(LogIn("bjones", "bob"));
  OpenReports();
  // For a plain user the employee list is locked to the user's own id. It stays locked after
  // another report is chosen, so the preview total must equal bjones's hours alone.
  EXPECT_FALSE(Reports->cboEmployee->isEnabled());
  EXPECT_EQ(Reports->cboEmployee->SelectedID().toStdString(), "bjones");
  ApprovedWeeks();
  Choose("Client Summary");
  EXPECT_FALSE(Reports->cboEmployee->isEnabled());
  Reports->PrintPreview1->trigger();
  EXPECT_NEAR(FigureBeside(Shown, "Total"), Sum(" AND EmployeeID = 'bjones'"), 0.005);
}

TEST_F(ReportWindowTest, AnEmptyReportsFolderSaysSoAndOffersNothingToPrint) {
  // The copied templates are deleted before login, so the window opens over an empty folder.
  for (const auto& entry : std::filesystem::directory_iterator(ReportsPath())) std::filesystem::remove(entry.path());
  ASSERT_NO_FATAL_FAILURE(LogIn("jsmith", "jane"));
  OpenReports();
  EXPECT_EQ(Reports->ChosenReport(), -1);
  EXPECT_TRUE(Reports->lblNoReports->isVisible());
  EXPECT_EQ(Reports->lblNoReports->text().toStdString(),
            "No report was found in the reports folder \"" + ReportsPath() + "\".");
  EXPECT_FALSE(Reports->btnOK->isEnabled());
  EXPECT_FALSE(Reports->btnCancel->isEnabled());
  EXPECT_FALSE(Reports->Print1->isEnabled());
  // The handler is called directly because its buttons and menu item are disabled. Calling it must
  // neither preview nor show an error.
  Reports->PrintPreview1Click();
  EXPECT_EQ(Previews, 0);
  EXPECT_TRUE(Prompts.Errors.empty());
}

TEST_F(ReportWindowTest, MissingTemplateDesignerAndClosing) {
  ASSERT_NO_FATAL_FAILURE(LogIn("jsmith", "jane"));
  OpenReports();
  // The template is removed after it was chosen, so the list still names it but the file is gone
  // when the preview runs.
  Choose("Time Detail");
  std::filesystem::remove(ReportsPath() + "Time Detail.hgr");
  Prompts.Messages.clear();
  QTest::mouseClick(Reports->btnCancel, Qt::LeftButton);
  EXPECT_EQ(Previews, 0);
  ASSERT_EQ(Prompts.Messages.size(), 1u);
  EXPECT_EQ(Prompts.Messages[0], "Missing report file: " + ReportsPath() + "Time Detail.hgr");
  // No override cursor is left set after the missing-file message.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  Prompts.Messages.clear();
  Reports->NewReport1->trigger();
  // An empty choice from the file chooser leads to the same designer message as New does, which
  // gives two identical messages.
  Reports->ChooseTemplateFile = [] { return std::string(); };
  Reports->EditReport1->trigger();
  EXPECT_EQ(Prompts.Messages, (std::vector<std::string>(2, "The report designer is not available in this version.")));

  // Pre&view Report of a file outside the folder: without a Query1 of its
  // own it reads what the data link holds, the last report's rows.
  Reports->ChooseTemplateFile = [] { return std::string(HOURGLIDE_STOCK_REPORTS) + "Time Detail.hgr"; };
  ApprovedWeeks();
  Reports->PreviewReport1->trigger();
  // This first preview outside the folder comes before any folder report has run, and the test
  // expects exactly one error from it. Because ShowPreview asserts inside a lambda, no preview is
  // counted for it.
  ASSERT_EQ(Prompts.Errors.size(), 1u);
  std::filesystem::copy_file(std::string(HOURGLIDE_STOCK_REPORTS) + "Time Detail.hgr",
                             ReportsPath() + "Time Detail.hgr");
  // Runs the folder's "Time Detail" preview, which counts as preview 1, so the data link now holds
  // its rows. The next outside preview then reads those rows and should show the same grand total;
  // it counts as preview 2 and adds no second error.
  Reports->PrintPreview1Click();
  const double total = FigureBeside(Shown, "Grand total");
  Reports->PreviewReport1->trigger();
  EXPECT_EQ(Previews, 2);
  EXPECT_NEAR(FigureBeside(Shown, "Grand total"), total, 0.005);
  EXPECT_GT(total, 0);
  EXPECT_EQ(Prompts.Errors.size(), 1u) << Prompts.Errors.back();

  // Esc closes with Cancel and stores the placement.
  QTest::keyClick(Reports.get(), Qt::Key_Escape);
  EXPECT_FALSE(Reports->isVisible());
  EXPECT_EQ(Reports->result(), QDialog::Rejected);
  // Closing is expected to have written the window's placement into the user ini under a key
  // containing "frmReports".
  EXPECT_NE(TempDir::Read(Main->Config().UserIniFile).find("frmReports"), std::string::npos);
  Reports->show();
  Reports->Close1->trigger();
  // Close1 ends the dialog with Accepted, unlike Esc, which ends it with Rejected.
  EXPECT_EQ(Reports->result(), QDialog::Accepted);
}

TEST_F(ReportWindowTest, TheMainWindowsReportsCommandOpensTheWindow) {
  ASSERT_NO_FATAL_FAILURE(LogIn("jsmith", "jane"));
  QString title;
  // The report window runs modally, so trigger() does not return until it closes. The zero-delay
  // timer runs inside that modal loop: it waits for the modal widget, reads the title, and closes
  // the window so that trigger() can return.
  QTimer::singleShot(0, [&] {
    SpinUntil([&] { return QApplication::activeModalWidget() != nullptr; });
    if (auto* form = qobject_cast<TfrmReports*>(QApplication::activeModalWidget())) {
      title = form->windowTitle();
      form->Close1Click();
    }
  });
  Main->report1->trigger();
  EXPECT_EQ(title, "Time Reporting");
}

}  // namespace
}  // namespace hourglide
