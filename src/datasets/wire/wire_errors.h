#pragma once
// The errors of the row store and its wire formats. Each class only names the
// kind of failure; the message is what the user sees. The data set turns them
// into the failure of the open or fetch that received the bad bytes.
#include "common/exceptions.h"

namespace hourglide {

// A row index or column index outside the store ("GetFromBuffer Out of range",
// "Assertion failure").
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// A blob reference in a row block that is not an index into the row's blobs
// ("List index out of bounds (%d)").
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A data set image that cannot be read ("Invalid property value", "Stream read error").
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// Blocks that the format cannot describe: a row layout beyond the size limit,
// a value the server-side encoder cannot carry for its column.
class EWireFormatError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace hourglide
