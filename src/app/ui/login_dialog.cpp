/*
 * Builds the login dialog and runs it in two phases. On the first show, FormShow fills the login
 * ID box from the data module and proposes the last login. On OK, OKBtnClick has the data module
 * check the ID and password. A failure is reported and the dialog stays open. Otherwise the login
 * is recorded in the configuration, the user settings are saved and the dialog is accepted.
 */
#include "app/ui/login_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/config.h"
#include "app/core/login_rules.h"
#include "app/core/prompts.h"
#include "app/data/dm.h"
#include "common/startup_trace.h"
#include "desktop/controls/completing_combo_box.h"
#include "desktop/platform/help.h"

namespace hourglide {

TfrmLogin::TfrmLogin(TDM& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FDM(dm) {
  setObjectName("frmLogin");
  setWindowTitle("Login Dialog");
  QFont f("Arial");
  f.setPixelSize(15);  // Arial 11 points
  setFont(f);

  auto* lblLoginID = new QLabel("Enter &LoginID:", this);
  lblLoginID->setObjectName("lblLoginID");
  LoginID = new TCompletingComboBox(this);
  LoginID->setObjectName("LoginID");
  lblLoginID->setBuddy(LoginID);
  auto* Label1 = new QLabel("Enter &password:", this);
  Label1->setObjectName("Label1");
  edtPassword = new QLineEdit(this);
  edtPassword->setObjectName("edtPassword");
  edtPassword->setEchoMode(QLineEdit::Password);
  Label1->setBuddy(edtPassword);

  OKBtn = new QPushButton("&OK", this);
  OKBtn->setObjectName("OKBtn");
  QFont bold = OKBtn->font();
  bold.setBold(true);
  OKBtn->setFont(bold);
  OKBtn->setDefault(true);
  // The platform's own cancel button, caption and picture.
  QDialogButtonBox platform;
  QPushButton* standard = platform.addButton(QDialogButtonBox::Cancel);
  CancelBtn = new QPushButton(standard->icon(), standard->text(), this);
  CancelBtn->setObjectName("CancelBtn");
  // Both buttons are at least 75 pixels wide so that they match.
  for (QPushButton* b : {OKBtn, CancelBtn}) b->setMinimumWidth(75);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addSpacing(8);
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 9, 8, 5);
  layout->setSpacing(2);
  layout->addWidget(lblLoginID);
  layout->addWidget(LoginID);
  layout->addSpacing(8);
  layout->addWidget(Label1);
  layout->addWidget(edtPassword);
  layout->addSpacing(16);
  layout->addLayout(buttons);
  SetHelpContext(this, kHelpLogin);
  setMinimumWidth(233);
  resize(QSize(233, 150).expandedTo(sizeHint()));

  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmLogin::LoginIDText() const { return LoginID->currentText(); }

void TfrmLogin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The dialog may be shown more than once, but the filling and the shown signal happen only on
  // the first show.
  if (!FShown) {
    FShown = true;
    FormShow();
    // shown is emitted after the filling, so listeners find the IDs already loaded.
    emit shown();
  }
}

void TfrmLogin::FormShow() {
  StartupTrace("login-dialog-showing");
  // The items go in first: filling an editable box replaces its text.
  LoginID->setUpdatesEnabled(false);
  LoginID->clear();
  for (const std::string& id : FDM.LoadLoginIDs()) LoginID->addItem(QString::fromStdString(id));
  LoginID->setUpdatesEnabled(true);
  // No item is selected, and the last login is set as plain text, so it need not appear in the
  // list.
  LoginID->setCurrentIndex(-1);
  LoginID->setEditText(QString::fromStdString(FDM.Config().LastLogin));
  StartupTrace("login-ids-loaded");
  edtPassword->clear();
  // The focus goes to the ID box when no ID is remembered, and otherwise to the password.
  if (LoginID->currentText().isEmpty())
    LoginID->setFocus();
  else
    edtPassword->setFocus();
}

void TfrmLogin::OKBtnClick() {
  const std::string id = LoginIDText().toStdString();
  TLoginCheck check;
  try {
    check = FDM.CheckLogin(id, edtPassword->text().toStdString());
  } catch (const std::exception& e) {
    FDM.Prompts().ShowError(e.what());
    return;
  }
  // An empty failure text means the check passed.
  const std::string failure = LoginFailureText(check);
  if (!failure.empty()) {
    FDM.Prompts().ShowMessage(failure);
    // The password is selected so that retyping replaces it.
    edtPassword->selectAll();
    edtPassword->setFocus();
    return;
  }
  TConfig& config = FDM.Config();
  // The login is recorded with the role the check returned before the settings are saved.
  AcceptLogin(config, id, check.Role);
  try {
    config.SaveUserSettings();
  } catch (const std::exception& e) {
    // The login stands; only the ID offered next time is lost.
    FDM.Prompts().ShowError(e.what());
  }
  accept();
}

}  // namespace hourglide
