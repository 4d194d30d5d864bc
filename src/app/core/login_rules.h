#pragma once
// What a login means for the client: the outcome of the server's password
// check turned into the message the dialog shows or the new state of the
// configuration, and what the role shows of the main window.
#include <string>

#include "serverlink/codec/link_login.h"  // IsManagerRole, shared with the server

namespace hourglide {

class TConfig;

// The server's answer to a login, as the client needs it. `Role` is the first
// character of the employee's level (0 when the level is empty).
struct TLoginCheck {
  bool IDExists = false;
  bool PasswordMatched = false;
  char Role = 0;
  std::string Message;  // the server's own text when it refused for another reason
};

// The message the login dialog shows for a failed check: "Password incorrect."
// when the ID exists, "Invalid LoginID." when it does not, or the server's
// message for a refusal of another kind. Empty for a successful check.
std::string LoginFailureText(const TLoginCheck& check);

// Applies a successful login of `loginID` to the configuration: the previous
// login of this run becomes the one offered next, the new login is current,
// and the role follows the level, with "Administrator" and "Manager" as
// fixed names. Does not save the per-user file (the caller does).
void AcceptLogin(TConfig& config, const std::string& loginID, char levelRole);

// "Timesheet entry screen - Administrator" for role 'A', otherwise the
// caption followed by the employee shown.
std::string TimeSheetCaption(char role, const std::string& currentEmployee);

}  // namespace hourglide
