/*
 * Answers questions about a filled item list and builds the SELECT lines the loaders send. Every
 * text value goes through SqlQuoted, so it reaches the statement as a single SQL string.
 */
#include "app/core/lookup_items.h"

namespace hourglide {

int IndexOfID(const std::string& id, const TLookupItems& items) {
  if (id.empty()) return -1;
  // Searching from the end returns the last of several equal IDs.
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
    if (items[static_cast<size_t>(i)].ID == id) return i;
  return -1;
}

bool IsValidID(const std::string& id, const TLookupItems& items) { return IndexOfID(id, items) >= 0; }

std::string SelectedID(int selected, const TLookupItems& items) {
  // The range check covers -1 (no selection) and any index past the end.
  if (selected < 0 || selected >= static_cast<int>(items.size())) return {};
  return items[static_cast<size_t>(selected)].ID;
}

std::string SqlQuoted(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    // Each quote is doubled right after it is copied, so it's becomes 'it''s'.
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::vector<std::string> ClientListStatement() { return {"SELECT ClientID,Name FROM Clients WHERE Active=True"}; }

std::vector<std::string> ProjectListStatement(const std::string& clientID) {
  std::vector<std::string> lines{"SELECT ProjectID,Description FROM Projects WHERE Active=True"};
  if (!clientID.empty()) lines.push_back("AND ClientID=" + SqlQuoted(clientID));
  return lines;
}

std::vector<std::string> ProjectTasksStatement(const std::string& projectID) {
  return {"SELECT ProjectID FROM Tasks WHERE ProjectID=" + SqlQuoted(projectID)};
}

std::vector<std::string> TaskListStatement(const std::string& projectID, bool projectHasTasks) {
  std::vector<std::string> lines{"SELECT TaskID,Description FROM Tasks WHERE Active=True"};
  // The task list is narrowed only when a project is chosen and that project has tasks of its own;
  // otherwise every active task is listed.
  if (!projectID.empty() && projectHasTasks) lines.push_back("AND ProjectID=" + SqlQuoted(projectID));
  return lines;
}

std::vector<std::string> EmployeeListStatement(char role, const std::string& currentLogin) {
  std::vector<std::string> lines{"SELECT EmployeeID,Name FROM Employees WHERE Active=True"};
  // Every role other than 'A' and 'M', including 0, gets the second line, which limits the list to
  // the current login.
  if (role != 'A' && role != 'M') lines.push_back(" AND EmployeeID=" + SqlQuoted(currentLogin));
  return lines;
}

}  // namespace hourglide
