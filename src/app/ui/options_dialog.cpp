/*
 * Builds the Configuration dialog. It has a tab control whose Timesheet page holds a four-column
 * week grid, with the first three columns edited through lookup combo boxes, and whose Network
 * page holds an address field. The constructor hides the unused pages, loads the shared options
 * and fills the grid and the address through RefreshOptions. The lookup lists and column headers
 * are loaded on the first show only. OK writes the grid to the default sheet file and the address
 * to the user settings before accepting. Every close passes through done, which stores the window
 * placement.
 */
#include "app/ui/options_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "app/core/config.h"
#include "app/core/prompts.h"
#include "app/core/week_sheet.h"
#include "app/data/dm.h"
#include "app/data/lookup_lists.h"
#include "app/ui/cell_drop_downs.h"
#include "app/ui/desktop_hooks.h"
#include "app/ui/week_grid.h"
#include "app/ui/lookup_combo.h"
#include "desktop/controls/button_icons.h"
#include "desktop/controls/column_combo_box.h"
#include "desktop/platform/help.h"

namespace hourglide {

namespace {

// Grid columns, matching the four header labels set in FormActivate: client, project, task and
// comment.
constexpr int kSheetColumns = 4;

}  // namespace

TfrmOptions::TfrmOptions(TDM& dm, QWidget* parent) : QDialog(parent), FDM(dm) {
  setObjectName("frmOptions");
  setWindowTitle("Configuration");
  QFont font("Arial");
  font.setPixelSize(15);
  setFont(font);
  SetHelpContext(this, kHelpConfiguration);

  // All five pages are added here, but the constructor later hides General, Reporting and Terms.
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setUsesScrollButtons(false);
  tabTimeSheet = new QWidget;
  tabTimeSheet->setObjectName("tabTimeSheet");
  tabNetwork = new QWidget;
  tabNetwork->setObjectName("tabNetwork");
  tabGen = new QWidget;
  tabGen->setObjectName("tabGen");
  tabReport = new QWidget;
  tabReport->setObjectName("tabReport");
  tabTerms = new QWidget;
  tabTerms->setObjectName("tabTerms");
  PageControl1->addTab(tabGen, "General");
  PageControl1->addTab(tabTimeSheet, "&Timesheet");
  PageControl1->addTab(tabReport, "Reporting");
  PageControl1->addTab(tabNetwork, "&Network");
  PageControl1->addTab(tabTerms, "Terms");
  SetHelpContext(tabTimeSheet, kHelpConfigTimesheet);
  SetHelpContext(tabNetwork, kHelpConfigNetwork);

  sgSSheet = new TWeekGrid(kSheetColumns, tabTimeSheet);
  sgSSheet->setObjectName("sgSSheet");
  sgSSheet->setRowCount(10);
  for (int c = 0; c < kSheetColumns; ++c) sgSSheet->setColumnWidth(c, 82);
  sgSSheet->horizontalHeader()->setStretchLastSection(true);
  // The three combo boxes live on the grid's viewport. FDropDowns ties each one to its column key.
  cboClient = new TColumnComboBox(sgSSheet->viewport());
  cboClient->setObjectName("cboClient");
  cboClient->setMinimumWidth(81);
  cboAccount = new TColumnComboBox(sgSSheet->viewport());
  cboAccount->setObjectName("cboAccount");
  cboAccount->setMinimumWidth(89);
  cboJobCode = new TColumnComboBox(sgSSheet->viewport());
  cboJobCode->setObjectName("cboJobCode");
  cboJobCode->setMinimumWidth(81);
  for (TColumnComboBox* box : {cboClient, cboAccount, cboJobCode}) box->SetDropDownHeight(200);
  // btnOKClick calls FDropDowns->Exit() before reading the grid rows.
  FDropDowns = new TCellDropDowns(
      sgSSheet, {{kClientColumn, cboClient}, {kProjectColumn, cboAccount}, {kTaskColumn, cboJobCode}}, this);
  auto* sheetLayout = new QVBoxLayout(tabTimeSheet);
  sheetLayout->setContentsMargins(6, 6, 6, 6);
  sheetLayout->addWidget(sgSSheet);

  auto* ipLabel = new QLabel("&IP Address:", tabNetwork);
  edtIPAddr = new QLineEdit(tabNetwork);
  edtIPAddr->setObjectName("edtIPAddr");
  ipLabel->setBuddy(edtIPAddr);
  auto* netLayout = new QHBoxLayout;
  netLayout->addWidget(ipLabel);
  netLayout->addWidget(edtIPAddr, 1);
  auto* netPage = new QVBoxLayout(tabNetwork);
  netPage->setContentsMargins(16, 16, 16, 16);
  netPage->addLayout(netLayout);
  netPage->addStretch(1);

  btnOK = new QPushButton(StandardButtonIcon(QStyle::SP_DialogOkButton), "&OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setToolTip("Save changes");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(StandardButtonIcon(QStyle::SP_DialogCancelButton), "&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setToolTip("Don't save changes");
  btnHelp = new QPushButton(StandardButtonIcon(QStyle::SP_DialogHelpButton), "&Help", this);
  btnHelp->setObjectName("btnHelp");
  // btnHelp gets no help context of its own; clicking it opens the dialog's help topic directly.
  for (QPushButton* b : {btnOK, btnCancel}) SetHelpContext(b, kHelpConfigButtons);
  // If saving throws a std::exception, the error is shown and accept() is skipped. The edits
  // therefore stay in the dialog and can be retried.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      btnOKClick();
    } catch (const std::exception& e) {
      FDM.Prompts().ShowError(e.what());  // the dialog stays open
    }
  });
  // reject() still passes through done, so the placement is stored on Cancel too, while the sheet
  // and the address are not written.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(PageControl1, 1);
  layout->addLayout(buttons);
  resize(371, 347);

  // FormCreate
  TConfig& config = FDM.Config();
  TranslateWindow(this, config);
  // setTabVisible takes an index, hence the indexOf lookups. After this only Timesheet and Network
  // remain visible.
  for (QWidget* hidden : {tabGen, tabReport, tabTerms}) PageControl1->setTabVisible(PageControl1->indexOf(hidden), false);
  // The shared options are loaded before RefreshOptions reads config.UserDir and config.IPAddr.
  config.LoadSharedOptions();
  PageControl1->setCurrentWidget(tabTimeSheet);
  RefreshOptions();
}

void TfrmOptions::RefreshOptions() {
  TConfig& config = FDM.Config();
  const std::vector<TSheetRow> sheet = ReadDefaultSheet(DefaultSheetFile(config.UserDir));
  // The grid is replaced when the file yields rows or exists at all. An existing but empty file
  // therefore clears the grid, while a missing file leaves the grid's current contents untouched.
  if (!sheet.empty() || std::filesystem::exists(DefaultSheetFile(config.UserDir))) {
    std::vector<std::vector<std::string>> rows;
    // Each TSheetRow is copied cell by cell into a string vector through its begin/end range.
    for (const TSheetRow& row : sheet) rows.emplace_back(row.begin(), row.end());
    sgSSheet->SetRows(rows, 1);
  }
  edtIPAddr->setText(QString::fromStdString(config.IPAddr));
}

void TfrmOptions::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs on every show. The guard makes the lookup lists and placement load once per
  // dialog.
  if (FActivated) return;
  FActivated = true;
  FormActivate();
}

void TfrmOptions::FormActivate() {
  TConfig& config = FDM.Config();
  RestoreWindowPlacement(this, config);
  LoadClientList(FDM, FClients);
  FillLookupCombo(cboClient, FClients);
  LoadProjectList(FDM, FProjects, "");
  FillLookupCombo(cboAccount, FProjects);
  LoadTaskList(FDM, FTasks, "");
  FillLookupCombo(cboJobCode, FTasks);
  // The first three headers come from the configured terms, so renamed client, project and task
  // terms show here. Only "Comment" goes through LocalizeText.
  sgSSheet->setHorizontalHeaderLabels({QString::fromStdString(config.ClientTerm),
                                       QString::fromStdString(config.ProjectTerm),
                                       QString::fromStdString(config.TaskTerm),
                                       QString::fromStdString(LocalizeText("Comment"))});
}

void TfrmOptions::btnOKClick() {
  TConfig& config = FDM.Config();
  // Exit runs before Rows() is read, so the drop-downs are left before the grid contents are
  // taken.
  FDropDowns->Exit();
  std::vector<TSheetRow> rows;
  for (const auto& row : sgSSheet->Rows()) {
    TSheetRow sheetRow;
    // At most sheetRow.size() cells are copied. A longer grid row is cut off, and a shorter one
    // leaves the remaining cells at their defaults.
    for (size_t k = 0; k < sheetRow.size() && k < row.size(); ++k) sheetRow[k] = row[k];
    rows.push_back(std::move(sheetRow));
  }
  // The sheet is written before the settings. If WriteDefaultSheet throws, neither the address nor
  // the settings are saved and the dialog stays open.
  WriteDefaultSheet(DefaultSheetFile(config.UserDir), rows);
  config.IPAddr = edtIPAddr->text().toStdString();
  config.SaveUserSettings();
  // accept() is reached only after both writes have returned without throwing.
  accept();
}

void TfrmOptions::btnHelpClick() { ShowHelpContext(this, "Hourglide.hlp", kHelpConfiguration); }

void TfrmOptions::done(int result) {
  // FormClose: the placement is stored after OK and Cancel alike; a failure
  // to store it is shown and the dialog closes all the same.
  try {
    StoreWindowPlacement(this, FDM.Config());
  } catch (const std::exception& e) {
    FDM.Prompts().ShowError(e.what());
  }
  QDialog::done(result);
}

}  // namespace hourglide
