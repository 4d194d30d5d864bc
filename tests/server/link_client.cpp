#include "server/link_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <stdexcept>

#include "serverlink/codec/link_compress.h"

namespace hourglide::test {

namespace {

int32_t getInt32(const char* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return static_cast<int32_t>(v);
}

}  // namespace

std::vector<WireField> DecodeFields(const std::string& block) {
  std::vector<WireField> fields;
  size_t start = 0;
  while (true) {
    const size_t end = block.find('\x04', start);
    if (end == std::string::npos) break;
    const std::string record = block.substr(start, end - start);
    std::vector<std::string> parts;
    size_t p = 0;
    while (true) {
      const size_t sep = record.find('\x02', p);
      if (sep == std::string::npos) break;
      parts.push_back(record.substr(p, sep - p));
      p = sep + 1;
    }
    WireField f;
    if (parts.size() >= 3) {
      f.name = parts[0];
      f.type = std::stoi(parts[1]);
      f.size = std::stoi(parts[2]);
    }
    fields.push_back(f);
    start = end + 1;
  }
  return fields;
}

std::vector<WireRow> DecodeRows(const std::string& block) {
  std::vector<WireRow> rows;
  WireRow row;
  WireValue value;
  bool pending = false;  // a float or blob value waits for its 0x02
  size_t i = 0;
  while (i < block.size()) {
    const char c = block[i];
    if (c == '\x05' && i + 9 <= block.size()) {
      uint64_t bits = 0;
      for (int k = 7; k >= 0; --k) bits = (bits << 8) | static_cast<unsigned char>(block[i + 1 + k]);
      value.isFloat = true;
      value.number = std::bit_cast<double>(bits);
      pending = true;
      i += 9;
    } else if (c == '\x06' && i + 5 <= block.size()) {
      const int32_t length = getInt32(block.data() + i + 1);
      value.isBlob = true;
      if (length > 0) value.text.assign(block, i + 5, static_cast<size_t>(length));
      i += 5 + (length > 0 ? static_cast<size_t>(length) : 0);
      pending = true;
    } else if (c == '\x02') {
      if (!pending && value.text == "\x03") {
        value.text.clear();
        value.isNull = true;
      }
      if (value.isBlob && value.text.empty()) value.isNull = true;
      row.push_back(value);
      value = WireValue{};
      pending = false;
      ++i;
    } else if (c == '\x04') {
      rows.push_back(row);
      row.clear();
      ++i;
    } else {
      value.text.push_back(c);
      ++i;
    }
  }
  return rows;
}

LinkClient::LinkClient(uint16_t port, const char* source) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (source) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd_);
      throw std::runtime_error(std::string("cannot bind to ") + source);
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    throw std::runtime_error("cannot connect to the server");
  }
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

LinkClient::~LinkClient() {
  if (fd_ >= 0) close(fd_);
}

void LinkClient::sendRaw(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    sent += static_cast<size_t>(n);
  }
}

void LinkClient::send(TLinkStringLine& line) {
  const std::string body = LinkCompress(line.BuildMessage());
  std::string frame(4, '\0');
  const auto size = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) frame[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  sendRaw(frame + body);
}

void LinkClient::readExactly(char* into, size_t size, int timeout_ms) {
  size_t got = 0;
  while (got < size) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) throw std::runtime_error("timed out waiting for the server");
    const ssize_t n = recv(fd_, into + got, size - got, 0);
    if (n <= 0) throw std::runtime_error("the server closed the connection");
    got += static_cast<size_t>(n);
  }
}

TLinkStringLine LinkClient::receive(int timeout_ms) {
  char prefix[4];
  readExactly(prefix, 4, timeout_ms);
  const int32_t size = getInt32(prefix);
  if (size < 0) throw std::runtime_error("bad size prefix from the server");
  std::string body(static_cast<size_t>(size), '\0');
  readExactly(body.data(), body.size(), timeout_ms);
  TLinkStringLine line;
  line.LoadMessage(LinkDecompress(body));
  lastStream_ = std::move(body);
  return line;
}

std::optional<TLinkStringLine> LinkClient::receiveToken(int token, int timeout_ms) {
  for (;;) {
    TLinkStringLine line;
    try {
      line = receive(timeout_ms);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if ((line.Token() & 0x7F) == token) return line;
  }
}

bool LinkClient::closedByServer(int timeout_ms) {
  char buf[4096];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
}

LinkClient::Result LinkClient::select(const std::string& sql, int32_t rows_to_return, int32_t id) {
  TLinkStringLine line;
  line.SetToken(3);
  line.SetRequestId(id);
  line.AddField(sql);
  line.AddField(rows_to_return);
  line.AddField(int32_t{0});
  line.AddField(std::string_view());
  send(line);
  Result result;
  for (;;) {
    TLinkStringLine reply = receive();
    const int token = reply.Token() & 0x7F;
    if (token == 1 || token == 10) {
      result.fields = reply.NextString();
    } else if (token == 5 || token == 11) {
      result.markers.push_back(reply.NextInteger());
      result.rows += reply.NextString();
      return result;
    } else if (token == 6) {
      result.error = reply.NextString();
      return result;
    }
  }
}

void LinkClient::nextPacket(Result& result, int32_t cursor, int32_t rows_to_return, int32_t id) {
  TLinkStringLine line;
  line.SetToken(33);
  line.SetRequestId(id);
  line.AddField(cursor);
  line.AddField(rows_to_return);
  line.AddField(int32_t{4});
  send(line);
  for (;;) {
    TLinkStringLine reply = receive();
    const int token = reply.Token() & 0x7F;
    if (token == 5 || token == 11) {
      result.markers.push_back(reply.NextInteger());
      result.rows += reply.NextString();
      return;
    }
    if (token == 6) {
      result.error = reply.NextString();
      return;
    }
  }
}

std::string LinkClient::execute(const std::string& sql, const std::string& params, int32_t id) {
  TLinkStringLine line;
  line.SetToken(29);
  line.SetRequestId(id);
  line.AddField(sql);
  line.AddField(params);
  line.AddField(std::string_view());
  line.AddField(std::string_view());
  send(line);
  for (;;) {
    TLinkStringLine reply = receive();
    const int token = reply.Token() & 0x7F;
    if (token == 4) return {};
    if (token == 6) {
      std::string message = reply.NextString();
      return message.empty() ? std::string("(empty error)") : message;
    }
  }
}

int32_t LinkClient::login(const std::string& id, const std::string& password, std::string* role) {
  TLinkStringLine line;
  line.SetToken(17);
  line.AddField(int32_t{1});
  line.AddField(id);
  line.AddField(password);
  line.AddField(std::string_view("tests"));
  line.AddField(std::string("1.0\x02"));
  send(line);
  auto reply = receiveToken(17);
  if (!reply) throw std::runtime_error("no login reply");
  const int32_t result = reply->NextInteger();
  if (role) *role = reply->Descriptor(2).Start != 0 ? reply->NextString() : std::string();
  return result;
}

void LinkClient::codedMessage(int32_t msg_id, const std::string& text) {
  TLinkStringLine line;
  line.SetToken(15);
  line.AddField(msg_id);
  line.AddField(text);
  send(line);
}

}  // namespace hourglide::test
