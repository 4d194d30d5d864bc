#pragma once
// ReportFilters: what the report window's filters make of a template's SQL
// text, shared by the window and the command-line report tool so that both
// send the same statements. It holds the user's role, the chosen period and
// the chosen employee, client, project and task IDs, and builds from them the
// filter condition, the approved statement and the statement a plain report
// runs.
//
// Only approved time is reported, and a user who is neither administrator
// nor manager is always narrowed to the own employee ID, whatever the
// template's SQL text mentions and whatever employee was chosen.
//
// ID values stand between double quotes in the condition, an inner double
// quote doubled, so that no ID can end its constant and change the statement.
// The statement sent to the server has them between single quotes instead:
// SQLite reads a double-quoted word that names a column as that column, so
// an employee called "Hours" would otherwise be compared with the hours.
#include <string>

#include "common/date_time.h"

namespace hourglide {

class ReportFilters {
 public:
  // The logged-in user: role 'A' (administrator), 'M' (manager), 'U' (user)
  // or 0 (nobody), and the own employee ID.
  void SetUser(char role, std::string ownEmployeeID);
  // The employee filter is fixed to the own ID (role neither 'A' nor 'M').
  bool EmployeeNarrowed() const { return FRole != 'A' && FRole != 'M'; }

  // The chosen IDs; empty when nothing is chosen. A narrowed user's employee
  // choice is ignored.
  void SetEmployeeID(std::string id) { FEmployeeID = std::move(id); }
  void SetClientID(std::string id) { FClientID = std::move(id); }
  void SetProjectID(std::string id) { FProjectID = std::move(id); }
  void SetTaskID(std::string id) { FTaskID = std::move(id); }
  // The employee the report is about: the own ID when narrowed.
  const std::string& EmployeeID() const { return EmployeeNarrowed() ? FOwnEmployeeID : FEmployeeID; }
  const std::string& ClientID() const { return FClientID; }
  const std::string& ProjectID() const { return FProjectID; }
  const std::string& TaskID() const { return FTaskID; }

  // First and last day of the period (times of day are ignored).
  void SetPeriod(TDateTime from, TDateTime to);
  TDateTime DateFrom() const { return FDateFrom; }
  TDateTime DateTo() const { return FDateTo; }
  // The current week: from its first day (`firstDay` 0 = Sunday ... 6 =
  // Saturday) of the week holding `today` through six days later.
  void SetDefaultPeriod(int firstDay, TDateTime today);

  // The filter lists a template's SQL text enables: a list is enabled when
  // the text holds its column name, case-sensitively. The employee list of a
  // narrowed user stays disabled.
  struct EnabledLists {
    bool Employee = false;
    bool Client = false;
    bool Project = false;
    bool Task = false;
  };
  EnabledLists ListsEnabledBy(const std::string& sql) const;

  // The filter condition for a template's SQL text: the employee, client,
  // project and task conditions ([EmployeeID] = "ID" ...) of the chosen IDs
  // whose column the text names (the employee always when narrowed), then
  // the period: [Date] >= 'yyyy-MM-dd' And [Date] <= 'yyyy-MM-dd'.
  // `quote` is the character around the IDs: '"' for the window's text and
  // the client-side row filter, '\'' for a statement the server runs.
  std::string FilterCondition(const std::string& sql, char quote = '"') const;
  // The SQL text restricted to approved time.
  static std::string ApprovedStatement(const std::string& sql);
  // What a plain (not timesheet) report runs: the approved statement with the
  // filter condition added in front of any GROUP BY, HAVING or ORDER BY, its
  // IDs as text literals in single quotes.
  std::string ReportStatement(const std::string& sql) const;

  // `[column] = "id"` with every double quote of the ID doubled (or the same
  // with single quotes).
  static std::string IDCondition(const std::string& column, const std::string& id, char quote = '"');

 private:
  char FRole = 0;
  std::string FOwnEmployeeID;
  std::string FEmployeeID, FClientID, FProjectID, FTaskID;
  TDateTime FDateFrom = 0;
  TDateTime FDateTo = 0;
};

// The rewrite of a template's own query object ("Query1") when any template
// file is previewed: the condition joined with " AND " to an existing WHERE,
// or brought in with "WHERE ", in front of the first of "GROUP BY ",
// "HAVING " and "ORDER BY " found (looked for in this order, without regard
// to case), or at the end.
std::string AddQueryCondition(const std::string& statement, const std::string& condition);

}  // namespace hourglide
