#include "link_session.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_string_line.h"

namespace hourglide::bench {

namespace {

constexpr int32_t kMaxFrame = 104857600;

int32_t getInt32(const char* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return static_cast<int32_t>(v);
}

}  // namespace

LinkSession::LinkSession(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw LinkError("cannot resolve " + host + ": " + gai_strerror(rc));
  std::string failure = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      fd_ = fd;
      break;
    }
    failure = std::strerror(errno);
    ::close(fd);
  }
  freeaddrinfo(found);
  if (fd_ < 0) throw LinkError("cannot connect to " + host + ":" + service + ": " + failure);
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

LinkSession::~LinkSession() {
  if (fd_ >= 0) ::close(fd_);
}

void LinkSession::send(std::string message) {
  std::string payload = LinkCompress(message);
  std::string frame(4, '\0');
  const auto size = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  frame += payload;
  size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw LinkError(std::string("send: ") + std::strerror(errno));
    done += size_t(n);
  }
}

void LinkSession::readExactly(char* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::recv(fd_, into + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) throw LinkError("connection closed by the server");
    if (n < 0) throw LinkError(std::string("recv: ") + std::strerror(errno));
    done += size_t(n);
  }
}

std::string LinkSession::receive() {
  char prefix[4];
  readExactly(prefix, 4);
  const int32_t size = getInt32(prefix);
  if (size < 0 || size > kMaxFrame) throw LinkError("Invalid block size (" + std::to_string(size) + ")!");
  std::string payload(size_t(size), '\0');
  readExactly(payload.data(), payload.size());
  return LinkDecompress(payload);
}

LinkSession::Result LinkSession::select(const std::string& sql) {
  TLinkStringLine line;
  line.SetToken(3);
  line.SetRequestId(requestId_);
  line.AddField(std::string_view(sql));
  line.AddField(int32_t(-1));
  line.AddField(int32_t(0));
  line.AddField(std::string_view());
  send(line.BuildMessage());
  Result result;
  for (;;) {
    TLinkStringLine reply;
    reply.LoadMessage(receive());
    switch (reply.Token() & 0x7F) {
      case 1:
      case 10:
        result.fields = reply.NextString();
        break;
      case 5:
      case 11: {
        reply.NextInteger();  // packet marker
        result.rows = reply.NextString();
        if (reply.NextInteger() != 0) result.rows = LinkDecompress(result.rows);
        return result;
      }
      case 6: {
        std::string message = reply.NextString();
        if (message.empty() || message == std::string("NULL\x04")) return result;
        throw LinkError("[LINK SERVER ERROR]" + message);
      }
      default:
        break;  // coded messages, broadcasts: not for this request
    }
  }
}

void LinkSession::execute(const std::string& sql) {
  TLinkStringLine line;
  line.SetToken(29);
  line.SetRequestId(requestId_);
  line.AddField(std::string_view(sql));
  line.AddField(std::string_view());
  line.AddField(std::string_view());
  line.AddField(std::string_view());
  send(line.BuildMessage());
  for (;;) {
    TLinkStringLine reply;
    reply.LoadMessage(receive());
    const int token = reply.Token() & 0x7F;
    if (token == 4 || token == 42) return;
    if (token == 6) {
      std::string message = reply.NextString();
      if (message.empty() || message == std::string("NULL\x04")) return;
      throw LinkError("[LINK SERVER ERROR]" + message);
    }
    if (token == 60 || token == 52) {
      std::string message = reply.NextString();
      if (message.empty()) return;
      throw LinkError("[LINK SERVER ERROR]" + message);
    }
  }
}

void LinkSession::login(const std::string& user, const std::string& password) {
  TLinkStringLine line;
  line.SetToken(17);
  line.AddField(int32_t{1});
  line.AddField(std::string_view(user));
  line.AddField(std::string_view(password));
  line.AddField(std::string_view("hourglide-compare-link"));
  line.AddField(std::string_view("1\x02"));
  send(line.BuildMessage());
  for (;;) {
    TLinkStringLine reply;
    reply.LoadMessage(receive());
    if ((reply.Token() & 0x7F) != 17) continue;
    const int32_t result = reply.NextInteger();
    if (result != 1) throw LinkError("login as " + user + " refused (" + std::to_string(result) + ")");
    return;
  }
}

size_t walkRows(std::string_view block,
                const std::function<void(const std::vector<RowValue>&)>& onRow) {
  std::vector<RowValue> values;
  size_t rows = 0;
  size_t start = 0;
  size_t i = 0;
  auto close = [&](size_t end) {
    RowValue v;
    v.text = block.substr(start, end - start);
    v.isNull = v.text.size() == 1 && v.text[0] == '\x03';
    values.push_back(v);
  };
  while (i < block.size()) {
    const char c = block[i];
    if (c == '\x05') {
      if (i + 9 > block.size()) break;
      RowValue v;
      v.text = block.substr(i + 1, 8);
      v.isFloat = true;
      values.push_back(v);
      i += 9;
      // the separator that follows the float closes nothing more
      if (i < block.size() && block[i] == '\x02') ++i;
      start = i;
      continue;
    }
    if (c == '\x06') {
      if (i + 5 > block.size()) break;
      const int32_t length = getInt32(block.data() + i + 1);
      const size_t size = length > 0 ? size_t(length) : 0;
      if (i + 5 + size > block.size()) break;
      RowValue v;
      v.text = block.substr(i + 5, size);
      v.isNull = size == 0;
      values.push_back(v);
      i += 5 + size;
      if (i < block.size() && block[i] == '\x02') ++i;
      start = i;
      continue;
    }
    if (c == '\x02') {
      close(i);
      start = ++i;
      continue;
    }
    if (c == '\x04') {
      if (values.size() == 0 && block.substr(start, i - start) == "NULL") break;
      onRow(values);
      values.clear();
      ++rows;
      start = ++i;
      continue;
    }
    ++i;
  }
  return rows;
}

double rowDouble(const RowValue& value) {
  if (value.isNull) return 0;
  if (value.isFloat) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(value.text[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  double d = 0;
  std::from_chars(value.text.data(), value.text.data() + value.text.size(), d);
  return d;
}

}  // namespace hourglide::bench
