#pragma once
// The database file "hourglide.db" in the data folder, and the pool of
// read-only connections that client selects run on. Each reader is used by
// one request at a time; a client that keeps a server cursor open keeps its
// reader until the cursor closes.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/sqlite_db.h"

namespace hourglide {

constexpr const char* kDatabaseFileName = "hourglide.db";

class Database {
 public:
  // Opens the database in the data folder, creating the file and its tables
  // when they do not exist yet.
  explicit Database(const std::string& data_dir);

  const std::string& Path() const { return path_; }
  // Whether this start created the tables.
  bool Created() const { return created_; }

  // ownTimeOnly: a reader for a user session (with the own-time view).
  std::unique_ptr<SqliteConnection> AcquireReader(bool ownTimeOnly = false);
  void ReleaseReader(std::unique_ptr<SqliteConnection> reader);

 private:
  std::string path_;
  bool created_ = false;
  std::mutex mutex_;
  std::vector<std::unique_ptr<SqliteConnection>> idle_;
  std::vector<std::unique_ptr<SqliteConnection>> idleOwnTime_;
};

// Opens (creating when missing) the database of a data folder for the server's
// own work and the admin commands, with the tables in place.
std::unique_ptr<SqliteConnection> OpenAdminConnection(const std::string& data_dir, bool* created = nullptr);

std::string DatabasePath(const std::string& data_dir);

}  // namespace hourglide
