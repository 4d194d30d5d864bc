#pragma once
// What one client may take of the server: time for its statements, memory
// for its requests and replies, connections, and how long a connection may
// sit half-way (a frame started but not finished, no login yet, a cursor left
// open). The defaults sit well above anything the desktop client and its
// reports do, so that only a runaway or hostile client ever meets them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hourglide {

struct ServerLimits {
  // Seconds a select (or one packet of it) may run before it is interrupted.
  double queryTimeout = 120;
  // Seconds a whole execute request may hold the writer, and with it every
  // other client's save.
  double changeTimeout = 10;
  // Seconds a cursor (rows fetched in packets) may keep its snapshot of the
  // database; then its remaining rows are read into memory, or it expires.
  double cursorTimeout = 60;
  // Seconds a frame may take to arrive once its first byte is here.
  double frameTimeout = 60;
  // Seconds a connection may stay without a login. The login dialog waits for
  // a person, so this is long; after login an idle connection stays open.
  double loginTimeout = 900;
  // Bytes that requests being read and inflated, replies being built and
  // replies waiting to be sent may take together; 0 picks
  // DefaultMemoryBudget().
  uint64_t memoryBudget = 0;
  int maxConnections = 1000;
  int maxConnectionsPerAddress = 250;
};

// A quarter of the machine's memory, at most 1 GiB.
uint64_t DefaultMemoryBudget();

// Largest frame a connection that has not logged in may send: what it may
// run before login (lookup lists, its presence record) is a few hundred bytes.
constexpr int64_t kMaxFrameBeforeLogin = 1 << 20;

// "<what> ran longer than the server's limit of N seconds (<option>) and was
// stopped": the error a client gets for a statement cut off at its limit.
std::string TimeLimitMessage(const std::string& what, std::chrono::milliseconds limit, const char* option);

inline std::chrono::milliseconds LimitDuration(double seconds) {
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 + 0.5));
}

}  // namespace hourglide
