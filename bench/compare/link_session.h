#pragma once
// The load driver's side of hourglide-server: one blocking connection (the
// tests' BlockingLinkClient, Qt-free, so that hundreds of simulated clients
// run as threads of one process) whose errors are raised, and a walker of row
// blocks that reads values in place.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/blocking_link_client.h"

namespace hourglide::bench {

// Raised for an SQL error reply ("[LINK SERVER ERROR]" + message) and for a
// lost or broken connection.
using LinkError = test::LinkClientError;

class LinkSession {
 public:
  LinkSession(const std::string& host, int port) : client_(host, port) {
    client_.applicationName = "hourglide-compare-link";
  }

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
  test::BlockingLinkClient client_;  // no time limit: the load decides how long a reply takes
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
