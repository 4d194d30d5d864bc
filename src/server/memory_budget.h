#pragma once
// The server's memory budget: one count of the bytes that client requests
// and replies hold across all connections. Whoever is about to allocate for
// a client (a frame being received, a message being inflated, a reply being
// built or waiting to be sent) takes the bytes first; what does not fit is
// refused to that client alone, before the memory is touched.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace hourglide {

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t bytes) : limit_(bytes) {}

  uint64_t Limit() const { return limit_; }
  uint64_t Used() const { return used_.load(std::memory_order_relaxed); }
  // The most that was taken at once since the last call (for deciding when
  // to hand freed memory back to the system).
  uint64_t TakePeak() { return peak_.exchange(Used(), std::memory_order_relaxed); }

  // Takes bytes when they fit; false leaves the count as it was. `total` is
  // what the holder will hold with them: holders of more than a megabyte may
  // not use the last eighth of the budget, which stays for the small
  // requests and replies of everybody else while large ones are refused.
  bool TryTake(uint64_t bytes, uint64_t total = 0);
  // Takes bytes whether or not they fit (memory that exists already).
  void Take(uint64_t bytes);
  void Give(uint64_t bytes);

 private:
  void notePeak(uint64_t used);
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
  std::atomic<uint64_t> peak_{0};
};

// Bytes one holder has taken from the budget; given back when it goes.
// Not thread-safe itself: one holder, one thread at a time.
class MemoryGrant {
 public:
  MemoryGrant() = default;
  explicit MemoryGrant(MemoryBudget* budget) : budget_(budget) {}
  ~MemoryGrant() { Reset(); }
  MemoryGrant(MemoryGrant&& other) noexcept : budget_(other.budget_), held_(other.held_) { other.held_ = 0; }
  MemoryGrant& operator=(MemoryGrant&& other) noexcept;
  MemoryGrant(const MemoryGrant&) = delete;
  MemoryGrant& operator=(const MemoryGrant&) = delete;

  uint64_t Held() const { return held_; }
  // Holds at least `bytes` afterwards; false (holding as before) when the
  // budget has no room for the growth. Never shrinks.
  bool Cover(uint64_t bytes) {
    return bytes <= held_ || grow(bytes);
  }
  // Holds exactly `bytes`, taken whether or not they fit: for memory that
  // already exists and must be accounted.
  void Set(uint64_t bytes);
  void Reset() { Set(0); }

 private:
  bool grow(uint64_t bytes);
  MemoryBudget* budget_ = nullptr;
  uint64_t held_ = 0;
};

}  // namespace hourglide
