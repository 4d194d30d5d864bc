/*
 * Fills the client, project, task and employee lookup lists by running a statement on the data
 * module's shared query Qry1 through one common loader, fill. Each public loader chooses the
 * statement, the ID and text field names, whether a blank item leads and whether rows without text
 * are reported or kept. The task loader first asks whether the given project has tasks of its own
 * and passes that answer into the task statement. Because every loader shares Qry1, fill closes it
 * before use, after use and on an error.
 */
#include "app/data/lookup_lists.h"

#include "app/core/config.h"
#include "app/core/prompts.h"
#include "app/data/dm.h"
#include "datasets/engine/field.h"

namespace hourglide {

namespace {

enum class MissingText { Report, Keep };

// The frame every loader shares: statement, optional blank item, one item
// per row; errors end the load with a message.
void fill(TDM& dm, TLookupItems& list, const std::vector<std::string>& statement, bool blankFirst,
          const char* idField, const char* textField, const char* missingWords, MissingText missing) {
  // The list is emptied first, so after an error it holds only what was read before the error,
  // possibly just the blank item.
  list.clear();
  TLinkClientDataSet& q = dm.Qry1;
  try {
    q.Close();
    q.SQL().Assign(statement);
    q.Open();
    if (blankFirst) list.push_back({});
    for (; !q.Eof(); q.Next()) {
      std::string id = q.FieldByName(idField).AsString();
      std::string text = q.FieldByName(textField).AsString();
      // Only Report drops such a row. With Keep, which tasks use, an empty text goes in as it is.
      if (text.empty() && missing == MissingText::Report) {
        dm.Prompts().ShowMessage(id + " " + LocalizeText(missingWords));
        continue;
      }
      // The middle member, the rule, stays empty because these statements read no rule.
      list.push_back({std::move(id), {}, std::move(text)});
    }
    q.Close();
  } catch (const std::exception& e) {
    q.Close();
    dm.Prompts().ShowMessage(e.what());
  }
}

}  // namespace

void LoadClientList(TDM& dm, TLookupItems& list) {
  fill(dm, list, ClientListStatement(), true, "ClientID", "Name", "has no associated name", MissingText::Report);
}

void LoadProjectList(TDM& dm, TLookupItems& list, const std::string& clientID) {
  fill(dm, list, ProjectListStatement(clientID), true, "ProjectID", "Description", "has no associated description",
       MissingText::Report);
}

void LoadTaskList(TDM& dm, TLookupItems& list, const std::string& projectID) {
  bool ownTasks = false;
  if (!projectID.empty()) {
    TLinkClientDataSet& q = dm.Qry1;
    try {
      q.Close();
      q.SQL().Assign(ProjectTasksStatement(projectID));
      q.Open();
      // Any row means the project has tasks of its own. An empty project ID skips this query, and
      // ownTasks stays false.
      ownTasks = !q.Eof();
      q.Close();
    } catch (const std::exception& e) {
      q.Close();
      // Unlike fill, an error here empties the list before returning.
      list.clear();
      dm.Prompts().ShowMessage(e.what());
      return;
    }
  }
  // The task list never gets a leading blank item.
  fill(dm, list, TaskListStatement(projectID, ownTasks), false, "TaskID", "Description", "", MissingText::Keep);
}

void LoadEmployeeList(TDM& dm, TLookupItems& list, bool blankFirst) {
  // The employees offered depend on the configured role and the current login.
  fill(dm, list, EmployeeListStatement(dm.Config().Role, dm.Config().CurrentLogin), blankFirst, "EmployeeID", "Name",
       "has no associated name", MissingText::Report);
}

}  // namespace hourglide
