#pragma once
// A loopback relay between a client and a server that records every message
// the client sends (token, and the first text field of selects and executes),
// so that tests can count requests and see the exact SQL that went out. It
// runs on its own thread: the client's reply wait serves only its own socket.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hourglide::test {

struct TappedMessage {
  int Token = 0;
  int32_t RequestId = 0;
  std::string Text;  // first field of a select (3) or execute (29) request
};

class RequestTap {
 public:
  // Relays connections made to Port() to 127.0.0.1:upstreamPort.
  explicit RequestTap(int upstreamPort);
  ~RequestTap();
  RequestTap(const RequestTap&) = delete;
  RequestTap& operator=(const RequestTap&) = delete;

  int Port() const { return FPort; }
  std::vector<TappedMessage> Messages() const;
  int Count(int token) const;
  // The texts of the requests with this token, in order.
  std::vector<std::string> Texts(int token) const;

 private:
  void run();
  void relay(int client, int server);
  void parse();

  int FUpstreamPort;
  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  mutable std::mutex FLock;
  std::vector<TappedMessage> FMessages;
  std::string FPending;  // client bytes not yet a whole frame
};

}  // namespace hourglide::test
