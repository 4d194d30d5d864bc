/*
 * Drives a timing run from an environment variable. Once the login dialog is shown, the hook
 * prints the resident memory, fills in and submits the login. After the login it prints the memory
 * again and quits the application.
 */
#include "app/ui/bench_hook.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "app/ui/login_dialog.h"
#include "app/ui/timesheet.h"
#include "common/process_status.h"
#include "common/startup_trace.h"
#include "desktop/controls/completing_combo_box.h"

namespace hourglide {

namespace {
// Returns the process's resident set in kilobytes, read from its VmRSS entry.
long residentKB() { return static_cast<long>(ProcStatusBytes("VmRSS") / 1024); }
}  // namespace

void AttachBenchHook(TfrmTimeSheet& form) {
  const QString login = qEnvironmentVariable("HOURGLIDE_BENCH_LOGIN");
  if (login.isEmpty()) return;
  const QString id = login.section(':', 0, 0);
  // Everything after the first colon is the password, so a password may contain colons. Without a
  // colon the password is empty.
  const QString password = login.section(':', 1);
  QObject::connect(&form, &TfrmTimeSheet::loginDialogShown, &form, [&form, id, password] {
    // Once the dialog has been painted.
    QTimer::singleShot(0, &form, [&form, id, password] {
      StartupTrace("login-dialog-painted");
      std::printf("login-dialog %ld\n", residentKB());
      std::fflush(stdout);
      // If the dialog is already gone, only the memory line is printed.
      if (TfrmLogin* dialog = form.LoginDialog()) {
        dialog->LoginID->setEditText(id);
        dialog->edtPassword->setText(password);
        dialog->OKBtn->click();
      }
    });
  });
  QObject::connect(&form, &TfrmTimeSheet::loggedIn, &form, [&form] {
    // Quitting is deferred to the next event-loop turn, so the handling of loggedIn returns before
    // the event loop ends.
    QTimer::singleShot(0, &form, [] {
      std::printf("logged-in %ld\n", residentKB());
      std::fflush(stdout);
      QApplication::quit();
    });
  });
}

}  // namespace hourglide
