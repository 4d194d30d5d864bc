#include "app/ui/wait_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/controls/button_icons.h"
#include "serverlink/client/link_client_socket.h"
#include "serverlink/client/link_smart_wait.h"

namespace hourglide {

TWaitWindow::TWaitWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("frmWaiting");
  setWindowTitle("Hourglide");
  // Modal: while the wait serves this window, no other window takes input.
  setModal(true);
  lblWaiting = new QLabel(QString::fromUtf8("Waiting for the server\u2026"), this);
  lblWaiting->setObjectName("lblWaiting");
  lblElapsed = new QLabel(this);
  lblElapsed->setObjectName("lblElapsed");
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setDefault(true);
  connect(btnCancel, &QPushButton::clicked, this, &TWaitWindow::reject);

  FPicture = new QLabel(this);
  FPicture->setFixedSize(32, 32);
  auto* texts = new QVBoxLayout;
  texts->addWidget(lblWaiting);
  texts->addWidget(lblElapsed);
  auto* top = new QHBoxLayout;
  top->addWidget(FPicture, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

void TWaitWindow::prepareToShow() {
  // The pictures are read when the window is first needed: the window is
  // made at the program's start, and most runs never wait that long.
  if (FPrepared) return;
  FPrepared = true;
  btnCancel->setIcon(StandardButtonIcon(QStyle::SP_DialogCancelButton));
  FPicture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
  setFixedSize(sizeHint().expandedTo(QSize(280, 0)));
}

void TWaitWindow::Attach(TLinkClientSocket& socket) {
  TLinkSmartWait& wait = socket.SmartWait();
  wait.OnWaitProgress = [this, &socket](TLinkSmartWait&, int64_t elapsedMs) { Progress(socket, elapsedMs); };
  wait.OnEndOfWait = [this](TLinkSmartWait&) { Finish(); };
}

void TWaitWindow::Progress(TLinkClientSocket& socket, qint64 elapsedMs) {
  FSocket = &socket;
  lblElapsed->setText(QString("%1 s").arg(elapsedMs / 1000));
  if (!isVisible()) {
    FCancelRequested = false;
    prepareToShow();
    show();
    raise();
    activateWindow();
  }
  // Socket notifications stay with the wait; this serves the window (and
  // paints the others, whose input the modal window blocks).
  QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  if (FCancelRequested) {
    FCancelRequested = false;
    socket.CancelWait();
  }
}

void TWaitWindow::Finish() {
  FSocket = nullptr;
  if (isVisible()) hide();
}

void TWaitWindow::reject() {
  // The connection is closed from the wait's own loop, not from inside the
  // click: the wait is the one that may end itself.
  if (FSocket != nullptr) FCancelRequested = true;
}

}  // namespace hourglide
