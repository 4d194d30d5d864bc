#pragma once
// Base of every error this system raises. Each error carries the message text
// the user sees; subclasses only name the kind of failure.
#include <stdexcept>
#include <string>

namespace hourglide {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A text that does not convert to a number or a date.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace hourglide
