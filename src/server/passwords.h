#pragma once
// Passwords of the employees: argon2id hashes (libsodium's crypto_pwhash_str)
// kept in the table PasswordHashes, which no client statement can reach. The
// Employees.Password column of earlier versions stays in the schema but is
// always empty; plain passwords found there are hashed and cleared when the
// server opens the database.
//
// An employee without a hash has the empty password, as before: the row the
// client's first start used to insert for "Administrator" logs in with an
// empty password. A new database gets its Administrator with a random
// password instead (see EnsurePasswords).
#include <iosfwd>
#include <optional>
#include <string>

namespace hourglide {

class SqliteConnection;

// The cost of new hashes. Verifying takes the cost stored in the hash.
struct PasswordCost {
  unsigned long long opsLimit;
  size_t memLimit;
  static PasswordCost Interactive();  // libsodium's interactive limits (64 MiB, 2 passes)
  static PasswordCost Minimal();      // for tests: as cheap as argon2id allows
};
// The cost used by HashPassword (Interactive unless changed at start-up).
void SetPasswordCost(PasswordCost cost);

std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& hash, const std::string& password);
// 16 characters from an unambiguous alphabet (about 90 bits).
std::string RandomPassword();

// A typed password as it is compared: without blanks and control characters
// at both ends (the login dialog has always trimmed them).
std::string NormalizePassword(const std::string& typed);

// The file in the data folder that holds the first Administrator password.
std::string InitialPasswordPath(const std::string& data_dir);

// Creates PasswordHashes and its triggers when missing, hashes and clears the
// plain passwords of an older database, and, when the database was just
// created with no employee, adds the Administrator with a random password
// written to initial-admin-password (mode 0600; see AnnounceInitialPassword).
// Returns the number of passwords migrated.
int EnsurePasswords(SqliteConnection& admin, const std::string& data_dir, bool created);

// Prints the first Administrator password while
// initial-admin-password holds it.
void AnnounceInitialPassword(const std::string& data_dir, std::ostream& out);
// At the start that created the database (after any demo data): announces
// the first Administrator password unless it has been replaced already.
void AnnounceNewDatabasePassword(const std::string& data_dir, bool created, std::ostream& out);

struct LoginRecord {
  std::string employeeId;
  std::string level;
  bool active = false;
  std::optional<std::string> hash;  // none: the empty password
};
// The employee with exactly that ID, or nothing.
std::optional<LoginRecord> FindLogin(SqliteConnection& conn, const std::string& employee_id);

// Stores a new password (normalized) for an existing employee; raises
// hourglide::Exception for an unknown ID.
void StorePassword(SqliteConnection& conn, const std::string& employee_id, const std::string& password);

// Stores a hash made by HashPassword for an existing employee.
void StorePasswordHash(SqliteConnection& conn, const std::string& employee_id, const std::string& hash);
void RemoveInitialPasswordFile(const std::string& data_dir);

// Deletes initial-admin-password once the Administrator's password is no
// longer the one it holds.
void ForgetChangedInitialPassword(SqliteConnection& conn, const std::string& data_dir);

}  // namespace hourglide
