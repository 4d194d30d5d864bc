/*
 * Keeps the budget's counters in relaxed atomics. TryTake reserves by compare-and-swap, so threads
 * taking at once cannot together push the count past its cap. Take and Give change the count
 * without any check. Each raise feeds the running peak. MemoryGrant turns a holder's new size into
 * the difference taken from or given back to its budget.
 */
#include "server/memory_budget.h"

namespace hourglide {

void MemoryBudget::notePeak(uint64_t used) {
  uint64_t peak = peak_.load(std::memory_order_relaxed);
  // Retries only while `used` is still above the peak; a failed exchange reloads `peak` first.
  while (used > peak && !peak_.compare_exchange_weak(peak, used, std::memory_order_relaxed)) {
  }
}

bool MemoryBudget::TryTake(uint64_t bytes, uint64_t total) {
  constexpr uint64_t kSmall = 1u << 20;
  // With a 64 MiB limit, a holder of more than 1 MiB may fill only up to 56 MiB.
  const uint64_t cap = total > kSmall ? limit_ - limit_ / 8 : limit_;
  uint64_t used = used_.load(std::memory_order_relaxed);
  do {
    // Comparing `used > cap - bytes` only after `bytes <= cap` keeps the sum from wrapping around.
    if (bytes > cap || used > cap - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  notePeak(used + bytes);
  return true;
}

void MemoryBudget::Take(uint64_t bytes) { notePeak(used_.fetch_add(bytes, std::memory_order_relaxed) + bytes); }

void MemoryBudget::Give(uint64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

MemoryGrant& MemoryGrant::operator=(MemoryGrant&& other) noexcept {
  if (this != &other) {
    Reset();
    budget_ = other.budget_;
    held_ = other.held_;
    other.held_ = 0;
  }
  return *this;
}

bool MemoryGrant::grow(uint64_t bytes) {
  // Without a budget the size is only recorded.
  if (!budget_) {
    held_ = bytes;
    return true;
  }
  // Only the growth is taken, but the new total is passed along so the large-holder cap applies.
  if (!budget_->TryTake(bytes - held_, bytes)) return false;
  held_ = bytes;
  return true;
}

void MemoryGrant::Set(uint64_t bytes) {
  if (budget_) {
    if (bytes > held_) budget_->Take(bytes - held_);
    else if (bytes < held_) budget_->Give(held_ - bytes);
  }
  held_ = bytes;
}

}  // namespace hourglide
