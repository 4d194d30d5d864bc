/*
 * Implements the scripted peer: the constructor binds a listener to a kernel-chosen loopback port
 * and starts a thread running run(), which polls the listener and the one current client. A new
 * connection replaces the old one. Received bytes are split into size-prefixed frames, inflated
 * and parsed into PeerMessage records. All socket and record state sits behind one recursive
 * mutex. Because run() calls onMessage while holding it, the handler can call send or dropClient
 * on the same thread. PeerFrame and RawFrame build frames in the same layout that run() reads.
 */
#include "serverlink/client/fake_link_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_string_line.h"
#include "serverlink/codec/link_wire.h"

namespace hourglide::test {

// The length is written with wire::PutInt32 and read back in run() with wire::GetInt32, so the two
// framings must stay in step.
std::string RawFrame(const std::string& bytes) {
  std::string frame;
  wire::PutInt32(frame, static_cast<int32_t>(bytes.size()));
  return frame + bytes;
}

// Builds one string line from the token, the request id and each field, adding a field as text or
// as a 32-bit integer, then compresses the built message and frames it.
std::string PeerFrame(int token, int32_t requestId, const std::vector<PeerField>& fields) {
  TLinkStringLine line;
  line.SetToken(token);
  line.SetRequestId(requestId);
  for (const PeerField& field : fields) {
    if (field.integer) {
      line.AddField(static_cast<int32_t>(std::stol(field.text)));
    } else {
      line.AddField(field.text);
    }
  }
  return RawFrame(LinkCompress(line.BuildMessage()));
}

FakeLinkPeer::FakeLinkPeer() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The zeroed address leaves port zero, so bind takes a free port chosen by the kernel;
  // getsockname reads it back for port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Throwing here happens before the thread starts, so no thread is left to join.
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 4) != 0)
    throw std::runtime_error("fake peer: cannot listen");
  socklen_t length = sizeof address;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listen_ and port_ hold their final values.
  thread_ = std::thread([this] { run(); });
}

FakeLinkPeer::~FakeLinkPeer() {
  // run() sees stop_ within one 10 ms poll timeout; joining before dropClient means the thread no
  // longer touches the client descriptor when it is closed.
  stop_ = true;
  thread_.join();
  dropClient(false);
  ::close(listen_);
}

void FakeLinkPeer::run() {
  while (!stop_) {
    // The client slot starts at -1, which poll ignores. It is filled under the lock because send
    // and dropClient may change client_ from other threads.
    pollfd fds[2] = {{listen_, POLLIN, 0}, {-1, POLLIN, 0}};
    {
      std::lock_guard lock(mutex_);
      fds[1].fd = client_;
    }
    // Timeouts and poll errors just loop again; the short timeout bounds how long stop_ goes
    // unseen.
    if (::poll(fds, 2, 10) <= 0) continue;
    std::lock_guard lock(mutex_);
    // A new connection closes the current client with FIN and discards its partial frame. The loop
    // then restarts, so the replaced client's revents are never read.
    if ((fds[0].revents & POLLIN) != 0) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        dropClient(false);
        client_ = fd;
        buffer_.clear();
        ++accepted_;
      }
      continue;
    }
    // The revents belong to the descriptor that was polled; if client_ was closed or replaced in
    // the meantime, they are skipped.
    if (client_ < 0 || fds[1].fd != client_ || fds[1].revents == 0) continue;
    char chunk[65536];
    const ssize_t n = ::recv(client_, chunk, sizeof chunk, 0);
    // Zero is an orderly close by the client and a negative value is an error; both drop the
    // connection.
    if (n <= 0) {
      dropClient(false);
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    // Frames may arrive split, or several in one recv. Whole frames are taken from the front while
    // the 4-byte prefix and its body are present; a partial frame waits for the next read. For
    // example, a 2-byte read breaks out at once.
    while (buffer_.size() >= 4) {
      const int32_t size = wire::GetInt32(buffer_.data());
      if (buffer_.size() < 4 + static_cast<std::size_t>(size)) break;
      const std::string body = LinkDecompress(std::string_view(buffer_).substr(4, size));
      buffer_.erase(0, 4 + static_cast<std::size_t>(size));
      TLinkStringLine line;
      line.LoadMessage(body);
      PeerMessage message;
      message.token = line.Token();
      message.requestId = line.RequestId();
      // Descriptors are numbered from 1 and a Start of zero ends the list; Start is also 1-based
      // into Body, hence Start minus one as the offset and End minus Start as the length.
      for (int k = 1; k <= TLinkStringLine::MaxFields; ++k) {
        const auto& d = line.Descriptor(k);
        if (d.Start == 0) break;
        message.fields.emplace_back(line.Body().substr(d.Start - 1, d.End - d.Start));
      }
      messages_.push_back(message);
      // The handler runs on the peer thread with the mutex held, so replies it sends go out before
      // the next buffered frame is parsed.
      if (onMessage) onMessage(*this, message);
    }
  }
}

void FakeLinkPeer::send(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  std::size_t sent = 0;
  // Loops because send may write only part of the bytes. MSG_NOSIGNAL keeps a closed connection
  // from raising SIGPIPE, and a failure or a missing client drops the rest without notice.
  while (client_ >= 0 && sent < bytes.size()) {
    const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

void FakeLinkPeer::closeClient() { dropClient(false); }
void FakeLinkPeer::resetClient() { dropClient(true); }

void FakeLinkPeer::dropClient(bool reset) {
  std::lock_guard lock(mutex_);
  if (client_ < 0) return;
  // SO_LINGER turned on with a zero timeout makes close discard unsent data and send RST instead
  // of FIN.
  if (reset) {
    linger option{1, 0};
    ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  }
  ::close(client_);
  client_ = -1;
}

std::vector<PeerMessage> FakeLinkPeer::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<int> FakeLinkPeer::tokens() const {
  std::vector<int> result;
  // messages() copies the records under the lock, so the tokens are collected from that copy
  // outside it.
  for (const auto& m : messages()) result.push_back(m.token);
  return result;
}

}  // namespace hourglide::test
