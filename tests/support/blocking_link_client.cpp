/*
 * Synchronous test client for the link protocol over a plain POSIX TCP socket. Each request is a
 * TLinkStringLine that is built, compressed with LinkCompress and sent behind a 4-byte
 * little-endian length. Replies are read back the same way, then decompressed and loaded. The
 * request methods send one message and read until a reply token that ends the request, skipping
 * anything else, so calls must not overlap on one client. Socket failures and timeouts throw
 * LinkClientError.
 */
#include "support/blocking_link_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_tokens.h"

namespace hourglide::test {

namespace {

// Larger frames are taken for a broken size prefix.
constexpr int32_t kMaxFrame = 104857600;

// Little-endian: byte 0 is the least significant.
int32_t getInt32(const char* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return static_cast<int32_t>(v);
}

int connectTo(const std::string& host, int port, const char* source) {
  addrinfo hints{};
  // A source address is IPv4, so the lookup is then limited to IPv4 to match the socket bound to
  // it.
  hints.ai_family = source ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw LinkClientError("cannot resolve " + host + ": " + gai_strerror(rc));
  std::string failure = "no address";
  int fd = -1;
  // Tries each resolved address in turn until one connects, keeping the last connect error for the
  // message.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (source) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      inet_pton(AF_INET, source, &from.sin_addr);
      // Binding before connect fixes the local address the server sees.
      if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd);
        // The address list is freed on every way out of the function.
        freeaddrinfo(found);
        throw LinkClientError(std::string("cannot bind to ") + source);
      }
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      failure = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) throw LinkClientError("cannot connect to " + host + ":" + service + ": " + failure);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

BlockingLinkClient::BlockingLinkClient(const std::string& host, int port, const char* source, int timeoutMs)
    : fd_(connectTo(host, port, source)), timeoutMs_(timeoutMs) {}

BlockingLinkClient::~BlockingLinkClient() {
  if (fd_ >= 0) ::close(fd_);
}

void BlockingLinkClient::sendRaw(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE.
    // Since send may write only part of the buffer, the loop continues from where it stopped, and
    // EINTR is retried.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw LinkClientError(std::string("send: ") + std::strerror(errno));
    sent += static_cast<size_t>(n);
  }
}

void BlockingLinkClient::send(TLinkStringLine& line) {
  const std::string body = LinkCompress(line.BuildMessage());
  // The length prefix counts the compressed bytes and is written little-endian.
  std::string frame(4, '\0');
  const auto size = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) frame[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  sendRaw(frame + body);
}

void BlockingLinkClient::readExactly(char* into, size_t size, int timeoutMs) {
  size_t got = 0;
  while (got < size) {
    // A negative timeout blocks in recv with no limit; otherwise each wait for more bytes gets the
    // full timeout anew.
    if (timeoutMs >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) throw LinkClientError("timed out waiting for the server");
    }
    const ssize_t n = ::recv(fd_, into + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // recv returning 0 means the peer closed the connection in order.
    if (n == 0) throw LinkClientError("the server closed the connection");
    if (n < 0) throw LinkClientError(std::string("recv: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
}

TLinkStringLine BlockingLinkClient::receive() { return receive(timeoutMs_); }

TLinkStringLine BlockingLinkClient::receive(int timeoutMs) {
  char prefix[4];
  readExactly(prefix, 4, timeoutMs);
  const int32_t size = getInt32(prefix);
  // A size below 0 or above 100 MiB is taken as a broken stream, and nothing is allocated for it.
  if (size < 0 || size > kMaxFrame) throw LinkClientError("Invalid block size (" + std::to_string(size) + ")!");
  std::string body(static_cast<size_t>(size), '\0');
  readExactly(body.data(), body.size(), timeoutMs);
  TLinkStringLine line;
  line.LoadMessage(LinkDecompress(body));
  // Keeps the compressed bytes of the last frame, after decompression has used them.
  lastStream_ = std::move(body);
  return line;
}

std::optional<TLinkStringLine> BlockingLinkClient::receiveToken(int token, int timeoutMs) {
  for (;;) {
    TLinkStringLine line;
    try {
      // Any failure, including a timeout or a closed connection, ends the wait with no result.
      line = receive(timeoutMs);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    // Tokens are compared with the top bit cleared, and messages with other tokens are dropped.
    if ((line.Token() & 0x7F) == token) return line;
  }
}

bool BlockingLinkClient::closedByServer(int timeoutMs) {
  char buf[4096];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // Waits for data or a close; no event within timeoutMs means the connection is still open.
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // Incoming data is discarded; a recv returning zero or failing counts as closed.
    if (n <= 0) return true;
  }
}

// A row data reply: its marker and rows; false for other messages.
bool BlockingLinkClient::appendRows(TLinkStringLine& reply, Result& result) {
  const int token = reply.Token() & 0x7F;
  // An SQL error also ends the request, with its text stored in result.error.
  if (token == tkSQLError) {
    result.error = reply.NextString();
    return true;
  }
  if (token != tkRowData && token != tkRowData2) return false;
  result.markers.push_back(reply.NextInteger());
  std::string rows = reply.NextString();
  // Field 3 is optional: a zero start marks it absent. When it is present, a nonzero value means
  // the rows arrived compressed.
  if (reply.Descriptor(3).Start != 0 && reply.NextInteger() != 0) rows = LinkDecompress(rows);
  if (result.rows.empty()) result.rows = std::move(rows);  // the one packet of a whole fetch: no copy
  else result.rows += rows;
  return true;
}

BlockingLinkClient::Result BlockingLinkClient::select(const std::string& sql, int32_t rowsToReturn, int32_t id) {
  TLinkStringLine line;
  line.SetToken(tkSelect);
  line.SetRequestId(id);
  line.AddField(std::string_view(sql));
  line.AddField(rowsToReturn);
  // The fields are the SQL text, the number of rows wanted, 0 and an empty text.
  line.AddField(int32_t{0});
  line.AddField(std::string_view());
  send(line);
  Result result;
  for (;;) {
    TLinkStringLine reply = receive();
    const int token = reply.Token() & 0x7F;
    // Field definitions come before the rows and do not end the request.
    if (token == tkFieldDefinitions || token == tkFieldDefinitions2) result.fields = reply.NextString();
    else if (appendRows(reply, result)) return result;
    // Anything else (coded messages, broadcasts) is not for this request.
  }
}

void BlockingLinkClient::nextPacket(Result& result, int32_t cursor, int32_t rowsToReturn, int32_t id) {
  TLinkStringLine line;
  line.SetToken(tkNextPacket);
  line.SetRequestId(id);
  line.AddField(cursor);
  line.AddField(rowsToReturn);
  // Rows are appended to the result of the earlier select, and one marker is collected per packet.
  line.AddField(int32_t{4});
  send(line);
  for (;;) {
    TLinkStringLine reply = receive();
    if (appendRows(reply, result)) return;
  }
}

std::optional<std::string> BlockingLinkClient::tryExecute(const std::string& sql, const std::string& params,
                                                          int32_t id) {
  TLinkStringLine line;
  line.SetToken(tkExecute);
  line.SetRequestId(id);
  line.AddField(std::string_view(sql));
  line.AddField(std::string_view(params));
  line.AddField(std::string_view());
  line.AddField(std::string_view());
  send(line);
  for (;;) {
    TLinkStringLine reply = receive();
    const int token = reply.Token() & 0x7F;
    // nullopt means success; otherwise the error text is returned.
    if (token == tkWaitRelease || token == tkDataSetCompletion) return std::nullopt;
    if (token == tkSQLError) return reply.NextString();
    if (token == tkPendingError || token == tkPendingError2) {
      std::string message = reply.NextString();
      // A pending error with empty text counts as success.
      if (message.empty()) return std::nullopt;
      return message;
    }
  }
}

int32_t BlockingLinkClient::login(const std::string& id, const std::string& password, std::string* role) {
  TLinkStringLine line;
  line.SetToken(tkLogin);
  line.AddField(int32_t{1});
  line.AddField(std::string_view(id));
  line.AddField(std::string_view(password));
  line.AddField(std::string_view(applicationName));
  line.AddField(std::string("1.0\x02"));
  send(line);
  for (;;) {
    TLinkStringLine reply = receive();
    // Replies with other tokens are skipped until the login answer arrives.
    if ((reply.Token() & 0x7F) != tkLogin) continue;
    const int32_t result = reply.NextInteger();
    // A start of 0 in descriptor 2 means the reply carries no role field.
    if (role) *role = reply.Descriptor(2).Start != 0 ? reply.NextString() : std::string();
    return result;
  }
}

void BlockingLinkClient::codedMessage(int32_t msgId, const std::string& text) {
  TLinkStringLine line;
  line.SetToken(tkCodedMessage);
  line.AddField(msgId);
  line.AddField(std::string_view(text));
  // Sent without waiting for any reply.
  send(line);
}

}  // namespace hourglide::test
