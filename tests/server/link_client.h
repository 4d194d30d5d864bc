#pragma once
// A small blocking protocol client for the server tests, built from the
// Qt-free codecs: string lines, zlib, size-prefixed frames. It speaks as the
// desktop client's data sets do and can also send raw bytes to play a broken
// peer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serverlink/codec/link_string_line.h"

namespace hourglide::test {

// One value of a decoded row block.
struct WireValue {
  bool isNull = false;
  bool isFloat = false;   // sent as 0x05 + double
  bool isBlob = false;    // sent as 0x06 + length + bytes
  double number = 0;      // the double of a float value
  std::string text;       // the text of a text value, the bytes of a blob
};
using WireRow = std::vector<WireValue>;

// Field definitions: name, type code, size.
struct WireField {
  std::string name;
  int type = 0;
  int size = 0;
};

std::vector<WireField> DecodeFields(const std::string& block);
std::vector<WireRow> DecodeRows(const std::string& block);

class LinkClient {
 public:
  // source: the local address to connect from (any 127.x.y.z), or empty.
  explicit LinkClient(uint16_t port, const char* source = nullptr);
  ~LinkClient();
  LinkClient(const LinkClient&) = delete;
  LinkClient& operator=(const LinkClient&) = delete;

  void send(TLinkStringLine& line);
  void sendRaw(const std::string& bytes);
  // The next message; throws on timeout or a closed connection.
  TLinkStringLine receive(int timeout_ms = 60000);
  // The next message of the token (others skipped); nullopt on timeout.
  std::optional<TLinkStringLine> receiveToken(int token, int timeout_ms = 60000);
  // True when the server closes the connection within the time (data that
  // arrives meanwhile is dropped).
  bool closedByServer(int timeout_ms = 60000);

  struct Result {
    std::string error;  // SQL error reply text, empty on success
    std::string fields;
    std::vector<int32_t> markers;
    std::string rows;  // all packets back to back
  };
  // Select request (token 3); waits for field definitions and the row data reply.
  Result select(const std::string& sql, int32_t rows_to_return = -1, int32_t id = 1);
  // Next packet request (token 33); appends to result.
  void nextPacket(Result& result, int32_t cursor, int32_t rows_to_return, int32_t id = 1);
  // Execute request (token 29); the SQL error text or empty.
  std::string execute(const std::string& sql, const std::string& params = {}, int32_t id = 1);
  // Login request (token 17, type 1): the result (1 accepted, 2 unknown or
  // inactive ID, 3 wrong password, 0 refused) and the role in *role.
  int32_t login(const std::string& id, const std::string& password, std::string* role = nullptr);
  // Coded message (token 15) without waiting.
  void codedMessage(int32_t msg_id, const std::string& text = {});
  // The zlib stream of the last message received, as it came.
  const std::string& lastStream() const { return lastStream_; }

 private:
  void readExactly(char* into, size_t size, int timeout_ms);
  int fd_ = -1;
  std::string lastStream_;
};

}  // namespace hourglide::test
