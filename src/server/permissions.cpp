#include "server/permissions.h"

#include <sqlite3.h>

#include <cstring>

#include "server/sqlite_db.h"

namespace hourglide {

namespace {

bool is(const char* a, const char* b) { return a && sqlite3_stricmp(a, b) == 0; }

// The server's own triggers, the only code that may touch what a session
// may not touch directly.
bool isOwnTimeCode(const char* inner) {
  return is(inner, "EmployeeTime") || is(inner, "EmployeeTimeOwnInsert") || is(inner, "EmployeeTimeOwnUpdate") ||
         is(inner, "EmployeeTimeOwnDelete");
}
bool isPasswordTrigger(const char* inner) {
  return is(inner, "PasswordFollowsEmployeeDelete") || is(inner, "PasswordFollowsEmployeeRename");
}

bool isLookupTable(const char* table) {
  return is(table, "Clients") || is(table, "Projects") || is(table, "Tasks");
}

int deny(std::string& why, const char* text) {
  if (why.empty()) why = text;
  return SQLITE_DENY;
}

constexpr const char* kLoginNeeded = "not authorized: a login is needed for this statement";
constexpr const char* kOwnTimeOnly = "not authorized: a user reads and changes only the own time (EmployeeTime)";
constexpr const char* kMasterData =
    "not authorized: only managers and administrators change employees, clients, projects and tasks";

int beforeLogin(int action, const char* table, const char* column, std::string& why) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ:
      // The lookup lists, the active login IDs, the presence record.
      if (isLookupTable(table) || is(table, "Users")) return SQLITE_OK;
      if (is(table, "Employees") &&
          (is(column, "EmployeeID") || is(column, "Name") || is(column, "Active")))
        return SQLITE_OK;
      return deny(why, kLoginNeeded);
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
      if (is(table, "Users")) return SQLITE_OK;
      return deny(why, kLoginNeeded);
    default:
      return deny(why, kLoginNeeded);
  }
}

int ownTimeOnly(int action, const char* table, const char* db, const char* inner, std::string& why) {
  const bool employeeTime = is(table, "EmployeeTime");
  switch (action) {
    case SQLITE_READ:
      if (employeeTime && !is(db, "temp") && !isOwnTimeCode(inner)) return deny(why, kOwnTimeOnly);
      return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      if (employeeTime) {
        if (is(db, "temp") || isOwnTimeCode(inner)) return SQLITE_OK;
        return deny(why, kOwnTimeOnly);
      }
      if (is(table, "Users")) return SQLITE_OK;
      if (is(table, "PasswordHashes") && isPasswordTrigger(inner)) return SQLITE_OK;
      return deny(why, kMasterData);
    default:
      return SQLITE_OK;
  }
}

void loginFunction(sqlite3_context* context, int, sqlite3_value**) {
  const auto* conn = static_cast<const SqliteConnection*>(sqlite3_user_data(context));
  const AccessContext* access = conn->access();
  if (!access || !access->LoggedIn()) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_result_text(context, access->employeeId.data(), static_cast<int>(access->employeeId.size()),
                      SQLITE_TRANSIENT);
}

// Rows are matched on every column: the table has no key, and identical
// rows are changed alike anyway.
#define HG_SAME_ROW                                                                                     \
  "EmployeeID = OLD.EmployeeID AND Date IS OLD.Date AND ClientID IS OLD.ClientID AND ProjectID IS "  \
  "OLD.ProjectID AND TaskID IS OLD.TaskID AND Hours IS OLD.Hours AND Comments IS OLD.Comments AND "  \
  "Approved = 0"

const char* const kOwnTimeView =
    "CREATE TEMP VIEW EmployeeTime AS SELECT EmployeeID, Date, ClientID, ProjectID, TaskID, Hours, Comments, "
    "Approved FROM main.EmployeeTime WHERE EmployeeID = hg_login();"
    "CREATE TEMP TRIGGER EmployeeTimeOwnInsert INSTEAD OF INSERT ON EmployeeTime BEGIN "
    " SELECT RAISE(ABORT, 'not authorized: a user enters time only under the own ID') "
    "  WHERE NEW.EmployeeID IS NOT hg_login();"
    " SELECT RAISE(ABORT, 'not authorized: only managers and administrators approve time') "
    "  WHERE coalesce(NEW.Approved, 0) <> 0;"
    " INSERT INTO main.EmployeeTime (EmployeeID, Date, ClientID, ProjectID, TaskID, Hours, Comments, Approved) "
    "  VALUES (NEW.EmployeeID, NEW.Date, NEW.ClientID, NEW.ProjectID, NEW.TaskID, NEW.Hours, NEW.Comments, 0);"
    "END;"
    "CREATE TEMP TRIGGER EmployeeTimeOwnUpdate INSTEAD OF UPDATE ON EmployeeTime BEGIN "
    " SELECT RAISE(ABORT, 'not authorized: approved time is changed only by managers and administrators') "
    "  WHERE OLD.Approved <> 0;"
    " SELECT RAISE(ABORT, 'not authorized: a user enters time only under the own ID') "
    "  WHERE NEW.EmployeeID IS NOT hg_login();"
    " SELECT RAISE(ABORT, 'not authorized: only managers and administrators approve time') "
    "  WHERE coalesce(NEW.Approved, 0) <> 0;"
    " UPDATE main.EmployeeTime SET EmployeeID = NEW.EmployeeID, Date = NEW.Date, ClientID = NEW.ClientID, "
    "  ProjectID = NEW.ProjectID, TaskID = NEW.TaskID, Hours = NEW.Hours, Comments = NEW.Comments "
    "  WHERE " HG_SAME_ROW ";"
    "END;"
    "CREATE TEMP TRIGGER EmployeeTimeOwnDelete INSTEAD OF DELETE ON EmployeeTime BEGIN "
    " SELECT RAISE(ABORT, 'not authorized: approved time is changed only by managers and administrators') "
    "  WHERE OLD.Approved <> 0;"
    " DELETE FROM main.EmployeeTime WHERE " HG_SAME_ROW ";"
    "END;";

#undef HG_SAME_ROW

}  // namespace

int AuthorizeClientAction(const AccessContext& access, int action, const char* table, const char* column,
                          const char* db, const char* inner, std::string& why) {
  // Nobody reads or writes password hashes; the old column reads as NULL and
  // takes no value (an INSERT carrying one is stopped by a trigger).
  if (is(table, "PasswordHashes")) {
    if (isPasswordTrigger(inner) && action != SQLITE_READ) return SQLITE_OK;
    if (isPasswordTrigger(inner) && action == SQLITE_READ) return SQLITE_OK;
    return deny(why, "not authorized: password hashes never leave the server");
  }
  if (is(table, "Employees") && is(column, "Password")) {
    if (action == SQLITE_READ) return SQLITE_IGNORE;
    if (action == SQLITE_UPDATE)
      return deny(why, "not authorized: passwords are set with the password change, not in Employees.Password");
  }
  if (!access.LoggedIn()) return beforeLogin(action, table, column, why);
  if (access.OwnTimeOnly()) return ownTimeOnly(action, table, db, inner, why);
  return SQLITE_OK;
}

void InstallOwnTimeView(SqliteConnection& conn) {
  const int rc = sqlite3_create_function_v2(conn.handle(), "hg_login", 0,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, &conn,
                                            &loginFunction, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) conn.fail(rc);
  const bool read_only = conn.role() == ConnectionRole::Reader;
  if (read_only) conn.exec("PRAGMA query_only=OFF");
  conn.exec(kOwnTimeView);
  if (read_only) conn.exec("PRAGMA query_only=ON");
  conn.markOwnTimeView();
}

}  // namespace hourglide
