// Login, roles and what each session may do, end to end: the real client
// connection against the real hourglide-server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serverlink/client/link_client_socket.h"
#include "serverlink/client/link_dataset_receiver.h"
#include "support/hourglide_server_process.h"
#include "support/qt_test_app.h"

namespace hourglide {
namespace {

using test::HourglideServerProcess;
using test::SpinUntil;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// affected starts at -1, so "no count reported" differs from zero. fields keeps the last
// definitions received, and rows appends every packet's text.
struct Rows : LinkDataSetReceiver {
  std::string fields;
  std::string rows;
  int32_t affected = -1;
  void receiveRowsAffected(int32_t rows) override { affected = rows; }
  void receiveFieldDefinitions(const std::string& text) override { fields = text; }
  void receiveRows(int32_t, std::string_view text) override { rows += text; }
};

// One client connection of a test.
struct Client {
  // Connects at once and records in connected whether SpinUntil saw the socket become active.
  // Tests assert it instead of the constructor failing.
  explicit Client(const HourglideServerProcess& server) {
    socket.SetAddress(server.Address());
    socket.SetPort(server.Port());
    socket.handleException = [this](const std::string& message) { reported.push_back(message); };
    socket.SetActive(true);
    connected = SpinUntil([&] { return socket.Active(); });
  }
  // Deactivating closes the connection before the server object, declared earlier in each test, is
  // destroyed.
  ~Client() { socket.SetActive(false); }

  // "" on success, else the error text.
  std::string select(const std::string& sql, Rows* into = nullptr) {
    Rows local;
    Rows& rows = into ? *into : local;
    rows.fields.clear();
    rows.rows.clear();
    return socket.SendSelect(&rows, "", sql + "\r\n", -1, 0);
  }
  // Same contract as select. The receiver is not cleared, so its affected shows the count of this
  // execute.
  std::string execute(const std::string& sql, Rows* into = nullptr) {
    Rows local;
    return socket.SendExecute(into ? into : &local, "", sql + "\r\n", "", "", true);
  }

  TLinkClientSocket socket;
  std::vector<std::string> reported;
  bool connected = false;
};

class LoginTest : public ::testing::Test {
 protected:
  // Port 0 means the server did not start. Each test stops here with the server's error instead of
  // failing on connect.
  void SetUp() override { ASSERT_NE(server.Port(), 0) << server.Error(); }
  HourglideServerProcess server{true};
};

TEST_F(LoginTest, ResultCodesAndRoles) {
  Client c(server);
  ASSERT_TRUE(c.connected);
  struct Case {
    const char* id;
    const char* password;
    // Role is 0 where the login is not accepted; Message is checked only where it is non-empty.
    TLoginResult result;
    char role;
    const char* message;
  };
  const Case cases[] = {
      {"jsmith", "jane", TLoginResult::Accepted, 'M', ""},
      {"Administrator", "admin", TLoginResult::Accepted, 'A', ""},
      {"bjones", "bob", TLoginResult::Accepted, 'U', ""},
      {"bjones", "  bob\t", TLoginResult::Accepted, 'U', ""},  // trimmed, as the dialog always did
      {"bjones", "Bob", TLoginResult::WrongPassword, 0, "Password incorrect."},
      {"nobody", "bob", TLoginResult::UnknownLogin, 0, "Invalid LoginID."},
      {"BJONES", "bob", TLoginResult::UnknownLogin, 0, "Invalid LoginID."},
      {"ewilson", "eve", TLoginResult::UnknownLogin, 0, "Invalid LoginID."},  // inactive
  };
  // One connection logs in again and again. Each reply is judged on its own, whatever the session
  // was before.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.id) + "/" + k.password);
    const TLoginReply reply = c.socket.Login(k.id, k.password);
    EXPECT_EQ(reply.Result, k.result);
    EXPECT_EQ(reply.Role, k.role);
    if (*k.message) {
      EXPECT_EQ(reply.Message, k.message);
    }
  }
  EXPECT_THAT(c.reported, IsEmpty());
}

// A socket never set active: Login answers Refused with a message rather than reporting an error.
TEST_F(LoginTest, NotConnectedIsRefusedWithAMessage) {
  TLinkClientSocket socket;
  const TLoginReply reply = socket.Login("jsmith", "jane");
  EXPECT_EQ(reply.Result, TLoginResult::Refused);
  EXPECT_THAT(reply.Message, Not(IsEmpty()));
}

// Logged-in client of a role.
struct Session : Client {
  Session(const HourglideServerProcess& server, const std::string& id, const std::string& password)
      : Client(server) {
    if (connected) reply = socket.Login(id, password);
  }
  TLoginReply reply{TLoginResult::Refused, 0, {}};
};

// The inclusive date range of the test week, pasted after BETWEEN in every week statement below.
constexpr const char* kWeek = "'2030-01-07' AND '2030-01-13'";

// An anonymous connection: only the statements listed as allowed may run before a login.
TEST_F(LoginTest, BeforeLoginOnlyTheStatementsOfTheLoginDialogRun) {
  Client c(server);
  ASSERT_TRUE(c.connected);
  // What the client sends before its login dialog closes.
  const char* allowed[] = {
      "SELECT * FROM Users",
      "INSERT INTO Users (LoginID,LastIn) VALUES ('tester','2030-01-07 08:00:00')",
      "UPDATE Users SET LastIn='2030-01-07 09:00:00',LastOut=NULL WHERE LoginID='tester'",
      "SELECT ClientID,Name FROM Clients WHERE Active=True",
      "SELECT ProjectID,Description FROM Projects WHERE Active=True\r\nAND ClientID='ACME'",
      "SELECT ProjectID FROM Tasks WHERE ProjectID='INT-ADMIN'",
      "SELECT TaskID,Description FROM Tasks WHERE Active=True",
      "SELECT EmployeeID FROM Employees WHERE EmployeeID = 'Administrator'",
      "SELECT EmployeeID,Name FROM Employees WHERE Active=True",
  };
  for (const char* sql : allowed) {
    SCOPED_TRACE(sql);
    // Only SELECT starts with 'S', so any other statement goes through execute.
    const bool writes = sql[0] != 'S';
    EXPECT_EQ(writes ? c.execute(sql) : c.select(sql), "");
  }
  // Each refusal must name the missing login. The list includes reads that reach the time table
  // only inside a subquery, and the database's own catalog.
  const char* refused[] = {
      "SELECT * FROM EmployeeTime",
      "SELECT EmployeeID,Password,Level FROM Employees WHERE EmployeeID='bjones'",
      "SELECT * FROM Employees",
      "SELECT count(*) FROM Employees WHERE Level='A'",
      "INSERT INTO Employees ([EmployeeID],Name) VALUES('Administrator2','Administrator')",
      "DELETE FROM Users",
      "UPDATE Clients SET Name='x'",
      "INSERT INTO EmployeeTime (EmployeeID,Date,Hours) VALUES ('bjones','2030-01-07',8)",
      "SELECT * FROM Clients WHERE ClientID IN (SELECT ClientID FROM EmployeeTime)",
      "SELECT name FROM sqlite_master",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    const bool writes = sql[0] != 'S';
    EXPECT_THAT(writes ? c.execute(sql) : c.select(sql), HasSubstr("a login is needed"));
  }
  // The connection goes on, and a login opens the rest.
  EXPECT_EQ(c.socket.Login("jsmith", "jane").Result, TLoginResult::Accepted);
  // The same connection, once logged in, may read the table it was refused a moment ago.
  EXPECT_EQ(c.select("SELECT * FROM EmployeeTime"), "");
}

TEST_F(LoginTest, PasswordsAndHashesNeverLeaveTheServer) {
  Session admin(server, "Administrator", "admin");
  ASSERT_EQ(admin.reply.Result, TLoginResult::Accepted);
  Session user(server, "bjones", "bob");
  Client anonymous(server);
  // Admin, user and anonymous sessions each meet the same checks on the hash table below.
  for (Client* c : {static_cast<Client*>(&admin), static_cast<Client*>(&user), &anonymous}) {
    Rows rows;
    if (c != &anonymous) {
      // Password may be selected, but neither the plaintext "bob" nor any argon2 hash may come
      // back, not even through coalesce.
      EXPECT_EQ(c->select("SELECT EmployeeID, Password, coalesce(Password, '') AS p FROM Employees", &rows), "");
      EXPECT_THAT(rows.rows, Not(HasSubstr("bob")));
      EXPECT_THAT(rows.rows, Not(HasSubstr("$argon2")));
      EXPECT_EQ(c->select("SELECT count(*) AS n FROM Employees WHERE Password = 'bob' OR Password LIKE '$%'", &rows), "");
      // Passes only if the count has no digit 1, so a zero count: no row matches the plaintext or
      // a hash prefix.
      EXPECT_THAT(rows.rows, Not(HasSubstr("1")));
    }
    // The hash table is refused by plain name, through a join, and under the main schema prefix.
    for (const char* sql : {"SELECT * FROM PasswordHashes", "SELECT e.Name FROM Employees e JOIN PasswordHashes h "
                                                             "ON h.EmployeeID = e.EmployeeID WHERE h.Hash LIKE '$%'",
                            "SELECT * FROM main.PasswordHashes"}) {
      SCOPED_TRACE(sql);
      EXPECT_THAT(c->select(sql), HasSubstr("not authorized"));
    }
    EXPECT_THAT(c->execute("UPDATE Employees SET Password='x' WHERE EmployeeID='bjones'"), HasSubstr("not authorized"));
    EXPECT_THAT(c->execute("DELETE FROM PasswordHashes"), HasSubstr("not authorized"));
  }
  // Even an administrator may not write a Password.
  EXPECT_THAT(admin.execute("INSERT INTO Employees (EmployeeID, Name, Password) VALUES ('new1', 'New', 'secret')"),
              HasSubstr("not authorized"));
  // The old password still holds: nothing of the above changed it.
  EXPECT_EQ(Session(server, "bjones", "bob").reply.Result, TLoginResult::Accepted);
}

TEST_F(LoginTest, AUserReadsAndChangesOnlyTheOwnUnapprovedTime) {
  Session manager(server, "jsmith", "jane");
  ASSERT_EQ(manager.reply.Result, TLoginResult::Accepted);
  // The manager writes a row for another employee, which the user session must neither see nor
  // change.
  ASSERT_EQ(manager.execute("INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
                            "VALUES('cdavis','2030-01-07','ACME','ACME-WEB','DEV',6,'theirs')"),
            "");
  Session user(server, "bjones", "bob");
  ASSERT_EQ(user.reply.Role, 'U');
  // One string of count, total hours, comments and approved sum for that employee. An equal string
  // before and after shows no row of theirs was added, removed or edited.
  const std::string fingerprint = "count(*) || '/' || total(Hours) || '/' || group_concat(Comments) || '/' || "
                                  "sum(Approved) AS f FROM EmployeeTime WHERE EmployeeID='cdavis'";
  Rows before;
  ASSERT_EQ(manager.select("SELECT " + fingerprint, &before), "");

  // The own week, saved and loaded as the client sends it.
  EXPECT_EQ(user.execute(std::string("DELETE FROM EmployeeTime WHERE [EmployeeID]='bjones' AND [Date] BETWEEN ") +
                         kWeek + " AND Approved=False"),
            "");
  EXPECT_EQ(user.execute("INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
                         "VALUES('bjones','2030-01-07','ACME','ACME-WEB','DEV',7.5,'mine')"),
            "");
  Rows week;
  EXPECT_EQ(user.select(std::string("SELECT ProjectID,TaskID,ClientID,Date,Hours,Comments FROM EmployeeTime WHERE "
                                    "[EmployeeID]='bjones' AND [Date] BETWEEN ") +
                            kWeek + " AND Approved=False ORDER BY ClientID,ProjectID,TaskID",
                        &week),
            "");
  EXPECT_THAT(week.rows, HasSubstr("mine"));

  // Another employee's rows: invisible to reads, out of reach of writes.
  const char* invisible[] = {
      "SELECT * FROM EmployeeTime WHERE EmployeeID='cdavis'",
      "SELECT * FROM EmployeeTime",
      "SELECT (SELECT Comments FROM EmployeeTime WHERE EmployeeID='cdavis') AS c FROM Clients",
      "SELECT t.Comments FROM Employees e JOIN EmployeeTime t ON t.EmployeeID = e.EmployeeID",
      "SELECT * FROM temp.EmployeeTime",
  };
  // These reads succeed but must not show the other employee's comment "theirs".
  for (const char* sql : invisible) {
    SCOPED_TRACE(sql);
    Rows rows;
    EXPECT_EQ(user.select(sql, &rows), "");
    EXPECT_THAT(rows.rows, Not(HasSubstr("theirs")));
  }
  const char* refused[] = {
      "SELECT * FROM main.EmployeeTime",
      "WITH t AS (SELECT * FROM main.EmployeeTime) SELECT * FROM t",
      "SELECT * FROM Clients WHERE EXISTS (SELECT 1 FROM main.EmployeeTime WHERE EmployeeID='cdavis')",
      "INSERT INTO EmployeeTime (EmployeeID,Date,Hours) VALUES ('cdavis','2030-01-08',1)",
      "INSERT INTO EmployeeTime (EmployeeID,Date,Hours,Approved) VALUES ('bjones','2030-01-08',1,True)",
      "UPDATE EmployeeTime SET Approved=True WHERE EmployeeID='bjones'",
      "UPDATE EmployeeTime SET EmployeeID='cdavis' WHERE EmployeeID='bjones'",
      "UPDATE main.EmployeeTime SET Hours=0",
      "DELETE FROM main.EmployeeTime WHERE EmployeeID='cdavis'",
      "INSERT INTO main.EmployeeTime (EmployeeID,Date,Hours) VALUES ('bjones','2030-01-08',1)",
      "UPDATE Employees SET Level='A' WHERE EmployeeID='bjones'",
      "INSERT INTO Clients (ClientID,Name) VALUES ('NEW','New')",
      "DELETE FROM Projects",
      "DROP VIEW EmployeeTime",
      "CREATE TEMP VIEW x AS SELECT * FROM main.EmployeeTime",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    // 'W' starts the WITH statement, which is a read.
    const bool writes = sql[0] != 'S' && sql[0] != 'W';
    EXPECT_THAT(writes ? user.execute(sql) : user.select(sql), HasSubstr("not authorized"));
  }
  // Writes aimed at the other's rows find none of them.
  EXPECT_EQ(user.execute("UPDATE EmployeeTime SET Hours=0 WHERE EmployeeID='cdavis'"), "");
  EXPECT_EQ(user.execute("DELETE FROM EmployeeTime WHERE EmployeeID='cdavis'"), "");
  EXPECT_EQ(user.execute("DELETE FROM EmployeeTime WHERE Approved=False AND Comments IN "
                         "(SELECT Comments FROM EmployeeTime WHERE EmployeeID='cdavis')"),
            "");

  // Nothing of it reached the other's rows, and the connection went on.
  Rows after;
  EXPECT_EQ(manager.select("SELECT " + fingerprint, &after), "");
  // Same fingerprint string as before the user's attempts.
  EXPECT_EQ(after.rows, before.rows);
  Rows theirs;
  EXPECT_EQ(manager.select("SELECT Comments FROM EmployeeTime WHERE EmployeeID='cdavis'", &theirs), "");
  EXPECT_THAT(theirs.rows, HasSubstr("theirs"));
  EXPECT_EQ(user.select("SELECT Name FROM Clients"), "");
  EXPECT_THAT(user.reported, IsEmpty());
}

TEST_F(LoginTest, AUsersWeekSaveCountsItsRowsAndIsAllOrNothing) {
  Session user(server, "bjones", "bob");
  ASSERT_EQ(user.reply.Role, 'U');
  // One request as the client sends a week: the DELETE, then one INSERT per
  // entry, one statement per line.
  auto save = [&](std::vector<std::string> entries, Rows* rows = nullptr) {
    std::string text = std::string("DELETE FROM EmployeeTime WHERE [EmployeeID]='bjones' AND [Date] BETWEEN ") +
                       kWeek + " AND Approved=False";
    for (const std::string& e : entries) text += "\r\n" + e;
    return user.execute(text, rows);
  };
  // A non-empty more adds an Approved column with that value. Hours are -1.5 in every entry.
  auto entry = [](const char* id, const char* day, const char* comment, const char* more = "") {
    return std::string("INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments") +
           (*more ? ",Approved" : "") + ") VALUES('" + id + "','" + day + "','ACME','ACME-WEB','DEV',-1.5,'" +
           comment + "'" + (*more ? std::string(",") + more : "") + ")";
  };
  auto week = [&] {
    Rows rows;
    EXPECT_EQ(user.select(std::string("SELECT Date,Hours,Comments,Approved FROM EmployeeTime WHERE [Date] BETWEEN ") +
                              kWeek + " ORDER BY Date, Comments",
                          &rows),
              "");
    return rows.rows;
  };
  Rows counted;
  // Two inserts into an empty week: affected is 2.
  ASSERT_EQ(save({entry("bjones", "2030-01-07", "one"), entry("bjones", "2030-01-08", "two")}, &counted), "");
  EXPECT_EQ(counted.affected, 2);
  ASSERT_EQ(save({entry("bjones", "2030-01-09", "three")}, &counted), "");
  // The second save deletes the 2 unapproved rows and inserts 1, giving 3.
  EXPECT_EQ(counted.affected, 3);  // two deleted, one inserted
  const std::string saved = week();
  EXPECT_THAT(saved, HasSubstr("three"));
  EXPECT_THAT(saved, Not(HasSubstr("two")));

  // A save that carries a statement the user may not run, or one that
  // fails, leaves the week as it was, and says why.
  struct Case {
    std::string extra;
    const char* error;
  };
  // Each case adds a bad statement after a good entry. The whole save must fail and leave the week
  // as saved above.
  const Case cases[] = {
      {entry("cdavis", "2030-01-10", "theirs"), "not authorized"},
      {entry("bjones", "2030-01-10", "approved", "True"), "not authorized"},
      {"UPDATE EmployeeTime SET Approved=True WHERE EmployeeID='bjones'", "not authorized"},
      {"DELETE FROM main.EmployeeTime WHERE EmployeeID='cdavis'", "not authorized"},
      {entry("bjones", "2030-02-30", "bad date"), "Date must be a valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    EXPECT_THAT(save({entry("bjones", "2030-01-11", "four"), c.extra}), HasSubstr(c.error));
    // The good entry "four" must not survive the failed save either.
    EXPECT_EQ(week(), saved);
  }
  EXPECT_THAT(user.reported, IsEmpty());
}

TEST_F(LoginTest, AManagerApprovesAndTheUserCanNoLongerChangeTheWeek) {
  Session user(server, "bjones", "bob");
  ASSERT_EQ(user.execute("INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
                         "VALUES('bjones','2030-01-08','ACME','ACME-WEB','DEV',4,'week')"),
            "");
  Session manager(server, "jsmith", "jane");
  // The manager approves every row of the user's week.
  EXPECT_EQ(manager.execute(std::string("UPDATE EmployeeTime SET Approved = True WHERE [EmployeeID]='bjones' AND "
                                        "[Date] BETWEEN ") +
                            kWeek),
            "");
  // Approved rows refuse the user's direct update and delete.
  EXPECT_THAT(user.execute("UPDATE EmployeeTime SET Hours=9 WHERE EmployeeID='bjones'"),
              HasSubstr("not authorized"));
  EXPECT_THAT(user.execute("DELETE FROM EmployeeTime WHERE EmployeeID='bjones'"), HasSubstr("not authorized"));
  // The client's save leaves approved rows alone and goes through.
  EXPECT_EQ(user.execute(std::string("DELETE FROM EmployeeTime WHERE [EmployeeID]='bjones' AND [Date] BETWEEN ") +
                         kWeek + " AND Approved=False"),
            "");
  Rows rows;
  EXPECT_EQ(user.select("SELECT Hours, Approved FROM EmployeeTime WHERE Comments='week'", &rows), "");
  EXPECT_THAT(rows.rows, Not(IsEmpty()));
}

TEST(LoginPasswordChange, TheOwnPasswordChangesWithTheOldOne) {
  // A new database, unlike the fixture's server, so Administrator starts with the printed random
  // password.
  HourglideServerProcess server;  // a new database: Administrator with a random password
  ASSERT_NE(server.Port(), 0) << server.Error();
  const std::string initial = server.AdminPassword();
  ASSERT_FALSE(initial.empty());
  EXPECT_THAT(server.StartOutput(), HasSubstr("The login \"Administrator\" has the password " + initial));

  Client c(server);
  // Changing a password needs a login, even with the right old one.
  EXPECT_EQ(c.socket.ChangePassword(initial, "new one").Result, TLoginResult::Refused);  // not logged in
  ASSERT_EQ(c.socket.Login("Administrator", initial).Result, TLoginResult::Accepted);
  EXPECT_EQ(c.socket.ChangePassword("wrong", "new one").Result, TLoginResult::WrongPassword);
  // A new password made only of spaces counts as empty.
  const TLoginReply empty = c.socket.ChangePassword(initial, "  ");
  EXPECT_EQ(empty.Result, TLoginResult::Refused);
  EXPECT_EQ(empty.Message, "The new password must not be empty.");
  const TLoginReply changed = c.socket.ChangePassword(initial, "new one");
  EXPECT_EQ(changed.Result, TLoginResult::Accepted);
  EXPECT_EQ(changed.Role, 'A');
  EXPECT_EQ(server.AdminPassword(), "");  // the file went with the first change
  // The session stays logged in; the new password holds from now on.
  EXPECT_EQ(c.select("SELECT * FROM EmployeeTime"), "");
  Client d(server);
  // A second connection shows the old password is refused and only the new one works.
  EXPECT_EQ(d.socket.Login("Administrator", initial).Result, TLoginResult::WrongPassword);
  EXPECT_EQ(d.socket.Login("Administrator", "new one").Result, TLoginResult::Accepted);
}

}  // namespace
}  // namespace hourglide
