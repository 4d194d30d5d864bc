/*
 * Turns a login check into dialog text, applies an accepted login to the configuration, and builds
 * the timesheet caption.
 */
#include "app/core/login_rules.h"

#include "app/core/config.h"

namespace hourglide {

std::string LoginFailureText(const TLoginCheck& check) {
  if (check.IDExists && check.PasswordMatched) return {};
  if (!check.Message.empty()) return check.Message;
  return check.IDExists ? "Password incorrect." : "Invalid LoginID.";
}

void AcceptLogin(TConfig& config, const std::string& loginID, char levelRole) {
  // LastLogin must be copied before CurrentLogin is overwritten. An empty levelRole becomes 'U',
  // and the two fixed names override whatever role the level gave.
  config.LastLogin = config.CurrentLogin;
  config.CurrentLogin = loginID;
  config.Role = levelRole == 0 ? 'U' : levelRole;
  if (loginID == "Administrator")
    config.Role = 'A';
  else if (loginID == "Manager")
    config.Role = 'M';
}

std::string TimeSheetCaption(char role, const std::string& currentEmployee) {
  return std::string("Timesheet entry screen - ") + (role == 'A' ? "Administrator" : currentEmployee);
}

}  // namespace hourglide
