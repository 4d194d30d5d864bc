#pragma once
// Errors of the client connection that the codec half does not name: socket
// problems the connection reports itself (a property changed while connected,
// a refused or reset connection without an OnError handler).
#include "serverlink/codec/link_exceptions.h"

namespace hourglide {

class ESocketError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace hourglide
