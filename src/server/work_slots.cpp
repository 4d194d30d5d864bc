/*
 * Tracks free slots and a first-come queue of resume callbacks under one mutex. Enter and TryEnter
 * take a slot only when nobody is waiting, so a newcomer cannot pass the queue. Leave hands its
 * slot straight to the oldest waiter instead of counting it free.
 */
#include "server/work_slots.h"

namespace hourglide {

bool WorkSlots::Enter(std::function<void()> resume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_ > 0 && waiting_.empty()) {
    --free_;
    return true;
  }
  waiting_.push_back(std::move(resume));
  return false;
}

bool WorkSlots::TryEnter() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_ > 0 && waiting_.empty()) {
    --free_;
    return true;
  }
  return false;
}

void WorkSlots::Leave() {
  std::function<void()> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) {
      ++free_;
      return;
    }
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  // The callback runs after the lock is released, so a resume that calls Enter or Leave again
  // cannot deadlock on mutex_.
  next();  // the slot passes on
}

size_t WorkSlots::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

}  // namespace hourglide
