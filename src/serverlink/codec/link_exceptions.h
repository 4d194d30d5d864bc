#pragma once
// The errors of the server link. Each class only names the kind of failure;
// the message text is what the user sees. The server answers any of them with
// an SQL error reply, the client shows them in a message box.
#include "common/exceptions.h"

namespace hourglide {

// A string line that cannot be built or read.
class EStringLineException : public Exception {
 public:
  using Exception::Exception;
};

// A parameter list lookup or a parameter list text that cannot be decoded.
class ELinkParamException : public Exception {
 public:
  using Exception::Exception;
};

// An SQL error reported by the server.
class ELinkSQLException : public Exception {
 public:
  using Exception::Exception;
};

// The connection to the server cannot be made or used.
class ELinkConnectException : public Exception {
 public:
  using Exception::Exception;
};

// A message whose zlib compression or inflation fails ("Compression error: ...",
// "Decompression error: ..."), or a transformation that is not available.
class ELinkCompressionError : public Exception {
 public:
  using Exception::Exception;
};

// An LZRW1/KH container that cannot be decoded.
class ELzrw1Exception : public Exception {
 public:
  using Exception::Exception;
};

// User-defined compression or encryption selected without its handler.
class EUserDefinedEncComp : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace hourglide
