#include "server/session.h"

#include <array>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include "common/exceptions.h"
#include "serverlink/codec/link_param_list.h"
#include "serverlink/codec/link_string_line.h"
#include "serverlink/codec/link_tokens.h"
#include "server/bounded_inflate.h"
#include "server/options_file.h"
#include "server/replies.h"
#include "server/server_core.h"
#include "server/server_limits.h"
#include "server/server_log.h"
#include "server/statement_runner.h"

namespace hourglide {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Received frames (and their bytes) waiting their turn before the connection
// stops reading.
constexpr size_t kMaxQueuedFrames = 32;
constexpr size_t kMaxQueuedBytes = 64u * 1024 * 1024;
// Rows read ahead per turn on the strand: small enough that the writes of the
// reply going out are not held up for long.
constexpr size_t kAheadSlice = 1000;


constexpr int32_t kServerVersionCode = 6;

// A message the connection cannot go on from (the peer does not speak this
// protocol, or its stream is corrupt).
struct ProtocolError : Exception {
  using Exception::Exception;
};

// A request refused for the memory budget, with its identifier when known.
struct RequestOverBudget : Exception {
  RequestOverBudget(const std::string& message, int32_t request) : Exception(message), id(request) {}
  int32_t id;
};

std::vector<BoundParam> decodeParams(const std::string& text) {
  std::vector<BoundParam> params;
  if (text.empty()) return params;
  TLinkParamList list;
  list.DecodeParams(text);
  params.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    const TLinkParamItem& item = list[i];
    params.push_back(BoundParam{item.Name(), item.DataType(), item.IsNull(), item.ValueText()});
  }
  return params;
}

std::string versionParams() {
  TLinkParamList list;
  TLinkParamItem& item = list.AddParam();
  item.SetName("Version");
  item.SetAsString(HOURGLIDE_SERVER_VERSION);
  return list.EncodeParams();
}

std::string rowsAffectedParams(int32_t dataSet, int64_t rows) {
  TLinkParamList list;
  TLinkParamItem& id = list.AddParam();
  id.SetName("DatasetId");
  id.SetAsInteger(dataSet);
  TLinkParamItem& count = list.AddParam();
  count.SetName("RowsAffected");
  count.SetAsInteger(static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX)));
  return list.EncodeParams();
}

}  // namespace

bool IsSameHost(const asio::ip::address& peer, const asio::ip::address& here) {
  auto plain = [](const asio::ip::address& a) -> asio::ip::address {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
  };
  const asio::ip::address p = plain(peer);
  return p.is_loopback() || p == plain(here);
}

Session::Session(ServerCore& core, asio::ip::tcp::socket socket, uint64_t number, std::string address)
    : core_(core),
      socket_(std::move(socket), core.tls.get()),
      readStall_(socket_.get_executor()),
      writeStall_(socket_.get_executor()),
      linger_(socket_.get_executor()),
      loginWait_(socket_.get_executor()),
      address_(std::move(address)),
      number_(number),
      loginDeadline_(socket_.get_executor()),
      cursorDeadline_(socket_.get_executor()),
      inputGrant_(&core.memory),
      requestGrant_(&core.memory),
      outGrant_(&core.memory),
      cursorGrant_(&core.memory),
      cursors_(core.database) {
  std::error_code ec;
  const auto endpoint = socket_.remote_endpoint(ec);
  peer_ = ec ? std::string("?") : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
  if (!ec) {
    const auto here = socket_.local_endpoint(ec);
    local_ = !ec && IsSameHost(endpoint.address(), here.address());
  }
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  opening_ = socket_.secure();
  // Plain connections wait for readiness without a buffer of their own
  // (onReadable), so that an idle connection holds no receive memory.
  if (!opening_) socket_.lowest_layer().non_blocking(true, ec);
}

Session::~Session() { releaseDatabaseState(); }

void Session::Start() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    self->armLoginDeadline();
    if (self->opening_) {
      self->openTls();
    } else {
      self->readMore();
    }
  });
}

void Session::armLoginDeadline() {
  const auto limit = LimitDuration(core_.options.limits.loginTimeout);
  loginDeadline_.expires_after(limit);
  loginDeadline_.async_wait([weak = weak_from_this(), limit](const std::error_code& error) {
    if (error) return;
    auto self = weak.lock();
    if (!self || self->closed_ || self->access_.LoggedIn()) return;
    self->refuseAndClose("no login within " + std::to_string(limit.count() / 1000) + " seconds");
  });
}

bool Session::enterSlot(std::function<void()> then) {
  if (core_.readSlots.TryEnter()) {
    ++slotsHeld_;
    return true;
  }
  if (core_.readSlots.Enter([self = shared_from_this(), then = std::move(then)]() mutable {
        asio::post(self->socket_.get_executor(), [self, then = std::move(then)] {
          ++self->slotsHeld_;
          then();
        });
      })) {
    ++slotsHeld_;
    return true;
  }
  return false;
}

void Session::leaveSlot() {
  if (slotsHeld_ == 0) return;
  --slotsHeld_;
  core_.readSlots.Leave();
}

void Session::refuseAndClose(const std::string& reason) {
  if (closed_ || !closeAfterSend_.empty()) return;
  closeAfterSend_ = reason;
  frames_.clear();
  queuedBytes_ = 0;
  in_ = std::string();
  accountInput();
  readStall_.cancel();
  try {
    out_.push_back(std::make_shared<const std::string>(core_.Frame(SqlErrorReply(0, "connection closed by the server: " + reason), local_)));
  } catch (const std::exception&) {
    Close(reason);
    return;
  }
  writeMore();
}

void Session::openTls() {
  if (closed_) return;
  // A client that connects and never finishes its handshake holds nothing for long.
  readStall_.expires_after(std::chrono::seconds(core_.options.stallSeconds));
  readStall_.async_wait([weak = weak_from_this()](const std::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) self->Close("stalled in the TLS handshake");
  });
  socket_.async_open([self = shared_from_this()](const std::error_code& error, Transport::Opening opening) {
    self->readStall_.cancel();
    if (self->closed_) return;
    if (error) {
      if (error == asio::error::eof) {
        self->Close("disconnected before the TLS handshake");
      } else if (error == asio::ssl::error::stream_truncated || error == asio::error::connection_reset) {
        self->Close("TLS handshake failed: the client left (does it trust this server's certificate?)");
      } else {
        self->Close("TLS handshake failed: " + error.message());
      }
      return;
    }
    if (opening == Transport::Opening::plainClient) {
      self->refusePlainClient();
      return;
    }
    self->opening_ = false;
    if (self->draining_) {
      self->Close("server stopping");
      return;
    }
    self->readMore();
    self->writeMore();
  });
}

void Session::refusePlainClient() {
  // Told in the plain protocol, so that the client can show it; a failed
  // handshake would only look like a broken connection to it.
  static const char kOnlyTls[] =
      "This server accepts only TLS connections. Turn TLS on for this connection (TLS=1 in the [Options] "
      "section of the per-user settings file; hourglide-sql --tls).";
  std::shared_ptr<const std::string> frame;
  try {
    frame = std::make_shared<const std::string>(core_.Frame(BuildLine(tkMessageText, 0, {LineField::Text(kOnlyTls)})));
  } catch (const std::exception& e) {
    Close(std::string("the client does not speak TLS: ") + e.what());
    return;
  }
  writeStall_.expires_after(std::chrono::seconds(core_.options.stallSeconds));
  writeStall_.async_wait([weak = weak_from_this()](const std::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) self->Close("the client does not speak TLS (and stopped reading)");
  });
  asio::async_write(socket_.lowest_layer(), asio::buffer(*frame),
                    [self = shared_from_this(), frame](const std::error_code& error, size_t) {
                      self->writeStall_.cancel();
                      if (self->closed_) return;
                      const std::string reason = "the client does not speak TLS; told it so";
                      if (error) {
                        self->Close(reason + " (write failed: " + error.message() + ")");
                        return;
                      }
                      // Then wait for the client's close, reading what it still sends: a close
                      // with unread bytes would reset the connection, and the reset can
                      // overtake the message.
                      std::error_code ignored;
                      self->socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                      self->linger_.expires_after(std::chrono::seconds(2));
                      self->linger_.async_wait([weak = self->weak_from_this(), reason](const std::error_code& e) {
                        if (e) return;
                        if (auto me = weak.lock()) me->Close(reason);
                      });
                      self->discardUntilClosed(reason);
                    });
}

void Session::discardUntilClosed(std::string reason) {
  auto sink = std::make_shared<std::array<char, 4096>>();
  socket_.lowest_layer().async_read_some(
      asio::buffer(*sink), [self = shared_from_this(), sink, reason = std::move(reason)](const std::error_code& error,
                                                                                         size_t) mutable {
        if (self->closed_) return;
        if (error) {
          self->Close(reason);
        } else {
          self->discardUntilClosed(std::move(reason));
        }
      });
}

// ------------------------------------------------------------ inside the strand

void Session::readMore() {
  if (closed_ || reading_ || opening_) return;
  if (frames_.size() >= kMaxQueuedFrames || queuedBytes_ >= kMaxQueuedBytes) {
    // The client sends faster than it is served: wait (and do not count
    // the wait as a stalled frame).
    readStall_.cancel();
    return;
  }
  if (!closeAfterSend_.empty()) return;
  reading_ = true;
  armReadStall();
  if (socket_.secure()) {
    // TLS may hold decrypted bytes that no readiness of the socket shows:
    // read through the stream, into a buffer kept while the connection lives.
    if (tlsBuffer_.empty()) tlsBuffer_.resize(kReadChunk);
    socket_.async_read_some(asio::buffer(tlsBuffer_),
                            [self = shared_from_this()](const std::error_code& error, size_t bytes) {
                              self->onRead(error, self->tlsBuffer_.data(), bytes);
                            });
    return;
  }
  socket_.lowest_layer().async_wait(
      asio::socket_base::wait_read, [self = shared_from_this()](const std::error_code& error) { self->onReadable(error); });
}

void Session::onReadable(const std::error_code& error) {
  // One receive buffer per thread serves every connection the thread reads.
  thread_local std::unique_ptr<char[]> chunk;
  if (!chunk) chunk = std::make_unique<char[]>(kReadChunk);
  std::error_code ec = error;
  size_t bytes = 0;
  if (!ec && !closed_) {
    bytes = socket_.lowest_layer().read_some(asio::buffer(chunk.get(), kReadChunk), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      reading_ = false;
      readMore();
      return;
    }
  }
  onRead(ec, chunk.get(), bytes);
}

void Session::onRead(const std::error_code& error, const char* data, size_t bytes) {
  reading_ = false;
  if (closed_ || !closeAfterSend_.empty()) return;
  if (halfClosed_) {
    // Stopping: whatever the client still sends is dropped; its close ends us.
    if (error) {
      Close("server stopping");
    } else {
      readMore();
    }
    return;
  }
  if (error) {
    // A TLS client that goes without its close notification truncates the
    // stream: for the session that is a disconnect like any other.
    if (error == asio::error::eof || error == asio::error::connection_reset ||
        error == asio::ssl::error::stream_truncated) {
      Close(in_.empty() ? "disconnected" : "disconnected in the middle of a frame");
    } else {
      Close("read failed: " + error.message());
    }
    return;
  }
  if (firstRead_) {
    firstRead_ = false;
    if (!socket_.secure() && LooksLikeTlsHello(data, bytes)) {
      Close("the client opened a TLS handshake, but this server has no certificate (--tls-cert)");
      return;
    }
  }
  if (in_.empty()) frameStarted_ = std::chrono::steady_clock::now();
  if (!makeRoom(bytes)) {
    refuseAndClose(OverBudgetMessage("the request being received", core_.memory.Limit()));
    return;
  }
  in_.append(data, bytes);
#ifdef TCP_QUICKACK
  // Acknowledge at once what was read: a client that sends a request
  // without reply (closing a cursor) and then its next one holds the second
  // back until the first is acknowledged, and a delayed acknowledgement
  // would cost it some 40 ms.
  const int on = 1;
  ::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
  if (!extractFrames()) return;
  maybeStartRequest();
  readMore();
  closeIfIdle();
}

bool Session::makeRoom(size_t bytes) {
  const size_t needed = in_.size() + bytes;
  if (needed <= in_.capacity()) return true;
  // The string grows to at least twice its storage; the budget is asked for
  // that before it happens. Beyond the frame's own end nothing is reserved.
  size_t grown = std::max(needed, in_.capacity() * 2);
  if (in_.size() >= 4) {
    const int32_t size = GetLe32(in_.data());
    if (size >= 0) grown = std::max(needed, std::min(grown, static_cast<size_t>(size) + 4));
  }
  if (!inputGrant_.Cover(grown + queuedBytes_)) return false;
  in_.reserve(grown);
  return true;
}

void Session::accountInput() { inputGrant_.Set(in_.capacity() + queuedBytes_); }

bool Session::extractFrames() {
  size_t pos = 0;
  const int64_t limit = access_.LoggedIn() ? kMaxFrameBytes : kMaxFrameBeforeLogin;
  while (in_.size() - pos >= 4) {
    const int32_t size = GetLe32(in_.data() + pos);
    if (size < 0 || size > kMaxFrameBytes) {
      Close("Invalid block size (" + std::to_string(size) + ")!");
      return false;
    }
    if (size > limit) {
      refuseAndClose("a request of " + std::to_string(size) + " bytes before login (at most " +
                     std::to_string(limit) + ")");
      return false;
    }
    if (in_.size() - pos - 4 < static_cast<size_t>(size)) break;
    if (pos == 0 && in_.size() == 4 + static_cast<size_t>(size)) {
      // The whole buffer is this one frame: it moves into the queue as it is.
      std::string frame = std::move(in_);
      in_ = std::string();
      frame.erase(0, 4);
      frames_.push_back(std::move(frame));
      queuedBytes_ += frames_.back().capacity();
      frameStarted_ = std::chrono::steady_clock::now();
      break;
    }
    frames_.emplace_back(in_, pos + 4, static_cast<size_t>(size));
    queuedBytes_ += frames_.back().capacity();
    pos += 4 + static_cast<size_t>(size);
  }
  if (pos > 0) {
    in_.erase(0, pos);
    // A large frame's storage goes back once it has been read.
    if (in_.empty() && in_.capacity() > kReadChunk) in_ = std::string();
    frameStarted_ = std::chrono::steady_clock::now();
  }
  accountInput();
  return true;
}

void Session::armReadStall() {
  if (halfClosed_) return;
  if (in_.empty()) {
    readStall_.cancel();
    return;
  }
  // A frame has begun: it must keep arriving, and be whole within its limit
  // however slowly it trickles.
  const auto now = std::chrono::steady_clock::now();
  const auto frameLimit = LimitDuration(core_.options.limits.frameTimeout);
  const auto stall = now + std::chrono::seconds(core_.options.stallSeconds);
  const auto whole = frameStarted_ + frameLimit;
  readStall_.expires_at(std::min(stall, whole));
  readStall_.async_wait([weak = weak_from_this(), trickle = whole < stall, frameLimit](const std::error_code& error) {
    if (error) return;
    auto self = weak.lock();
    if (!self) return;
    if (trickle)
      self->refuseAndClose("a request did not arrive whole within " + std::to_string(frameLimit.count() / 1000.0).substr(0, 5) +
                           " seconds");
    else
      self->Close("stalled in the middle of a frame");
  });
}

void Session::maybeStartRequest() {
  if (closed_ || busy_ || frames_.empty() || !out_.empty()) return;
  busy_ = true;
  std::string frame = std::move(frames_.front());
  frames_.pop_front();
  queuedBytes_ -= frame.capacity();
  accountInput();
  requestGrant_.Set(frame.capacity());
  // The request runs right here, on this connection's strand: selects on the
  // thread that read them (other threads serve the other connections
  // meanwhile), changes handed to the writer.
  runRequest(std::move(frame));
}

void Session::requestDone(std::vector<std::string> frames, std::string fatal) {
  busy_ = false;
  leaveSlot();
  if (closed_) {
    requestGrant_.Reset();
    releaseDatabaseState();
    return;
  }
  uint64_t sending = outGrant_.Held();
  for (std::string& frame : frames) {
    sending += frame.size();
    out_.push_back(std::make_shared<const std::string>(std::move(frame)));
  }
  outGrant_.Set(sending);
  requestGrant_.Reset();
  accountCursors();
  writeMore();
  if (!fatal.empty()) {
    Close(fatal);
    return;
  }
  if (aheadCursor_ != 0) {
    // Rows remain: read the next packet while this reply goes out and the
    // client reads it.
    scheduleReadAhead(aheadCursor_);
    aheadCursor_ = 0;
  }
  readMore();
  maybeStartRequest();
  closeIfIdle();
}

void Session::Send(std::shared_ptr<const std::string> frame) {
  asio::post(socket_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
    if (self->closed_) return;
    self->out_.push_back(std::move(frame));
    self->writeMore();
  });
}

void Session::writeMore() {
  if (closed_ || writing_ || opening_ || out_.empty()) return;
  writing_ = true;
  // Everything queued goes out in one system call where the socket takes it.
  std::vector<asio::const_buffer> buffers;
  buffers.reserve(std::min<size_t>(out_.size(), 16));
  for (size_t i = 0; i < out_.size() && buffers.size() < 16; ++i) {
    const std::string& frame = *out_[i];
    const size_t skip = i == 0 ? outOffset_ : 0;
    buffers.emplace_back(frame.data() + skip, frame.size() - skip);
  }
  writeStall_.expires_after(std::chrono::seconds(core_.options.stallSeconds));
  writeStall_.async_wait([weak = weak_from_this()](const std::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) self->Close("the client stopped reading its replies");
  });
  socket_.async_write_some(buffers, [self = shared_from_this()](const std::error_code& error, size_t bytes) {
    self->writing_ = false;
    self->writeStall_.cancel();
    if (self->closed_) return;
    if (error) {
      self->Close("write failed: " + error.message());
      return;
    }
    while (bytes > 0) {
      const size_t left = self->out_.front()->size() - self->outOffset_;
      if (bytes < left) {
        self->outOffset_ += bytes;
        break;
      }
      bytes -= left;
      self->outGrant_.Set(self->outGrant_.Held() - std::min<uint64_t>(self->outGrant_.Held(), self->out_.front()->size()));
      self->out_.pop_front();
      self->outOffset_ = 0;
    }
    if (!self->out_.empty()) {
      self->writeMore();
    } else if (!self->closeAfterSend_.empty()) {
      self->Close(self->closeAfterSend_);
    } else {
      self->maybeStartRequest();
      self->closeIfIdle();
    }
  });
}

void Session::Close(const std::string& reason) {
  if (closed_) return;
  closed_ = true;
  cancel_ = true;
  // Under a flood of connections these lines become a summary by reason.
  const std::string kind = reason.substr(0, std::min(reason.find(':'), reason.find(" (")));
  core_.connectionLog.Note("connection " + std::to_string(number_) + " (" + peer_ + ") closed: " + reason,
                           "closed: " + kind);
  core_.gate.Release(address_);
  loginDeadline_.cancel();
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  readStall_.cancel();
  writeStall_.cancel();
  linger_.cancel();
  loginWait_.cancel();
  frames_.clear();
  queuedBytes_ = 0;
  in_ = std::string();
  accountInput();
  out_.clear();
  outGrant_.Reset();
  if (!busy_) {
    requestGrant_.Reset();
    releaseDatabaseState();
  }
  core_.Remove(this);
}

void Session::Drain() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    self->draining_ = true;
    self->loginWait_.cancel();  // a login waiting its turn is refused now
    self->closeIfIdle();
  });
}

void Session::closeIfIdle() {
  if (draining_ && opening_) {
    // Nothing asked yet, nothing to answer.
    Close("server stopping");
    return;
  }
  if (!draining_ || busy_ || !frames_.empty() || !out_.empty()) return;
  // Requests the client sent before the stop are answered (refused) rather
  // than dropped: bytes already here are read first.
  std::error_code ec;
  if (reading_ && socket_.available(ec) > 0 && !ec) return;
  if (halfClosed_) return;
  // Shut our sending side first and let the client close: closing outright
  // while its next request is on the way would make the kernel answer that
  // request with a reset, which the client reports as a network failure
  // instead of a server that went away in order.
  halfClosed_ = true;
  readStall_.cancel();
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  linger_.expires_after(std::chrono::seconds(2));
  linger_.async_wait([weak = weak_from_this()](const std::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) self->Close("server stopping");
  });
  readMore();
}

void Session::releaseDatabaseState() {
  cursors_.Clear();
  cursorGrant_.Reset();
}

// ------------------------------------------------------------ request side

void Session::complete(std::vector<std::string> lines, std::string fatal) {
  std::vector<std::string> frames;
  frames.reserve(lines.size() + 1);
  if (!readyFrame_.empty()) {
    if (fatal.empty()) frames.push_back(std::move(readyFrame_));
    readyFrame_.clear();
  }
  for (std::string& line : lines) {
    try {
      frames.push_back(core_.Frame(line, local_));
      // The reply's memory moves from its text to its frame.
      std::string().swap(line);
    } catch (const std::exception& e) {
      fatal = std::string("cannot send a reply: ") + e.what();
      break;
    }
  }
  // Posted, not called: a request without reply must not start the next one
  // from inside this call.
  asio::post(socket_.get_executor(),
             [self = shared_from_this(), frames = std::move(frames), fatal = std::move(fatal)]() mutable {
               self->requestDone(std::move(frames), std::move(fatal));
             });
}

void Session::finishDeferred(std::vector<std::string> lines) {
  // Called by the writer: the replies are compressed on the connection's
  // strand, so that the writer goes on writing.
  asio::post(socket_.get_executor(), [self = shared_from_this(), lines = std::move(lines)]() mutable {
    self->complete(std::move(lines));
  });
}

bool Session::decodeFrame(std::string& frame, TLinkStringLine& line) {
  if (frame.empty()) return false;  // an empty frame carries nothing
  std::string message;
  {
    // The frame is counted apart while it inflates into requestGrant_.
    MemoryGrant frameGrant(&core_.memory);
    frameGrant.Set(frame.capacity());
    requestGrant_.Reset();
    try {
      InflateWithinBudget(frame, kMaxInflatedBytes, requestGrant_, message);
    } catch (const EMemoryBudget&) {
      // What was inflated so far names the request when it holds the header.
      const int32_t id = message.size() >= 5 ? GetLe32(message.data() + 1) : 0;
      throw RequestOverBudget(OverBudgetMessage("the request", core_.memory.Limit()), id);
    }
    std::string().swap(frame);
  }
  if (message.empty()) return false;
  if (message.size() < TLinkStringLine::HeaderSize)
    throw ProtocolError("message shorter than its header (" + std::to_string(message.size()) + " bytes)");
  line.AdoptMessage(std::move(message));
  return true;
}

void Session::runRequest(std::string frame) {
  TLinkStringLine line;
  try {
    if (!decodeFrame(frame, line)) {
      complete({});
      return;
    }
  } catch (const RequestOverBudget& e) {
    // Refused to this client alone; the connection goes on.
    requestGrant_.Reset();
    complete({SqlErrorReply(e.id, e.what())});
    return;
  } catch (const std::exception& e) {
    complete({}, std::string("bad message: ") + e.what());
    return;
  }
  handleDecoded(line);
}

void Session::handleDecoded(TLinkStringLine& line) {
  const uint8_t kind = line.Token() & 0x7F;
  if ((kind == tkSelect || kind == tkAlternateSelect || kind == tkNextPacket) && slotsHeld_ == 0 &&
      !core_.readSlots.TryEnter()) {
    // Reads wait for a turn at the threads; the line waits with them.
    auto parked = std::make_shared<TLinkStringLine>(std::move(line));
    if (!enterSlot([this, parked] {
          if (closed_) {
            complete({});
            return;
          }
          handleDecoded(*parked);
        }))
      return;
    handleDecoded(*parked);
    return;
  } else if (kind == tkSelect || kind == tkAlternateSelect || kind == tkNextPacket) {
    if (slotsHeld_ == 0) ++slotsHeld_;  // the turn TryEnter just took
  }
  std::vector<std::string> replies;
  bool deferred = false;
  try {
    handleLine(line, replies, deferred);
  } catch (const ProtocolError& e) {
    complete({}, e.what());
    return;
  } catch (const std::exception& e) {
    // Undecodable message: corrupt zlib, bad descriptors, a non-numeric
    // integer field.
    complete({}, std::string("bad message: ") + e.what());
    return;
  }
  if (!deferred) complete(std::move(replies));
}

void Session::handleLine(TLinkStringLine& line, std::vector<std::string>& replies, bool& deferred) {
  const uint8_t token = line.Token() & 0x7F;
  const int32_t id = line.RequestId();
  const bool stopping = core_.stopping.load();

  switch (token) {
    case tkSelect:
    case tkAlternateSelect: {
      std::string sql;
      if (token == tkAlternateSelect) {
        line.NextString();  // DataBase
        sql = line.NextString();
      } else {
        sql = line.NextString();
      }
      const int32_t rows = line.NextInteger();
      line.NextInteger();  // select options: nothing for this server to act on
      if (stopping) {
        replies.push_back(SqlErrorReply(id, "the server is shutting down"));
        return;
      }
      handleSelect(id, sql, rows, replies, deferred);
      return;
    }
    case tkNextPacket: {
      const int32_t cursor = line.NextInteger();
      const int32_t rows = line.NextInteger();
      handleNextPacket(id, cursor, rows, replies);
      return;
    }
    case tkCloseCursor: {
      const int32_t dataSet = line.NextInteger();
      cursors_.CloseOfDataSet(dataSet);
      if (dataSet != id) cursors_.CloseOfDataSet(id);
      return;
    }
    case tkExecute: {
      std::string sql = line.NextString();
      const std::string params = line.NextString();
      if (stopping) {
        replies.push_back(SqlErrorReply(id, "the server is shutting down"));
        return;
      }
      deferred = true;
      handleExecute(id, {std::move(sql)}, params, false, 0);
      return;
    }
    case tkTransaction: {
      line.NextString();  // transaction name
      const std::string statements = line.NextString();
      if (stopping) {
        replies.push_back(SqlErrorReply(id, "the server is shutting down"));
        return;
      }
      std::vector<std::string> texts;
      try {
        TLinkParamList list;
        list.DecodeParams(statements);
        for (int i = 0; i < list.Count(); ++i) texts.push_back(list[i].ValueText());
      } catch (const std::exception& e) {
        replies.push_back(SqlErrorReply(id, std::string("bad transaction request: ") + e.what()));
        return;
      }
      deferred = true;
      handleExecute(id, std::move(texts), std::string(), false, 0);
      return;
    }
    case tkCodedMessage: {
      const int32_t msg_id = line.NextInteger();
      if (msg_id == kMsgOptionsFile) {
        replies.push_back(CodedMessage(kMsgOptionsFile, ReadWholeFile(core_.optionsPath)));
      }
      // kMsgHello (sent at every connection) and other numbers need no answer.
      return;
    }
    case tkServerInfo: {
      const int32_t code = line.NextInteger();
      if (code == kServerVersionCode) replies.push_back(ServerInfoReply(kServerVersionCode, versionParams()));
      return;
    }
    case tkLogin:
      deferred = true;
      handleLogin(line);
      return;
    case tkMetadata:
    case tkStoredProcedure:
    case tkServerUpdate:
    case tkProviderTransaction:
      replies.push_back(SqlErrorReply(id, "request kind " + std::to_string(token) + " is not supported by this server"));
      return;
    case tkBroadcastRegistration:
      return;
    default:
      throw ProtocolError("unknown request token " + std::to_string(line.Token()));
  }
}

void Session::handleSelect(int32_t id, const std::string& sql, int32_t rows_to_return,
                           std::vector<std::string>& replies, bool& deferred) {
  // A fresh result for a data set replaces its open cursor.
  cursors_.CloseOfDataSet(id);

  std::unique_ptr<SqliteConnection> conn;
  try {
    // A user's session reads through the own-time view (permissions.h).
    conn = cursors_.Borrow(access_.OwnTimeOnly());
    conn->setAccess(&access_);
  } catch (const std::exception& e) {
    replies.push_back(SqlErrorReply(id, e.what()));
    return;
  }
  conn->setCancelFlag(&cancel_, socket_.native_handle());
  const auto limit = LimitDuration(core_.options.limits.queryTimeout);
  conn->setDeadline(std::chrono::steady_clock::now() + limit);
  try {
    SqliteStatement stmt = PrepareQuery(*conn, sql);
    if (!sqlite3_stmt_readonly(stmt.get())) {
      // A statement that changes data goes to the writer even when it came
      // as a select; its rows come back in one reply.
      stmt.finalize();
      conn->setCancelFlag(nullptr);
      conn->clearDeadline();
      cursors_.GiveBack(std::move(conn));
      deferred = true;
      handleExecute(id, {sql}, std::string(), true, rows_to_return);
      return;
    }
    bool has_row = stmt.step();
    auto encoder = std::make_unique<ResultEncoder>(stmt.get(), has_row);
    int32_t sent = 0;
    if (rows_to_return == 0) has_row = false;  // field definitions only
    size_t covered = 0;
    while (has_row && (rows_to_return < 0 || sent < rows_to_return)) {
      encoder->AppendRow(stmt.get());
      ++sent;
      if (encoder->Block().size() > kMaxRowBytes)
        throw ESqliteError("result too large for one reply; fetch it in packets", SQLITE_TOOBIG);
      if (encoder->Block().capacity() > covered) {
        // The block, then its reply text and frame: about twice its size.
        covered = encoder->Block().capacity();
        if (!requestGrant_.Cover(2 * covered))
          throw EMemoryBudget(OverBudgetMessage("the result", core_.memory.Limit()) + "; fetch it in packets");
      }
      has_row = stmt.step();
    }
    const bool more = has_row && rows_to_return > 0;
    std::string definitions = FieldDefinitionsReply(id, encoder->FieldDefinitions(more));
    if (more) {
      Cursor& cursor = cursors_.Open(id, std::move(stmt), rows_to_return, std::move(encoder));
      replies.push_back(std::move(definitions));
      replies.push_back(RowDataReply(id, cursor.number, cursor.encoder->Block()));
      cursor.encoder->Clear();
      aheadCursor_ = cursor.number;
      armCursorDeadline();
    } else {
      replies.push_back(std::move(definitions));
      replies.push_back(RowDataReply(id, 0, encoder->Block()));
    }
  } catch (const std::exception& e) {
    replies.push_back(SqlErrorReply(id, conn->timedOut() ? TimeLimitMessage("the query", limit, "--query-timeout")
                                                         : std::string(e.what())));
  }
  conn->setCancelFlag(nullptr);
  conn->clearDeadline();
  cursors_.GiveBack(std::move(conn));
}

void Session::handleNextPacket(int32_t id, int32_t cursor_number, int32_t rows_to_return,
                               std::vector<std::string>& replies) {
  Cursor* found = cursors_.Find(cursor_number);
  if (!found && expiredCursors_.erase(cursor_number) > 0) {
    replies.push_back(SqlErrorReply(id, "the result expired: it was left open longer than the server keeps a "
                                        "result (--cursor-timeout) and was too large to keep; open it again"));
    return;
  }
  if (!found) {
    // Unknown or finished cursor: no more rows.
    replies.push_back(RowDataReply(id, -2, std::string_view()));
    return;
  }
  Cursor& cursor = *found;
  if (!cursor.aheadError.empty()) {
    const std::string error = std::move(cursor.aheadError);
    cursors_.Erase(cursor_number);
    replies.push_back(SqlErrorReply(id, error));
    return;
  }
  if (rows_to_return > 0) cursor.aheadRows = rows_to_return;
  const size_t wanted = rows_to_return > 0 ? static_cast<size_t>(rows_to_return) : SIZE_MAX;
  size_t count = 0;
  if (!cursor.aheadFrame.empty() && cursor.aheadFor == rows_to_return && id == cursor.dataSet) {
    // The reply was made ahead.
    readyFrame_ = std::move(cursor.aheadFrame);
    cursor.aheadFrame.clear();
    count = cursor.aheadFrameRows;
  } else {
    cursor.aheadFrame.clear();
    SqliteConnection* reader = cursors_.Reader();
    const auto limit = LimitDuration(core_.options.limits.queryTimeout);
    if (reader) {
      reader->setCancelFlag(&cancel_, socket_.native_handle());
      reader->setDeadline(std::chrono::steady_clock::now() + limit);
    }
    try {
      // Slice by slice, so that a packet too large for the memory budget
      // stops early.
      size_t covered = 0;
      while (cursor.live && cursor.pending() < wanted) {
        cursor.ReadRows(std::min(wanted, cursor.pending() + kAheadSlice));
        if (cursor.encoder->Block().capacity() > covered) {
          covered = cursor.encoder->Block().capacity();
          if (!requestGrant_.Cover(2 * covered))
            throw EMemoryBudget(OverBudgetMessage("the packet", core_.memory.Limit()) + "; ask for fewer rows");
        }
      }
    } catch (const std::exception& e) {
      const bool late = reader && reader->timedOut();
      if (reader) {
        reader->setCancelFlag(nullptr);
        reader->clearDeadline();
      }
      cursors_.Erase(cursor_number);
      replies.push_back(SqlErrorReply(id, late ? TimeLimitMessage("the query", limit, "--query-timeout") : e.what()));
      return;
    }
    if (reader) {
      reader->setCancelFlag(nullptr);
      reader->clearDeadline();
    }
    count = std::min(wanted, cursor.pending());
    const bool more = cursor.pending() > count || cursor.live;
    replies.push_back(RowDataReply(id, more ? -1 : -2, cursor.PendingBlock(count)));
  }
  cursor.ConsumeRows(count);
  if (cursor.pending() > 0 || cursor.live) {
    aheadCursor_ = cursor_number;
  } else {
    cursors_.Erase(cursor_number);
  }
}

bool Session::otherWorkWaiting() {
  if (!frames_.empty() || closed_ || core_.stopping) return true;
  std::error_code ec;
  return socket_.available(ec) > 0 || ec;
}

void Session::scheduleReadAhead(int32_t cursor_number) {
  Cursor* cursor = cursors_.Find(cursor_number);
  if (!cursor || cursor->aheadQueued) return;
  cursor->aheadQueued = true;
  asio::post(socket_.get_executor(), [self = shared_from_this(), cursor_number] { self->readAhead(cursor_number); });
}

void Session::readAhead(int32_t cursor_number) {
  if (closed_) return;
  Cursor* found = cursors_.Find(cursor_number);  // gone when closed meanwhile
  if (!found) return;
  Cursor& cursor = *found;
  cursor.aheadQueued = false;
  if (!cursor.aheadFrame.empty() || !cursor.aheadError.empty() || cursor.aheadRows <= 0) return;
  const size_t target = static_cast<size_t>(cursor.aheadRows);
  if (cursor.live && cursor.pending() < target) {
    // Reading ahead takes a turn at the threads like a select (or runs in
    // the turn of the request that just ended).
    bool tookSlot = false;
    if (slotsHeld_ == 0) {
      if (!enterSlot([this, self = shared_from_this(), cursor_number] {
            readAhead(cursor_number);
            leaveSlot();
          })) {
        cursor.aheadQueued = true;  // its turn brings it back
        return;
      }
      tookSlot = true;
    }
    struct LeaveAfter {
      Session* s;
      bool on;
      ~LeaveAfter() {
        if (on) s->leaveSlot();
      }
    } leaveAfter{this, tookSlot};
    const auto limit = LimitDuration(core_.options.limits.queryTimeout);
    SqliteConnection* reader = cursors_.Reader();
    if (reader) {
      reader->setCancelFlag(&cancel_, socket_.native_handle());
      reader->setDeadline(std::chrono::steady_clock::now() + limit);
    }
    try {
      // Slice after slice while nothing else of this client waits; a request
      // that arrives gets its turn after the current slice. (A new task per
      // slice would hand the work from thread to thread.)
      do {
        cursor.ReadRows(std::min(target, cursor.pending() + kAheadSlice));
      } while (cursor.live && cursor.pending() < target && !otherWorkWaiting());
    } catch (const std::exception& e) {
      // Told to the client when it asks for the packet.
      cursor.aheadError = reader && reader->timedOut() ? TimeLimitMessage("the query", limit, "--query-timeout")
                                                       : e.what();
      cursor.live = false;
      cursor.stmt.finalize();
    }
    if (reader) {
      reader->setCancelFlag(nullptr);
      reader->clearDeadline();
    }
    if (!cursor.aheadError.empty()) return;
    if (cursor.live && cursor.pending() < target) {
      scheduleReadAhead(cursor_number);
      return;
    }
  }
  // The packet is complete: make its reply, compressed, for the data set's
  // request (a request for another row count gets its reply made then).
  const size_t count = std::min(target, cursor.pending());
  const bool more = cursor.pending() > count || cursor.live;
  try {
    cursor.aheadFrame =
        core_.Frame(RowDataReply(cursor.dataSet, more ? -1 : -2, cursor.PendingBlock(count)), local_);
    cursor.aheadFor = cursor.aheadRows;
    cursor.aheadFrameRows = count;
    accountCursors();
  } catch (const std::exception&) {
    cursor.aheadFrame.clear();  // the request makes it again and reports the failure
  }
}

void Session::drainCursors() {
  cursorDeadline_.cancel();
  // The reader's open statements hold an old snapshot; read their remaining
  // rows now so that this client's later selects see its own change.
  // The rows held draw on the memory budget, and reading them on the query
  // time limit: a cursor that does not fit expires, and its next packet
  // request is told so instead of getting a result cut short.
  if (SqliteConnection* reader = cursors_.Reader()) {
    reader->setCancelFlag(&cancel_, socket_.native_handle());
    reader->setDeadline(std::chrono::steady_clock::now() + LimitDuration(core_.options.limits.queryTimeout));
  }
  cursors_.Drain(
      [this](const Cursor& cursor) {
        core_.connectionLog.Note("connection " + std::to_string(number_) + ": cursor " +
                                     std::to_string(cursor.number) + " expired: too many rows to hold back",
                                 "cursors expired");
        expiredCursors_.insert(cursor.number);
      },
      [this](size_t bytes) { return cursorGrant_.Cover(bytes); });
  accountCursors();
}

void Session::accountCursors() { cursorGrant_.Set(cursors_.HeldBytes()); }

void Session::armCursorDeadline() {
  if (cursorDeadlineArmed_) return;
  cursorDeadlineArmed_ = true;
  cursorDeadline_.expires_after(LimitDuration(core_.options.limits.cursorTimeout));
  cursorDeadline_.async_wait([weak = weak_from_this()](const std::error_code& error) {
    auto self = weak.lock();
    if (!self) return;
    self->cursorDeadlineArmed_ = false;
    if (error || self->closed_ || !self->cursors_.Reader()) return;
    // The cursors opened since share the reader's snapshot: all of them go.
    self->drainCursors();
    const uint64_t held = self->cursors_.HeldBytes();
    if (held > 0)
      self->core_.connectionLog.Note("connection " + std::to_string(self->number_) + ": open results read into " +
                                         std::to_string(held >> 10) + " KiB after the cursor time limit",
                                     "cursors read out");
  });
}

void Session::handleExecute(int32_t id, std::vector<std::string> texts, const std::string& params_text,
                            bool return_rows, int32_t rows_to_return) {
  if (!cursors_.empty()) drainCursors();
  WriteJob job;
  try {
    job.params = decodeParams(params_text);
  } catch (const std::exception& e) {
    complete({SqlErrorReply(id, std::string("bad parameter list: ") + e.what())});
    return;
  }
  job.texts = std::move(texts);
  job.returnRows = return_rows;
  job.cancel = &cancel_;
  job.access = access_;
  job.done = [self = shared_from_this(), id, return_rows](WriteResult&& result) {
    std::vector<std::string> lines;
    if (!result.ok) {
      lines.push_back(SqlErrorReply(id, result.error));
    } else if (return_rows) {
      lines.push_back(FieldDefinitionsReply(id, result.fieldDefinitions));
      lines.push_back(RowDataReply(id, 0, result.rows));
    } else {
      lines.push_back(CodedParamsReply(id, kMsgRowsAffected, rowsAffectedParams(id, result.rowsAffected), 0));
      lines.push_back(WaitReleaseReply(id));
    }
    self->finishDeferred(std::move(lines));
  };
  (void)rows_to_return;
  core_.writer.Submit(std::move(job));
}

}  // namespace hourglide
