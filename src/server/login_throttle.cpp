#include "server/login_throttle.h"

#include <algorithm>

namespace hourglide {

namespace {

// A count of failures is forgotten after this long without a failure.
constexpr auto kForgetAfter = std::chrono::minutes(15);
// Beyond this many remembered IDs or addresses the stale ones are dropped.
constexpr size_t kPruneAbove = 10000;

}  // namespace

LoginThrottle::LoginThrottle(Duration base, Duration cap) : base_(base), cap_(cap) {}

LoginThrottle::Duration LoginThrottle::DelayAfter(int failures) const {
  if (failures < kFreeFailures) return Duration(0);
  Duration delay = base_;
  for (int k = kFreeFailures; k < failures && delay < cap_; ++k) delay *= 4;
  return std::min(delay, cap_);
}

LoginThrottle::Entry& LoginThrottle::entry(std::unordered_map<std::string, Entry>& map, const std::string& key,
                                           Clock::time_point now) {
  if (map.size() > kPruneAbove) prune(map, now);
  Entry& e = map[key];
  if (e.failures > 0 && now - e.lastFailure > kForgetAfter) e = Entry{};
  return e;
}

void LoginThrottle::prune(std::unordered_map<std::string, Entry>& map, Clock::time_point now) {
  std::erase_if(map, [&](const auto& item) {
    return item.second.next <= now && now - item.second.lastFailure > kForgetAfter;
  });
}

LoginThrottle::Duration LoginThrottle::Reserve(const std::string& loginId, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  Entry& id = entry(byId_, loginId, now);
  Entry& from = entry(byAddress_, address, now);
  // Each key books its own next slot: a long wait of one ID does not push
  // back the other IDs of its address.
  const Clock::time_point idStart = std::max(now, id.next);
  const Clock::time_point fromStart = std::max(now, from.next);
  id.next = idStart + DelayAfter(id.failures + 1);
  from.next = fromStart + DelayAfter(from.failures + 1 - kAddressGrace);
  return std::chrono::ceil<Duration>(std::max(idStart, fromStart) - now);
}

int LoginThrottle::Record(const std::string& loginId, const std::string& address, bool accepted) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  Entry& id = entry(byId_, loginId, now);
  Entry& from = entry(byAddress_, address, now);
  if (accepted) {
    byId_.erase(loginId);
    // The address keeps its count: one good login must not buy another
    // round of guesses at other IDs. Its reservation made for a failure is
    // given back, though.
    from.next = std::min(from.next, now + DelayAfter(from.failures - kAddressGrace));
    return 0;
  }
  ++id.failures;
  id.lastFailure = now;
  ++from.failures;
  from.lastFailure = now;
  return id.failures;
}

}  // namespace hourglide
