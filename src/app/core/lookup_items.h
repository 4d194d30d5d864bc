#pragma once
// The contents of a lookup list (clients, projects, tasks, employees) apart
// from the control that shows it: items of ID, rule and description in the
// order the server sent them, and the three questions the rest of the
// program asks of a filled list.
#include <string>
#include <vector>

namespace hourglide {

struct TLookupItem {
  std::string ID;
  std::string Rule;  // always empty; the drop-down draws it as a vertical line
  std::string Description;
};

using TLookupItems = std::vector<TLookupItem>;

// Position of the item whose ID equals `id` exactly (case-sensitive); the last
// one when several match; -1 when none matches or `id` is empty, so the blank
// first item is never found.
int IndexOfID(const std::string& id, const TLookupItems& items);
// IndexOfID(id, items) >= 0.
bool IsValidID(const std::string& id, const TLookupItems& items);
// ID of the item at `selected`; empty when no item is selected (-1) or the
// index is out of range.
std::string SelectedID(int selected, const TLookupItems& items);

// A text value in the application's SQL quotes: single quotes around it,
// each inner single quote doubled.
std::string SqlQuoted(const std::string& value);

// Statements of the loaders, as lines (a second line narrows the first).
std::vector<std::string> ClientListStatement();
std::vector<std::string> ProjectListStatement(const std::string& clientID);
// The question whether a project has tasks of its own.
std::vector<std::string> ProjectTasksStatement(const std::string& projectID);
std::vector<std::string> TaskListStatement(const std::string& projectID, bool projectHasTasks);
// Administrators and managers ('A', 'M') see every active employee, anybody
// else the own row only.
std::vector<std::string> EmployeeListStatement(char role, const std::string& currentLogin);

}  // namespace hourglide
