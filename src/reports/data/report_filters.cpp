/*
 * Turns the report window's filter choices into SQL text. The user's role decides whether the
 * employee is fixed to the own ID. The chosen IDs become [column] = quoted-ID conditions only when
 * the template's SQL names that column, and the period is always appended. ReportStatement puts
 * the filter condition onto the approved statement, and AddQueryCondition splices a condition into
 * a statement in front of its GROUP BY, HAVING or ORDER BY.
 */
#include "reports/data/report_filters.h"


#include "common/date_helpers.h"
#include "common/sql_where.h"
#include "common/text.h"

namespace hourglide {

void ReportFilters::SetUser(char role, std::string ownEmployeeID) {
  FRole = role;
  FOwnEmployeeID = std::move(ownEmployeeID);
}

void ReportFilters::SetPeriod(TDateTime from, TDateTime to) {
  FDateFrom = DateOf(from);
  FDateTo = DateOf(to);
}

// start + 6 adds six days to the day count, so the period covers seven days with both ends
// included.
void ReportFilters::SetDefaultPeriod(int firstDay, TDateTime today) {
  const TDateTime start = DateOf(WeekStart(firstDay, today));
  SetPeriod(start, start + 6);
}

ReportFilters::EnabledLists ReportFilters::ListsEnabledBy(const std::string& sql) const {
  EnabledLists lists;
  // Column names are found by plain substring search, so a name inside a longer word or a comment
  // of the SQL also enables the list.
  lists.Employee = !EmployeeNarrowed() && sql.find("EmployeeID") != std::string::npos;
  lists.Client = sql.find("ClientID") != std::string::npos;
  lists.Project = sql.find("ProjectID") != std::string::npos;
  lists.Task = sql.find("TaskID") != std::string::npos;
  return lists;
}

std::string ReportFilters::IDCondition(const std::string& column, const std::string& id, char quote) {
  std::string condition = "[" + column + "] = ";
  condition += quote;
  for (char c : id) {
    // Example: the ID ab'c with quote ' gives [TaskID] = 'ab''c'.
    if (c == quote) condition += quote;
    condition += c;
  }
  condition += quote;
  return condition;
}

std::string ReportFilters::FilterCondition(const std::string& sql, char quote) const {
  auto names = [&sql](const char* column) { return sql.find(column) != std::string::npos; };
  std::string condition;
  // A narrowed user gets the own ID even when nothing was chosen or the SQL never names
  // EmployeeID.
  if (EmployeeNarrowed() || (!FEmployeeID.empty() && names("EmployeeID")))
    condition = AppendAnd(condition, IDCondition("EmployeeID", EmployeeID(), quote));
  if (!FClientID.empty() && names("ClientID")) condition = AppendAnd(condition, IDCondition("ClientID", FClientID, quote));
  if (!FProjectID.empty() && names("ProjectID"))
    condition = AppendAnd(condition, IDCondition("ProjectID", FProjectID, quote));
  if (!FTaskID.empty() && names("TaskID")) condition = AppendAnd(condition, IDCondition("TaskID", FTaskID, quote));
  // The period condition is always added, so the returned condition is never empty.
  return AppendAnd(condition, "[Date] >= '" + FormatSQLDate(FDateFrom) + "' And [Date] <= '" +
                                  FormatSQLDate(FDateTo) + "'");
}

std::string ReportFilters::ApprovedStatement(const std::string& sql) { return AddWhereCondition(sql, "Approved=True"); }

std::string ReportFilters::ReportStatement(const std::string& sql) const {
  return AddWhereCondition(ApprovedStatement(sql), FilterCondition(sql, '\''));
}

std::string AddQueryCondition(const std::string& statement, const std::string& condition) {
  const std::string upper = UpperCase(statement);
  const bool hasWhere = upper.find("WHERE ") != std::string::npos;
  size_t tail = std::string::npos;
  for (const char* keyword : {"GROUP BY ", "HAVING ", "ORDER BY "}) {
    tail = upper.find(keyword);
    if (tail != std::string::npos) break;
  }
  // Without any of the three keywords, the condition simply goes at the end of the statement.
  if (tail == std::string::npos) return statement + (hasWhere ? " AND " : " WHERE ") + condition;
  // The character in front of the keyword (normally a blank) ends the part
  // before the condition and starts the part after it.
  const size_t split = tail > 0 ? tail - 1 : 0;
  return statement.substr(0, tail) + (hasWhere ? " AND " : "WHERE ") + condition +
         (tail > 0 ? statement.substr(split) : " " + statement);
}

}  // namespace hourglide
