#pragma once
// A blocking protocol client of hourglide-server, built from the Qt-free
// codecs only (string line, zlib, size-prefixed frames): it sends requests as
// the desktop client's data sets do and reads their replies in order. The
// server tests drive it (also to play a broken peer with raw bytes) and the
// load benchmarks run hundreds of them as threads of one process, so the path
// without a time limit makes no call it does not need.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "serverlink/codec/link_string_line.h"

namespace hourglide::test {

// A connection that could not be made, was lost or broke the framing, and a
// reply that did not come in time.
struct LinkClientError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class BlockingLinkClient {
 public:
  // host: a name or an address. source: the local address to connect from
  // (any 127.x.y.z), or nullptr. timeoutMs: how long a request waits for each
  // part of its reply; negative waits without limit.
  BlockingLinkClient(const std::string& host, int port, const char* source = nullptr, int timeoutMs = -1);
  ~BlockingLinkClient();
  BlockingLinkClient(const BlockingLinkClient&) = delete;
  BlockingLinkClient& operator=(const BlockingLinkClient&) = delete;

  // The name the login request gives for the program.
  std::string applicationName = "tests";

  void send(TLinkStringLine& line);
  void sendRaw(const std::string& bytes);
  // The next message; timeoutMs as above (the client's own when not given).
  TLinkStringLine receive();
  TLinkStringLine receive(int timeoutMs);
  // The next message of the token (others skipped); nullopt on timeout or a
  // closed connection.
  std::optional<TLinkStringLine> receiveToken(int token, int timeoutMs = 60000);
  // True when the server closes the connection within the time (data that
  // arrives meanwhile is dropped).
  bool closedByServer(int timeoutMs = 60000);

  struct Result {
    std::string error;  // SQL error reply text, empty on success
    std::string fields;
    std::vector<int32_t> markers;
    std::string rows;  // all packets back to back, inflated where the server compressed them
  };
  // Select request (token 3); waits for field definitions and the row data reply.
  Result select(const std::string& sql, int32_t rowsToReturn = -1, int32_t id = 1);
  // Next packet request (token 33); appends to result.
  void nextPacket(Result& result, int32_t cursor, int32_t rowsToReturn, int32_t id = 1);
  // Execute request (token 29): nullopt once the server released the wait,
  // else the text of its error reply (which may be empty).
  std::optional<std::string> tryExecute(const std::string& sql, const std::string& params = {}, int32_t id = 1);
  // Login request (token 17, type 1): the result (1 accepted, 2 unknown or
  // inactive ID, 3 wrong password, 0 refused) and the role in *role.
  int32_t login(const std::string& id, const std::string& password, std::string* role = nullptr);
  // Coded message (token 15) without waiting.
  void codedMessage(int32_t msgId, const std::string& text = {});
  // The zlib stream of the last message received, as it came.
  const std::string& lastStream() const { return lastStream_; }

 private:
  void readExactly(char* into, size_t size, int timeoutMs);
  bool appendRows(TLinkStringLine& reply, Result& result);
  int fd_ = -1;
  int timeoutMs_;
  std::string lastStream_;
};

}  // namespace hourglide::test
