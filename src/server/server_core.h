#pragma once
// What the connections of one running server share: the io_context that all
// threads run, the database and its writer, the compressor, and the list of
// connections.
#include <asio.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "server/connection_gate.h"
#include "server/database.h"
#include "server/login_throttle.h"
#include "server/memory_budget.h"
#include "server/message_codec.h"
#include "server/server.h"
#include "server/work_slots.h"
#include "server/writer.h"

namespace asio::ssl {
class context;
}

namespace hourglide {

class Session;

class ServerCore {
 public:
  explicit ServerCore(ServerOptions options);
  ~ServerCore();

  // Declared so that the network side (io, then the connections it still
  // holds) goes first and the database last.
  const ServerOptions options;
  std::unique_ptr<asio::ssl::context> tls;  // null: plain connections
  const std::string optionsPath;
  Database database;
  Writer writer;
  std::unique_ptr<MessageCompressor> compressor;
  std::unique_ptr<MessageCompressor> storedCompressor;  // zlib format, stored blocks
  std::atomic<bool> stopping{false};
  LoginThrottle throttle;
  MemoryBudget memory;
  ConnectionGate gate;
  ConnectionLog connectionLog;
  // Turns at running selects; fewer than the threads (work_slots.h).
  WorkSlots readSlots;
  asio::io_context io;
  // Password hashing: slow by design and 64 MiB a time, so it runs on a
  // few threads of its own rather than on those serving connections.
  // (Declared after io: stopped and joined first.)
  asio::thread_pool passwordWork{2};

  // A frame of a line, compressed. Raises when it exceeds the frame limit.
  // For a client on this machine (local) the line goes in stored blocks
  // (see ServerOptions::compressLocal), compressed after all when that
  // frame would exceed the limit.
  std::string Frame(std::string_view line, bool local = false) const;

  // The live connections (any thread).
  void Add(const std::shared_ptr<Session>& session);
  void Remove(Session* session);
  size_t SessionCount() const;
  void Broadcast(const std::string& text);
  void DrainAll();
  // Makes the statements still running stop with "interrupted".
  void InterruptAll();

  // Called when the last connection is gone during a stop.
  std::function<void()> onAllClosed;

 private:
  mutable std::mutex mutex_;
  std::set<std::shared_ptr<Session>> sessions_;
};

// The number of threads serving connections: enough that a few slow report
// queries leave threads free for the week loads of others.
int DefaultWorkerCount();
// Selects that may run at once on that many threads (work_slots.h).
int ReadSlotCount(int workers);

}  // namespace hourglide
