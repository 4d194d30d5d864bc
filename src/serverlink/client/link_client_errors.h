#pragma once
// Errors of the client connection that the codec half does not name: socket
// problems the connection reports itself (a property changed while connected,
// a refused or reset connection without an OnError handler), and a request
// whose reply wait failed.
#include "serverlink/codec/link_exceptions.h"

namespace hourglide {

class ESocketError : public Exception {
 public:
  using Exception::Exception;
};

// A waiting request got no usable reply: the server stayed silent too long,
// sent a frame that cannot be read, or the wait was cancelled. The message
// names the cause; the connection has been closed.
class ELinkReplyError : public ELinkConnectException {
 public:
  using ELinkConnectException::ELinkConnectException;
};

}  // namespace hourglide
