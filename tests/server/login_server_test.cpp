// Logins against the real binary: throttling of failed attempts, passwords
// of an older database, and setting passwords with the admin command.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include "server/link_client.h"
#include "server/server_process.h"

namespace hourglide::test {
namespace {

void sendLogin(LinkClient& client, const std::string& id, const std::string& password) {
  TLinkStringLine line;
  line.SetToken(17);
  line.AddField(int32_t{1});
  line.AddField(id);
  line.AddField(password);
  line.AddField(std::string_view("tests"));
  line.AddField(std::string("1.0\x02"));
  client.send(line);
}

void execAdmin(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST(LoginThrottleTest, TheTenthWrongAttemptWaitsWhileOtherClientsGoOn) {
  TempDir data;
  // A first wait of 2 ms: the waits before attempts 4 to 9 add up to under
  // 3 seconds, the tenth waits 2 * 4^6 ms, long enough to see it pending.
  ServerProcess server(data.path(), {"--demo", "--login-delay-ms", "2"});
  LinkClient guesser(server.port());
  for (int i = 1; i <= 9; ++i) ASSERT_EQ(guesser.login("bjones", "guess" + std::to_string(i)), 3) << i;
  sendLogin(guesser, "bjones", "guess10");

  // Meanwhile another client logs in and works, from the same address.
  LinkClient other(server.port());
  std::string role;
  EXPECT_EQ(other.login("jsmith", "jane", &role), 1);
  EXPECT_EQ(role, "M");
  EXPECT_EQ(other.select("SELECT * FROM EmployeeTime WHERE EmployeeID = 'bjones'").error, "");
  // ... while the tenth attempt still waits for its turn.
  EXPECT_FALSE(guesser.receiveToken(17, 0).has_value());
  // The server logs the tenth attempt's wait when it takes the request, which
  // on a busy machine can come after the other client's work.
  const std::string ninth = "login: \"bjones\" from 127.0.0.1 refused: wrong password (9 failed in a row)";
  const std::string wait = "login: attempt for \"bjones\" from 127.0.0.1 waits ";
  auto tenthWait = [&](const std::string& log) {
    const size_t after = log.find(ninth);
    return after == std::string::npos ? std::string::npos : log.find(wait, after);
  };
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (tenthWait(server.log()) == std::string::npos && std::chrono::steady_clock::now() < giveUp)
    other.select("SELECT 1");  // a round trip, not a sleep
  const std::string log = server.log();
  const size_t tenth = tenthWait(log);
  ASSERT_NE(tenth, std::string::npos) << log;
  EXPECT_GT(std::stoi(log.substr(tenth + wait.size())), 4096) << log;  // 8192 ms less the time since booked
  EXPECT_NE(log.find("login: \"jsmith\" from 127.0.0.1 accepted (role M)"), std::string::npos);
  EXPECT_EQ(server.stop(), 0);
}

TEST(LoginPasswords, PlainPasswordsOfAnOlderDatabaseAreHashedAndStillLogIn) {
  TempDir data;
  {
    ServerProcess first(data.path());
    LinkClient client(first.port());  // served: the server runs (and takes SIGTERM in order)
    EXPECT_EQ(client.login("Administrator", first.adminPassword()), 1);
    EXPECT_EQ(first.stop(), 0);
  }
  // What an earlier version left: no hash table, passwords in plain text.
  execAdmin(data.file("hourglide.db"),
            "DROP TRIGGER PasswordNotInEmployeesInsert; DROP TRIGGER PasswordNotInEmployeesUpdate;"
            "DROP TRIGGER PasswordFollowsEmployeeDelete; DROP TRIGGER PasswordFollowsEmployeeRename;"
            "DROP TABLE PasswordHashes; DELETE FROM Employees;"
            "INSERT INTO Employees (EmployeeID, Name, Password, Level) VALUES "
            "('Administrator', 'Administrator', 'root', NULL), ('old1', 'Old One', 'secret', 'U'),"
            "('old2', 'Old Two', ' padded ', 'M'), ('old3', 'Old Three', NULL, 'U')");
  ServerProcess server(data.path());
  struct Case {
    const char* id;
    const char* password;
    int result;
  };
  const Case cases[] = {
      {"old1", "secret", 1}, {"old1", "Secret", 3}, {"old2", "padded", 1},
      {"old3", "", 1},       {"old3", "x", 3},      {"Administrator", "root", 1},
  };
  for (const Case& c : cases) {
    LinkClient client(server.port());
    EXPECT_EQ(client.login(c.id, c.password), c.result) << c.id << "/" << c.password;
  }
  LinkClient admin(server.port());
  ASSERT_EQ(admin.login("Administrator", "root"), 1);
  const auto plain = admin.select("SELECT count(*) FROM Employees WHERE coalesce(Password, '') <> ''");
  EXPECT_EQ(DecodeRows(plain.rows).at(0).at(0).text, "0");
  EXPECT_NE(server.log().find("3 plain-text passwords hashed and cleared"), std::string::npos) << server.log();
  EXPECT_EQ(server.stop(), 0);
}

TEST(LoginPasswords, AdminSetPasswordAndTheInitialPasswordFile) {
  TempDir data;
  ServerProcess server(data.path());
  const std::string initial = server.adminPassword();
  ASSERT_EQ(initial.size(), 16u);
  {
    LinkClient client(server.port());
    EXPECT_EQ(client.login("Administrator", initial), 1);
  }
  // The initial password still holds, so its file stays.
  RunServerCommand({"admin", "--data", data.path(), "employees", "add", "E1", "--level", "U"});
  EXPECT_EQ(server.adminPassword(), initial);

  auto setPassword = [&](const std::string& id, const std::string& input) {
    return RunServerCommand({"admin", "--data", data.path(), "employees", "set-password", id}, input);
  };
  // Standard input that is not a terminal gives one line.
  EXPECT_EQ(setPassword("E1", "").exitCode, 1);
  EXPECT_EQ(setPassword("E1", "   \n").exitCode, 1);
  EXPECT_EQ(setPassword("nobody", "pw\n").exitCode, 1);
  const CommandResult set = setPassword("E1", "first pw\n");
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "Employees: password of E1 set\n");
  {
    LinkClient client(server.port());
    EXPECT_EQ(client.login("E1", "first pw"), 1);
    EXPECT_EQ(client.login("E1", ""), 3);
  }
  // Changing the Administrator's password ends the initial password's file.
  EXPECT_EQ(setPassword("Administrator", "new admin pw\n").exitCode, 0);
  EXPECT_EQ(server.adminPassword(), "");
  {
    LinkClient client(server.port());
    EXPECT_EQ(client.login("Administrator", initial), 3);
    EXPECT_EQ(client.login("Administrator", "new admin pw"), 1);
  }
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace hourglide::test
