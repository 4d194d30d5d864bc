#include "server/schema.h"

#include "server/sqlite_db.h"

namespace hourglide {

namespace {

// Byte length, as the client's fixed-size string slots count it.
// Named constraints, so that a refused value comes back as a readable message.
#define HG_FITS(col, n) \
  "CONSTRAINT \"" col " longer than " #n " bytes\" CHECK (length(CAST(" col " AS BLOB)) <= " #n ")"
// HG_FITS measures the value cast to BLOB, so it counts bytes, not characters: a two-byte
// character uses two of EmployeeID's 20. HG_FLAG admits only 0 and 1. SQLite names the failing
// constraint in its error, so the client reads a message such as "Active must be True or False".
#define HG_FLAG(col) "CONSTRAINT \"" col " must be True or False\" CHECK (" col " IN (0, 1))"

// The date and time checks send each value through julianday and back. A value that is not already
// in the form date() or datetime() prints comes back different from itself and is refused.
// Tasks.ProjectID defaults to '' so that a task without a project still has a non-null half of its
// key.
const char* const kSchema = R"sql(
CREATE TABLE Employees (
  EmployeeID VARCHAR(20) NOT NULL PRIMARY KEY )sql" HG_FITS("EmployeeID", 20) R"sql(,
  Name VARCHAR(50) )sql" HG_FITS("Name", 50) R"sql(,
  Password VARCHAR(30) )sql" HG_FITS("Password", 30) R"sql(,
  Level VARCHAR(10) )sql" HG_FITS("Level", 10) R"sql(,
  Active BOOLEAN NOT NULL DEFAULT TRUE )sql" HG_FLAG("Active") R"sql(
);
CREATE TABLE Clients (
  ClientID VARCHAR(20) NOT NULL PRIMARY KEY )sql" HG_FITS("ClientID", 20) R"sql(,
  Name VARCHAR(50) )sql" HG_FITS("Name", 50) R"sql(,
  Active BOOLEAN NOT NULL DEFAULT TRUE )sql" HG_FLAG("Active") R"sql(
);
CREATE TABLE Projects (
  ProjectID VARCHAR(20) NOT NULL PRIMARY KEY )sql" HG_FITS("ProjectID", 20) R"sql(,
  Description VARCHAR(100) )sql" HG_FITS("Description", 100) R"sql(,
  ClientID VARCHAR(20) )sql" HG_FITS("ClientID", 20) R"sql(,
  Active BOOLEAN NOT NULL DEFAULT TRUE )sql" HG_FLAG("Active") R"sql(
);
CREATE INDEX ProjectsByClient ON Projects (ClientID);
CREATE TABLE Tasks (
  TaskID VARCHAR(20) NOT NULL )sql" HG_FITS("TaskID", 20) R"sql(,
  Description VARCHAR(100) )sql" HG_FITS("Description", 100) R"sql(,
  ProjectID VARCHAR(20) NOT NULL DEFAULT '' )sql" HG_FITS("ProjectID", 20) R"sql(,
  Active BOOLEAN NOT NULL DEFAULT TRUE )sql" HG_FLAG("Active") R"sql(,
  PRIMARY KEY (TaskID, ProjectID)
);
CREATE INDEX TasksByProject ON Tasks (ProjectID);
CREATE TABLE EmployeeTime (
  EmployeeID VARCHAR(20) NOT NULL )sql" HG_FITS("EmployeeID", 20) R"sql(,
  Date DATE NOT NULL CONSTRAINT "Date must be a valid 'yyyy-MM-dd' date" CHECK (Date = date(julianday(Date))),
  ClientID VARCHAR(20) )sql" HG_FITS("ClientID", 20) R"sql(,
  ProjectID VARCHAR(20) )sql" HG_FITS("ProjectID", 20) R"sql(,
  TaskID VARCHAR(20) )sql" HG_FITS("TaskID", 20) R"sql(,
  Hours FLOAT,
  Comments VARCHAR(255) )sql" HG_FITS("Comments", 255) R"sql(,
  Approved BOOLEAN NOT NULL DEFAULT FALSE )sql" HG_FLAG("Approved") R"sql(
);
CREATE INDEX EmployeeTimeByEmployeeDate ON EmployeeTime (EmployeeID, Date);
CREATE INDEX EmployeeTimeByDate ON EmployeeTime (Date);
CREATE TABLE Users (
  LoginID VARCHAR(30) NOT NULL PRIMARY KEY )sql" HG_FITS("LoginID", 30) R"sql(,
  LastIn TIMESTAMP CONSTRAINT "LastIn must be 'yyyy-MM-dd hh:nn:ss'" CHECK (LastIn IS NULL OR LastIn = datetime(julianday(LastIn)) OR LastIn = date(julianday(LastIn))),
  LastOut TIMESTAMP CONSTRAINT "LastOut must be 'yyyy-MM-dd hh:nn:ss'" CHECK (LastOut IS NULL OR LastOut = datetime(julianday(LastOut)) OR LastOut = date(julianday(LastOut)))
);
)sql";

#undef HG_FITS
#undef HG_FLAG

}  // namespace

// A function-local static, built once on first use; the order matches the order in which the
// script creates the tables.
const std::vector<std::string>& TableNames() {
  static const std::vector<std::string> kNames = {"Employees", "Clients", "Projects",
                                                  "Tasks",     "EmployeeTime", "Users"};
  return kNames;
}

bool EnsureSchema(SqliteConnection& admin) {
  SqliteStatement version = admin.prepare("PRAGMA user_version");
  version.step();
  const int64_t current = version.columnInt64(0);
  version.finalize();
  if (current > kSchemaVersion) {
    throw Exception("the database was written by a newer hourglide-server (schema version " +
                    std::to_string(current) + ")");
  }
  // A database already at this version is left as it is.
  if (current == kSchemaVersion) return false;

  // Below the current version, any table present means the database is refused rather than
  // altered; only a database with no tables gets the script.
  SqliteStatement tables = admin.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
  tables.step();
  const int64_t existing = tables.columnInt64(0);
  tables.finalize();
  if (existing > 0) {
    throw Exception("the database holds tables but no hourglide schema version; refusing to change it");
  }
  admin.exec("BEGIN IMMEDIATE");
  try {
    admin.exec(kSchema);
    // Stamped inside the same transaction, so a failure leaves neither the tables nor the version
    // behind.
    admin.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    admin.exec("COMMIT");
  } catch (...) {
    admin.exec("ROLLBACK");
    throw;
  }
  return true;
}

}  // namespace hourglide
