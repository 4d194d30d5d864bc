// Login and password change of TLinkClientSocket: blocking requests that wait
// for the login reply of Hourglide Server.
#include "serverlink/client/link_client_socket.h"
#include "serverlink/codec/link_string_line.h"
#include "serverlink/codec/link_tokens.h"

namespace hourglide {

TLoginReply TLinkClientSocket::sendLoginRequest(TLinkStringLine& line) {
  if (!Connected()) return {TLoginResult::Refused, 0, "Not connected to the server."};
  if (Waiting()) return {TLoginResult::Refused, 0, "Another request is waiting for the server."};
  // FLoginAnswered starts false, so the check after the send sees only an answer that arrived for
  // this request.
  FOwnLogin = true;
  FLoginAnswered = false;
  // The destructor clears FOwnLogin on every way out, including when SendMessage throws.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FOwnLogin};
  SendMessage(line, true);
  // No answer is reported as a refusal with code 0, the same way as the two early checks, rather
  // than raised as an error.
  if (!FLoginAnswered) return {TLoginResult::Refused, 0, "The server did not answer the login."};
  return FLoginReply;
}

TLoginReply TLinkClientSocket::Login(const std::string& userName, const std::string& password) {
  TLinkStringLine line;
  line.SetToken(tkLogin);
  line.AddField(kLoginNoDialog);
  line.AddField(userName);
  line.AddField(password);
  line.AddField(ApplicationName);
  // The version and the encoded login parameters travel as one field, joined by a 0x02 byte.
  line.AddField(ApplicationVersion + '\x02' + FLoginParams.EncodeParams(false));
  TLoginReply reply = sendLoginRequest(line);
  if (reply.Result == TLoginResult::Accepted) {
    UserName = userName;
    Password.clear();  // not kept: the server holds the login
  }
  return reply;
}

TLoginReply TLinkClientSocket::ChangePassword(const std::string& oldPassword, const std::string& newPassword) {
  TLinkStringLine line;
  line.SetToken(tkLogin);
  line.AddField(kLoginChangePassword);
  // Uses the name that the last accepted Login stored.
  line.AddField(UserName);
  line.AddField(oldPassword);
  line.AddField(newPassword);
  return sendLoginRequest(line);
}

}  // namespace hourglide
