#pragma once
// The loaders of the lookup lists: each runs its statement on the data
// module's Qry1 and fills the items in the order the server sends the rows.
// A row without a name or description is reported in a message box and left
// out (tasks keep it with an empty description). A server error is shown
// with its text; the items read before it stay.
#include <string>

#include "app/core/lookup_items.h"

namespace hourglide {

class TDM;

void LoadClientList(TDM& dm, TLookupItems& list);
void LoadProjectList(TDM& dm, TLookupItems& list, const std::string& clientID);
void LoadTaskList(TDM& dm, TLookupItems& list, const std::string& projectID);
void LoadEmployeeList(TDM& dm, TLookupItems& list, bool blankFirst);

}  // namespace hourglide
