#include "serverlink/client/link_smart_wait.h"

#include <QTcpSocket>
#include <algorithm>

namespace hourglide {

namespace {
// Blocking slice on the socket. Qt returns as soon as data, a close or an
// error arrives, so this only bounds how late the clock is looked at.
constexpr int64_t kSliceMs = 200;

int64_t msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}
}  // namespace

TLinkSmartWait::TLinkSmartWait(QTcpSocket* socket, std::function<void()> processSocket)
    : FSocket(socket), FProcessSocket(std::move(processSocket)) {}

int TLinkSmartWait::nextSliceMs(std::chrono::steady_clock::time_point start) const {
  const auto now = std::chrono::steady_clock::now();
  int64_t slice = kSliceMs;
  if (TimeLimitMs > 0) slice = std::min(slice, TimeLimitMs - msBetween(FLastProgress, now));
  if (OnWaitProgress) {
    const int64_t untilIndicator = WaitIndicatorDelayMs - msBetween(start, now);
    // Once the indicator shows, its window is served this often.
    slice = std::min(slice, untilIndicator > 0 ? untilIndicator : WaitIndicatorIntervalMs);
  }
  return static_cast<int>(std::max<int64_t>(slice, 1));
}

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
  const auto start = std::chrono::steady_clock::now();
  FLastProgress = start;
  try {
    while (FWaiting) {
      // Data Qt has already buffered (for instance while a readyRead handler
      // further up the stack was running) is served before blocking again.
      FProcessSocket();
      if (!FWaiting) break;
      // No reply can come over a socket that is not connected.
      if (FSocket == nullptr || FSocket->state() != QAbstractSocket::ConnectedState) break;
      const auto now = std::chrono::steady_clock::now();
      if (TimeLimitMs > 0 && msBetween(FLastProgress, now) >= TimeLimitMs) {
        if (OnTimeLimit) OnTimeLimit(*this);
        break;
      }
      const int64_t elapsed = msBetween(start, now);
      if (OnWaitProgress && elapsed >= WaitIndicatorDelayMs) {
        OnWaitProgress(*this, elapsed);
        if (!FWaiting) break;
        if (FSocket->state() != QAbstractSocket::ConnectedState) break;
      }
      // Serves this socket only: new data, a close or an error are handled by
      // the socket's own signals, emitted from inside this call.
      FSocket->waitForReadyRead(nextSliceMs(start));
    }
  } catch (...) {
    // An escaping exception ends the wait; the step function reports its own.
  }
  if (OnEndOfWait) OnEndOfWait(*this);
  FWaiting = false;
  if (cursorHooks && WaitingCursor != cqNoChange && screenCursor() != noted) setScreenCursor(noted);
}

}  // namespace hourglide
