/*
 * Builds the connection texts the user sees and keeps the state of the reconnect back-off.
 */
#include "app/core/connection_rules.h"

#include <algorithm>

namespace hourglide {

std::string SocketErrorMessage(int code, const std::string& address, int port) {
  // The first line break is CR LF, the second a lone CR.
  return "Design time socket Error " + std::to_string(code) + "\r\nUnable to Connect to " + address + " Port " +
         std::to_string(port) + "\rIs the Hourglide Server running?";
}

std::string ConnectedStatusText(const std::string& address, int port) {
  return "Connected to " + address + ":" + std::to_string(port);
}

std::string RetryStatusText(int seconds) {
  return "Not connected \u2014 retrying in " + std::to_string(seconds) + " s";
}

std::string ConnectingStatusText(const std::string& address, int port) {
  return "Connecting to " + address + ":" + std::to_string(port) + "\u2026";
}

int TReconnectPolicy::NextDelayMs() {
  const int delay = FNext;
  // Starting from 2000 ms, successive calls return 2000, 4000, 8000 and 16000, then 30000 every
  // time, because 32000 is capped; Reset starts the sequence over.
  FNext = std::min(FNext * 2, kLongestDelayMs);
  return delay;
}

}  // namespace hourglide
