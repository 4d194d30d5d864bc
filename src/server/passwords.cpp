/*
 * Hashes and checks employee passwords with libsodium's argon2id string format and keeps the
 * hashes in PasswordHashes through one upsert. EnsurePasswords runs when the database is opened:
 * in one write transaction it installs the schema and triggers, moves plain passwords into hashes,
 * and gives a new, empty database an Administrator with a random password. The cost limits are
 * process-wide atomics read at each hash. The first password goes to a file in the data folder
 * once the transaction has committed, and ForgetChangedInitialPassword deletes that file once the
 * stored hash stops matching it.
 */
#include "server/passwords.h"

#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "common/exceptions.h"
#include "common/text.h"
#include "server/database.h"
#include "server/options_file.h"
#include "server/server_log.h"
#include "server/sqlite_db.h"

namespace hourglide {

namespace {

// HashPassword reads these at every call, so SetPasswordCost affects only later hashes; each hash
// keeps its own cost.
std::atomic<unsigned long long> gOpsLimit{crypto_pwhash_OPSLIMIT_INTERACTIVE};
std::atomic<size_t> gMemLimit{crypto_pwhash_MEMLIMIT_INTERACTIVE};

// If sodium_init fails, the exception leaves the once_flag unset, so a later call tries again.
void initSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw Exception("libsodium cannot be initialised");
  });
}

// Kept in the main schema, in plain SQL (no functions), so that any program
// that opens the database keeps them working. The hash follows its employee;
// the old Password column never takes a value again.
const char* const kPasswordSchema = R"sql(
CREATE TABLE IF NOT EXISTS PasswordHashes (
  EmployeeID VARCHAR(20) NOT NULL PRIMARY KEY,
  Hash TEXT NOT NULL
);
CREATE TRIGGER IF NOT EXISTS PasswordNotInEmployeesInsert BEFORE INSERT ON Employees
  WHEN coalesce(NEW.Password, '') <> ''
  BEGIN SELECT RAISE(ABORT, 'not authorized: passwords are not stored in Employees.Password (set them with the password change of the login dialog or hourglide-server admin employees set-password)'); END;
CREATE TRIGGER IF NOT EXISTS PasswordNotInEmployeesUpdate BEFORE UPDATE OF Password ON Employees
  WHEN coalesce(NEW.Password, '') <> ''
  BEGIN SELECT RAISE(ABORT, 'not authorized: passwords are not stored in Employees.Password (set them with the password change of the login dialog or hourglide-server admin employees set-password)'); END;
CREATE TRIGGER IF NOT EXISTS PasswordFollowsEmployeeDelete AFTER DELETE ON Employees
  BEGIN DELETE FROM PasswordHashes WHERE EmployeeID = OLD.EmployeeID; END;
CREATE TRIGGER IF NOT EXISTS PasswordFollowsEmployeeRename AFTER UPDATE OF EmployeeID ON Employees
  WHEN NEW.EmployeeID IS NOT OLD.EmployeeID
  BEGIN UPDATE OR REPLACE PasswordHashes SET EmployeeID = NEW.EmployeeID WHERE EmployeeID = OLD.EmployeeID; END;
)sql";

// A second password for the same employee replaces Hash instead of failing on the primary key.
void storeHash(SqliteConnection& conn, const std::string& employee_id, const std::string& hash) {
  SqliteStatement stmt = conn.prepare(
      "INSERT INTO PasswordHashes (EmployeeID, Hash) VALUES (?, ?) "
      "ON CONFLICT (EmployeeID) DO UPDATE SET Hash = excluded.Hash");
  stmt.bindText(1, employee_id);
  stmt.bindText(2, hash);
  stmt.step();
}

// The old file is removed and "wx" creates a new one exclusively, so a file that reappears in
// between makes fopen fail and raises. The mode becomes 0600 before any text is written.
void writeSecretFile(const std::string& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  FILE* f = std::fopen(path.c_str(), "wx");
  if (!f) throw Exception("cannot write " + path);
  ::chmod(path.c_str(), 0600);
  std::fputs(text.c_str(), f);
  if (std::fclose(f) != 0) throw Exception("cannot write " + path);
}

}  // namespace

PasswordCost PasswordCost::Interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::Minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

void SetPasswordCost(PasswordCost cost) {
  gOpsLimit = cost.opsLimit;
  gMemLimit = cost.memLimit;
}

// crypto_pwhash_str writes a NUL-terminated string that fits in STRBYTES, so the returned
// std::string stops at that NUL.
std::string HashPassword(const std::string& password) {
  initSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), gOpsLimit.load(), gMemLimit.load()) != 0)
    throw Exception("not enough memory to hash a password");
  return out;
}

// The hash string carries its own algorithm and limits, so hashes made under any earlier cost
// still verify.
bool VerifyPassword(const std::string& hash, const std::string& password) {
  initSodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string RandomPassword() {
  initSodium();
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // sizeof minus one leaves out the terminating NUL, so randombytes_uniform picks evenly among the
  // printable letters only.
  const uint32_t size = sizeof kAlphabet - 1;
  std::string password;
  for (int i = 0; i < 16; ++i) password += kAlphabet[randombytes_uniform(size)];
  return password;
}

std::string NormalizePassword(const std::string& typed) { return Trim(typed); }

std::string InitialPasswordPath(const std::string& data_dir) {
  return IncludeTrailingPathDelimiter(data_dir) + "initial-admin-password";
}

// BEGIN IMMEDIATE takes the write lock at once, so schema, migration and seeding commit together.
// For example, if hashing the third of five plain passwords throws, ROLLBACK leaves all five plain
// and nothing is reported.
int EnsurePasswords(SqliteConnection& admin, const std::string& data_dir, bool created) {
  admin.exec("BEGIN IMMEDIATE");
  int migrated = 0;
  std::string initial;
  try {
    admin.exec(kPasswordSchema);
    // Plain passwords of an earlier version: hashed as the login compared
    // them (trimmed), then cleared.
    std::vector<std::pair<std::string, std::string>> plain;
    {
      // The rows are collected first and the reading statement is closed before any of them is
      // updated.
      SqliteStatement rows =
          admin.prepare("SELECT EmployeeID, Password FROM Employees WHERE coalesce(Password, '') <> ''");
      while (rows.step()) plain.emplace_back(rows.columnText(0), rows.columnText(1));
    }
    for (const auto& [id, password] : plain) {
      storeHash(admin, id, HashPassword(NormalizePassword(password)));
      SqliteStatement clear = admin.prepare("UPDATE Employees SET Password = NULL WHERE EmployeeID = ?");
      clear.bindText(1, id);
      clear.step();
      ++migrated;
    }
    // Only a database created at this start and still empty gets an Administrator. An older
    // database without employees gets none.
    if (created) {
      SqliteStatement count = admin.prepare("SELECT count(*) FROM Employees");
      count.step();
      if (count.columnInt64(0) == 0) {
        initial = RandomPassword();
        admin.exec(
            "INSERT INTO Employees (EmployeeID, Name, Level, Active) "
            "VALUES ('Administrator', 'Administrator', 'A', 1)");
        storeHash(admin, "Administrator", HashPassword(initial));
      }
    }
    admin.exec("COMMIT");
  } catch (...) {
    admin.exec("ROLLBACK");
    throw;
  }
  if (migrated > 0) LogLine("passwords: " + std::to_string(migrated) + " plain-text passwords hashed and cleared");
  // The file is written only after COMMIT, so no file names a password for a rolled-back
  // Administrator.
  if (!initial.empty()) {
    const std::string path = InitialPasswordPath(data_dir);
    writeSecretFile(path, initial + "\n");
  }
  return migrated;
}

// The stale file is forgotten before the announcement, so a password already replaced after
// creation is never printed.
void AnnounceNewDatabasePassword(const std::string& data_dir, bool created, std::ostream& out) {
  if (!created) return;
  auto conn = OpenAdminConnection(data_dir);
  ForgetChangedInitialPassword(*conn, data_dir);
  AnnounceInitialPassword(data_dir, out);
}

void AnnounceInitialPassword(const std::string& data_dir, std::ostream& out) {
  const std::string path = InitialPasswordPath(data_dir);
  // Trim drops the newline that writeSecretFile appended.
  const std::string initial = Trim(ReadWholeFile(path));
  if (initial.empty()) return;
  out << "The login \"Administrator\" has the password " << initial << " (also in " << path
      << " until it is changed)\n";
  out.flush();
}

// The LEFT JOIN still finds an employee without a hash and leaves hash empty, which stands for the
// empty password.
std::optional<LoginRecord> FindLogin(SqliteConnection& conn, const std::string& employee_id) {
  SqliteStatement stmt = conn.prepare(
      "SELECT e.EmployeeID, e.Level, e.Active, h.Hash FROM Employees e "
      "LEFT JOIN PasswordHashes h ON h.EmployeeID = e.EmployeeID WHERE e.EmployeeID = ?");
  stmt.bindText(1, employee_id);
  if (!stmt.step()) return std::nullopt;
  LoginRecord record;
  record.employeeId = stmt.columnText(0);
  record.level = stmt.columnText(1);
  record.active = stmt.columnInt64(2) != 0;
  if (!stmt.columnIsNull(3)) record.hash = stmt.columnText(3);
  return record;
}

void StorePassword(SqliteConnection& conn, const std::string& employee_id, const std::string& password) {
  // PasswordHashes carries no foreign key, so the employee's existence is checked here. The count
  // statement is finalized before the write, and the password is normalized exactly as the login
  // compares it.
  SqliteStatement exists = conn.prepare("SELECT count(*) FROM Employees WHERE EmployeeID = ?");
  exists.bindText(1, employee_id);
  exists.step();
  if (exists.columnInt64(0) == 0) throw Exception("Employees: no employee with the ID " + employee_id);
  exists.finalize();
  storeHash(conn, employee_id, HashPassword(NormalizePassword(password)));
}

// Same existence check as StorePassword, but the hash is stored as given, without hashing or
// normalizing.
void StorePasswordHash(SqliteConnection& conn, const std::string& employee_id, const std::string& hash) {
  SqliteStatement exists = conn.prepare("SELECT count(*) FROM Employees WHERE EmployeeID = ?");
  exists.bindText(1, employee_id);
  exists.step();
  if (exists.columnInt64(0) == 0) throw Exception("Employees: no employee with the ID " + employee_id);
  exists.finalize();
  storeHash(conn, employee_id, hash);
}

void RemoveInitialPasswordFile(const std::string& data_dir) {
  std::error_code ignored;
  std::filesystem::remove(InitialPasswordPath(data_dir), ignored);
}

// Example: the file holds P and Administrator's hash still verifies P, so the file is kept. If the
// password was changed, Administrator has no hash, or no Administrator row exists, the file is
// removed.
void ForgetChangedInitialPassword(SqliteConnection& conn, const std::string& data_dir) {
  const std::string path = InitialPasswordPath(data_dir);
  if (!std::filesystem::exists(path)) return;
  const std::string initial = Trim(ReadWholeFile(path));
  const auto record = FindLogin(conn, "Administrator");
  if (record && record->hash && VerifyPassword(*record->hash, initial)) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace hourglide
