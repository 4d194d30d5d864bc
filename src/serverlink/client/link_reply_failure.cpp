// TLinkClientSocket against a server that fails: the reply wait's time limit,
// its cancel, and the end of a connection whose stream cannot be read. Each
// closes the connection and empties the receive buffer, since the stream can
// no longer be trusted to be in step, and the waiting request learns why.
#include <string>

#include "common/number_text.h"
#include "serverlink/client/link_client_socket.h"
#include "serverlink/codec/link_limits.h"

namespace hourglide {

int TLinkClientSocket::ReplyTimeout() const { return static_cast<int>(FSmartWait->TimeLimitMs / 1000); }

void TLinkClientSocket::SetReplyTimeout(int seconds) {
  FSmartWait->TimeLimitMs = seconds > 0 ? int64_t{seconds} * 1000 : 0;
}

std::size_t TLinkClientSocket::MaxInflatedSize() const { return FTransform.MaxInflatedSize; }

void TLinkClientSocket::SetMaxInflatedSize(std::size_t bytes) { FTransform.MaxInflatedSize = bytes; }

void TLinkClientSocket::CancelWait() {
  if (!Waiting()) return;
  failConnectionReporting("The wait for the server was cancelled; the connection was closed.");
}

void TLinkClientSocket::failConnection(const std::string& reason) {
  const bool waiting = Waiting();
  if (waiting && FWaitFailure.empty()) FWaitFailure = reason;
  FCloseReason = reason;
  FMessageStack.Clear();
  try {
    closeSocket(true);
  } catch (...) {
    // An OnDisconnect handler failed; the wait must end all the same.
    ReleaseReplyWait();
    if (!waiting) report(reason);
    throw;
  }
  ReleaseReplyWait();
  // With a request waiting, the request reports it (as its error); otherwise
  // nobody would learn why the connection went.
  if (!waiting) report(reason);
}

void TLinkClientSocket::failConnectionReporting(const std::string& reason) {
  // Called from a window's click or from the wait loop: an application
  // handler's failure is reported here, not thrown into the caller.
  try {
    failConnection(reason);
  } catch (const std::exception& e) {
    report(e);
  }
}

void TLinkClientSocket::failUnreadableReply(const std::string& cause) {
  failConnection("The server's reply could not be read (the connection was closed): " + cause);
}

void TLinkClientSocket::installReplyLimits() {
  SetReplyTimeout(kLinkDefaultReplyTimeoutSeconds);
  FSmartWait->OnTimeLimit = [this](TLinkSmartWait& wait) {
    const int64_t seconds = (wait.TimeLimitMs + 999) / 1000;
    const std::string reason = "The server did not answer within " + IntToStr(seconds) +
                               (seconds == 1 ? " second" : " seconds") + "; the connection was closed.";
    failConnectionReporting(reason);
  };
}

}  // namespace hourglide
