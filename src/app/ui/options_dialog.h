#pragma once
// TfrmOptions, the "Configuration" dialog: the default sheet (the lines that
// pre-fill a week without entries) on the "Timesheet" page and the server
// address on the "Network" page. OK writes both; Cancel writes nothing. The
// new address takes effect at the next start.
#include <QDialog>

#include "app/core/lookup_items.h"

class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace hourglide {

class TCellDropDowns;
class TColumnComboBox;
class TDM;
class TWeekGrid;

class TfrmOptions : public QDialog {
  Q_OBJECT
 public:
  // FormCreate: hides the unused pages, reads the shared options, loads the
  // default sheet and the address.
  TfrmOptions(TDM& dm, QWidget* parent = nullptr);

  void RefreshOptions();
  void btnOKClick();
  void btnHelpClick();

  QTabWidget* PageControl1;
  QWidget* tabTimeSheet;
  QWidget* tabNetwork;
  QWidget* tabGen;
  QWidget* tabReport;
  QWidget* tabTerms;
  TWeekGrid* sgSSheet;
  TColumnComboBox* cboClient;
  TColumnComboBox* cboAccount;
  TColumnComboBox* cboJobCode;
  QLineEdit* edtIPAddr;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void FormActivate();

  TDM& FDM;
  TCellDropDowns* FDropDowns;
  TLookupItems FClients, FProjects, FTasks;
  bool FActivated = false;
};

}  // namespace hourglide
