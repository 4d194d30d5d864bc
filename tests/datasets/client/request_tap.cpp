/*
 * Relays loopback TCP connections between a client and the server at FUpstreamPort and records
 * what the client sends. The constructor opens a listener on a port the system picks and starts a
 * thread running run(). run() accepts one client at a time, connects it upstream and hands both
 * sockets to relay(). relay() copies bytes both ways and feeds only the client's bytes to parse(),
 * which cuts them into size-prefixed frames. FLock guards FPending and FMessages, so tests can
 * read them from their own thread while the relay runs.
 */
#include "datasets/client/request_tap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_string_line.h"

namespace hourglide::test {

namespace {

// send may take fewer bytes than asked, so this loops. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

RequestTap::RequestTap(int upstreamPort) : FUpstreamPort(upstreamPort) {
  FListener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, and getsockname reads it back so Port() is known
  // before any client connects.
  addr.sin_port = 0;
  ::bind(FListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(FListener, 4);
  socklen_t len = sizeof addr;
  ::getsockname(FListener, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  // The thread starts last because run() reads FListener and FUpstreamPort.
  FThread = std::thread([this] { run(); });
}

RequestTap::~RequestTap() {
  // run() and relay() check FStop between polls of 50 ms, so join returns within about one
  // timeout.
  FStop = true;
  FThread.join();
  ::close(FListener);
}

void RequestTap::run() {
  while (!FStop) {
    pollfd p{FListener, POLLIN, 0};
    // accept runs only after poll reports a connection, so it never blocks past a stop request.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept(FListener, nullptr, nullptr);
    if (client < 0) continue;
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(FUpstreamPort));
    // Connections are served one at a time, because the next accept waits until relay returns. A
    // failed upstream connect closes the client at once.
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) relay(client, server);
    ::close(server);
    ::close(client);
  }
}

void RequestTap::relay(int client, int server) {
  char buffer[65536];
  while (!FStop) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are read too, so a closed side shows as recv returning 0 or less,
      // which ends the relay for both sockets.
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      // Only client bytes are recorded. The lock spans append and parse, so a reader never sees a
      // half-parsed frame.
      if (i == 0) {
        std::lock_guard<std::mutex> lock(FLock);
        FPending.append(buffer, static_cast<size_t>(n));
        parse();
      }
      if (!writeAll(i == 0 ? server : client, buffer, static_cast<size_t>(n))) return;
    }
  }
}

void RequestTap::parse() {
  // A frame is a 4-byte length in the machine's own byte order, then that many body bytes. For
  // example, 14 pending bytes with size 10 make one message and are erased, while 13 bytes wait
  // for more.
  while (FPending.size() >= 4) {
    int32_t size;
    std::memcpy(&size, FPending.data(), 4);
    // A negative size or an incomplete body stops the loop, and the bytes stay in FPending.
    if (size < 0 || FPending.size() < 4 + static_cast<size_t>(size)) return;
    TappedMessage m;
    try {
      const std::string body = LinkDecompress(std::string_view(FPending).substr(4, static_cast<size_t>(size)));
      TLinkStringLine line;
      line.LoadMessage(body);
      // Only the token's low seven bits are kept. Text is read only for tokens 3 and 29.
      m.Token = line.Token() & 0x7F;
      m.RequestId = line.RequestId();
      if (m.Token == 3 || m.Token == 29) m.Text = line.NextString();
    } catch (...) {
      // A frame that fails to decode is still recorded, with token -1, so the stream stays in
      // step.
      m.Token = -1;
    }
    FMessages.push_back(std::move(m));
    FPending.erase(0, 4 + static_cast<size_t>(size));
  }
}

// Returns a copy taken under the lock, so Count and Texts iterate without holding FLock.
std::vector<TappedMessage> RequestTap::Messages() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FMessages;
}

int RequestTap::Count(int token) const {
  int n = 0;
  for (const auto& m : Messages()) n += m.Token == token;
  return n;
}

std::vector<std::string> RequestTap::Texts(int token) const {
  std::vector<std::string> out;
  for (const auto& m : Messages())
    if (m.Token == token) out.push_back(m.Text);
  return out;
}

}  // namespace hourglide::test
