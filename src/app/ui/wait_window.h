#pragma once
// TWaitWindow: the small "Waiting for the server…" window of a request that
// has waited about two seconds. It is shown from inside the reply wait and
// takes the input while the wait runs (the other windows are blocked);
// Cancel closes the connection, which ends the wait with an error, and the
// data module's reconnect brings the client back.
#include <QDialog>

class QLabel;
class QPushButton;

namespace hourglide {

class TLinkClientSocket;

class TWaitWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TWaitWindow(QWidget* parent = nullptr);

  // Hooks the window into the connection's reply wait.
  void Attach(TLinkClientSocket& socket);
  // From inside the wait: shows the window, serves its events.
  void Progress(TLinkClientSocket& socket, qint64 elapsedMs);
  // The wait is over.
  void Finish();

  QLabel* lblWaiting;
  QLabel* lblElapsed;
  QPushButton* btnCancel;

 protected:
  void reject() override;  // Escape and the close box act as Cancel

 private:
  void prepareToShow();

  TLinkClientSocket* FSocket = nullptr;
  QLabel* FPicture;
  bool FCancelRequested = false;
  bool FPrepared = false;
};

}  // namespace hourglide
