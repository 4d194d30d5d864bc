#pragma once
// One client connection. Everything of it runs on its own strand: reading
// frames, running its requests one at a time and in order, writing replies.
// The server's threads run many strands side by side, so a slow request of
// one client never holds up another client; changes go to the writer thread.
#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/cursor_table.h"
#include "server/memory_budget.h"
#include "server/passwords.h"
#include "server/permissions.h"
#include "server/transport.h"

namespace hourglide {

class ServerCore;
class TLinkStringLine;

// Whether a peer at that address runs on this machine: a loopback address or
// the connection's own local address (IPv4-mapped IPv6 addresses count as
// their IPv4 address).
bool IsSameHost(const asio::ip::address& peer, const asio::ip::address& here);

class Session : public std::enable_shared_from_this<Session> {
 public:
  // address: the peer's address as the connection gate counted it.
  Session(ServerCore& core, asio::ip::tcp::socket socket, uint64_t number, std::string address);
  ~Session();

  void Start();
  // Queues a whole frame for sending (any thread).
  void Send(std::shared_ptr<const std::string> frame);
  // Server stop: take no new work; close once idle (any thread).
  void Drain();
  // Makes the request running stop with "interrupted" (any thread).
  void Interrupt() { cancel_ = true; }

 private:
  // ---- inside the strand
  // Ends the connection now with a log line.
  void Close(const std::string& reason);
  // TLS: the client's opening, then reading; a plain client is told why it
  // is turned away.
  void openTls();
  void refusePlainClient();
  void discardUntilClosed(std::string reason);
  void readMore();
  void onReadable(const std::error_code& error);
  void onRead(const std::error_code& error, const char* data, size_t bytes);
  // Room in the input buffer for bytes more, taken from the memory budget first.
  bool makeRoom(size_t bytes);
  bool extractFrames();
  void accountInput();
  void armReadStall();
  // Sends a last SQL error reply that says why, then closes (client limits).
  void refuseAndClose(const std::string& reason);
  void armLoginDeadline();
  // A turn at the threads for work that may run long (work_slots.h): true
  // when it may run now, else `then` runs on this strand once it may.
  bool enterSlot(std::function<void()> then);
  void leaveSlot();
  void maybeStartRequest();
  void requestDone(std::vector<std::string> frames, std::string fatal);
  void writeMore();
  void closeIfIdle();
  void releaseDatabaseState();

  // ---- requests, one at a time (finishDeferred: from the writer thread)
  void runRequest(std::string frame);
  // Inflates and loads a frame; false for an empty message. Raises for a
  // message the connection cannot go on from.
  bool decodeFrame(std::string& frame, TLinkStringLine& line);
  void handleDecoded(TLinkStringLine& line);
  void handleLine(TLinkStringLine& line, std::vector<std::string>& replies, bool& deferred);
  void handleSelect(int32_t id, const std::string& sql, int32_t rows_to_return,
                    std::vector<std::string>& replies, bool& deferred);
  void handleNextPacket(int32_t id, int32_t cursor, int32_t rows_to_return, std::vector<std::string>& replies);
  // Reads the next packet of a cursor ahead, a slice of rows per call, and
  // makes its reply once complete; the slices leave room for the writes.
  void readAhead(int32_t cursor);
  void scheduleReadAhead(int32_t cursor);
  // A received request, data on the socket or a stop: a read-ahead yields.
  bool otherWorkWaiting();
  void handleExecute(int32_t id, std::vector<std::string> texts, const std::string& params_text,
                     bool return_rows, int32_t rows_to_return);
  void drainCursors();
  // An open cursor keeps the database's snapshot (and the write-ahead log
  // from being checkpointed); after the cursor time limit its rows are read
  // into memory and the snapshot goes.
  void armCursorDeadline();
  void accountCursors();
  // Login and password change (session_login.cpp).
  void handleLogin(TLinkStringLine& line);
  void checkLogin(int32_t type, const std::string& id, const std::string& password,
                  const std::string& newPassword);
  struct LoginOutcome {
    std::optional<LoginRecord> record;
    bool match = false;
    std::string error;
  };
  LoginOutcome verifyLogin(const std::string& id, const std::string& password);  // any thread
  void finishLogin(int32_t type, const std::string& id, const std::string& newPassword, LoginOutcome outcome);
  void storeNewPassword(const std::string& id, const std::string& newPassword);
  void storePasswordHash(const std::string& id, const std::string& hash, const std::string& address);
  void finishDeferred(std::vector<std::string> lines);
  void complete(std::vector<std::string> lines, std::string fatal = {});


  ServerCore& core_;
  Transport socket_;
  asio::steady_timer readStall_;
  asio::steady_timer writeStall_;
  asio::steady_timer linger_;  // bounds the wait for the client's close after a stop
  asio::steady_timer loginWait_;  // a login attempt waiting its turn (LoginThrottle)
  std::string peer_;
  std::string address_;  // counted by the connection gate until closed
  bool local_ = false;  // the client runs on this machine (ServerOptions::compressLocal)
  uint64_t number_;

  std::string in_;
  std::chrono::steady_clock::time_point frameStarted_;  // when in_'s first byte came
  asio::steady_timer loginDeadline_;
  asio::steady_timer cursorDeadline_;
  bool cursorDeadlineArmed_ = false;
  std::string closeAfterSend_;
  std::vector<char> tlsBuffer_;  // TLS connections read through it  // a refusal on its way out: close once sent
  std::deque<std::string> frames_;  // received, waiting their turn
  size_t queuedBytes_ = 0;
  bool reading_ = false;
  bool opening_ = false;  // TLS: nothing is read or written before the handshake is done
  bool firstRead_ = true;
  bool busy_ = false;     // a request is running
  bool closed_ = false;
  bool draining_ = false;
  bool halfClosed_ = false;  // our side is shut; waiting for the client to close
  std::deque<std::shared_ptr<const std::string>> out_;
  size_t outOffset_ = 0;  // bytes of out_.front() already written
  bool writing_ = false;

  // Memory taken from the server's budget: received bytes (in_ and frames_),
  // the request being handled (its inflated message, the reply being built)
  // and replies waiting in out_.
  MemoryGrant inputGrant_;
  MemoryGrant requestGrant_;
  MemoryGrant outGrant_;
  MemoryGrant cursorGrant_;  // rows the cursors hold (read ahead or read out)
  std::set<int32_t> expiredCursors_;
  // Turns at the threads held: the request's, and a read-ahead's that came
  // back from waiting while the request's was still held.
  int slotsHeld_ = 0;

  // Who is logged in on this connection: what its statements may do.
  AccessContext access_;

  // Touched only by the request running (or by cleanup when none runs).
  std::atomic<bool> cancel_{false};
  CursorTable cursors_;
  int32_t aheadCursor_ = 0;  // the cursor the reply being queued leaves open
  std::string readyFrame_;   // a reply made ahead, sent before the lines of complete()
};

}  // namespace hourglide
