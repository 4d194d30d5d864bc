#pragma once
// hourglide-server: accepts client connections, runs their statements on the
// database in the data folder, hands out the shared options file and tells
// every client when that file changes. The networking stays behind this
// small interface so that only the server's own files see asio.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/server_limits.h"

namespace hourglide {

struct ServerOptions {
  std::string dataDir;
  std::string listenAddress = "127.0.0.1";
  uint16_t port = 9000;  // 0 picks a free port
  bool demo = false;     // seed demo data into a new database
  int workers = 0;       // threads serving connections; 0 picks by the machine
  int stallSeconds = 60; // a frame or a reply that makes no progress this long ends the connection
  std::string compressor = "libdeflate";
  int compressionLevel = 1;  // 0 (stored: least CPU, most bytes) to 12
  // Replies to a client on this machine travel in stored (uncompressed) zlib
  // blocks unless this is set: over a connection that never leaves the
  // machine, compressing costs CPU on both ends and saves nothing.
  bool compressLocal = false;
  // The certificate chain and its private key (PEM files). When given, the
  // server accepts only TLS connections.
  std::string tlsCertificate;
  std::string tlsKey;
  // Wait after the third failed login in a row for one ID (growing fourfold
  // with each further failure, up to 30 seconds).
  int loginDelayMs = 250;
  // Cost of new password hashes: "interactive" (libsodium's interactive
  // limits) or "minimal" (for tests only).
  std::string passwordCost = "interactive";
  ServerLimits limits;
};

class Server {
 public:
  // Opens (creating when new) the database and the shared options file.
  // Raises hourglide::Exception when the data folder cannot be used.
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listening socket; returns the real "address:port".
  std::string Listen();
  // Serves until SIGINT or SIGTERM arrives (or Stop is called), then answers
  // or refuses the requests in flight and closes every connection.
  void Run();
  // Thread-safe request to end Run.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hourglide
