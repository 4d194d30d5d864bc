#include "server/database.h"

#include "common/text.h"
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
  if (created) *created = made;
  return conn;
}

Database::Database(const std::string& data_dir) : path_(DatabasePath(data_dir)) {
  OpenAdminConnection(data_dir, &created_);
}

std::unique_ptr<SqliteConnection> Database::AcquireReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      auto reader = std::move(idle_.back());
      idle_.pop_back();
      return reader;
    }
  }
  return std::make_unique<SqliteConnection>(path_, ConnectionRole::Reader);
}

void Database::ReleaseReader(std::unique_ptr<SqliteConnection> reader) {
  if (!reader) return;
  reader->setCancelFlag(nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < kMaxIdleReaders) idle_.push_back(std::move(reader));
}

}  // namespace hourglide
