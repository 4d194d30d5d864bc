#pragma once
// The server's tables. The declared column types are what the client sees as
// field types (VARCHAR(n) a string of n bytes, DATE a date, BOOLEAN a flag),
// and CHECK constraints keep values the client could not show correctly
// (a too-long ID, a date that is not 'yyyy-MM-dd', a flag that is not 0/1)
// out of the database with an error the client does show.
#include <string>
#include <vector>

namespace hourglide {

class SqliteConnection;

// Current schema version, kept in PRAGMA user_version.
constexpr int kSchemaVersion = 1;

// Creates the tables on a new database; checks the version of an existing one.
// Returns true when the tables were created now. Raises Exception for a
// database written by a newer server.
bool EnsureSchema(SqliteConnection& admin);

// The tables clients work with, in dependency order.
const std::vector<std::string>& TableNames();

}  // namespace hourglide
