#pragma once
// Slows down password guessing: failed logins in a row, counted per login ID
// and per client address, make the next attempt for that ID or from that
// address wait, longer after each failure and up to a cap. Attempts for one
// ID or address are spaced out even when they arrive on many connections at
// once. The caller waits on a timer, so nothing else is held up meanwhile.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hourglide {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = std::chrono::milliseconds;

  // base: the wait after the third failure in a row for an ID; each further
  // failure multiplies it by four, up to cap. An address tolerates
  // kAddressGrace more failures than an ID before it waits (several people
  // may share one address).
  explicit LoginThrottle(Duration base = Duration(250), Duration cap = std::chrono::seconds(30));

  static constexpr int kFreeFailures = 3;
  static constexpr int kAddressGrace = 5;

  // The wait after `failures` failures in a row of an ID.
  Duration DelayAfter(int failures) const;

  // Books an attempt: returns how long it must wait before its password is
  // checked, counting as if it fails (a success clears the ID's count).
  Duration Reserve(const std::string& loginId, const std::string& address);
  // Records the outcome of a checked attempt. Returns the failures in a row
  // of the ID, this one included (0 after a success).
  int Record(const std::string& loginId, const std::string& address, bool accepted);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point next{};         // no attempt is checked before this
    Clock::time_point lastFailure{};
  };
  Entry& entry(std::unordered_map<std::string, Entry>& map, const std::string& key, Clock::time_point now);
  void prune(std::unordered_map<std::string, Entry>& map, Clock::time_point now);

  Duration base_;
  Duration cap_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> byId_;
  std::unordered_map<std::string, Entry> byAddress_;
};

}  // namespace hourglide
