#pragma once
// The server tests' protocol client (the shared BlockingLinkClient with the
// tests' time limit) and decoders of the field and row blocks it receives.
#include <cstdint>
#include <string>
#include <vector>

#include "support/blocking_link_client.h"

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

// The server tests' client: on the loopback address, every reply part
// waited for at most a minute, so that a server that stays silent fails the
// test instead of hanging it.
class LinkClient : public BlockingLinkClient {
 public:
  // source: the local address to connect from (any 127.x.y.z), or empty.
  explicit LinkClient(uint16_t port, const char* source = nullptr)
      : BlockingLinkClient("127.0.0.1", port, source, 60000) {}
  // Execute request: empty on success, else the SQL error text ("(empty
  // error)" when the reply's text is empty).
  std::string execute(const std::string& sql, const std::string& params = {}, int32_t id = 1);
};

}  // namespace hourglide::test
