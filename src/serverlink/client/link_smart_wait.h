#pragma once
// TLinkSmartWait: the reply wait. A request that needs an answer blocks its
// caller here until a releasing reply has arrived. Meanwhile only the
// connection's own socket is served: its data is read and dispatched, so
// replies, coded messages and broadcasts are handled inside the waiting call,
// while user input, painting and timers stay queued in the event loop until
// the wait is over. The wait ends on a release, when the socket is no longer
// connected, when the step function lets an exception escape, or when the
// time limit passes without a byte from the server.
//
// A wait that lasts gets OnWaitProgress calls from inside its loop, so that a
// GUI can show a "waiting" window there, serve that window's events and offer
// to cancel (the connection's CancelWait).
#include <chrono>
#include <cstdint>
#include <functional>

class QTcpSocket;

namespace hourglide {

enum TCursorOnQueries { cqNoChange, cqHourGlass, cqSQLHourGlass };

class TLinkSmartWait {
 public:
  // Screen cursor numbers as the cursor hooks see them.
  static constexpr int crDefault = 0;
  static constexpr int crHourGlass = -11;
  static constexpr int crSQLWait = -17;

  // processSocket reads what the socket holds and dispatches the complete
  // messages; it is called before every block on the socket.
  TLinkSmartWait(QTcpSocket* socket, std::function<void()> processSocket);

  bool Waiting() const { return FWaiting; }
  // The connection replaces its socket when it changes between TCP and TLS.
  void SetSocket(QTcpSocket* socket) { FSocket = socket; }

  // Runs the wait; returns at once when a wait is already running.
  void WaitForReply();
  // Ends a running wait once the message being dispatched is handled.
  void Release() { FWaiting = false; }
  // Bytes arrived from the server: the time limit counts from now.
  void NoteProgress() { FLastProgress = std::chrono::steady_clock::now(); }

  TCursorOnQueries WaitingCursor = cqNoChange;
  std::function<void(TLinkSmartWait& Sender)> OnStartOfWait;
  std::function<void(TLinkSmartWait& Sender)> OnEndOfWait;

  // Milliseconds the server may stay silent during a wait; 0 waits without
  // limit. When they pass, OnTimeLimit runs (the connection closes itself
  // there) and the wait ends.
  int64_t TimeLimitMs = 0;
  std::function<void(TLinkSmartWait& Sender)> OnTimeLimit;

  // Called once the wait has lasted WaitIndicatorDelayMs, then again about
  // every WaitIndicatorIntervalMs until it ends, with the milliseconds since
  // the wait began. The handler runs inside the wait: it may serve a window
  // of its own and may end the wait (CancelWait); it must not issue requests.
  std::function<void(TLinkSmartWait& Sender, int64_t ElapsedMs)> OnWaitProgress;
  int64_t WaitIndicatorDelayMs = 2000;
  int64_t WaitIndicatorIntervalMs = 50;

  // The screen cursor, for a GUI that wants the hourglass while a request
  // waits: the application fills both (QtCore has no cursor of its own).
  std::function<int()> screenCursor;
  std::function<void(int cursor)> setScreenCursor;

 private:
  // How long to block on the socket before looking at the clock again.
  int nextSliceMs(std::chrono::steady_clock::time_point start) const;

  QTcpSocket* FSocket;
  std::function<void()> FProcessSocket;
  bool FWaiting = false;
  std::chrono::steady_clock::time_point FLastProgress;
};

}  // namespace hourglide
