#pragma once
// What a client session may do with the database, whatever statement text it
// sends. Two mechanisms, both bound to the session's login:
//
// - The SQLite authorizer (consulted while a statement is prepared) decides
//   per table, column and action: before login only what the client does
//   before its login dialog closes (lookup lists, the login IDs, its presence
//   record in Users); a user ('U' and every role other than 'A' and 'M')
//   never writes master data; nobody reads password hashes or writes
//   Employees.Password (which stays empty: passwords.h).
// - Row rules for users: connections that serve user sessions carry a TEMP
//   view named EmployeeTime that shadows the table and shows only the rows
//   of hg_login(), the session's ID, with INSTEAD OF triggers that let a user
//   write only own, unapproved rows and never set Approved. The authorizer
//   refuses the table itself (main.EmployeeTime) to such sessions except
//   from inside that view and those triggers, so no join, subquery or CTE
//   reaches another employee's rows. The week save's own statements skip
//   the view where their shape alone shows that they touch only the own,
//   unapproved rows (own_time_shapes.h).
#include <string>

#include "serverlink/codec/link_login.h"

namespace hourglide {

class SqliteConnection;

struct AccessContext {
  char role = 0;  // 0: not logged in
  std::string employeeId;

  bool LoggedIn() const { return role != 0; }
  // Sees and changes only the own time.
  bool OwnTimeOnly() const { return role != 0 && !IsManagerRole(role); }
};

// The authorizer's decision for one action of a client statement (the
// arguments of sqlite3_set_authorizer's callback; inner is the innermost
// trigger or view). Returns SQLITE_OK or SQLITE_DENY with why set to the
// message the client gets. ownTimeShape: the statement is one of the own-time
// shapes (own_time_shapes.h), which may read, insert into and delete from
// main.EmployeeTime directly.
int AuthorizeClientAction(const AccessContext& access, int action, const char* table, const char* column,
                          const char* db, const char* inner, bool ownTimeShape, std::string& why);

// Creates the main-schema view and trigger through which the own-time view
// changes the table (at every start; kept when present).
void EnsureOwnTimeSchema(SqliteConnection& admin);

// Makes a fresh connection one that serves user sessions: the function
// hg_login(), the TEMP view EmployeeTime and its triggers.
void InstallOwnTimeView(SqliteConnection& conn);

}  // namespace hourglide
