#include "server/permissions.h"

#include <sqlite3.h>


#include "server/sqlite_db.h"

namespace hourglide {

namespace {

bool is(const char* a, const char* b) { return a && sqlite3_stricmp(a, b) == 0; }

// The code of the own-time view (permissions.h), the only code through
// which a user's statement reaches the table.
bool isOwnTimeTrigger(const char* inner) {
  return is(inner, "EmployeeTimeOwnInsert") || is(inner, "EmployeeTimeOwnUpdate") ||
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

int ownTimeOnly(int action, const char* table, const char* db, const char* inner, bool ownTimeShape,
                std::string& why) {
  const bool employeeTime = is(table, "EmployeeTime");
  const bool change = is(table, "EmployeeTimeChange");
  if (ownTimeShape && employeeTime && is(db, "main") && !inner &&
      (action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_DELETE))
    return SQLITE_OK;
  switch (action) {
    case SQLITE_READ:
      // Inside the own-time view, inside the trigger that applies its
      // changes, and inside the change view (which holds no row).
      if (employeeTime && !is(db, "temp") && !is(inner, "EmployeeTime") && !is(inner, "EmployeeTimeChangeApply") &&
          !is(inner, "EmployeeTimeChange"))
        return deny(why, kOwnTimeOnly);
      return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      if (employeeTime) {
        if (is(db, "temp") || is(inner, "EmployeeTimeChangeApply")) return SQLITE_OK;
        return deny(why, kOwnTimeOnly);
      }
      if (change) return action == SQLITE_INSERT && isOwnTimeTrigger(inner) ? SQLITE_OK : deny(why, kOwnTimeOnly);
      if (is(table, "Users")) return SQLITE_OK;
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

// The row a change aims at, matched on every column: the table has no key,
// and identical rows are changed alike anyway.
#define HG_SAME_ROW                                                                                \
  "EmployeeID = NEW.EmployeeID AND Date IS NEW.Date AND ClientID IS NEW.ClientID AND ProjectID IS " \
  "NEW.ProjectID AND TaskID IS NEW.TaskID AND Hours IS NEW.Hours AND Comments IS NEW.Comments AND "  \
  "Approved = 0"

// In the main schema, plain SQL: the one way the own-time triggers reach
// the table. (A TEMP trigger names its target unqualified, which would be
// the TEMP view again; a trigger of the main schema writes main's table.)
// A change is an inserted row of the empty view EmployeeTimeChange: Op 'I',
// 'U' or 'D', the row as it is and the New... columns as it becomes.
const char* const kChangeSchema =
    "CREATE VIEW IF NOT EXISTS EmployeeTimeChange AS SELECT '' AS Op, EmployeeID, Date, ClientID, ProjectID, "
    "TaskID, Hours, Comments, Approved, EmployeeID AS NewEmployeeID, Date AS NewDate, ClientID AS NewClientID, "
    "ProjectID AS NewProjectID, TaskID AS NewTaskID, Hours AS NewHours, Comments AS NewComments "
    "FROM EmployeeTime WHERE 0;"
    "CREATE TRIGGER IF NOT EXISTS EmployeeTimeChangeApply INSTEAD OF INSERT ON EmployeeTimeChange BEGIN "
    " INSERT INTO EmployeeTime (EmployeeID, Date, ClientID, ProjectID, TaskID, Hours, Comments, Approved) "
    "  SELECT NEW.NewEmployeeID, NEW.NewDate, NEW.NewClientID, NEW.NewProjectID, NEW.NewTaskID, NEW.NewHours, "
    "  NEW.NewComments, 0 WHERE NEW.Op = 'I';"
    " UPDATE EmployeeTime SET EmployeeID = NEW.NewEmployeeID, Date = NEW.NewDate, ClientID = NEW.NewClientID, "
    "  ProjectID = NEW.NewProjectID, TaskID = NEW.NewTaskID, Hours = NEW.NewHours, Comments = NEW.NewComments "
    "  WHERE NEW.Op = 'U' AND " HG_SAME_ROW ";"
    " DELETE FROM EmployeeTime WHERE NEW.Op = 'D' AND " HG_SAME_ROW ";"
    "END;";

#undef HG_SAME_ROW

#define HG_OLD "OLD.EmployeeID, OLD.Date, OLD.ClientID, OLD.ProjectID, OLD.TaskID, OLD.Hours, OLD.Comments, OLD.Approved"
#define HG_NEW "NEW.EmployeeID, NEW.Date, NEW.ClientID, NEW.ProjectID, NEW.TaskID, NEW.Hours, NEW.Comments"
#define HG_CHANGE_COLUMNS                                                                                      \
  "INSERT INTO EmployeeTimeChange (Op, EmployeeID, Date, ClientID, ProjectID, TaskID, Hours, Comments, "      \
  "Approved, NewEmployeeID, NewDate, NewClientID, NewProjectID, NewTaskID, NewHours, NewComments) "

const char* const kOwnTimeView =
    "CREATE TEMP VIEW EmployeeTime AS SELECT EmployeeID, Date, ClientID, ProjectID, TaskID, Hours, Comments, "
    "Approved FROM main.EmployeeTime WHERE EmployeeID = hg_login();"
    "CREATE TEMP TRIGGER EmployeeTimeOwnInsert INSTEAD OF INSERT ON EmployeeTime BEGIN "
    " SELECT RAISE(ABORT, 'not authorized: a user enters time only under the own ID') "
    "  WHERE NEW.EmployeeID IS NOT hg_login();"
    " SELECT RAISE(ABORT, 'not authorized: only managers and administrators approve time') "
    "  WHERE coalesce(NEW.Approved, 0) <> 0;"
    " " HG_CHANGE_COLUMNS "VALUES ('I', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, " HG_NEW ");"
    "END;"
    "CREATE TEMP TRIGGER EmployeeTimeOwnUpdate INSTEAD OF UPDATE ON EmployeeTime BEGIN "
    " SELECT RAISE(ABORT, 'not authorized: approved time is changed only by managers and administrators') "
    "  WHERE OLD.Approved <> 0;"
    " SELECT RAISE(ABORT, 'not authorized: a user enters time only under the own ID') "
    "  WHERE NEW.EmployeeID IS NOT hg_login();"
    " SELECT RAISE(ABORT, 'not authorized: only managers and administrators approve time') "
    "  WHERE coalesce(NEW.Approved, 0) <> 0;"
    " " HG_CHANGE_COLUMNS "VALUES ('U', " HG_OLD ", " HG_NEW ");"
    "END;"
    "CREATE TEMP TRIGGER EmployeeTimeOwnDelete INSTEAD OF DELETE ON EmployeeTime BEGIN "
    " SELECT RAISE(ABORT, 'not authorized: approved time is changed only by managers and administrators') "
    "  WHERE OLD.Approved <> 0;"
    " " HG_CHANGE_COLUMNS "VALUES ('D', " HG_OLD ", NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
    "END;";

#undef HG_OLD
#undef HG_NEW
#undef HG_CHANGE_COLUMNS

}  // namespace

int AuthorizeClientAction(const AccessContext& access, int action, const char* table, const char* column,
                          const char* db, const char* inner, bool ownTimeShape, std::string& why) {
  // Nobody reads or writes password hashes; the old column reads as NULL and
  // takes no value (an INSERT carrying one is stopped by a trigger).
  if (is(table, "PasswordHashes")) {
    if (isPasswordTrigger(inner)) return SQLITE_OK;
    return deny(why, "not authorized: password hashes never leave the server");
  }
  // (Reading it is harmless: the passwords were moved out and the triggers
  // and the rule below keep it empty.)
  if (is(table, "Employees") && is(column, "Password")) {
    if (action == SQLITE_UPDATE)
      return deny(why, "not authorized: passwords are set with the password change, not in Employees.Password");
  }
  if (!access.LoggedIn()) return beforeLogin(action, table, column, why);
  if (access.OwnTimeOnly()) return ownTimeOnly(action, table, db, inner, ownTimeShape, why);
  return SQLITE_OK;
}

void EnsureOwnTimeSchema(SqliteConnection& admin) { admin.exec(kChangeSchema); }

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
