/*
 * The main timesheet window. The constructor reads the configuration and builds the controls, the
 * menus and the week grid, in that order. CreateDataModule then makes the data module: its state
 * changes drive the status-bar text, and each connection defers PrepareAfterConnect, which loads
 * the lookup lists, sets up the grid and opens the login dialog. An accepted login shows the
 * manager controls, loads the week and may show the tips. Closing asks about unsaved edits,
 * flushes pending settings and stores the placement.
 */
#include "app/ui/timesheet.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/core/config.h"
#include "app/core/connection_rules.h"
#include "app/core/login_rules.h"
#include "app/core/tips.h"
#include "app/core/week_save.h"
#include "app/data/dm.h"
#include "app/data/lookup_lists.h"
#include "app/ui/about_box.h"
#include "app/ui/desktop_hooks.h"
#include "app/ui/login_dialog.h"
#include "app/ui/message_boxes.h"
#include "app/ui/report_window.h"
#include "app/ui/week_grid.h"
#include "app/ui/week_totals_view.h"
#include "app/ui/lookup_combo.h"
#include "common/date_helpers.h"
#include "common/date_time.h"
#include "common/startup_trace.h"
#include "desktop/controls/button_icons.h"
#include "desktop/controls/column_combo_box.h"
#include "desktop/controls/date_edit.h"
#include "desktop/controls/tip_of_the_day_dlg.h"
#include "desktop/platform/help.h"
#include "desktop/platform/shell_links.h"

namespace hourglide {

namespace {

// One width per grid column, in the order SetUpWeekGrid names them: three lookup columns, seven
// days and the comment.
constexpr int kGridColumns = 11;
const int kColumnWidths[kGridColumns] = {128, 128, 128, 32, 32, 32, 30, 31, 32, 32, 147};

// Drops the time of day with floor and counts whole days from the fixed base date; for example
// 2.75 becomes 2, the base date plus two days, and -0.5 floors to -1, the day before it.
QDate toQDate(TDateTime value) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value))); }

QFont arial(int pixels) {
  QFont f("Arial");
  f.setPixelSize(pixels);
  return f;
}

}  // namespace

// Only std::exception and its subclasses are caught and shown; any other thrown type still leaves
// the command.
void TfrmTimeSheet::guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    FPrompts->ShowError(e.what());
  }
}

// The port is only kept here; CreateDataModule passes it to the data module.
TfrmTimeSheet::TfrmTimeSheet(const TTimeSheetOptions& options) : FPort(options.Port) {
  setObjectName("frmTimeSheet");
  setWindowTitle("Timesheet entry screen");
  // Caller-given prompts are used, not owned. Otherwise the window owns message-box prompts that
  // live as long as it does.
  if (options.Prompts != nullptr) {
    FPrompts = options.Prompts;
  } else {
    FOwnPrompts = std::make_unique<TMessageBoxPrompts>(this);
    FPrompts = FOwnPrompts.get();
  }
  // FormCreate
  FConfig = options.AppPath.empty() && options.UserDir.empty()
                ? std::make_unique<TConfig>()
                : std::make_unique<TConfig>(options.AppPath, options.UserDir);
  // Other code reaches the configuration through this global; the destructor clears it before the
  // configuration is freed.
  hourglide::Config = FConfig.get();
  StartupTrace("config-read");
  // buildControls must come first: buildMenus connects to StringGrid1's context menus and
  // buildWeekGrid works on the grid.
  buildControls();
  StartupTrace("controls-built");
  buildMenus();
  StartupTrace("menus-built");
  buildWeekGrid();
  // Runs last, once every control and menu exists.
  TranslateWindow(this, *FConfig);
  // The grid of 781 pixels, its line totals and the frames beside them.
  resize(QSize(781 + 64, 424 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height()));
}

TfrmTimeSheet::~TfrmTimeSheet() {
  // The controls go after this body; one that loses the focus meanwhile (the
  // date box taking its last edit) must not reach the handlers of a window
  // whose configuration is gone.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  // The data module records the logout while the connection and the
  // configuration still exist.
  FDM.reset();
  // Cleared before the reset so the global never points at a freed configuration.
  hourglide::Config = nullptr;
  FConfig.reset();
}

void TfrmTimeSheet::buildControls() {
  auto* central = new QWidget(this);
  central->setFont(arial(13));
  setCentralWidget(central);

  // The buddy lets the label's access key move the focus to the date box.
  Label1 = new QLabel("&Week start date:", central);
  Label1->setObjectName("Label1");
  DateEdit1 = new TDateEdit(central);
  DateEdit1->setObjectName("DateEdit1");
  DateEdit1->setMinimumWidth(137);
  Label1->setBuddy(DateEdit1);

  lblEmployee = new QLabel(EmployeeLabelText("Employee:"), central);
  lblEmployee->setObjectName("lblEmployee");
  lblEmployee->setFont(arial(12));
  cboEmployee = new TColumnComboBox(central);
  cboEmployee->setObjectName("cboEmployee");
  cboEmployee->SetColumnWidths(75, 1, 100);
  cboEmployee->SetDropDownHeight(200);
  cboEmployee->setMinimumWidth(265);
  lblEmployee->setBuddy(cboEmployee);
  // activated fires only on a user's choice, so the setCurrentIndex in loginAccepted does not run
  // cboEmployeeClick.
  connect(cboEmployee, qOverload<int>(&QComboBox::activated), this, [this] { guarded([this] { cboEmployeeClick(); }); });

  btnApprove = new QPushButton(StandardButtonIcon(QStyle::SP_DialogApplyButton), "&Approve", central);
  btnApprove->setObjectName("btnApprove");
  btnApprove->setMinimumSize(89, 28);
  connect(btnApprove, &QPushButton::clicked, this, [this] { guarded([this] { btnApproveClick(); }); });

  StringGrid1 = new TWeekGrid(kGridColumns, central);
  StringGrid1->setObjectName("StringGrid1");
  // Grid rows exclude the header, which the configuration counts as row 0: TimesheetRows of 16
  // gives 15 rows of cells.
  StringGrid1->setRowCount(FConfig->TimesheetRows - 1);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  for (int c = 0; c < kGridColumns; ++c) StringGrid1->setColumnWidth(c, kColumnWidths[c]);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);

  // The three cell editors live on the grid's viewport so they share the cells' coordinates; they
  // start hidden.
  for (TColumnComboBox** box : {&cboClient, &cboAccount, &cboJobCode}) {
    *box = new TColumnComboBox(StringGrid1->viewport());
    (*box)->setMinimumWidth(105);
    (*box)->SetDropDownHeight(200);
    (*box)->hide();
  }
  cboClient->setObjectName("cboClient");
  cboAccount->setObjectName("cboAccount");
  cboJobCode->setObjectName("cboJobCode");

  bbtnSave = new QPushButton(StandardButtonIcon(QStyle::SP_DialogSaveButton), "&Save", central);
  bbtnSave->setObjectName("bbtnSave");
  bbtnSave->setToolTip("Save time");
  bbtnSave->setDefault(true);
  bbtnCancel = new QPushButton(StandardButtonIcon(QStyle::SP_DialogCancelButton), "&Cancel", central);
  bbtnCancel->setObjectName("bbtnCancel");
  for (QPushButton* b : {bbtnSave, bbtnCancel}) b->setMinimumSize(73, 30);
  connect(bbtnSave, &QPushButton::clicked, this, [this] { guarded([this] { bbtnSaveClick(); }); });
  // Not wrapped in guarded: close() runs closeEvent, which guards its own steps.
  connect(bbtnCancel, &QPushButton::clicked, this, [this] { bbtnCancelClick(); });
  // Escape closes the program as "&Cancel" does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { bbtnCancelClick(); });
  SetHelpContext(this, kHelpMainWindow);
  SetHelpContext(bbtnSave, kHelpSaveCancel);
  SetHelpContext(bbtnCancel, kHelpSaveCancel);

  auto* top = new QGridLayout;
  top->setContentsMargins(24, 8, 12, 4);
  top->setVerticalSpacing(8);
  top->addWidget(Label1, 0, 0, Qt::AlignRight);
  top->addWidget(DateEdit1, 0, 1, Qt::AlignLeft);
  top->addWidget(lblEmployee, 1, 0, Qt::AlignRight);
  top->addWidget(cboEmployee, 1, 1);
  top->addWidget(btnApprove, 1, 2, Qt::AlignLeft);
  top->setColumnStretch(1, 1);
  // Column 3 holds no widget; its stretch keeps free space to the right of the Approve button.
  top->setColumnStretch(3, 2);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(bbtnSave);
  bottom->addSpacing(7);
  bottom->addWidget(bbtnCancel);
  bottom->addStretch(1);

  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addLayout(top);
  WeekTotals = new TWeekTotalsView(StringGrid1, central);
  // The totals view wraps the grid and takes all the extra height.
  layout->addWidget(WeekTotals, 1);
  layout->addSpacing(6);
  layout->addLayout(bottom);

  FConnection = new QLabel(this);
  FConnection->setObjectName("lblConnection");
  statusBar()->addWidget(FConnection, 1);
  // Ticks each second while retrying; each tick lowers the seconds left, never below zero, and
  // refreshes the status text.
  FCountdown = new QTimer(this);
  FCountdown->setInterval(1000);
  connect(FCountdown, &QTimer::timeout, this, [this] {
    if (FRetrySeconds > 0) --FRetrySeconds;
    updateConnectionText();
  });
}

void TfrmTimeSheet::buildMenus() {
  // Adds one menu action; the handler is a member-function pointer called through guarded, and an
  // empty key sequence leaves the action with no shortcut.
  auto action = [this](QMenu* menu, const char* text, const char* name, QKeySequence key, auto handler) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return a;
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("File1");
  Login1 = action(file, "&Login", "Login1", QKeySequence("Ctrl+L"), &TfrmTimeSheet::Login1Click);
  LogOut1 = action(file, "Log &Out", "LogOut1", QKeySequence("Ctrl+O"), &TfrmTimeSheet::LogOut1Click);
  file->addSeparator();
  Exit1 = action(file, "E&xit", "Exit1", QKeySequence(), &TfrmTimeSheet::Exit1Click);

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("View1");
  // Added without the helper; PrepareAfterConnect hides it and loginAccepted enables it only for a
  // manager.
  DataManager1 = view->addAction("&Data Manager");
  DataManager1->setObjectName("DataManager1");
  DataManager1->setShortcut(QKeySequence("Alt+D"));
  Configuration1 =
      action(view, "&Configuration", "Configuration1", QKeySequence("Alt+O"), &TfrmTimeSheet::Configuration1Click);
  report1 = action(view, "&Reports", "report1", QKeySequence("Alt+R"), &TfrmTimeSheet::report1Click);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("Help1");
  Contents1 = action(help, "&Contents", "Contents1", QKeySequence(), &TfrmTimeSheet::Contents1Click);
  Keywordsearch1 = action(help, "&Keyword search", "Keywordsearch1", QKeySequence(), &TfrmTimeSheet::Keywordsearch1Click);
  help->addSeparator();
  Hourglidewebpage1 =
      action(help, "Hourglide web page", "Hourglidewebpage1", QKeySequence(), &TfrmTimeSheet::Hourglidewebpage1Click);
  Norbeckwebsite1 =
      action(help, "Norbeck web site", "Norbeckwebsite1", QKeySequence(), &TfrmTimeSheet::Norbeckwebsite1Click);
  Emailfeedback1 = action(help, "E-mail feedback", "Emailfeedback1", QKeySequence(), &TfrmTimeSheet::Emailfeedback1Click);
  help->addSeparator();
  OtherNorbecksoftware1 = action(help, "Other Norbeck software", "OtherNorbecksoftware1", QKeySequence(),
                                 &TfrmTimeSheet::OtherNorbecksoftware1Click);
  AboutHourglide1 =
      action(help, "About Hourglide", "AboutHourglide1", QKeySequence(), &TfrmTimeSheet::AboutHourglide1Click);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Addrow1 = action(PopupMenu1, "&Add row", "Addrow1", QKeySequence(), &TfrmTimeSheet::Addrow1Click);
  Deleterow1 = action(PopupMenu1, "&Delete row", "Deleterow1", QKeySequence(), &TfrmTimeSheet::Deleterow1Click);
  // Stores the pressed cell in header-counted rows: table row 2 becomes FMenuRow 3, and a press
  // below the last row gives -1.
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Grid rows count the header as row 0; -1 is a press outside the cells.
    const int row = StringGrid1->rowAt(at.y());
    FMenuRow = row < 0 ? -1 : row + 1;
    FMenuCol = StringGrid1->columnAt(at.x());
    PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at));
  });
  StringGrid1->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  // A press on the header stores row 0 with the column under the pointer.
  connect(StringGrid1->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    FMenuRow = 0;
    FMenuCol = StringGrid1->columnAt(at.x());
    PopupMenu1->popup(StringGrid1->horizontalHeader()->mapToGlobal(at));
  });
}

void TfrmTimeSheet::CreateDataModule() {
  // The callbacks are set before DataModuleCreate so the first state change and connection reach
  // this window; the wait window is installed before any request can run.
  FDM = std::make_unique<TDM>(*FConfig, *FPrompts, FPort);
  FDM->OnStateChange = [this](TConnectionState state) { connectionStateChanged(state); };
  // The set-up opens dialogs: it runs once the connection's notification is over.
  FDM->PrepareAfterConnect = [this] {
    // Deferred to the event loop; by then the data module may be gone, the socket closed or the
    // window closing, so each is checked again.
    QTimer::singleShot(0, this, [this] {
      if (FDM && FDM->LinkClientSocket1.Active() && !FClosing) guarded([this] { PrepareAfterConnect(); });
    });
  };
  installWaitWindow();
  FDM->DataModuleCreate();
}

// ---- Set-up after a connection ---------------------------------------------------------

void TfrmTimeSheet::PrepareAfterConnect() {
  StartupTrace("prepare-after-connect");
  // Hidden after each connection; loginAccepted decides whether it is enabled.
  DataManager1->setVisible(false);
  LoadLookupLists();
  StartupTrace("lookup-lists-loaded");
  // Edits kept over a lost connection stay where they are until the login
  // has asked about them.
  if (!FModified) {
    StringGrid1->setCurrentCell(0, 3);
    SetUpWeekGrid();
  }
  lblEmployee->setText(EmployeeLabelText(FConfig->EmployeeTerm));
  StartupTrace("week-grid-set-up");
  Login1Click();
}

void TfrmTimeSheet::LoadLookupLists() {
  // An empty project ID loads the lists unfiltered.
  LoadClientList(*FDM, FClients);
  FillLookupCombo(cboClient, FClients);
  LoadProjectList(*FDM, FProjects, "");
  FillLookupCombo(cboAccount, FProjects);
  LoadTaskList(*FDM, FTasks, "");
  FillLookupCombo(cboJobCode, FTasks);
  // The full task list is copied before any project filter narrows FTasks.
  FAllTasks = FTasks;
  FFilteredProject.clear();
}

void TfrmTimeSheet::FilterTasksByProject(const std::string& projectID) {
  // Keeps the chosen task: its ID is read from the old list and looked up again in the narrowed
  // one.
  const std::string task = SelectedID(cboJobCode->currentIndex(), FTasks);
  LoadTaskList(*FDM, FTasks, projectID);
  FillLookupCombo(cboJobCode, FTasks);
  cboJobCode->setCurrentIndex(IndexOfID(task, FTasks));
}

void TfrmTimeSheet::SetUpWeekGrid() {
  const TConfig& c = *FConfig;
  // DefaultPrevWeek steps back seven days so the grid opens on the week before.
  const TDateTime today = Date() - (c.DefaultPrevWeek ? 7 : 0);
  {
    // Keeps the date box's signals from reaching their handlers while the date is set here.
    const QSignalBlocker block(DateEdit1);
    DateEdit1->setDate(toQDate(WeekStart(c.DayOfWeek, today)));
  }
  StringGrid1->setRowCount(c.TimesheetRows - 1);
  QStringList headers{QString::fromStdString(c.ClientTerm), QString::fromStdString(c.ProjectTerm),
                      QString::fromStdString(c.TaskTerm)};
  // Day names start after DayOfWeek and wrap from 7 to 1: DayOfWeek 3 gives 4, 5, 6, 7, 1, 2, 3;
  // DayOfWeek 7 gives 1 through 7.
  int n = c.DayOfWeek % 7 + 1;
  for (int day = 0; day < 7; ++day) {
    headers << QString::fromStdString(WeekdayName(n, 2));
    n = n % 7 + 1;
  }
  headers << QString::fromStdString(LocalizeText("Comment"));
  StringGrid1->setHorizontalHeaderLabels(headers);
}


// ---- Login -----------------------------------------------------------------------------

void TfrmTimeSheet::Login1Click() {
  if (FLoginDialog != nullptr) {  // a reconnection while the dialog is open keeps it
    FLoginDialog->raise();
    FLoginDialog->activateWindow();
    return;
  }
  auto* dialog = new TfrmLogin(*FDM, this);
  // The dialog frees itself on close; the finished handler clears FLoginDialog first.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  FLoginDialog = dialog;
  connect(dialog, &TfrmLogin::shown, this, &TfrmTimeSheet::loginDialogShown);
  // The deferred save runs after the dialog's first paint, so writing the settings does not delay
  // it.
  connect(dialog, &TfrmLogin::shown, this, [this] {
    QTimer::singleShot(0, this, [this] {  // once the dialog has been painted
      FStartShown = true;
      savePendingUserSettings();
    });
  });
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    FLoginDialog = nullptr;
    // A login that is not accepted closes the whole window.
    if (result != QDialog::Accepted) {
      close();
      return;
    }
    // The ID is read inside the handler, while the dialog still exists.
    const std::string id = dialog->LoginIDText().toStdString();
    guarded([this, &id] { loginAccepted(id); });
  });
  StartupTrace("login-dialog-created");
  dialog->open();
}

void TfrmTimeSheet::LogOut1Click() {
  // Keeping the edits cancels the logout; otherwise the role is reset to 0 and the login dialog
  // returns.
  if (!ConfirmDropEdits()) return;
  FConfig->Role = 0;
  Login1Click();
}

void TfrmTimeSheet::loginAccepted(const std::string& loginID) {
  // Edits kept over a reconnection: the session can store them now.
  if (FModified && FPrompts->ConfirmYesNo(SaveChangesQuestion(FLoadedWeek)) && !SaveWeek()) return;
  FCurrentEmployee = loginID;
  const char role = FConfig->Role;
  const bool manager = IsManagerRole(role);
  setWindowTitle(QString::fromStdString(TimeSheetCaption(role, FCurrentEmployee)));
  lblEmployee->setVisible(manager);
  cboEmployee->setVisible(manager);
  btnApprove->setVisible(manager);
  // A plain user keeps no list of a manager who logged out before: there is
  // no other employee to pick.
  if (manager)
    LoadEmployeeList(*FDM, FEmployees, false);
  else
    FEmployees.clear();
  FillLookupCombo(cboEmployee, FEmployees);
  // A non-manager has an empty list, so the index is whatever IndexOfID returns for a missing ID.
  cboEmployee->setCurrentIndex(IndexOfID(FCurrentEmployee, FEmployees));
  LoadWeek();
  FSkipDateChange = false;
  DataManager1->setEnabled(manager);
  if (FTipsPending) {
    FTipsPending = false;
    showTips();
  }
  emit loggedIn();
}


// ---- Activation, closing ------------------------------------------------------------------

bool TfrmTimeSheet::event(QEvent* event) {
  // The base class handles the event first; only activation runs FormActivate.
  const bool result = QMainWindow::event(event);
  if (event->type() == QEvent::WindowActivate) guarded([this] { FormActivate(); });
  return result;
}

void TfrmTimeSheet::FormActivate() {
  if (!FActivatedOnce) {
    // The placement and the start-up tips belong to the start: later
    // activations (after every dialog) would undo a move or bring the tips
    // back as soon as they were closed.
    FActivatedOnce = true;
    RestoreWindowPlacement(this, *FConfig);
    if (FConfig->ShowTips) {
      if (FLoginDialog != nullptr)
        FTipsPending = true;  // after the login, not over it
      else
        QTimer::singleShot(0, this, [this] { showTips(); });
      return;
    }
  }
  saveUserSettingsOnActivation();
}

void TfrmTimeSheet::saveUserSettingsOnActivation() {
  if (FStartShown) {
    FConfig->SaveUserSettings();
    return;
  }
  // The first activation comes while the login dialog is being put up, and
  // writing the file (synced to the disk) would hold back its first paint.
  // The save follows the dialog's paint, or comes a second later when no
  // dialog is on its way, and always before the window closes.
  FSettingsSavePending = true;
  if (FSettingsSaveTimer == nullptr) {
    FSettingsSaveTimer = new QTimer(this);
    FSettingsSaveTimer->setSingleShot(true);
    connect(FSettingsSaveTimer, &QTimer::timeout, this, [this] {
      FStartShown = true;
      savePendingUserSettings();
    });
  }
  // Each activation before the start is shown restarts the one-second wait.
  FSettingsSaveTimer->start(1000);
}

void TfrmTimeSheet::savePendingUserSettings() {
  // Runs at most once per pending save; stopping the timer keeps it from saving again later.
  if (!FSettingsSavePending) return;
  FSettingsSavePending = false;
  if (FSettingsSaveTimer != nullptr) FSettingsSaveTimer->stop();
  guarded([this] { FConfig->SaveUserSettings(); });
}

void TfrmTimeSheet::showTips() {
  // One tip dialog at a time, and none once closing has begun.
  if (FTipDialog != nullptr || FClosing) return;
  auto* dialog = new TTipOfTheDayDlg(StartupTips(), FConfig->StartingTip, FConfig->ShowTips, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  FTipDialog = dialog;
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    FTipDialog = nullptr;
    // The dialog's choices are stored and written when it finishes, whether accepted or not.
    FConfig->ShowTips = dialog->ShowAtStart();
    FConfig->StartingTip = static_cast<int16_t>(dialog->NextTip());
    guarded([this] { FConfig->SaveUserSettings(); });
  });
  dialog->open();
}

void TfrmTimeSheet::closeEvent(QCloseEvent* event) {
  // FClosing skips the question on later close events. If ConfirmDropEdits throws, keepOpen stays
  // false and the window closes.
  if (!FClosing && FModified) {
    bool keepOpen = false;
    guarded([&] { keepOpen = !ConfirmDropEdits(); });
    if (keepOpen) {
      event->ignore();
      return;
    }
  }
  // Pending settings are written before the placement is stored and the window closes.
  savePendingUserSettings();
  // FormClose: a placement that cannot be stored does not keep the program open.
  guarded([this] { StoreWindowPlacement(this, *FConfig); });
  FClosing = true;
  event->accept();
}

void TfrmTimeSheet::bbtnCancelClick() { close(); }
void TfrmTimeSheet::Exit1Click() { close(); }

// ---- Commands ------------------------------------------------------------------------------


void TfrmTimeSheet::report1Click() {
  // Without a data module the command does nothing.
  if (!FDM) return;
  TfrmReports form(*FConfig, *FDM, *FPrompts, this);
  form.exec();
}

void TfrmTimeSheet::Contents1Click() { ShowHelpContents(this); }
void TfrmTimeSheet::Keywordsearch1Click() { ShowHelpIndex(this); }
void TfrmTimeSheet::Hourglidewebpage1Click() { OpenShellLink(this, kProductWebPage); }
void TfrmTimeSheet::Norbeckwebsite1Click() { OpenShellLink(this, kMakerWebSite); }

void TfrmTimeSheet::Emailfeedback1Click() {
  // Opens a mail to the support address only after the user answers Yes.
  if (FPrompts->ConfirmYesNo(LocalizeText("Have you searched the help and web site before requesting support?")))
    OpenShellLink(this, QString("mailto:%1?subject=Hourglide%20feedback").arg(kSupportMailAddress));
}

void TfrmTimeSheet::OtherNorbecksoftware1Click() { ShowHelpContext(this, "Norbeck.hlp", 40); }

void TfrmTimeSheet::AboutHourglide1Click() {
  auto* box = new TAboutBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// ---- Connection state -------------------------------------------------------------------------

void TfrmTimeSheet::connectionStateChanged(TConnectionState state) {
  // Retrying starts the countdown from the data module's delay; any other state stops it.
  if (state == TConnectionState::Retrying) {
    FRetrySeconds = FDM->RetryDelaySeconds();
    FCountdown->start();
  } else {
    FCountdown->stop();
  }
  updateConnectionText();
}

void TfrmTimeSheet::updateConnectionText() { FConnection->setText(ConnectionText()); }

QString TfrmTimeSheet::ConnectionText() const {
  if (!FDM) return {};
  const TLinkClientSocket& s = FDM->LinkClientSocket1;
  // Retrying with 3 seconds left shows the retry text; at 0 it falls through to the connecting
  // text. No data module, or a state not listed, gives an empty text.
  switch (FDM->ConnectionState()) {
    case TConnectionState::Connected:
      return QString::fromStdString(ConnectedStatusText(s.Address(), s.Port()));
    case TConnectionState::Retrying:
      if (FRetrySeconds > 0) return QString::fromStdString(RetryStatusText(FRetrySeconds));
      [[fallthrough]];
    case TConnectionState::Connecting:
      return QString::fromStdString(ConnectingStatusText(s.Address(), s.Port()));
  }
  return {};
}

}  // namespace hourglide
