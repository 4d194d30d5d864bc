#include "server/refused_connection.h"

#include <atomic>
#include <memory>

namespace hourglide {

namespace {

// Refused connections waiting for their client to close. Closing at once
// while the client's first request is on its way would make the kernel
// answer it with a reset, which may destroy the refusal before the client
// reads it; under a flood they are closed at once instead.
constexpr int kMaxLingering = 64;
std::atomic<int> gLingering{0};

struct Lingering : std::enable_shared_from_this<Lingering> {
  explicit Lingering(asio::ip::tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
  ~Lingering() { --gLingering; }
  void start() {
    timer.expires_after(std::chrono::seconds(1));
    timer.async_wait([self = shared_from_this()](const std::error_code&) {
      std::error_code ignored;
      self->socket.close(ignored);
    });
    drain();
  }
  void drain() {
    socket.async_read_some(asio::buffer(sink), [self = shared_from_this()](const std::error_code& error, size_t) {
      if (error) {
        self->timer.cancel();
        return;
      }
      self->drain();
    });
  }
  asio::ip::tcp::socket socket;
  asio::steady_timer timer;
  char sink[1024];
};

}  // namespace

void RefuseConnection(asio::ip::tcp::socket socket, std::string frame) {
  std::error_code ec;
  socket.non_blocking(true, ec);
  // A few dozen bytes: the socket's send buffer takes them at once.
  socket.write_some(asio::buffer(frame), ec);
  socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  if (gLingering.fetch_add(1) >= kMaxLingering) {
    --gLingering;
    socket.close(ec);
    return;
  }
  std::make_shared<Lingering>(std::move(socket))->start();
}

}  // namespace hourglide
