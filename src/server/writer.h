#pragma once
// The one thread that changes the database. Clients' execute requests queue
// here and run on a single connection; each request runs in a savepoint of
// its own, all or nothing, and the requests that queued up meanwhile share one
// durable commit (group commit): a request's reply is released only after
// the commit that holds it has reached the disk. A second thread copies the
// write-ahead log back into the database file (checkpoints), so that the
// writer never stops for that.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/permissions.h"
#include "server/statement_runner.h"

namespace hourglide {

struct WriteResult {
  bool ok = true;
  std::string error;          // the database's message when !ok
  int64_t rowsAffected = 0;
  // For queries that change data (a select request whose statement writes):
  std::string fieldDefinitions;
  std::string rows;
};

struct WriteJob {
  // Statement texts run in order (an execute request has one text with one
  // statement per line; a transaction request one text per statement).
  std::vector<std::string> texts;
  std::vector<BoundParam> params;
  // When set, texts holds one statement whose rows are returned.
  bool returnRows = false;
  const std::atomic<bool>* cancel = nullptr;
  // The session the statements run for (what they may do and see).
  AccessContext access;
  // Work of the server's own instead of texts (a password change), run with
  // no session rules.
  std::function<void(SqliteConnection&)> work;
  // Called on the writer thread once the outcome is durable.
  std::function<void(WriteResult&&)> done;
};

class Writer {
 public:
  explicit Writer(const std::string& database_path);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Queues a job; after Stop the job is answered at once with an error.
  void Submit(WriteJob job);
  // Finishes the queued jobs, then ends the thread.
  void Stop();
  // Longest time one job may hold the writer (and with it every other
  // client's save); beyond it the job is interrupted and nothing of it stays.
  void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

 private:
  void run();
  // Runs the jobs in one transaction on conn_ and answers them once it is
  // committed. viaView: user jobs are tried on the table itself (own-time
  // shapes only); those that fail there are moved to *viaView unanswered.
  void runBatch(std::deque<WriteJob*>& batch, std::deque<WriteJob*>* viaView);
  WriteResult runJob(WriteJob& job);
  void checkpoints();
  static int walHook(void* self, struct sqlite3* db, const char* name, int pages);

  std::string path_;
  std::atomic<std::chrono::milliseconds> timeLimit_{std::chrono::seconds(10)};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<WriteJob> queue_;
  bool stopping_ = false;
  SqliteConnection* conn_ = nullptr;  // the writer thread's connection while a batch runs
  // Jobs of user sessions that are not the week save's own-time shapes run
  // on a second connection that carries the own-time view (permissions.h),
  // in a transaction of their own.
  std::unique_ptr<SqliteConnection> ownTimeConn_;
  bool checkpointWanted_ = false;     // under mutex_
  std::condition_variable checkpointWake_;
  std::thread thread_;
  std::thread checkpointer_;
};

}  // namespace hourglide
