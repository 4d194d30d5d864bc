#pragma once
// Who may connect: at most so many connections in all and from one address,
// counted at accept and released at close. And the log of connections, which
// under a flood of connections writes a summary instead of a line for each.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace hourglide {

class ConnectionGate {
 public:
  ConnectionGate(int maxTotal, int maxPerAddress) : maxTotal_(maxTotal), maxPerAddress_(maxPerAddress) {}

  // Counts a new connection from the address, or returns why it is refused
  // (counting nothing).
  std::optional<std::string> Admit(const std::string& address);
  void Release(const std::string& address);
  int Total() const;

 private:
  const int maxTotal_;
  const int maxPerAddress_;
  mutable std::mutex mutex_;
  int total_ = 0;
  std::map<std::string, int> byAddress_;
};

// Writes connection lines (opened, closed, refused) as they come while they
// are few: up to `burst` lines per period. Beyond that they are counted by
// reason and told in one summary line when the period is over, so that a
// flood of connections cannot fill the disk with the log.
class ConnectionLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(const std::string&)>;

  explicit ConnectionLog(Sink sink, int burst = 20, Clock::duration period = std::chrono::seconds(10))
      : sink_(std::move(sink)), burst_(burst), period_(period) {}

  // reason: what the summary counts the line under ("closed: disconnected").
  void Note(const std::string& line, const std::string& reason, Clock::time_point now = Clock::now());
  // Writes the summary of a period that is over (called now and then).
  void Flush(Clock::time_point now = Clock::now());

 private:
  void flushLocked(Clock::time_point now);
  Sink sink_;
  const int burst_;
  const Clock::duration period_;
  std::mutex mutex_;
  Clock::time_point periodStart_{};
  int written_ = 0;
  int64_t leftOut_ = 0;
  std::map<std::string, int64_t> leftOutByReason_;
};

}  // namespace hourglide
