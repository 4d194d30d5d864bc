#pragma once
// A scripted stand-in for Hourglide Server in the connection tests: listens on
// a free loopback port in a thread of its own, records every message the
// client sends (frames of zlib-compressed string lines) and lets the test or
// a script answer with any bytes, close the connection in order or reset it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hourglide::test {

struct PeerMessage {
  int token = 0;
  int32_t requestId = 0;
  std::vector<std::string> fields;
};

// A field of a reply: text or decimal integer.
struct PeerField {
  PeerField(std::string text) : text(std::move(text)) {}
  PeerField(const char* text) : text(text) {}
  PeerField(int32_t value) : text(std::to_string(value)), integer(true) {}
  std::string text;
  bool integer = false;
};

// One frame as the server writes it: size prefix + zlib stream of the line.
std::string PeerFrame(int token, int32_t requestId, const std::vector<PeerField>& fields);
// A frame around arbitrary (already transformed) bytes.
std::string RawFrame(const std::string& bytes);

class FakeLinkPeer {
 public:
  FakeLinkPeer();
  ~FakeLinkPeer();

  int port() const { return port_; }

  // Called in the peer's thread for every message received; it may send.
  std::function<void(FakeLinkPeer& peer, const PeerMessage& message)> onMessage;

  void send(const std::string& bytes);
  void sendFrame(int token, int32_t requestId, const std::vector<PeerField>& fields) {
    send(PeerFrame(token, requestId, fields));
  }
  // Orderly close (FIN) and reset (RST) of the current client connection.
  void closeClient();
  void resetClient();

  std::vector<PeerMessage> messages() const;
  std::vector<int> tokens() const;
  int accepted() const { return accepted_; }

 private:
  void run();
  void dropClient(bool reset);

  int listen_ = -1;
  int client_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  mutable std::recursive_mutex mutex_;
  std::string buffer_;
  std::vector<PeerMessage> messages_;
  std::thread thread_;
};

}  // namespace hourglide::test
