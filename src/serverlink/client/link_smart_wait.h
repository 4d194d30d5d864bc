#pragma once
// TLinkSmartWait: the reply wait. A request that needs an answer blocks its
// caller here until a releasing reply has arrived. Meanwhile only the
// connection's own socket is served: its data is read and dispatched, so
// replies, coded messages and broadcasts are handled inside the waiting call,
// while user input, painting and timers stay queued in the event loop until
// the wait is over. The wait has no time limit; it ends on a release, when
// the socket is no longer connected, or when the step function lets an
// exception escape.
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

  // Runs the wait; returns at once when a wait is already running.
  void WaitForReply();
  // Ends a running wait once the message being dispatched is handled.
  void Release() { FWaiting = false; }

  TCursorOnQueries WaitingCursor = cqNoChange;
  std::function<void(TLinkSmartWait& Sender)> OnStartOfWait;
  std::function<void(TLinkSmartWait& Sender)> OnEndOfWait;

  // The screen cursor, for a GUI that wants the hourglass while a request
  // waits: the application fills both (QtCore has no cursor of its own).
  std::function<int()> screenCursor;
  std::function<void(int cursor)> setScreenCursor;

 private:
  QTcpSocket* FSocket;
  std::function<void()> FProcessSocket;
  bool FWaiting = false;
};

}  // namespace hourglide
