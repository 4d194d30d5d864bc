#include "server/writer.h"

#include <sqlite3.h>

#include "server/result_encoder.h"
#include "server/server_log.h"
#include "server/server_limits.h"

namespace hourglide {

namespace {

// Requests that queued up while a commit was running share the next one.
constexpr size_t kMaxBatch = 64;
// Pages in the write-ahead log after which it is copied back (about 4 MB).
constexpr int kCheckpointPages = 1000;
// Largest row block a changing query may return before it is refused.
constexpr size_t kMaxRowBytes = 512u * 1024 * 1024;

}  // namespace

Writer::Writer(const std::string& database_path) : path_(database_path) {
  // Open here so that a database that cannot be opened fails the start-up.
  auto probe = std::make_unique<SqliteConnection>(path_, ConnectionRole::Writer);
  probe.reset();
  thread_ = std::thread([this] { run(); });
  checkpointer_ = std::thread([this] { checkpoints(); });
}

int Writer::walHook(void* self_ptr, sqlite3* /*db*/, const char* /*name*/, int pages) {
  auto* self = static_cast<Writer*>(self_ptr);
  if (pages >= kCheckpointPages) {
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (!self->checkpointWanted_) {
      self->checkpointWanted_ = true;
      self->checkpointWake_.notify_one();
    }
  }
  return SQLITE_OK;
}

void Writer::checkpoints() {
  std::unique_ptr<SqliteConnection> conn;
  try {
    conn = std::make_unique<SqliteConnection>(path_, ConnectionRole::Admin);
  } catch (const std::exception& e) {
    LogLine(std::string("checkpointer: cannot open the database: ") + e.what());
    return;
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      checkpointWake_.wait(lock, [&] { return checkpointWanted_ || stopping_; });
      if (stopping_ && !checkpointWanted_) break;
      checkpointWanted_ = false;
    }
    // PASSIVE: copies what no reader still needs, without blocking the
    // writer; the log starts over once everything has been copied.
    sqlite3_wal_checkpoint_v2(conn->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  // A last full checkpoint leaves a compact database behind.
  sqlite3_wal_checkpoint_v2(conn->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

Writer::~Writer() { Stop(); }

void Writer::Submit(WriteJob job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(job));
      wake_.notify_one();
      return;
    }
  }
  WriteResult result;
  result.ok = false;
  result.error = "the server is shutting down";
  job.done(std::move(result));
}

void Writer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    checkpointWake_.notify_one();
  }
  if (checkpointer_.joinable()) checkpointer_.join();
}

void Writer::run() {
  std::unique_ptr<SqliteConnection> conn;
  try {
    conn = std::make_unique<SqliteConnection>(path_, ConnectionRole::Writer);
    sqlite3_wal_autocheckpoint(conn->handle(), 0);
    sqlite3_wal_hook(conn->handle(), &Writer::walHook, this);
  } catch (const std::exception& e) {
    LogLine(std::string("writer: cannot open the database: ") + e.what());
  }
  for (;;) {
    std::deque<WriteJob> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    if (!conn) {
      for (WriteJob& job : batch) {
        WriteResult result;
        result.ok = false;
        result.error = "the database cannot be opened";
        job.done(std::move(result));
      }
      continue;
    }
    // A user's job runs on this connection, in the batch's one commit, when
    // all its statements are of the week save's own-time shapes
    // (own_time_shapes.h); else it runs through the own-time view on the
    // second connection after this commit.
    std::deque<WriteJob*> full, ownTime;
    for (WriteJob& job : batch)
      (job.access.OwnTimeOnly() && !job.work && job.returnRows ? ownTime : full).push_back(&job);
    if (!full.empty()) {
      conn_ = conn.get();
      runBatch(full, &ownTime);
    }
    if (!ownTime.empty()) {
      try {
        if (!ownTimeConn_) {
          auto second = std::make_unique<SqliteConnection>(path_, ConnectionRole::Writer);
          sqlite3_wal_autocheckpoint(second->handle(), 0);
          sqlite3_wal_hook(second->handle(), &Writer::walHook, this);
          InstallOwnTimeView(*second);
          ownTimeConn_ = std::move(second);
        }
        conn_ = ownTimeConn_.get();
        runBatch(ownTime, nullptr);
      } catch (const std::exception& e) {
        for (WriteJob* job : ownTime) {
          WriteResult result;
          result.ok = false;
          result.error = e.what();
          job->done(std::move(result));
        }
      }
    }
    conn_ = nullptr;
  }
}

WriteResult Writer::runJob(WriteJob& job) {
  WriteResult result;
  SqliteConnection& conn = *conn_;
  if (job.work) {
    conn.setAccess(nullptr);
    job.work(conn);
    return result;
  }
  conn.setAccess(&job.access);
  if (job.returnRows) {
    SqliteStatement stmt = PrepareQuery(conn, job.texts.at(0));
    BindParams(stmt, job.params);
    bool has_row = stmt.step();
    ResultEncoder encoder(stmt.get(), has_row);
    while (has_row) {
      encoder.AppendRow(stmt.get());
      if (encoder.Block().size() > kMaxRowBytes) throw ESqliteError("result too large", SQLITE_TOOBIG);
      has_row = stmt.step();
    }
    result.fieldDefinitions = encoder.FieldDefinitions(false);
    result.rows = encoder.TakeBlock();
    result.rowsAffected = conn.changes();
  } else {
    for (const std::string& text : job.texts) result.rowsAffected += RunStatements(conn, text, job.params);
  }
  return result;
}

void Writer::runBatch(std::deque<WriteJob*>& batch, std::deque<WriteJob*>* viaView) {
  SqliteConnection& conn = *conn_;

  auto fail = [](const std::string& message) {
    WriteResult r;
    r.ok = false;
    r.error = message;
    return r;
  };

  // jobs still to run; a job whose failure took the whole transaction down is
  // answered and the others run again in a fresh transaction
  std::deque<WriteJob*> pending;
  for (WriteJob* job : batch) pending.push_back(job);

  while (!pending.empty()) {
    std::vector<std::pair<WriteJob*, WriteResult>> done;
    std::deque<WriteJob*> retry;
    try {
      conn.execFixed("BEGIN IMMEDIATE");
    } catch (const std::exception& e) {
      for (WriteJob* job : pending) job->done(fail(e.what()));
      return;
    }
    bool restarted = false;
    while (!pending.empty()) {
      WriteJob* job = pending.front();
      pending.pop_front();
      if (job->cancel && job->cancel->load()) {
        done.emplace_back(job, fail("interrupted"));
        continue;
      }
      conn.setCancelFlag(job->cancel);
      const std::chrono::milliseconds limit = timeLimit_.load();
      conn.setDeadline(std::chrono::steady_clock::now() + limit);
      const bool shapes = viaView && job->access.OwnTimeOnly() && !job->work;
      conn.setOwnTimeShapes(shapes);
      try {
        conn.execFixed("SAVEPOINT request");
        WriteResult r = runJob(*job);
        conn.execFixed("RELEASE request");
        done.emplace_back(job, std::move(r));
      } catch (const std::exception& e) {
        const std::string message =
            conn.timedOut() ? TimeLimitMessage("the request", limit, "--change-timeout") + "; nothing of it was applied"
                            : std::string(e.what());
        // A user's job that failed on the table itself (another statement
        // shape, or an error) runs again through the view, which words the
        // refusal or the error as ever; nothing of the first try stays.
        const bool again = shapes && !conn.timedOut() && !(job->cancel && job->cancel->load());
        auto answer = [&](auto&& record) {
          if (again) {
            viaView->push_back(job);
          } else {
            record();
          }
        };
        if (!conn.inTransaction()) {
          // SQLite rolled the whole transaction back (interrupt, I/O error,
          // OR ROLLBACK): the earlier requests of this batch are undone too.
          answer([&] { job->done(fail(message)); });
          for (auto& [earlier, ignored] : done) retry.push_back(earlier);
          for (WriteJob* later : pending) retry.push_back(later);
          pending.clear();
          done.clear();
          restarted = true;
        } else {
          try {
            conn.execFixed("ROLLBACK TO request");
            conn.execFixed("RELEASE request");
          } catch (const std::exception&) {
          }
          answer([&] { done.emplace_back(job, fail(message)); });
        }
      }
      conn.setOwnTimeShapes(false);
      conn.setCancelFlag(nullptr);
      conn.clearDeadline();
      conn.setAccess(nullptr);
      if (restarted) break;
    }
    if (restarted) {
      pending = std::move(retry);
      continue;
    }
    try {
      conn.execFixed("COMMIT");
    } catch (const std::exception& e) {
      const std::string message = std::string("commit failed: ") + e.what();
      try {
        if (conn.inTransaction()) conn.execFixed("ROLLBACK");
      } catch (const std::exception&) {
      }
      for (auto& [job, r] : done) job->done(r.ok ? fail(message) : std::move(r));
      return;
    }
    for (auto& [job, r] : done) job->done(std::move(r));
  }
}

}  // namespace hourglide
