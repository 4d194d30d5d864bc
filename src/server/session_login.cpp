// The login conversation of a connection: checking a login (token 17, type
// 1 or 0) and changing the own password (type 2), throttled per ID and per
// address, logged with the client's address.
#include "serverlink/codec/link_login.h"
#include "serverlink/codec/link_string_line.h"
#include "server/passwords.h"
#include "server/replies.h"
#include "server/server_core.h"
#include "server/server_log.h"
#include "server/session.h"

namespace hourglide {

namespace {

// Longest password taken; argon2 would take more, but nobody types more.
constexpr size_t kMaxPasswordBytes = 1024;

// Wraps an ID in double quotes for log lines, so an empty ID still shows up as "".
std::string quoted(const std::string& id) { return "\"" + id + "\""; }

}  // namespace

// Reads type, ID and password from the line, plus the new password for a change. Each refusal ends
// the request at once through complete(). A request that passes goes to checkLogin either now or,
// if the throttle asks for a wait, from loginWait_ once the wait ends.
void Session::handleLogin(TLinkStringLine& line) {
  const int32_t type = line.NextInteger();
  std::string id = line.NextString();
  const std::string password = line.NextString();
  std::string newPassword;
  auto refuse = [&](const std::string& message) {
    complete({LoginReply(static_cast<int32_t>(TLoginResult::Refused), "", message)});
  };
  if (type == kLoginChangePassword) {
    newPassword = line.NextString();
    if (!access_.LoggedIn()) return refuse("Log in before changing the password.");
    // An empty ID stands for the own login, so the next line puts in the logged-in ID; the
    // throttle, the lookup and the stored hash then all use that ID.
    if (!id.empty() && id != access_.employeeId) return refuse("A password is changed only for the own login ID.");
    id = access_.employeeId;
  } else if (type != kLoginNoDialog && type != 0) {
    return refuse("Unknown login request type " + std::to_string(type) + ".");
  }
  // newPassword stays empty unless the type is a password change. Both sizes are checked before
  // the throttle is asked, so this refusal makes no reservation.
  if (password.size() > kMaxPasswordBytes || newPassword.size() > kMaxPasswordBytes)
    return refuse("The password is too long.");

  const std::string address = peer_.substr(0, peer_.rfind(':'));
  // Reserve returns how long this attempt must wait per ID and address; zero or less means the
  // check may start now.
  const auto wait = core_.throttle.Reserve(id, address);
  if (wait.count() <= 0) {
    checkLogin(type, id, password, newPassword);
    return;
  }
  LogLine("login: attempt for " + quoted(id) + " from " + address + " waits " + std::to_string(wait.count()) +
          " ms after earlier failures");
  loginWait_.expires_after(wait);
  // The lambda copies the request's values and keeps the session alive through the wait. If the
  // session closed meanwhile, complete({}) still runs, with no reply lines.
  loginWait_.async_wait([self = shared_from_this(), type, id, password, newPassword](const std::error_code& error) {
    if (self->closed_) {
      self->complete({});
      return;
    }
    if (error) {  // a stop cut the wait short
      self->complete({LoginReply(static_cast<int32_t>(TLoginResult::Refused), "", "the server is shutting down")});
      return;
    }
    self->checkLogin(type, id, password, newPassword);
  });
}

void Session::checkLogin(int32_t type, const std::string& id, const std::string& password,
                         const std::string& newPassword) {
  // The check runs on the hashing threads; its outcome comes back to this
  // connection's strand.
  asio::post(core_.passwordWork, [self = shared_from_this(), type, id, password, newPassword] {
    // Runs on a passwordWork thread, not on the strand, so it uses only the database and its own
    // arguments.
    auto outcome = self->verifyLogin(id, password);
    // Posting to the socket's executor brings finishLogin back to this connection's strand, where
    // the session state may be touched.
    asio::post(self->socket_.get_executor(), [self, type, id, newPassword, outcome = std::move(outcome)]() mutable {
      self->finishLogin(type, id, newPassword, std::move(outcome));
    });
  });
}

// A failed read leaves record empty and puts the message in error. match stays false for a missing
// or inactive record. A record without a hash matches only a password that is empty once
// normalized.
Session::LoginOutcome Session::verifyLogin(const std::string& id, const std::string& password) {
  LoginOutcome outcome;
  try {
    auto reader = core_.database.AcquireReader();
    outcome.record = FindLogin(*reader, id);
    core_.database.ReleaseReader(std::move(reader));
  } catch (const std::exception& e) {
    outcome.error = e.what();
    return outcome;
  }
  if (outcome.record && outcome.record->active) {
    const std::string typed = NormalizePassword(password);
    outcome.match = outcome.record->hash ? VerifyPassword(*outcome.record->hash, typed) : typed.empty();
  }
  return outcome;
}

void Session::finishLogin(int32_t type, const std::string& id, const std::string& newPassword,
                          LoginOutcome outcome) {
  const std::string address = peer_.substr(0, peer_.rfind(':'));
  // A read error is logged and sent to the client but not recorded with the throttle, so it does
  // not add to the failures.
  if (!outcome.error.empty()) {
    LogLine("login: cannot read the employee " + quoted(id) + ": " + outcome.error);
    complete({LoginReply(static_cast<int32_t>(TLoginResult::Refused), "", outcome.error)});
    return;
  }
  const std::optional<LoginRecord>& record = outcome.record;
  TLoginResult result = TLoginResult::UnknownLogin;
  // Missing or inactive record gives UnknownLogin; active with match gives Accepted; active
  // without match gives WrongPassword.
  if (record && record->active) result = outcome.match ? TLoginResult::Accepted : TLoginResult::WrongPassword;
  // Record returns the failures in a row for this ID and address; the count goes into the log
  // line.
  const int failures = core_.throttle.Record(id, address, result == TLoginResult::Accepted);
  const char* what = type == kLoginChangePassword ? "password change" : "login";
  if (result != TLoginResult::Accepted) {
    LogLine(std::string(what) + ": " + quoted(id) + " from " + address + " refused: " +
            (result == TLoginResult::UnknownLogin ? "unknown or inactive login ID" : "wrong password") + " (" +
            std::to_string(failures) + " failed in a row)");
    complete({LoginReply(static_cast<int32_t>(result), "", LoginResultText(result))});
    return;
  }
  // The current password was verified like a login; storeNewPassword now owns the request and
  // completes it later.
  if (type == kLoginChangePassword) {
    storeNewPassword(id, newPassword);
    return;
  }
  const char role = RoleOfLogin(record->employeeId, record->level);
  // Cursors are dropped only when the ID or role changes; the same login again keeps them open.
  if (access_.employeeId != record->employeeId || access_.role != role) {
    // Open cursors were read under the earlier login's rules.
    cursors_.Clear();
  }
  access_.role = role;
  access_.employeeId = record->employeeId;
  LogLine("login: " + quoted(id) + " from " + address + " accepted (role " + std::string(1, role) + ")");
  complete({LoginReply(static_cast<int32_t>(TLoginResult::Accepted), std::string(1, role), "")});
}

void Session::storeNewPassword(const std::string& id, const std::string& newPassword) {
  const std::string address = peer_.substr(0, peer_.rfind(':'));
  const std::string typed = NormalizePassword(newPassword);
  // Checked on the strand before any hashing, so an empty new password costs no work on
  // passwordWork.
  if (typed.empty()) {
    complete({LoginReply(static_cast<int32_t>(TLoginResult::Refused), "", "The new password must not be empty.")});
    return;
  }
  // Hashing runs on passwordWork; an error or the hash comes back to the strand before the write
  // job is built.
  asio::post(core_.passwordWork, [self = shared_from_this(), id, typed, address] {
    std::string hash, error;
    try {
      hash = HashPassword(typed);
    } catch (const std::exception& e) {
      error = e.what();
    }
    asio::post(self->socket_.get_executor(), [self, id, hash, error, address] {
      if (!error.empty()) {
        self->complete({LoginReply(static_cast<int32_t>(TLoginResult::Refused), "", error)});
        return;
      }
      self->storePasswordHash(id, hash, address);
    });
  });
}

void Session::storePasswordHash(const std::string& id, const std::string& hash, const std::string& address) {
  WriteJob job;
  // The job gets cancel_, so Interrupt() can reach the stored write.
  job.cancel = &cancel_;
  const std::string data_dir = core_.options.dataDir;
  // Captures by value, because the job runs on the writer after this method has returned.
  job.work = [id, hash, data_dir](SqliteConnection& conn) {
    StorePasswordHash(conn, id, hash);
    if (id == "Administrator") RemoveInitialPasswordFile(data_dir);
  };
  // The header marks finishDeferred, not complete, as the call made from the writer thread; the
  // reply keeps the session's current role.
  job.done = [self = shared_from_this(), id, address](WriteResult&& result) {
    std::vector<std::string> lines;
    if (result.ok) {
      LogLine("password change: " + quoted(id) + " from " + address + " changed the own password");
      lines.push_back(LoginReply(static_cast<int32_t>(TLoginResult::Accepted), std::string(1, self->access_.role),
                                 "The password has been changed."));
    } else {
      lines.push_back(LoginReply(static_cast<int32_t>(TLoginResult::Refused), "", result.error));
    }
    self->finishDeferred(std::move(lines));
  };
  core_.writer.Submit(std::move(job));
}

}  // namespace hourglide
