#pragma once
// The login conversation between a client and Hourglide Server: the outcome
// of a login or password change, and the role rule both ends share. The
// server checks the password; the client only learns the outcome and the
// role that the server's session now carries.
//
// On the wire (token 17, identifier 0):
//   login request:           I 1; S login ID; S password; S application name;
//                            S application version + 0x02 + parameter list text
//   password change request: I 2; S login ID (the own); S old password;
//                            S new password
//   reply:                   I result (TLoginResult); S role (one character,
//                            empty unless accepted); S message
#include <cstdint>
#include <string>

namespace hourglide {

enum class TLoginResult { Refused = 0, Accepted = 1, UnknownLogin = 2, WrongPassword = 3 };

struct TLoginReply {
  TLoginResult Result;
  char Role;  // 'A', 'M', 'U' or another Level character once accepted; 0 otherwise
  std::string Message;
};

// Login types of the request's first field.
constexpr int32_t kLoginNoDialog = 1;
constexpr int32_t kLoginChangePassword = 2;

// The role of a login: "Administrator" -> 'A', "Manager" -> 'M' (exact IDs),
// else the first character of Level, 'U' when Level is empty.
char RoleOfLogin(const std::string& loginId, const std::string& level);

// Whether a role may see and change everybody's data ('A' and 'M').
inline bool IsManagerRole(char role) { return role == 'A' || role == 'M'; }

// The message the client shows for a result: "Invalid LoginID.",
// "Password incorrect.", ...
std::string LoginResultText(TLoginResult result);

}  // namespace hourglide
