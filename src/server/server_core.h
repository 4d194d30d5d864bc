#pragma once
// What the connections of one running server share: the network thread's
// io_context, the worker pool, the database and its writer, the compressor,
// the list of connections, and the watcher of the shared options file.
#include <asio.hpp>

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "server/database.h"
#include "server/message_codec.h"
#include "server/server.h"
#include "server/writer.h"

namespace hourglide {

class Session;

class ServerCore {
 public:
  explicit ServerCore(ServerOptions options);
  ~ServerCore();

  // Declared so that the network side (io, then the connections it still
  // holds) goes first and the database last.
  const ServerOptions options;
  const std::string optionsPath;
  Database database;
  Writer writer;
  std::unique_ptr<MessageCompressor> compressor;
  asio::thread_pool workers;
  std::atomic<bool> stopping{false};
  asio::io_context io;

  // A frame of a line, compressed. Raises when it exceeds the frame limit.
  std::string Frame(std::string_view line) const { return MakeFrame(*compressor, line); }

  // Network thread: the live connections.
  void Add(const std::shared_ptr<Session>& session);
  void Remove(Session* session);
  size_t SessionCount() const { return sessions_.size(); }
  void Broadcast(const std::string& text);
  void DrainAll();
  // Makes the statements still running stop with "interrupted".
  void InterruptAll();

  // Called (network thread) when the last connection is gone during a stop.
  std::function<void()> onAllClosed;

 private:
  std::set<std::shared_ptr<Session>> sessions_;
};

// The number of worker threads for a machine: enough that a few slow report
// queries leave threads free for the week loads of others.
int DefaultWorkerCount();

}  // namespace hourglide
