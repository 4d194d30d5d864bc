#pragma once
// TfrmLogin, the "Login Dialog": a login ID (completed from the active
// employees' IDs) and a password, checked by the server. A failed check says
// why and keeps the dialog open; a good one updates the configuration and
// closes it with the OK result.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace hourglide {

class TCompletingComboBox;
class TDM;

class TfrmLogin : public QDialog {
  Q_OBJECT
 public:
  TfrmLogin(TDM& dm, QWidget* parent = nullptr);

  // The login ID as typed (the main window's employee after a login).
  QString LoginIDText() const;

  TCompletingComboBox* LoginID;
  QLineEdit* edtPassword;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 signals:
  // Shown and filled.
  void shown();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void OKBtnClick();

  TDM& FDM;
  bool FShown = false;
};

}  // namespace hourglide
