#pragma once
// A port bound to this process but not listening: a connection to it (on any
// loopback address) is refused, and no other program can take the port while
// the test holds it. For tests of refused connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hourglide::test {

class ReservedPort {
 public:
  ReservedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) port_ = ntohs(address.sin_port);
  }
  ~ReservedPort() { Release(); }
  // Frees the port for the program that is to listen on it next.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;
  // 0 when no port could be bound.
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

}  // namespace hourglide::test
