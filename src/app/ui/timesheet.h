#pragma once
// TfrmTimeSheet, the main window ("Timesheet entry screen"): the week start
// date, the employee picker and "&Approve" for managers, the week grid, "&Save"
// and "&Cancel", the menus, and a status bar that shows the connection. It
// creates the configuration, owns the data module, runs the set-up after each
// connection and the login, and shows the start-up tips.
//
// The week grid's editing, loading and saving and the configuration dialog
// come with their own windows; their entry points are here.
#include <QMainWindow>

#include <memory>
#include <string>

#include "app/core/lookup_items.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

namespace hourglide {

class TColumnComboBox;
class TConfig;
class TDM;
class TDateEdit;
class TfrmLogin;
class TPrompts;
class TTipOfTheDayDlg;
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
  QTableWidget* StringGrid1;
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
  void showTips();
  void loginAccepted(const std::string& loginID);
  void cboEmployeeClick();
  void connectionStateChanged(TConnectionState state);
  void updateConnectionText();
  // Runs a command; an error goes to the error display.
  template <class F>
  void guarded(F&& command);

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
  TfrmLogin* FLoginDialog = nullptr;
  TTipOfTheDayDlg* FTipDialog = nullptr;
  bool FActivatedOnce = false;
  bool FTipsPending = false;
  bool FClosing = false;
  QLabel* FConnection;
  QTimer* FCountdown;
  int FRetrySeconds = 0;
};

}  // namespace hourglide
