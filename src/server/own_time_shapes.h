#pragma once
// The two statements a user's desktop client sends to save a week (a DELETE
// of the week's unapproved own rows, then one INSERT per entry), recognised
// from their literal-free shape (statement_cache.h) so that they can run on
// the table itself instead of through the own-time view and its triggers
// (permissions.h), which costs several times as much per row.
//
// Only shapes whose effect is plainly limited to the session's own,
// unapproved rows pass, and only with the own ID bound:
//   INSERT INTO EmployeeTime (col, ...) VALUES (?, ...)
//     listing EmployeeID (bound to the own ID); Approved, when listed, 0/FALSE;
//   DELETE FROM EmployeeTime WHERE term AND term ...
//     each term "col op ?" or "col BETWEEN ? AND ?", among them
//     "EmployeeID = ?" (the own ID) and "Approved = 0/FALSE".
// Anything else (another table, a qualified name, a subquery, OR, an UPDATE,
// another ID) does not pass and goes through the view as before, which
// decides and words any refusal. Such a statement changes exactly the rows
// the view would change, with the same rows-affected count.
#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "server/statement_cache.h"

namespace hourglide {

// A statement of another shape met while only own-time shapes may run.
class ENotOwnTimeShape : public Exception {
 public:
  ENotOwnTimeShape() : Exception("not a statement of the week save") {}
};

bool IsOwnTimeShape(const NormalizedStatement& statement, const std::string& employeeId);

}  // namespace hourglide
