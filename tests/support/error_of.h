#pragma once
// The message of the hourglide::Exception a call raises, or "no error" when
// it raises none: lets a table of cases compare messages in one line each.
#include <functional>
#include <string>

#include "common/exceptions.h"

namespace hourglide::test {

inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

}  // namespace hourglide::test
