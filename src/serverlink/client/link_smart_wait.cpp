#include "serverlink/client/link_smart_wait.h"

#include <QTcpSocket>

namespace hourglide {

namespace {
// Blocking slice on the socket. Qt returns as soon as data, a close or an
// error arrives, so this only bounds how long a missed wake-up could last.
constexpr int kSliceMs = 200;
}  // namespace

TLinkSmartWait::TLinkSmartWait(QTcpSocket* socket, std::function<void()> processSocket)
    : FSocket(socket), FProcessSocket(std::move(processSocket)) {}

void TLinkSmartWait::WaitForReply() {
  if (FWaiting) return;

  int noted = crDefault;
  const bool cursorHooks = screenCursor && setScreenCursor;
  if (cursorHooks) {
    noted = screenCursor();
    if (WaitingCursor == cqHourGlass && noted != crHourGlass) setScreenCursor(crHourGlass);
    if (WaitingCursor == cqSQLHourGlass && noted != crSQLWait) setScreenCursor(crSQLWait);
  }

  if (OnStartOfWait) OnStartOfWait(*this);
  FWaiting = true;
  try {
    while (FWaiting) {
      // Data Qt has already buffered (for instance while a readyRead handler
      // further up the stack was running) is served before blocking again.
      FProcessSocket();
      if (!FWaiting) break;
      // No reply can come over a socket that is not connected.
      if (FSocket == nullptr || FSocket->state() != QAbstractSocket::ConnectedState) break;
      // Serves this socket only: new data, a close or an error are handled by
      // the socket's own signals, emitted from inside this call.
      FSocket->waitForReadyRead(kSliceMs);
    }
  } catch (...) {
    // An escaping exception ends the wait; the step function reports its own.
  }
  if (OnEndOfWait) OnEndOfWait(*this);
  FWaiting = false;
  if (cursorHooks && WaitingCursor != cqNoChange && screenCursor() != noted) setScreenCursor(noted);
}

}  // namespace hourglide
