/*
 * Fills a database with a small set of employees, clients, projects, tasks and four weeks of time
 * entries, and tells whether a database holds any data yet. SeedDemoData writes everything in one
 * transaction, which is rolled back when any step raises. Employees are upserted and their
 * passwords stored through StorePassword. The time entries are generated from each worker's two
 * work lines, relative to the current date.
 */
#include "server/demo_data.h"

#include <cmath>
#include <vector>

#include "common/date_time.h"
#include "server/column_types.h"
#include "server/database.h"
#include "server/passwords.h"

namespace hourglide {

bool DatabaseIsEmpty(const std::string& data_dir) {
  auto conn = OpenAdminConnection(data_dir);
  // The three counts are added, so any one non-empty table makes the database count as not empty.
  // The Administrator row alone does not count.
  SqliteStatement stmt = conn->prepare(
      "SELECT (SELECT count(*) FROM Employees WHERE EmployeeID <> 'Administrator') + "
      "(SELECT count(*) FROM Clients) + (SELECT count(*) FROM EmployeeTime)");
  stmt.step();
  return stmt.columnInt64(0) == 0;
}

void SeedDemoData(const std::string& data_dir) {
  auto conn = OpenAdminConnection(data_dir);
  struct Employee { const char* id; const char* name; const char* password; const char* level; bool active; };
  const std::vector<Employee> employees = {
      {"Administrator", "Administrator", "admin", "A", true},
      {"jsmith", "Jane Smith", "jane", "M", true},
      {"bjones", "Bob Jones", "bob", "", true},
      {"cdavis", "Carol Davis", "carol", "", true},
      {"dmiller", "Dan Miller", "dan", "", true},
      {"ewilson", "Eve Wilson", "eve", "", false},
  };
  struct Client { const char* id; const char* name; };
  const std::vector<Client> clients = {
      {"ACME", "Acme Corporation"}, {"GLOBEX", "Globex Inc."}, {"INITECH", "Initech"}, {"INTERNAL", "Internal"}};
  struct Project { const char* id; const char* description; const char* client; };
  const std::vector<Project> projects = {
      {"ACME-WEB", "Acme web shop", "ACME"},
      {"ACME-SUP", "Acme support contract", "ACME"},
      {"GLX-ERP", "Globex ERP rollout", "GLOBEX"},
      {"INI-TPS", "Initech TPS reports", "INITECH"},
      {"INT-ADMIN", "Administration", "INTERNAL"},
  };
  struct Task { const char* id; const char* description; const char* project; };
  const std::vector<Task> tasks = {
      {"DEV", "Development", ""},       {"TEST", "Testing", ""},
      {"MEET", "Meetings", ""},         {"DOC", "Documentation", ""},
      {"HOL", "Holiday", "INT-ADMIN"},  {"SICK", "Sick leave", "INT-ADMIN"},
      {"TRAIN", "Training", "INT-ADMIN"},
  };
  // What each employee works on: (client, project, task) lines of a week.
  struct Line { const char* client; const char* project; const char* task; const char* comment; };
  // work[w] holds the lines of workers[w], so both lists must keep the same order and the same
  // length of four.
  const std::vector<std::vector<Line>> work = {
      {{"ACME", "ACME-WEB", "MEET", "Weekly planning"}, {"INTERNAL", "INT-ADMIN", "TRAIN", "Team coaching"}},
      {{"ACME", "ACME-WEB", "DEV", "Checkout pages"}, {"ACME", "ACME-SUP", "TEST", "Regression run"}},
      {{"GLOBEX", "GLX-ERP", "DEV", "Inventory interface"}, {"GLOBEX", "GLX-ERP", "DOC", "User guide"}},
      {{"INITECH", "INI-TPS", "DEV", "Cover sheet layout"}, {"ACME", "ACME-SUP", "MEET", "Support call"}},
  };
  const char* const workers[] = {"jsmith", "bjones", "cdavis", "dmiller"};

  // BEGIN IMMEDIATE takes SQLite's write lock at the start, so the seed does not fail midway for
  // lack of the lock.
  conn->exec("BEGIN IMMEDIATE");
  try {
    // The client may have created the administrator already.
    SqliteStatement add_employee = conn->prepare(
        "INSERT INTO Employees (EmployeeID, Name, Password, Level, Active) VALUES (?,?,?,?,?) "
        "ON CONFLICT (EmployeeID) DO UPDATE SET Name = excluded.Name, Password = excluded.Password, "
        "Level = excluded.Level, Active = excluded.Active");
    for (const Employee& e : employees) {
      add_employee.reset();
      add_employee.bindText(1, e.id);
      add_employee.bindText(2, e.name);
      add_employee.bindNull(3);  // passwords live hashed elsewhere
      add_employee.bindText(4, e.level);
      add_employee.bindInt64(5, e.active ? 1 : 0);
      add_employee.step();
      StorePassword(*conn, e.id, e.password);
    }
    SqliteStatement add_client = conn->prepare("INSERT INTO Clients (ClientID, Name) VALUES (?,?)");
    for (const Client& c : clients) {
      add_client.reset();
      add_client.bindText(1, c.id);
      add_client.bindText(2, c.name);
      add_client.step();
    }
    SqliteStatement add_project =
        conn->prepare("INSERT INTO Projects (ProjectID, Description, ClientID) VALUES (?,?,?)");
    for (const Project& p : projects) {
      add_project.reset();
      add_project.bindText(1, p.id);
      add_project.bindText(2, p.description);
      add_project.bindText(3, p.client);
      add_project.step();
    }
    SqliteStatement add_task = conn->prepare("INSERT INTO Tasks (TaskID, Description, ProjectID) VALUES (?,?,?)");
    for (const Task& t : tasks) {
      add_task.reset();
      add_task.bindText(1, t.id);
      add_task.bindText(2, t.description);
      // A task without a project gets the empty text bound, not NULL.
      add_task.bindText(3, t.project);
      add_task.step();
    }
    SqliteStatement add_time = conn->prepare(
        "INSERT INTO EmployeeTime (EmployeeID, Date, ClientID, ProjectID, TaskID, Hours, Comments, Approved) "
        "VALUES (?,?,?,?,?,?,?,?)");
    // Monday of the current week, then four weeks back.
    const double today = std::floor(Date());
    const int weekday = DayOfWeek(today);  // 1 = Sunday
    // With 1 = Sunday, (weekday + 5) % 7 is the number of days back to Monday: Monday (2) gives 0,
    // Sunday (1) gives 6 and Saturday (7) gives 5.
    const double this_monday = today - ((weekday + 5) % 7);
    // Covers the four weeks before this Monday, so the current week gets no entries and only the
    // two oldest weeks are approved.
    for (int week = 4; week >= 1; --week) {
      const double monday = this_monday - 7.0 * week;
      const bool approved = week >= 3;
      for (size_t w = 0; w < 4; ++w) {
        for (int day = 0; day < 5; ++day) {
          const std::vector<Line>& lines = work[w];
          // Most days split between the two lines; a believable spread of hours.
          const double first = 4.0 + static_cast<double>((w * 3 + static_cast<size_t>(day) + static_cast<size_t>(week)) % 5) * 0.5;
          const double second = 8.0 - first;
          const double hours[2] = {first, second};
          // Each of the four workers gets two rows per weekday, 160 rows over the four weeks. The
          // Administrator and the inactive employee get none.
          for (size_t k = 0; k < 2; ++k) {
            add_time.reset();
            add_time.bindText(1, workers[w]);
            // Dates are stored as "yyyy-MM-dd" text, the form DayNumberFromIso reads back.
            add_time.bindText(2, IsoDateFromDayNumber(monday + day));
            add_time.bindText(3, lines[k].client);
            add_time.bindText(4, lines[k].project);
            add_time.bindText(5, lines[k].task);
            add_time.bindDouble(6, hours[k]);
            add_time.bindText(7, lines[k].comment);
            add_time.bindInt64(8, approved ? 1 : 0);
            add_time.step();
          }
        }
      }
    }
    conn->exec("COMMIT");
  } catch (...) {
    conn->exec("ROLLBACK");
    throw;
  }
}

}  // namespace hourglide
