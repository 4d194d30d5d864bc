/*
 * Counts connections in all and per address under one mutex. ConnectionLog rate-limits the log:
 * each period writes up to burst lines as they come, and the rest are folded into one summary
 * line. That line is written by the first Note or Flush after the period ends.
 */
#include "server/connection_gate.h"

namespace hourglide {

namespace {

// Reasons kept apart in a summary; any further ones are counted as "other".
constexpr size_t kMaxSummaryReasons = 12;

}  // namespace

std::optional<std::string> ConnectionGate::Admit(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The total is checked before the address, so a full server gives the total's reason even to a
  // new address. A refusal changes no count.
  if (total_ >= maxTotal_)
    return "too many connections to the server (limit " + std::to_string(maxTotal_) + ")";
  auto it = byAddress_.find(address);
  const int from = it == byAddress_.end() ? 0 : it->second;
  if (from >= maxPerAddress_)
    return "too many connections from " + address + " (limit " + std::to_string(maxPerAddress_) + ")";
  ++total_;
  if (it == byAddress_.end()) byAddress_.emplace(address, 1);
  else ++it->second;
  return std::nullopt;
}

void ConnectionGate::Release(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = byAddress_.find(address);
  // An address with no count changes nothing, which keeps total_ in step with byAddress_.
  if (it == byAddress_.end()) return;
  --total_;
  if (--it->second == 0) byAddress_.erase(it);
}

int ConnectionGate::Total() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

void ConnectionLog::Note(const std::string& line, const std::string& reason, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  flushLocked(now);
  if (written_ < burst_) {
    ++written_;
    sink_(line);
    return;
  }
  ++leftOut_;
  auto it = leftOutByReason_.find(reason);
  // Up to 12 distinct reasons are kept, and any later new reason is counted under "other".
  if (it != leftOutByReason_.end()) ++it->second;
  else if (leftOutByReason_.size() < kMaxSummaryReasons) leftOutByReason_.emplace(reason, 1);
  else ++leftOutByReason_["other"];
}

void ConnectionLog::Flush(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  flushLocked(now);
}

void ConnectionLog::flushLocked(Clock::time_point now) {
  // Nothing happens until period_ has passed since periodStart_; then the counters reset and the
  // next period starts at now. Example: with burst 20, 25 lines in one period write 20 lines and a
  // summary of 5.
  if (now - periodStart_ < period_) return;
  if (leftOut_ > 0) {
    std::string line = "connections: " + std::to_string(leftOut_) + " more line(s) left out in the last " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - periodStart_).count()) +
                       " s:";
    bool first = true;
    for (const auto& [reason, count] : leftOutByReason_) {
      line += (first ? " " : "; ") + reason + " " + std::to_string(count);
      first = false;
    }
    sink_(line);
  }
  periodStart_ = now;
  written_ = 0;
  leftOut_ = 0;
  leftOutByReason_.clear();
}

}  // namespace hourglide
