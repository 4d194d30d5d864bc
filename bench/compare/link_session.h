#pragma once
// A bare protocol client of hourglide-server for the load driver: one
// blocking TCP connection that sends select and execute requests as the
// desktop client's data set does (string line, zlib, size prefix) and waits
// for their replies. It is built on the Qt-free codecs only, so that hundreds
// of simulated clients run as threads of one process.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hourglide::bench {

// Raised for an SQL error reply ("[LINK SERVER ERROR]" + message) and for a
// lost or broken connection.
struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LinkSession {
 public:
  LinkSession(const std::string& host, int port);
  ~LinkSession();
  LinkSession(const LinkSession&) = delete;
  LinkSession& operator=(const LinkSession&) = delete;

  // Select request (token 3, all rows, no options): the field definition
  // block and the (inflated) row block of the answer.
  struct Result {
    std::string fields;
    std::string rows;
  };
  Result select(const std::string& sql);

  // Execute request (token 29); returns when the server released the wait.
  void execute(const std::string& sql);

  // Login request (token 17); raises LinkError when it is not accepted.
  void login(const std::string& user, const std::string& password);

 private:
  void send(std::string message);
  std::string receive();  // one inflated string line
  void readExactly(char* into, size_t size);

  int fd_ = -1;
  int32_t requestId_ = 1;
};

// Walks a row block (0x02 ends a value, 0x03 alone is null, 0x04 ends a row,
// 0x05 + 8 bytes is a binary double). onRow gets the row's values; a binary
// double arrives as its 8 raw bytes with isFloat set for that index. Returns
// the number of rows.
struct RowValue {
  std::string_view text;
  bool isNull = false;
  bool isFloat = false;  // text holds 8 bytes of a little-endian double
};
size_t walkRows(std::string_view block, const std::function<void(const std::vector<RowValue>&)>& onRow);

// A value as a double (decimal text or binary double); 0 for null or junk.
double rowDouble(const RowValue& value);

}  // namespace hourglide::bench
