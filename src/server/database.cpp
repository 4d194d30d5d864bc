/*
 * Opens the database file of a data folder and pools reader connections in two lists, one for
 * plain readers and one for readers with the own-time view. A reader goes back to the list that
 * matches its view.
 */
#include "server/database.h"

#include "common/text.h"
#include "server/passwords.h"
#include "server/permissions.h"
#include "server/schema.h"

namespace hourglide {

namespace {

// Idle readers kept for the next requests; more are opened when needed.
constexpr size_t kMaxIdleReaders = 32;

}  // namespace

std::string DatabasePath(const std::string& data_dir) {
  return IncludeTrailingPathDelimiter(data_dir) + kDatabaseFileName;
}

std::unique_ptr<SqliteConnection> OpenAdminConnection(const std::string& data_dir, bool* created) {
  auto conn = std::make_unique<SqliteConnection>(DatabasePath(data_dir), ConnectionRole::Admin, true);
  const bool made = EnsureSchema(*conn);
  EnsurePasswords(*conn, data_dir, made);
  EnsureOwnTimeSchema(*conn);
  if (created) *created = made;
  return conn;
}

Database::Database(const std::string& data_dir) : path_(DatabasePath(data_dir)) {
  // The admin connection only creates or updates the tables and passwords, then is dropped at
  // once. created_ records whether the tables were new.
  OpenAdminConnection(data_dir, &created_);
}

std::unique_ptr<SqliteConnection> Database::AcquireReader(bool ownTimeOnly) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& idle = ownTimeOnly ? idleOwnTime_ : idle_;
    if (!idle.empty()) {
      auto reader = std::move(idle.back());
      idle.pop_back();
      return reader;
    }
  }
  // A new reader is opened outside the lock.
  auto reader = std::make_unique<SqliteConnection>(path_, ConnectionRole::Reader);
  if (ownTimeOnly) InstallOwnTimeView(*reader);
  return reader;
}

void Database::ReleaseReader(std::unique_ptr<SqliteConnection> reader) {
  if (!reader) return;
  // Clears the request's cancel flag, deadline and access before pooling. A reader beyond 32 idle
  // ones is destroyed.
  reader->setCancelFlag(nullptr);
  reader->clearDeadline();
  reader->setAccess(nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  auto& idle = reader->ownTimeView() ? idleOwnTime_ : idle_;
  if (idle.size() < kMaxIdleReaders) idle.push_back(std::move(reader));
}

}  // namespace hourglide
