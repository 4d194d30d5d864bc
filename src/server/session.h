#pragma once
// One client connection. The network side (reading frames, writing replies,
// stall timers) runs on the server's network thread; the requests run one at
// a time, in order, on the worker pool (selects) or the writer thread
// (changes), so a slow request of one client never holds up another client.
#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/result_encoder.h"
#include "server/sqlite_db.h"

namespace hourglide {

class ServerCore;
class TLinkStringLine;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(ServerCore& core, asio::ip::tcp::socket socket, uint64_t number);
  ~Session();

  void Start();
  // Queues a whole frame for sending (network thread).
  void Send(std::string frame);
  // Ends the connection now with a log line (network thread).
  void Close(const std::string& reason);
  // Server stop: take no new work; close once idle (network thread).
  void Drain();
  // Makes the request running stop with "interrupted" (any thread).
  void Interrupt() { cancel_ = true; }
  bool Closed() const { return closed_; }

 private:
  // ---- network thread
  void readMore();
  void onRead(const std::error_code& error, size_t bytes);
  bool extractFrames();
  void armReadStall();
  void maybeStartRequest();
  void requestDone(std::vector<std::string> frames, std::string fatal);
  void writeMore();
  void closeIfIdle();
  void releaseDatabaseState();

  // ---- worker / writer threads, one request at a time
  void runRequest(std::string frame);
  void handleLine(TLinkStringLine& line, std::vector<std::string>& replies, bool& deferred);
  void handleSelect(int32_t id, const std::string& sql, int32_t rows_to_return,
                    std::vector<std::string>& replies, bool& deferred);
  void handleNextPacket(int32_t id, int32_t cursor, int32_t rows_to_return, std::vector<std::string>& replies);
  void closeCursorOfDataSet(int32_t data_set);
  void handleExecute(int32_t id, std::vector<std::string> texts, const std::string& params_text,
                     bool return_rows, int32_t rows_to_return);
  void drainCursors();
  void finishDeferred(std::vector<std::string> lines);
  void complete(std::vector<std::string> lines, std::string fatal = {});

  struct Cursor {
    int32_t number = 0;
    int32_t dataSet = 0;
    std::unique_ptr<ResultEncoder> encoder;
    SqliteStatement stmt;  // stands on the next row to send, while not drained
    bool drained = false;
    std::string rows;             // drained rows, back to back
    std::vector<size_t> rowEnds;  // end offset of each drained row
    size_t next = 0;              // next drained row to send
  };
  // Encodes up to max_rows rows (all when <= 0) of the cursor; true when rows remain.
  bool encodePacket(Cursor& cursor, int32_t max_rows, std::string& rows);

  ServerCore& core_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer readStall_;
  asio::steady_timer writeStall_;
  std::string peer_;
  uint64_t number_;

  std::string in_;
  std::vector<char> readBuffer_;
  std::deque<std::string> frames_;  // received, waiting their turn
  bool reading_ = false;
  bool busy_ = false;     // a request is running
  bool closed_ = false;
  bool draining_ = false;
  std::deque<std::string> out_;
  size_t outOffset_ = 0;  // bytes of out_.front() already written
  bool writing_ = false;

  // Touched only by the request running (or by cleanup when none runs).
  std::atomic<bool> cancel_{false};
  std::unique_ptr<SqliteConnection> reader_;  // kept while cursors are open
  std::map<int32_t, Cursor> cursors_;         // by cursor number
  int32_t nextCursor_ = 0;
};

}  // namespace hourglide
