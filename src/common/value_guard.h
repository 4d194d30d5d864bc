#pragma once
// Sets a variable for the length of a scope and puts the old value back when
// the scope ends, also by an exception.

namespace hourglide {

template <typename T>
class ValueGuard {
 public:
  ValueGuard(T& target, T value) : target_(target), old_(target) { target_ = value; }
  ~ValueGuard() { target_ = old_; }
  ValueGuard(const ValueGuard&) = delete;
  ValueGuard& operator=(const ValueGuard&) = delete;

 private:
  T& target_;
  T old_;
};

}  // namespace hourglide
