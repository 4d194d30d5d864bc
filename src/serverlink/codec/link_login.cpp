/*
 * Maps a login ID and level to a role character, and a login result to the text the client shows;
 * neither function keeps state.
 */
#include "serverlink/codec/link_login.h"

namespace hourglide {

char RoleOfLogin(const std::string& loginId, const std::string& level) {
  if (loginId == "Administrator") return 'A';
  if (loginId == "Manager") return 'M';
  if (level.empty() || level[0] == '\0') return 'U';
  return level[0];
}

std::string LoginResultText(TLoginResult result) {
  switch (result) {
    case TLoginResult::Accepted:
      return {};
    case TLoginResult::UnknownLogin:
      return "Invalid LoginID.";
    case TLoginResult::WrongPassword:
      return "Password incorrect.";
    case TLoginResult::Refused:
      // Refused, and any value outside the enumeration, reach the text after the switch.
      break;
  }
  return "The server refused the login.";
}

}  // namespace hourglide
