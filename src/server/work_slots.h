#pragma once
// Fair turns at the threads that serve connections. A select runs on the
// thread that read it, so a few never-ending queries could otherwise take
// every thread and leave the other clients' saves and reads unanswered. Work
// of that kind takes a slot first; with every slot taken it waits in line
// (first come, first served across connections) and runs when a slot is
// handed on. The slots are fewer than the threads, so that a thread is
// always left for reading requests, handing saves to the writer and
// sending replies.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace hourglide {

class WorkSlots {
 public:
  explicit WorkSlots(int slots) : free_(slots > 0 ? slots : 1) {}

  // Takes a slot and returns true, or queues resume (called later, on any
  // thread, with the slot then held by the caller) and returns false.
  bool Enter(std::function<void()> resume);
  // Takes a slot when one is free and nobody waits; false otherwise, queueing
  // nothing (spares the caller building its resume for the common case).
  bool TryEnter();
  // Gives a slot back (to the next one waiting, whose resume is called).
  void Leave();
  size_t Waiting() const;

 private:
  mutable std::mutex mutex_;
  int free_;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace hourglide
