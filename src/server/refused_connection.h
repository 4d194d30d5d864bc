#pragma once
// A connection refused at the door (too many connections): it gets one
// frame that says why, then it is closed.
#include <asio.hpp>

#include <string>

namespace hourglide {

void RefuseConnection(asio::ip::tcp::socket socket, std::string frame);

}  // namespace hourglide
