#pragma once
// The texts and the retry rhythm of the connection to the server, apart from
// the socket: what the user reads when the server cannot be reached, what the
// status bar says, and how long to wait before the next attempt.
#include <string>

namespace hourglide {

// The first error box: "Design time socket Error <code>", then "Unable to
// Connect to <address> Port <port>" and "Is the Hourglide Server running?".
std::string SocketErrorMessage(int code, const std::string& address, int port);

// Status bar texts.
std::string ConnectedStatusText(const std::string& address, int port);
std::string RetryStatusText(int seconds);
std::string ConnectingStatusText(const std::string& address, int port);

// Delays between attempts to get a lost connection back: 2 s after the loss,
// then doubling up to 30 s; a connection that comes up starts over.
class TReconnectPolicy {
 public:
  static constexpr int kFirstDelayMs = 2000;
  static constexpr int kLongestDelayMs = 30000;

  // The delay before the next attempt; each call lengthens the following one.
  int NextDelayMs();
  void Reset() { FNext = kFirstDelayMs; }

 private:
  int FNext = kFirstDelayMs;
};

}  // namespace hourglide
