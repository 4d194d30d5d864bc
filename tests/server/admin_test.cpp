// Tests of "hourglide-server admin", run as the real binary.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "server/link_client.h"
#include "server/server_process.h"

namespace hourglide::test {
namespace {

// Each test gets a fresh data folder. admin() puts "admin --data <folder>" in front of the
// arguments, so every command in a test works on the same database.
class AdminTest : public ::testing::Test {
 protected:
  CommandResult admin(std::vector<std::string> args) {
    args.insert(args.begin(), {"admin", "--data", data_.path()});
    return RunServerCommand(args);
  }
  TempDir data_;
};

TEST_F(AdminTest, AddChangeDeactivateAndList) {
  // E2 is added without a password or level. After the change, the list shows an empty Password
  // column and level A.
  ASSERT_EQ(admin({"employees", "add", "E1", "--name", "Ann Lee", "--password", "pw", "--level", "M"}).exitCode, 0);
  ASSERT_EQ(admin({"employees", "add", "E2", "--name", "Bob"}).exitCode, 0);
  ASSERT_EQ(admin({"employees", "change", "E2", "--level", "A", "--inactive"}).exitCode, 0);
  // Tasks are told apart by TaskID and ProjectID together. DEV without a project and DEV for P1
  // are two rows, and deactivating with --project P1 affects only the second.
  ASSERT_EQ(admin({"tasks", "add", "DEV", "--description", "Development"}).exitCode, 0);
  ASSERT_EQ(admin({"tasks", "add", "DEV", "--description", "Web development", "--project", "P1"}).exitCode, 0);
  ASSERT_EQ(admin({"tasks", "deactivate", "DEV", "--project", "P1"}).exitCode, 0);

  const CommandResult employees = admin({"employees", "list"});
  ASSERT_EQ(employees.exitCode, 0) << employees.err;
  // Every column is as wide as its longest entry plus two blanks. For example, EmployeeID is 13
  // for "Administrator" plus 2, which gives 15. Passwords show only as "(set)", and Administrator
  // is already present in a fresh folder.
  EXPECT_EQ(employees.out,
            "EmployeeID     Name           Password  Level  Active\n"
            "Administrator  Administrator  (set)     A      yes\n"
            "E1             Ann Lee        (set)     M      yes\n"
            "E2             Bob                      A      no\n");
  const CommandResult tasks = admin({"tasks", "list"});
  EXPECT_EQ(tasks.out,
            "TaskID  Description      ProjectID  Active\n"
            "DEV     Development                 yes\n"
            "DEV     Web development  P1         no\n");

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Exit code 1 is for a command the data refuses, such as a duplicate, a missing key or an ID
  // over 20 bytes. Exit code 2 is for a bad command line, such as an unknown option or command.
  const std::vector<Case> failures = {
      {{"employees", "add", "E1"}, 1, "E1 already exists"},
      {{"employees", "change", "E9", "--name", "X"}, 1, "no row with key E9"},
      {{"clients", "add", "C1", "--colour", "red"}, 2, "unknown option --colour"},
      {{"clients", "add", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, 1, "ClientID longer than 20 bytes"},
      {{"invoices", "list"}, 2, "unknown command invoices"},
  };
  for (const Case& c : failures) {
    const CommandResult r = admin(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(AdminTest, ImportIsAllOrNothing) {
  // CRLF line ends, a quoted comma, doubled quotes, and Active given as 1 or False are all
  // accepted.
  WriteFile(data_.file("clients.csv"),
            "ClientID,Name,Active\r\n"
            "C1,\"Acme, Inc.\",1\r\n"
            "C2,\"The \"\"Best\"\" Ltd\",False\r\n");
  const CommandResult ok = admin({"clients", "import", data_.file("clients.csv")});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "Clients: 2 added, 0 changed\n");

  // Line 3 is bad: nothing of the file is taken, line 2's change included.
  WriteFile(data_.file("more.csv"),
            "clientid,name\n"
            "C1,Acme Corporation\n"
            "ABCDEFGHIJKLMNOPQRSTUVWXYZ,Too long\n");
  // The header names match regardless of case.
  const CommandResult bad = admin({"clients", "import", data_.file("more.csv")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("more.csv line 3"), std::string::npos) << bad.err;

  EXPECT_EQ(admin({"clients", "list"}).out,
            "ClientID  Name            Active\n"
            "C1        Acme, Inc.      yes\n"
            "C2        The \"Best\" Ltd  no\n");
  const CommandResult unknown = admin({"clients", "import", data_.file("nothere.csv")});
  EXPECT_EQ(unknown.exitCode, 1);
}

TEST_F(AdminTest, BackupAndOptionsBesideARunningServer) {
  ServerProcess server(data_.path());
  LinkClient client(server.port());
  ASSERT_EQ(client.login("Administrator", server.adminPassword()), 1);
  ASSERT_EQ(client.execute("INSERT INTO Clients (ClientID,Name) VALUES('C1','One')"), "");
  client.codedMessage(1700);
  ASSERT_TRUE(client.receiveToken(15));

  // The option reaches the running server's client as a broadcast.
  const CommandResult set = admin({"set-option", "MinBill", "0.25"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // The broadcast's first string names the action, SaveIniFile.
  auto broadcast = client.receiveToken(13);
  ASSERT_TRUE(broadcast) << server.log();
  EXPECT_EQ(broadcast->NextString(), "SaveIniFile");
  EXPECT_NE(admin({"show-options"}).out.find("MinBill=0.25"), std::string::npos);

  const std::string copy = data_.file("backup.db");
  const CommandResult backup = admin({"backup", copy});
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  // The copy is read directly with SQLite, read-only, to check that the row inserted through the
  // server is in it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Name FROM Clients WHERE ClientID = 'C1'", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "One");
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  // backup refuses to overwrite an existing file and exits with 1.
  const CommandResult again = admin({"backup", copy});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos);
  EXPECT_EQ(server.stop(), 0);
}

TEST(ServerCommandLine, HelpAndBadArguments) {
  const CommandResult help = RunServerCommand({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--port N"), std::string::npos);
  EXPECT_NE(help.out.find("Administrator/admin"), std::string::npos);
  // 70000 is above the largest TCP port, 65535, so the argument is rejected with exit code 2.
  const CommandResult bad = RunServerCommand({"--port", "70000"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--port"), std::string::npos);
}

TEST(ServerCommandLine, OneServerPerDataFolder) {
  TempDir data;
  ServerProcess first(data.path(), {"--demo"});
  // While the first server holds the data folder, a second one on that folder exits with 1 and
  // names the reason.
  const CommandResult second = RunServerCommand({"--data", data.path(), "--port", "0"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("another hourglide-server"), std::string::npos) << second.err;
  // The demo company is there.
  LinkClient client(first.port());
  EXPECT_EQ(client.login("Administrator", "admin"), 1);
  EXPECT_EQ(first.stop(), 0);
}

}  // namespace
}  // namespace hourglide::test
