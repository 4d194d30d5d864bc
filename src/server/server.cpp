#include "server/server.h"

#include <malloc.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "common/exceptions.h"
#include "common/text.h"
#include "server/demo_data.h"
#include "server/options_file.h"
#include "server/passwords.h"
#include "server/refused_connection.h"
#include "server/replies.h"
#include "server/server_core.h"
#include "server/server_log.h"
#include "server/session.h"

namespace hourglide {

namespace {

// How long a stopping server waits for requests in flight before it cuts them off.
constexpr auto kStopGrace = std::chrono::seconds(5);
constexpr auto kStopDeadline = std::chrono::seconds(10);
// Requests and replies that took this much memory at once leave freed memory
// behind in the allocator's arenas; it is handed back when the load is over.
constexpr uint64_t kTrimAfterPeak = 16u << 20;
constexpr int kQuietBeforeTrim = 5;

std::string prepareDataDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw Exception("cannot create the data folder " + dir + ": " + ec.message());
  return dir;
}

}  // namespace

int ReadSlotCount(int workers) { return std::max(1, workers - 2); }

int DefaultWorkerCount() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp(cores * 4, 8u, 64u));
}

// ------------------------------------------------------------ ServerCore

ServerCore::ServerCore(ServerOptions opts)
    : options(std::move(opts)),
      tls(options.tlsCertificate.empty() ? nullptr : MakeTlsServerContext(options.tlsCertificate, options.tlsKey)),
      optionsPath(SharedOptionsPath(options.dataDir)),
      database(prepareDataDir(options.dataDir)),
      writer(database.Path()),
      compressor(MakeCompressor(options.compressor, options.compressionLevel)),
      storedCompressor(MakeCompressor("libdeflate", 0)),
      throttle(std::chrono::milliseconds(options.loginDelayMs)),
      memory(options.limits.memoryBudget > 0 ? options.limits.memoryBudget : DefaultMemoryBudget()),
      gate(options.limits.maxConnections, options.limits.maxConnectionsPerAddress),
      connectionLog([](const std::string& line) { LogLine(line); }),
      readSlots(ReadSlotCount(options.workers > 0 ? options.workers : DefaultWorkerCount())) {
  if (!compressor) throw Exception("unknown compressor " + options.compressor);
  writer.SetTimeLimit(LimitDuration(options.limits.changeTimeout));
}

std::string ServerCore::Frame(std::string_view line, bool local) const {
  // Stored blocks add 5 bytes per 64 KiB block, the zlib format 6 bytes.
  const size_t stored_size = line.size() + (line.size() / 65535 + 1) * 5 + 6;
  if (local && !options.compressLocal && stored_size <= static_cast<size_t>(kMaxFrameBytes))
    return MakeFrame(*storedCompressor, line);
  return MakeFrame(*compressor, line);
}

ServerCore::~ServerCore() = default;

void ServerCore::Add(const std::shared_ptr<Session>& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.insert(session);
}

void ServerCore::Remove(Session* session) {
  std::shared_ptr<Session> keep;  // released after the lock
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->get() == session) {
        keep = *it;
        sessions_.erase(it);
        break;
      }
    }
    last = sessions_.empty();
  }
  if (stopping && last && onAllClosed) onAllClosed();
  // The caller runs inside the session: let it finish before the last
  // reference may go.
  if (keep) asio::post(io, [keep] {});
}

size_t ServerCore::SessionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

void ServerCore::Broadcast(const std::string& text) {
  std::set<std::shared_ptr<Session>> copy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    copy = sessions_;
  }
  if (copy.empty()) return;
  auto frame = std::make_shared<const std::string>(Frame(BroadcastMessage(text)));
  for (const auto& session : copy) session->Send(frame);
}

void ServerCore::DrainAll() {
  std::set<std::shared_ptr<Session>> copy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    copy = sessions_;
  }
  for (const auto& session : copy) session->Drain();
}

void ServerCore::InterruptAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& session : sessions_) session->Interrupt();
}

// ------------------------------------------------------------ options watcher

// Tells every client "SaveIniFile" when the shared options file changes on
// disk: inotify on the data folder, a one-second poll where inotify is not
// available. The content is compared, so a touch without a change stays quiet.
// The database and its WAL live in the same folder, so the watch leaves out
// IN_MODIFY: with it, every page the writer writes woke this thread (a few
// per cent of the writer's time went into the kernel's event queue). A saved
// file still shows up as IN_CLOSE_WRITE, IN_MOVED_TO or IN_CREATE.
class OptionsWatcher {
 public:
  OptionsWatcher(ServerCore& core, asio::strand<asio::io_context::executor_type> strand)
      : core_(core), debounce_(strand), poll_(strand), stream_(strand) {
    last_ = ReadWholeFile(core_.optionsPath);
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 &&
        inotify_add_watch(fd, core_.options.dataDir.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE) >= 0) {
      stream_.assign(fd);
      readEvents();
    } else {
      if (fd >= 0) ::close(fd);
      LogLine("options file: inotify not available, checking every second");
      pollLater();
    }
  }

  void Stop() {
    stopped_ = true;
    std::error_code ignored;
    stream_.close(ignored);
    debounce_.cancel();
    poll_.cancel();
  }

 private:
  void readEvents() {
    stream_.async_read_some(asio::buffer(buffer_), [this](const std::error_code& error, size_t bytes) {
      if (error || stopped_) return;
      bool ours = false;
      size_t pos = 0;
      while (pos + sizeof(inotify_event) <= bytes) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer_.data() + pos);
        if (event->len > 0 && std::strcmp(event->name, kSharedOptionsFileName) == 0) ours = true;
        pos += sizeof(inotify_event) + event->len;
      }
      if (ours) checkSoon();
      readEvents();
    });
  }

  // Editors write in several steps; look once they have settled.
  void checkSoon() {
    debounce_.expires_after(std::chrono::milliseconds(100));
    debounce_.async_wait([this](const std::error_code& error) {
      if (!error && !stopped_) check();
    });
  }

  void pollLater() {
    poll_.expires_after(std::chrono::seconds(1));
    poll_.async_wait([this](const std::error_code& error) {
      if (error || stopped_) return;
      check();
      pollLater();
    });
  }

  void check() {
    std::string now = ReadWholeFile(core_.optionsPath);
    if (now == last_) return;
    last_ = std::move(now);
    LogLine("options file changed: telling " + std::to_string(core_.SessionCount()) + " client(s)");
    core_.Broadcast("SaveIniFile");
  }

  ServerCore& core_;
  asio::steady_timer debounce_;
  asio::steady_timer poll_;
  asio::posix::stream_descriptor stream_;
  std::array<char, 4096> buffer_{};
  std::string last_;
  bool stopped_ = false;
};

// ------------------------------------------------------------ Server

struct Server::Impl {
  explicit Impl(ServerOptions options)
      : core(std::move(options)), strand(asio::make_strand(core.io)), acceptor(strand), signals(strand) {
    core.onAllClosed = [this] { core.io.stop(); };
  }

  void accept() {
    // Each connection gets a strand of its own: its handlers never run at
    // the same time, while different connections run on different threads.
    acceptor.async_accept(asio::make_strand(core.io), [this](const std::error_code& error,
                                                             asio::ip::tcp::socket socket) {
      if (!error) {
        // Also during a stop: the connection is then closed in order.
        const bool stopping = core.stopping;
        startSession(std::move(socket), stopping);
        if (stopping) return;
      } else if (core.stopping || error == asio::error::operation_aborted) {
        return;
      } else {
        LogLine("accept failed: " + error.message());
        // Out of file descriptors and the like: breathe, then go on.
        retry.expires_after(std::chrono::milliseconds(100));
        retry.async_wait([this](const std::error_code& e) {
          if (!e) accept();
        });
        return;
      }
      accept();
    });
  }

  void startSession(asio::ip::tcp::socket socket, bool drain) {
    std::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    asio::ip::address from = endpoint.address();
    if (from.is_v6() && from.to_v6().is_v4_mapped()) from = asio::ip::make_address_v4(asio::ip::v4_mapped, from.to_v6());
    const std::string address = from.to_string();
    if (auto refusal = core.gate.Admit(address)) {
      core.connectionLog.Note("connection from " + address + " refused: " + *refusal,
                              "refused: " + refusal->substr(0, refusal->find(" from ")));
      RefuseConnection(std::move(socket), core.Frame(SqlErrorReply(0, "connection refused: " + *refusal)));
      return;
    }
    auto session = std::make_shared<Session>(core, std::move(socket), ++connections, address);
    core.Add(session);
    session->Start();
    if (drain) session->Drain();
  }

  void beginStop() {  // on the strand
    if (core.stopping.exchange(true)) return;
    LogLine("stopping: answering the requests in flight");
    std::error_code ignored;
    // Connections the kernel has completed but the server has not taken yet
    // would be reset when the listening socket closes; they are taken in and
    // closed in order like the others (a client that has just connected sees
    // the server go away, not a network failure).
    acceptor.non_blocking(true, ignored);
    for (;;) {
      asio::ip::tcp::socket socket(asio::make_strand(core.io));
      std::error_code ec;
      acceptor.accept(socket, ec);
      if (ec) break;
      startSession(std::move(socket), false);  // drained with the others below
    }
    acceptor.close(ignored);
    signals.cancel(ignored);
    ticker.cancel();
    if (watcher) watcher->Stop();
    core.DrainAll();
    // An accept that completed just before the close has its handler queued
    // on this strand; it runs (and drains its connection) before this check.
    asio::post(strand, [this] {
      if (core.SessionCount() == 0) core.io.stop();
    });
    grace.expires_after(kStopGrace);
    grace.async_wait([this](const std::error_code& e) {
      if (e) return;
      // Interrupt what still runs; its clients get an "interrupted" error.
      LogLine("stopping: interrupting long requests");
      core.InterruptAll();
    });
    deadline.expires_after(kStopDeadline);
    deadline.async_wait([this](const std::error_code& e) {
      if (!e) core.io.stop();
    });
  }

  // Once a second: the connection log's summary, and memory that a load
  // left behind handed back to the system once the load is over.
  void tick() {
    ticker.expires_after(std::chrono::seconds(1));
    ticker.async_wait([this](const std::error_code& e) {
      if (e || core.stopping) return;
      core.connectionLog.Flush();
      // Handed back only after some quiet seconds: a client that fetches
      // packet after packet would otherwise fault the pages of each reply in
      // afresh (main.cpp: keepFreedMemory).
      const uint64_t lastSecond = core.memory.TakePeak();
      loadPeak = std::max(loadPeak, lastSecond);
      quietSeconds = lastSecond < kTrimAfterPeak / 4 ? quietSeconds + 1 : 0;
      if (loadPeak >= kTrimAfterPeak && quietSeconds >= kQuietBeforeTrim) {
        malloc_trim(0);
        LogLine("memory: the load is over (requests and replies took up to " + std::to_string(loadPeak >> 20) +
                " MiB); freed memory handed back");
        loadPeak = 0;
      }
      tick();
    });
  }

  ServerCore core;
  asio::strand<asio::io_context::executor_type> strand;  // acceptor, signals, stop, options watcher
  asio::ip::tcp::acceptor acceptor;
  asio::signal_set signals;
  asio::steady_timer retry{strand};
  asio::steady_timer grace{strand};
  asio::steady_timer deadline{strand};
  asio::steady_timer ticker{strand};
  uint64_t loadPeak = 0;  // the most the budget had taken since the last trim
  int quietSeconds = 0;
  std::unique_ptr<OptionsWatcher> watcher;
  uint64_t connections = 0;
  int lockFd = -1;
};

Server::Server(ServerOptions options) {
  const std::string dir = options.dataDir;
  prepareDataDir(dir);
  // One server per data folder: a second one would answer from the same
  // database but tell its clients nothing of the first one's option changes.
  const std::string lock_path = IncludeTrailingPathDelimiter(dir) + "hourglide-server.lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw Exception("cannot create " + lock_path + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw Exception("another hourglide-server is using the data folder " + dir);
  }
  const bool demo = options.demo;
  SetPasswordCost(options.passwordCost == "minimal" ? PasswordCost::Minimal() : PasswordCost::Interactive());
  try {
    EnsureSharedOptions(dir);
    impl_ = std::make_unique<Impl>(std::move(options));
    impl_->lockFd = fd;
    if (impl_->core.tls)
      LogLine("TLS: certificate " + impl_->core.options.tlsCertificate + "; only TLS connections are accepted");
    if (demo) {
      if (impl_->core.database.Created() || DatabaseIsEmpty(dir)) {
        SeedDemoData(dir);
        LogLine("demo data written");
      } else {
        LogLine("--demo: the database already holds data; left as it is");
      }
    }
    AnnounceNewDatabasePassword(dir, impl_->core.database.Created(), std::cout);
  } catch (...) {
    ::close(fd);
    throw;
  }
}

Server::~Server() {
  if (!impl_) return;
  const int fd = impl_->lockFd;
  impl_->core.writer.Stop();
  impl_.reset();
  if (fd >= 0) ::close(fd);
}

std::string Server::Listen() {
  // Caught from here on: whoever read "listening on" may stop the server at
  // once, before Run() has started waiting for the signal.
  impl_->signals.add(SIGINT);
  impl_->signals.add(SIGTERM);
  Impl& impl = *impl_;
  std::error_code ec;
  const auto address = asio::ip::make_address(impl.core.options.listenAddress, ec);
  if (ec) throw Exception("invalid listen address " + impl.core.options.listenAddress);
  const asio::ip::tcp::endpoint endpoint(address, impl.core.options.port);
  impl.acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl.acceptor.bind(endpoint, ec);
  if (!ec) impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    throw Exception("cannot listen on " + impl.core.options.listenAddress + ":" +
                    std::to_string(impl.core.options.port) + ": " + ec.message());
  }
  const auto bound = impl.acceptor.local_endpoint();
  std::string host = bound.address().to_string();
  if (bound.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(bound.port());
}

void Server::Run() {
  Impl& impl = *impl_;
  impl.signals.async_wait([&impl](const std::error_code& error, int signal) {
    if (error) return;
    LogLine(std::string("received ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    impl.beginStop();
  });
  impl.watcher = std::make_unique<OptionsWatcher>(impl.core, impl.strand);
  asio::post(impl.strand, [&impl] {
    impl.accept();
    impl.tick();
  });
  const int count = impl.core.options.workers > 0 ? impl.core.options.workers : DefaultWorkerCount();
  std::vector<std::thread> threads;
  for (int i = 1; i < count; ++i) threads.emplace_back([&impl] { impl.core.io.run(); });
  impl.core.io.run();
  for (std::thread& t : threads) t.join();
  // Jobs still queued at the writer are answered against closed connections.
  impl.core.writer.Stop();
  impl.watcher.reset();
}

void Server::Stop() {
  Impl* impl = impl_.get();
  asio::post(impl->strand, [impl] { impl->beginStop(); });
}

}  // namespace hourglide
