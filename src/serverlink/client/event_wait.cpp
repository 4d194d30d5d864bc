/*
 * Waits on the Qt event loop for a client socket to settle and turns failures into command-line
 * text. A polling loop bounded by a timer does the waiting. ConnectAndWait picks an address or a
 * host name, wraps the socket's own error handler for one connect attempt, and puts that handler
 * back afterwards. It then words the outcome from the error code it captured.
 */
#include "serverlink/client/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>

#include "serverlink/client/link_client_socket.h"

namespace hourglide {

bool ServeEventsUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer tick;  // wakes the loop now and then, so that the limit is seen
  // Without the ticks, a WaitForMoreEvents call could sleep well past limitMs when nothing else
  // happens; with them, the overshoot is about one 50 ms tick.
  tick.start(50);
  while (!done()) {
    if (elapsed.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

std::string SocketErrorText(int code) {
  switch (code) {
    case 10061: return "connection refused (is hourglide-server running there?)";
    case 10065: return "host unreachable";
    case 10060: return "timed out";
    case 11001: return "host not found";
    case 10053:
    case 10054: return "the server closed the connection";
    default: return "socket error " + std::to_string(code);
  }
}

std::string ConnectAndWait(TLinkClientSocket& socket, const std::string& host, int port, int limitMs) {
  QHostAddress address;
  // Only a literal IPv4 address goes in as the Address; a name, or an IPv6 literal, goes in as the
  // Host.
  if (address.setAddress(QString::fromStdString(host)) && address.protocol() == QAbstractSocket::IPv4Protocol)
    socket.SetAddress(host);
  else
    socket.SetHost(host);
  socket.SetPort(port);
  int error = 0;
  const TLinkClientSocket::TSocketErrorEvent own = socket.OnError;
  // The lambda captures the locals error and own by reference. It stays installed only until the
  // wait ends, when own is put back.
  socket.OnError = [&error, &own](TLinkClientSocket& sender, TErrorEvent kind, int& code) {
    error = code;
    if (own) own(sender, kind, code);
  };
  socket.SetActive(true);
  // Stops at the first of three things: connected, an error reported, or the attempt no longer in
  // progress.
  const bool settled = ServeEventsUntil([&] { return socket.Active() || error != 0 || !socket.Connecting(); }, limitMs);
  socket.OnError = own;
  if (socket.Active()) return {};
  const std::string where = "cannot connect to " + host + ":" + std::to_string(port);
  if (error == kTLSError || error == kTLSCertificateError) return where + ": " + socket.LastErrorText();
  if (error != 0) return where + ": " + SocketErrorText(error);
  // A silent close with no error code reports just the target; a wait that ran out of time adds
  // "no answer".
  return where + (settled ? "" : ": no answer");
}

}  // namespace hourglide
