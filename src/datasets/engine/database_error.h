#pragma once
// The errors data sets raise. The message text is what the user sees.
#include "common/exceptions.h"

namespace hourglide {

// Any failure of a data set operation: a field written outside edit mode, a
// missing field, a constraint not met, a filter that does not parse.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// Going to a bookmark whose row no longer exists ("Bookmark not found").
class ELinkBookMarkError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A silent stop: an error handler chose to abort the operation. The default
// error display shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

}  // namespace hourglide
