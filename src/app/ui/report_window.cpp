/*
 * Implements the Time Reporting dialog. It builds one radio button per template found in the
 * reports folder, date and lookup filters, push buttons and a menu bar. Choosing a report loads
 * its template and enables the filter lists that its SQL text calls for. Print and preview pass
 * the chosen file and the current Filters() to ReportProducer, which calls back with the prepared
 * report for the PrintReport or ShowPreview hook. Commands show std::exception errors through
 * FPrompts instead of letting them leave the handler. The placement is restored on the first
 * activation and saved in done.
 */
#include "app/ui/report_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "app/core/config.h"
#include "app/core/prompts.h"
#include "app/data/dm.h"
#include "app/data/lookup_lists.h"
#include "app/ui/lookup_combo.h"
#include "desktop/controls/column_combo_box.h"
#include "desktop/controls/date_edit.h"
#include "desktop/platform/help.h"
#include "desktop/platform/language.h"
#include "desktop/platform/language_lists.h"
#include "desktop/platform/placement.h"
#include "reports/data/report_filters.h"
#include "reports/engine/report.h"
#include "reports/preview/report_preview.h"
#include "reports/run/report_producer.h"

namespace hourglide {

namespace {

// The whole-day part of a TDateTime counts days from 1899-12-30, and floor drops the time of day.
// For example, 2.5 floors to 2, giving 1900-01-01; -0.5 floors to -1, giving 1899-12-29.
QDate toQDate(TDateTime value) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value))); }
// Yields whole days only. It is the inverse of toQDate for integral values.
TDateTime fromQDate(const QDate& date) { return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(date)); }

bool fileExists(const std::string& path) {
  std::error_code error;
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  // A directory also gives false.
  return std::filesystem::is_regular_file(path, error);
}

// The database-wait pointer while a report is produced; restored on every way
// out, and before a dialog of the report appears.
class WaitPointer {
 public:
  // Override cursors stack in Qt. FActive makes Restore pop this one cursor at most once, so the
  // destructor after an explicit Restore pops nothing extra.
  WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitPointer() { Restore(); }
  void Restore() {
    if (FActive) QApplication::restoreOverrideCursor();
    FActive = false;
  }

 private:
  bool FActive = true;
};

}  // namespace

// Only std::exception is caught; any other exception type propagates to the caller.
template <class F>
void TfrmReports::guarded(F&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    FPrompts.ShowError(e.what());
  }
}

TfrmReports::TfrmReports(TConfig& config, TDM& dm, TPrompts& prompts, QWidget* parent)
    : QDialog(parent), FConfig(config), FDM(dm), FPrompts(prompts), FReport(std::make_unique<Report>()) {
  setObjectName("frmReports");
  SetTranslationName(this, "frmRep");
  setWindowTitle("Time Reporting");
  SetHelpContext(this, kHelpReports);

  ReportQueries queries;
  queries.Reports = &FDM.qryReports;
  queries.General = &FDM.Qry1;
  // The cast is unchecked, so every dataset handed to SetStatement must really be a
  // TLinkClientDataSet.
  queries.SetStatement = [](TDataSet& query, const std::string& sql) {
    static_cast<TLinkClientDataSet&>(query).SQL().SetText(sql);
  };
  // Each call creates a new query on the data module's socket, opens it and hands ownership to the
  // producer. An exception from Open leaves the function and the query is freed.
  queries.OpenQuery = [this](const std::string& sql) {
    auto query = std::make_unique<TLinkClientDataSet>("Query1");
    query->SetLinkClientSocket(&FDM.LinkClientSocket1);
    query->SQL().SetText(sql);
    query->Open();
    return std::unique_ptr<TDataSet>(std::move(query));
  };
  FProducer = std::make_unique<ReportProducer>(*FReport, std::move(queries));
  // The rounding settings are read once here; later changes to FConfig do not reach the producer.
  FProducer->SetRounding({FConfig.RoundUp, FConfig.Round});

  ShowPreview = [this](Report& report) { showReportPreview(report, this); };
  PrintReport = [this](Report& report) { return printReportWithDialog(report, this); };
  PrinterSetup = [this](Report& report) { printerSetup(report, this); };
  // Returns an empty string when the dialog is cancelled or nothing is selected. Both callers
  // treat that as nothing to do.
  ChooseTemplateFile = [this]() {
    // OpenDialog1: starts in the reports folder, offers templates first.
    QFileDialog OpenDialog1(this, "Open", QString::fromStdString(FConfig.ReportsPath),
                            "Custom Report (*.hgr);;Any File (*)");
    OpenDialog1.setDefaultSuffix("hgr");
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty()) return std::string();
    return OpenDialog1.selectedFiles().first().toStdString();
  };

  // Controls are built first because buildMenus calls layout(), which is created by the
  // QVBoxLayout in buildControls.
  buildControls();
  buildMenus();

  // FormCreate
  Language1 = new TLanguage(this);
  Language1->Properties = ReportWindowProperties();
  // A translation failure is shown, and construction goes on untranslated.
  guarded([this] { Language1->TranslateFor(FConfig.AppPath, FConfig.Language); });
  fillLists();
  lblEmployee->setText(QString::fromStdString(FConfig.EmployeeTerm));
  lblClient->setText(QString::fromStdString(FConfig.ClientTerm));
  lblProject->setText(QString::fromStdString(FConfig.ProjectTerm));
  lblTask->setText(QString::fromStdString(FConfig.TaskTerm));
  // Runs after fillLists: choosing the first report runs rgReportClick, which builds Filters()
  // from the combo boxes filled there.
  fillReportList();
  setCurrentWeek();
}

TfrmReports::~TfrmReports() = default;

void TfrmReports::setCurrentWeek() {
  ReportFilters week;
  // The ReportFilters object serves only to work out the default period from the configured first
  // weekday and the current time.
  week.SetDefaultPeriod(FConfig.DayOfWeek, Now());
  dedtFrom->setDate(toQDate(week.DateFrom()));
  dedtTo->setDate(toQDate(week.DateTo()));
}

void TfrmReports::buildControls() {
  auto* layout = new QVBoxLayout(this);

  rgReport = new QGroupBox("Choose Report", this);
  rgReport->setObjectName("rgReport");
  // Button ids equal indexes into FReports, which is how ChosenReport and produce find the
  // template file.
  rgReportButtons = new QButtonGroup(this);
  auto* reportLayout = new QVBoxLayout(rgReport);
  lblNoReports = new QLabel(rgReport);
  lblNoReports->setObjectName("lblNoReports");
  lblNoReports->setWordWrap(true);
  lblNoReports->hide();
  reportLayout->addWidget(lblNoReports);
  // idClicked fires on clicks, not on setChecked, which is why ChooseReport calls rgReportClick
  // itself.
  connect(rgReportButtons, &QButtonGroup::idClicked, this, [this] { guarded([this] { rgReportClick(); }); });
  layout->addWidget(rgReport);

  GroupBox1 = new QGroupBox("Filters", this);
  GroupBox1->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(GroupBox1);
  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, GroupBox1);
    l->setObjectName(name);
    return l;
  };
  Label1 = label("Label1", "Date From:");
  Label2 = label("Label2", "Date To:");
  dedtFrom = new TDateEdit(GroupBox1);
  dedtFrom->setObjectName("dedtFrom");
  dedtTo = new TDateEdit(GroupBox1);
  dedtTo->setObjectName("dedtTo");
  lblEmployee = label("lblEmployee", "Employee");
  lblClient = label("lblClient", "Client");
  lblProject = label("lblProject", "Project");
  lblTask = label("lblTask", "Task");
  auto combo = [this](const char* name) {
    auto* c = new TColumnComboBox(GroupBox1);
    c->setObjectName(name);
    c->SetColumnWidths(90, 4, 200);
    c->setMinimumWidth(160);
    return c;
  };
  cboEmployee = combo("cboEmployee");
  cboClient = combo("cboClient");
  cboProject = combo("cboProject");
  cboTask = combo("cboTask");
  Label1->setBuddy(dedtFrom);
  Label2->setBuddy(dedtTo);
  lblEmployee->setBuddy(cboEmployee);
  lblClient->setBuddy(cboClient);
  lblProject->setBuddy(cboProject);
  lblTask->setBuddy(cboTask);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(dedtFrom, 0, 1);
  grid->addWidget(Label2, 0, 2);
  grid->addWidget(dedtTo, 0, 3);
  grid->addWidget(lblEmployee, 1, 0);
  grid->addWidget(cboEmployee, 1, 1);
  grid->addWidget(lblClient, 1, 2);
  grid->addWidget(cboClient, 1, 3);
  grid->addWidget(lblProject, 2, 0);
  grid->addWidget(cboProject, 2, 1);
  grid->addWidget(lblTask, 2, 2);
  grid->addWidget(cboTask, 2, 3);
  layout->addWidget(GroupBox1);

  auto* buttons = new QHBoxLayout;
  btnOK = new QPushButton("&Print", this);
  btnOK->setObjectName("btnOK");
  btnOK->setToolTip("Preview selected report");
  btnCancel = new QPushButton("Pre&view", this);
  btnCancel->setObjectName("btnCancel");
  // The Preview button is the default, so Enter previews rather than prints.
  btnCancel->setDefault(true);
  btnHelp = new QPushButton("&Help", this);
  btnHelp->setObjectName("btnHelp");
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, [this] { Print1Click(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { PrintPreview1Click(); });
  // The Help button and Help > Reporting run the same handler.
  connect(btnHelp, &QPushButton::clicked, this, [this] { Rep1Click(); });
}

void TfrmReports::buildMenus() {
  auto* bar = new QMenuBar(this);
  // Attaching the bar to the layout places it above the report group.
  layout()->setMenuBar(bar);
  auto menu = [&](const char* name, const QString& title) {
    QMenu* m = bar->addMenu(title);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
  };
  auto action = [this](QMenu* m, const char* name, const QString& text, void (TfrmReports::*handler)()) {
    QAction* a = m->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  QMenu* File1 = menu("File1", "&File");
  PrintSetup1 = action(File1, "PrintSetup1", "Print &Setup", &TfrmReports::PrintSetup1Click);
  Print1 = action(File1, "Print1", "&Print", &TfrmReports::Print1Click);
  PrintPreview1 = action(File1, "PrintPreview1", "Print Pre&view", &TfrmReports::PrintPreview1Click);
  File1->addSeparator();
  Close1 = action(File1, "Close1", "&Close", &TfrmReports::Close1Click);
  QMenu* Reports1 = menu("Reports1", "Custom &Reports");
  NewReport1 = action(Reports1, "NewReport1", "&New Report", &TfrmReports::NewReport1Click);
  EditReport1 = action(Reports1, "EditReport1", "&Edit Report", &TfrmReports::EditReport1Click);
  // This action has no handler connected and stays hidden.
  PrintReport1 = Reports1->addAction("&Print Report");
  PrintReport1->setObjectName("PrintReport1");
  PrintReport1->setVisible(false);
  PreviewReport1 = action(Reports1, "PreviewReport1", "Pre&view Report", &TfrmReports::PreviewReport1Click);
  QMenu* Help1 = menu("Help1", "&Help");
  Rep1 = action(Help1, "Rep1", "&Reporting", &TfrmReports::Rep1Click);
  GettingStartedwithCustomReporting1 =
      action(Help1, "GettingStartedwithCustomReporting1", "Getting &Started with Custom Reporting",
             &TfrmReports::GettingStartedwithCustomReporting1Click);
  ReportDesigner1 = action(Help1, "ReportDesigner1", "Report &Designer", &TfrmReports::ReportDesigner1Click);
}

void TfrmReports::fillLists() {
  // The loaders show their own errors and keep what they read. Every list
  // starts with a blank item: choosing it takes the filter off again.
  LoadEmployeeList(FDM, FEmployees, true);
  FillLookupCombo(cboEmployee, FEmployees, true);
  // For any role other than 'A' or 'M', the employee choice is fixed.
  if (FConfig.Role != 'A' && FConfig.Role != 'M') {
    // A plain user reports on the own time: the own row is the list's second.
    if (cboEmployee->count() > 1) cboEmployee->setCurrentIndex(1);
    cboEmployee->setEnabled(false);
  }
  LoadClientList(FDM, FClients);
  FillLookupCombo(cboClient, FClients, true);
  LoadProjectList(FDM, FProjects, "");
  FillLookupCombo(cboProject, FProjects, true);
  LoadTaskList(FDM, FTasks, "");
  FillLookupCombo(cboTask, FTasks, true);
}

void TfrmReports::fillReportList() {
  FReports = ListReports(FConfig.ReportsPath);
  // The cast relies on buildControls having given rgReport a QVBoxLayout.
  auto* reportLayout = static_cast<QVBoxLayout*>(rgReport->layout());
  for (size_t i = 0; i < FReports.size(); ++i) {
    auto* button = new QRadioButton(QString::fromStdString(FReports[i].Name), rgReport);
    // The object names run rgReport0, rgReport1 and so on, in FReports order.
    button->setObjectName(QString("rgReport%1").arg(i));
    rgReportButtons->addButton(button, static_cast<int>(i));
    reportLayout->addWidget(button);
  }
  const bool any = !FReports.empty();
  // Without a template there is nothing to print or preview: say where the
  // window looked instead of failing on the missing item.
  lblNoReports->setText(QString::fromStdString("No report was found in the reports folder \"" +
                                               FConfig.ReportsPath + "\"."));
  lblNoReports->setVisible(!any);
  // Only print and preview are disabled. Custom Reports > Preview Report still works, because it
  // asks for a file instead of using the list.
  for (QWidget* w : std::initializer_list<QWidget*>{btnOK, btnCancel}) w->setEnabled(any);
  Print1->setEnabled(any);
  PrintPreview1->setEnabled(any);
  // When reports exist, the first one is checked, so a report is chosen from the start.
  if (any) ChooseReport(0);
}

int TfrmReports::ChosenReport() const { return rgReportButtons->checkedId(); }

void TfrmReports::ChooseReport(int index) {
  QAbstractButton* button = rgReportButtons->button(index);
  // An index with no button, such as -1 or one past the end, is ignored.
  if (button == nullptr) return;
  button->setChecked(true);
  // rgReportClick is called directly, because setChecked emits no idClicked.
  guarded([this] { rgReportClick(); });
}

bool TfrmReports::checkTemplate(const std::string& file) {
  if (fileExists(file)) return true;
  FPrompts.ShowMessage(LocalizeText("Missing report file:") + " " + file);
  return false;
}

void TfrmReports::rgReportClick() {
  const int chosen = ChosenReport();
  // -1 means no button is checked.
  if (chosen < 0) return;
  const std::string file = FReports[static_cast<size_t>(chosen)].FileName;
  if (!checkTemplate(file)) return;
  std::string sql;
  try {
    // Loading replaces whatever template FReport held before.
    FReport->loadFromFile(file);
    sql = ReadTemplateData(*FReport).SQL;
  } catch (const std::exception&) {
    // A template that cannot be read names no column: the lists stay off
    // until the report is produced, which then says what is wrong.
  }
  const ReportFilters::EnabledLists lists = Filters().ListsEnabledBy(sql);
  cboEmployee->setEnabled(lists.Employee);
  cboClient->setEnabled(lists.Client);
  cboProject->setEnabled(lists.Project);
  cboTask->setEnabled(lists.Task);
}

ReportFilters TfrmReports::Filters() const {
  ReportFilters filters;
  filters.SetUser(FConfig.Role, FConfig.CurrentLogin);
  // Both dates are taken as whole days from the date edits.
  filters.SetPeriod(fromQDate(dedtFrom->date()), fromQDate(dedtTo->date()));
  filters.SetEmployeeID(cboEmployee->SelectedID().toStdString());
  filters.SetClientID(cboClient->SelectedID().toStdString());
  filters.SetProjectID(cboProject->SelectedID().toStdString());
  filters.SetTaskID(cboTask->SelectedID().toStdString());
  return filters;
}

void TfrmReports::produce(bool print) {
  const int chosen = ChosenReport();
  if (chosen < 0) return;
  // The wait cursor is set before the checks, and every way out restores it, at the latest in the
  // destructor.
  WaitPointer pointer;
  const std::string file = FReports[static_cast<size_t>(chosen)].FileName;
  if (!fileExists(file)) {
    // The cursor is restored before the message so the box does not appear under the wait cursor.
    pointer.Restore();
    checkTemplate(file);
    return;
  }
  try {
    // The callback runs once the report is prepared. The cursor is restored before the print or
    // preview dialog opens, and PrintReport's result is not used.
    FProducer->Produce(file, Filters(), [&](Report& report) {
      pointer.Restore();
      if (print)
        PrintReport(report);
      else
        ShowPreview(report);
    });
  } catch (const std::exception& e) {
    // Restore does nothing after an earlier call, so calling it again after the callback already
    // restored the cursor is harmless.
    pointer.Restore();
    FPrompts.ShowError(e.what());
  }
}

void TfrmReports::Print1Click() { produce(true); }
void TfrmReports::PrintPreview1Click() { produce(false); }

void TfrmReports::PrintSetup1Click() {
  // Printer setup works on FReport as last loaded, normally the most recently chosen template.
  guarded([this] { PrinterSetup(*FReport); });
}

void TfrmReports::Close1Click() { done(QDialog::Accepted); }

void TfrmReports::designerNotAvailable() {
  FPrompts.ShowMessage(LocalizeText("The report designer is not available in this version."));
}

void TfrmReports::NewReport1Click() {
  // The template held in FReport is dropped, and the message follows.
  FReport->clear();
  designerNotAvailable();
}

void TfrmReports::EditReport1Click() {
  guarded([this] {
    const std::string file = ChooseTemplateFile();
    // A load failure is shown by guarded. The designer message follows in every case, including a
    // cancelled file choice.
    if (!file.empty()) FReport->loadFromFile(file);
  });
  designerNotAvailable();
}

void TfrmReports::PreviewReport1Click() {
  const std::string file = ChooseTemplateFile();
  // Cancelling the file choice returns before anything else is done.
  if (file.empty()) return;
  guarded([&] {
    // LoadAnyTemplate accepts a file from outside the report list and applies the current filters
    // before the preview.
    FProducer->LoadAnyTemplate(file, Filters());
    ShowPreview(*FReport);
  });
}

void TfrmReports::Rep1Click() { ShowHelpContext(kHelpReports); }
void TfrmReports::GettingStartedwithCustomReporting1Click() { ShowHelpContext(kHelpCustomReports); }
void TfrmReports::ReportDesigner1Click() { ShowHelpPage("report-designer.html"); }

void TfrmReports::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // First show only: the period is reset to the current week once more after construction.
  if (FShown) return;
  // FormShow: the current week.
  FShown = true;
  setCurrentWeek();
}

bool TfrmReports::event(QEvent* event) {
  // The base class handles the event first, and the placement is restored afterwards.
  const bool result = QDialog::event(event);
  // The placement is restored when the window first becomes active; doing it
  // again after every preview would undo a move the user made meanwhile.
  if (event->type() == QEvent::WindowActivate && !FActivatedOnce) {
    FActivatedOnce = true;
    guarded([this] { RestorePlacement(this, FConfig.UserIniFile); });
  }
  return result;
}

// Every way of closing ends here: File > Close (OK), Esc, the window's
// close button (Cancel).
void TfrmReports::done(int result) {
  try {
    // A failure to save is shown as a message, and the dialog closes all the same.
    SavePlacement(this, FConfig.UserIniFile);
  } catch (const std::exception& e) {
    FPrompts.ShowMessage(e.what());
  }
  QDialog::done(result);
}

}  // namespace hourglide
