#pragma once
// For programs without a window (hourglide-sql, hourglide-report, the
// benchmarks, the tests): serving the Qt event loop until the connection
// reaches a state, with a time limit, and saying in words why it did not.
#include <functional>
#include <string>

namespace hourglide {

class TLinkClientSocket;

// Serves the event loop until done() holds; false when limitMs passed first.
bool ServeEventsUntil(const std::function<bool()>& done, int limitMs);

// A socket error number (TLinkClientSocket's) in words for a command line.
std::string SocketErrorText(int code);

// Connects to host:port (an IPv4 address as the Address, anything else as the
// Host, resolved by name; TLS as the socket is set) and serves the event loop
// until the connection is up, has failed, or limitMs passed. Empty when
// connected, else the message "cannot connect to HOST:PORT[: why]". The
// socket's own OnError handler still sees the error.
std::string ConnectAndWait(TLinkClientSocket& socket, const std::string& host, int port, int limitMs);

}  // namespace hourglide
