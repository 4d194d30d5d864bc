#pragma once
// TfrmTimeSheet, the main window ("Timesheet entry screen"): the week start
// date, the employee picker and "&Approve" for managers, the week grid, "&Save"
// and "&Cancel", the menus, and a status bar that shows the connection. It
// creates the configuration, owns the data module, runs the set-up after each
// connection and the login, and shows the start-up tips.
//
// The week grid's handlers (loading, editing, saving, approving, the
// configuration dialog and the guard of unsaved edits) live in
// timesheet_week.cpp over the Qt-free rules of app/core/week_*.h.
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

#include "app/core/lookup_items.h"
#include "app/core/week_sheet.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

namespace hourglide {

class TCellDropDowns;
class TColumnComboBox;
class TConfig;
class TDM;
class TDateEdit;
class TfrmLogin;
class TPrompts;
class TTipOfTheDayDlg;
class TWaitWindow;
class TWeekGrid;
class TWeekTotalsView;
enum class TConnectionState;

struct TTimeSheetOptions {
  // Folder of the program and per-user folder; empty: the program's folder
  // and <application-data folder>/Norbeck/.
  std::string AppPath;
  std::string UserDir;
  int Port = 9000;
  // Where messages and questions go; nullptr: message boxes.
  TPrompts* Prompts = nullptr;
};

// The employee picker's label: the configured term with an access key on its
// first letter that the window does not use already (any "&" in the term shows
// as such).
QString EmployeeLabelText(const std::string& term);

class TfrmTimeSheet : public QMainWindow {
  Q_OBJECT
 public:
  // FormCreate: creates the configuration (reading both files).
  explicit TfrmTimeSheet(const TTimeSheetOptions& options = {});
  // FormDestroy: the data module goes first (it records the logout), then
  // the configuration.
  ~TfrmTimeSheet() override;

  // Start-up step 4: creates the data module, which starts connecting.
  void CreateDataModule();

  // ---- Operations other parts call ---------------------------------------------
  void PrepareAfterConnect();
  void LoadLookupLists();
  void SetUpWeekGrid();
  void LoadWeek();
  void FilterTasksByProject(const std::string& projectID);

  // ---- Commands ---------------------------------------------------------------------
  void Login1Click();
  void LogOut1Click();
  void Configuration1Click();
  void report1Click();
  void Contents1Click();
  void Keywordsearch1Click();
  void Hourglidewebpage1Click();
  void Norbeckwebsite1Click();
  void Emailfeedback1Click();
  void OtherNorbecksoftware1Click();
  void AboutHourglide1Click();
  void Exit1Click();
  void bbtnCancelClick();
  void bbtnSaveClick();
  void btnApproveClick();
  void Addrow1Click();
  void Deleterow1Click();
  void DateEdit1Change();
  void cboEmployeeClick();

  // ---- The week ---------------------------------------------------------------------
  // The grid's lines as they stand (an open cell editor included).
  TWeekLines GridLines() const;
  // Unsaved edits in the grid.
  bool Modified() const { return FModified; }
  // The week and employee the grid shows (what a save writes); WeekLoaded
  // is false before the first load and after a load that failed.
  bool WeekLoaded() const { return FWeekLoaded; }
  TDateTime LoadedWeek() const { return FLoadedWeek; }
  const std::string& LoadedEmployee() const { return FLoadedEmployee; }
  // Saves the grid; false when it was refused (the reason was shown).
  bool SaveWeek();
  // Asks whether to save unsaved edits before they would be dropped; false
  // when the user cancels or the save fails (the edits then stay).
  bool ConfirmDropEdits();

  // ---- State --------------------------------------------------------------------------
  TConfig& Config() { return *FConfig; }
  TDM* DM() { return FDM.get(); }
  const std::string& CurrentEmployee() const { return FCurrentEmployee; }
  // The open login dialog, or nullptr.
  TfrmLogin* LoginDialog() const { return FLoginDialog; }
  TTipOfTheDayDlg* TipDialog() const { return FTipDialog; }
  QString ConnectionText() const;
  const TLookupItems& ClientItems() const { return FClients; }
  const TLookupItems& ProjectItems() const { return FProjects; }
  const TLookupItems& TaskItems() const { return FTasks; }
  const TLookupItems& EmployeeItems() const { return FEmployees; }

  // ---- Controls -----------------------------------------------------------------------
  QLabel* Label1;
  TDateEdit* DateEdit1;
  QLabel* lblEmployee;
  TColumnComboBox* cboEmployee;
  QPushButton* btnApprove;
  TWeekGrid* StringGrid1;
  TWeekTotalsView* WeekTotals;
  TCellDropDowns* DropDowns;
  QPushButton* bbtnSave;
  QPushButton* bbtnCancel;
  TColumnComboBox* cboClient;
  TColumnComboBox* cboAccount;
  TColumnComboBox* cboJobCode;
  QAction* Login1;
  QAction* LogOut1;
  QAction* Exit1;
  QAction* DataManager1;
  QAction* Configuration1;
  QAction* report1;
  QAction* Contents1;
  QAction* Keywordsearch1;
  QAction* Hourglidewebpage1;
  QAction* Norbeckwebsite1;
  QAction* Emailfeedback1;
  QAction* OtherNorbecksoftware1;
  QAction* AboutHourglide1;
  QMenu* PopupMenu1;
  QAction* Addrow1;
  QAction* Deleterow1;
  // The "Waiting for the server…" window of a request that takes long.
  TWaitWindow* WaitWindow() const { return FWaitWindow; }

 signals:
  // The login dialog is on the screen with its IDs loaded.
  void loginDialogShown();
  // A login was accepted and the window set up for it.
  void loggedIn();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void FormActivate();
  void saveUserSettingsOnActivation();
  void savePendingUserSettings();
  void showTips();
  void loginAccepted(const std::string& loginID);
  // The week grid's signals, shortcuts and drop-downs (timesheet_week.cpp).
  void buildWeekGrid();
  // Insert and Ctrl+Delete: "&Add row" and "&Delete row" for the current row.
  void buildRowKeys();
  void setModified(bool modified);
  void updateTotals(int typingRow = -1, int typingColumn = -1, const QString& typing = {});
  void cboAccountExit(int row, int column, const QString& id);
  void runStatements(const std::vector<std::string>& statements);
  void setPickerDate(TDateTime day);
  void installWaitWindow();
  TDateTime pickerDate() const;
  void connectionStateChanged(TConnectionState state);
  void updateConnectionText();
  // Runs a command; an error goes to the error display.
  void guarded(const std::function<void()>& command);

  std::unique_ptr<TPrompts> FOwnPrompts;
  TPrompts* FPrompts;
  std::unique_ptr<TConfig> FConfig;
  std::unique_ptr<TDM> FDM;
  int FPort;

  std::string FCurrentEmployee;
  int FMenuRow = 0;
  int FMenuCol = 0;
  bool FSkipDateChange = false;

  TLookupItems FClients, FProjects, FTasks, FEmployees;
  // Every active task: the lookup list narrows to a project while a save
  // checks each line's task against all of them.
  TLookupItems FAllTasks;
  std::string FFilteredProject;
  bool FModified = false;
  bool FWeekLoaded = false;
  TDateTime FLoadedWeek = 0;
  std::string FLoadedEmployee;
  TWaitWindow* FWaitWindow = nullptr;
  TfrmLogin* FLoginDialog = nullptr;
  TTipOfTheDayDlg* FTipDialog = nullptr;
  bool FActivatedOnce = false;
  bool FTipsPending = false;
  bool FClosing = false;
  // Start-up: the per-user settings of the first activation wait for the
  // login dialog's first paint (saveUserSettingsOnActivation).
  bool FStartShown = false;
  bool FSettingsSavePending = false;
  QTimer* FSettingsSaveTimer = nullptr;
  QLabel* FConnection;
  QTimer* FCountdown;
  int FRetrySeconds = 0;
};

}  // namespace hourglide
