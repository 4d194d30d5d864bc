// The client data set end to end: against the real hourglide-server through
// a relay that records what the client sends.
#include "datasets/client/link_client_dataset.h"
#include "datasets/sql/sql_statements.h"

#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/date_helpers.h"
#include "datasets/engine/database_error.h"
#include "datasets/client/request_tap.h"
#include "datasets/sql/sql_literals.h"
#include "datasets/sql/sql_statements.h"
#include "serverlink/client/link_client_socket.h"
#include "support/hourglide_server_process.h"
#include "support/qt_test_app.h"

namespace hourglide {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::HourglideServerProcess;
using test::RequestTap;
using test::SpinUntil;

// Request codes the relay counts and records; tap->Count and tap->Texts each take one of them.
constexpr int kSelect = 3, kExecute = 29, kNextPacket = 33, kCloseCursor = 34;

// The data module's formatting of date values in generated statements.
void customSQLSyntax(TLinkCustomDataset&, TLinkCustomDataset& ds, const std::string& fieldName,
                     std::string& result, bool& handled) {
  HourglideDateSQLSyntax(ds, fieldName, result, handled);
}

// Returns the message of an EDatabaseError thrown by action, or a marker text when nothing is
// thrown so comparisons fail visibly; other exception types pass through.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "(no EDatabaseError)";
}

// Each test runs against its own server process. The socket connects through a RequestTap so tests
// can count and read the requests it sends.
class ClientDataSetTest : public ::testing::Test {
 protected:
  // A port of 0 means the server did not start. The socket is pointed at the relay's port, not the
  // server's. Activation completes asynchronously, so SpinUntil waits for it before logging in as
  // Administrator. Exceptions the socket reports are collected instead of thrown.
  void SetUp() override {
    ASSERT_NE(server.Port(), 0) << server.Error();
    tap = std::make_unique<RequestTap>(server.Port());
    ApplyHourglideSQLSettings(socket.SQLSettings());
    socket.OnCustomSQLSyntax = customSQLSyntax;
    socket.handleException = [this](const std::string& m) { reported.push_back(m); };
    socket.OnDisconnect = [](TLinkClientSocket&) {};
    socket.OnError = [](TLinkClientSocket&, TErrorEvent, int&) {};
    socket.SetPort(tap->Port());
    socket.SetActive(true);
    ASSERT_TRUE(SpinUntil([&] { return socket.Active(); }));
    ASSERT_EQ(socket.Login("Administrator", server.AdminPassword()).Result, TLoginResult::Accepted);
  }

  // Any exception the socket reported during the test fails it, showing the first message.
  void TearDown() override { EXPECT_TRUE(reported.empty()) << reported.front(); }

  // Makes a data set bound to the shared socket; SQL is assigned only when given, so parameter
  // parsing runs only then.
  std::unique_ptr<TLinkClientDataSet> dataSet(const std::string& sql = {}) {
    auto ds = std::make_unique<TLinkClientDataSet>("Qry1");
    ds->SetLinkClientSocket(&socket);
    if (!sql.empty()) ds->SQL().Assign({sql});
    return ds;
  }

  // Runs a statement that returns no rows; the data set is freed on return.
  void exec(const std::string& sql) {
    auto ds = dataSet(sql);
    ds->ExecSQL();
  }

  // Members are destroyed in reverse order, so the socket goes before the relay and the server it
  // talks to.
  HourglideServerProcess server;
  std::unique_ptr<RequestTap> tap;
  TLinkClientSocket socket;
  std::vector<std::string> reported;
};

TEST_F(ClientDataSetTest, EveryColumnTypeReadsBackThroughFieldByName) {
  exec("INSERT INTO Employees (EmployeeID, Name, Active) VALUES ('e1', 'Zoë O''Neil', True)");
  exec("INSERT INTO EmployeeTime (EmployeeID, [Date], Hours, Approved) VALUES ('e1', '2004-01-05', 7.25, False)");
  exec("INSERT INTO Users (LoginID, LastIn) VALUES ('e1', '2004-01-05 14:30:15')");
  // Notes is 4200 zero bytes in hex, which is 8400 '0' characters; each '00' pair becomes 'ab',
  // giving 8400 characters of 'abab', long enough to come back as a memo. Bin is a three-byte blob
  // that holds a zero byte.
  auto ds = dataSet(
      "SELECT e.Name, e.Active, t.[Date], t.Hours, u.LastIn, u.LastOut, 12345678901 AS Big, "
      "X'00FF10' AS Bin, replace(hex(zeroblob(4200)), '00', 'ab') AS Notes "
      "FROM Employees e, EmployeeTime t, Users u WHERE t.EmployeeID = e.EmployeeID AND u.LoginID = e.EmployeeID");
  ds->Open();
  ASSERT_EQ(ds->RecordCount(), 1);
  struct Expect {
    const char* name;
    TFieldType type;
  } columns[] = {{"Name", ftString},       {"Active", ftBoolean},   {"Date", ftDate},
                 {"Hours", ftFloat},       {"LastIn", ftDateTime},  {"LastOut", ftDateTime},
                 {"Big", ftLargeint},      {"Bin", ftBlob},         {"Notes", ftMemo}};
  // Each column's type is inferred from the result; a literal wider than 32 bits becomes
  // ftLargeint.
  for (const auto& c : columns) EXPECT_EQ(ds->FieldByName(c.name).DataType(), c.type) << c.name;

  // Field lookup ignores case, and the doubled quote from the insert comes back single.
  EXPECT_EQ(ds->FieldByName("name").AsString(), "Zoë O'Neil");
  EXPECT_TRUE(ds->FieldByName("Active").AsBoolean());
  EXPECT_EQ(ds->FieldByName("Date").AsDateTime(), EncodeDate(2004, 1, 5));
  EXPECT_DOUBLE_EQ(ds->FieldByName("Hours").AsFloat(), 7.25);
  EXPECT_EQ(FormatSQLDateTime(ds->FieldByName("LastIn").AsDateTime()), "2004-01-05 14:30:15");
  // A null date-time reads as empty text.
  EXPECT_TRUE(ds->FieldByName("LastOut").IsNull());
  EXPECT_EQ(ds->FieldByName("LastOut").AsString(), "");
  EXPECT_EQ(ds->FieldByName("Big").AsLargeInt(), 12345678901LL);
  EXPECT_EQ(ds->FieldByName("Bin").AsString(), std::string("\x00\xFF\x10", 3));
  const std::string notes = ds->FieldByName("Notes").AsString();
  EXPECT_EQ(notes.size(), 8400u);
  EXPECT_EQ(notes.substr(0, 4), "abab");
}

TEST_F(ClientDataSetTest, PacketsAreFetchedAsTheRowsAreWalkedAndTheCursorClosedOnce) {
  for (const char* id : {"C1", "C2", "C3", "C4", "C5"})
    exec(std::string("INSERT INTO Clients (ClientID, Name) VALUES ('") + id + "', 'n')");
  auto ds = dataSet("SELECT ClientID FROM Clients");
  ds->SetOrderBy("ClientID");
  // With two rows per packet, opening holds C1 and C2 and leaves a server cursor open. Walking to
  // the end fetches C3 and C4, then C5: two more packets, after which the cursor handle is -1.
  ds->RowsToReturn = 2;
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_GT(ds->CursorHandle(), 0);
  EXPECT_EQ(tap->Count(kNextPacket), 0);

  std::vector<std::string> seen;
  for (ds->First(); !ds->Eof(); ds->Next()) seen.push_back(ds->FieldByName("ClientID").AsString());
  EXPECT_THAT(seen, ElementsAre("C1", "C2", "C3", "C4", "C5"));
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(ds->CursorHandle(), -1);
  const int packets = tap->Count(kNextPacket);
  EXPECT_EQ(packets, 2);
  // Once all rows are held, moving past the end or to the last row sends no request.
  ds->Next();
  ds->Last();
  EXPECT_EQ(tap->Count(kNextPacket), packets);  // nothing more after the last packet

  ds->Close();
  // A second Close sends nothing further: there is one close-cursor request in all.
  ds->Close();
  // A waiting request behind the close: once it is answered the relay has
  // seen everything sent before it.
  exec("DELETE FROM Clients WHERE ClientID = 'none'");
  EXPECT_EQ(tap->Count(kCloseCursor), 1);
  // The ORDER BY from SetOrderBy is appended on a new line with ASC, and only one select is sent.
  EXPECT_THAT(tap->Texts(kSelect), ElementsAre("SELECT ClientID FROM Clients\r\n ORDER BY ClientID ASC"));
}

TEST_F(ClientDataSetTest, LastFetchesAPacketFirst) {
  for (const char* id : {"C1", "C2", "C3", "C4", "C5"})
    exec(std::string("INSERT INTO Clients (ClientID, Name) VALUES ('") + id + "', 'n')");
  auto ds = dataSet("SELECT ClientID FROM Clients ORDER BY ClientID");
  ds->RowsToReturn = 2;
  ds->Open();
  // Last fetches just one packet, C3 and C4, and lands on C4 rather than reading to the end.
  ds->Last();
  EXPECT_EQ(tap->Count(kNextPacket), 1);
  EXPECT_EQ(ds->FieldByName("ClientID").AsString(), "C4");
  // With automatic fetching off, Last stays within the rows already held and sends nothing.
  ds->AutoFetchPackets = false;
  ds->Last();
  EXPECT_EQ(tap->Count(kNextPacket), 1);
}

TEST_F(ClientDataSetTest, ExecSQLErrorLeavesAnOpenDataSetOpenWithItsRows) {
  exec("INSERT INTO Clients (ClientID, Name) VALUES ('ACME', 'Acme Ltd')");
  auto ds = dataSet("SELECT * FROM Clients");
  ds->Open();
  ASSERT_EQ(ds->RecordCount(), 1);
  ds->SQL().Clear();
  ds->SQL().Add("INSERT INTO NoSuchTable VALUES (1)");
  // A failed statement raises an error that carries the server marker and names the table, each
  // time it is run, while the open rows stay in place.
  EXPECT_THAT(errorOf([&] { ds->ExecSQL(); }), StartsWith("[LINK SERVER ERROR]"));
  EXPECT_THAT(errorOf([&] { ds->ExecSQL(); }), HasSubstr("NoSuchTable"));
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "Acme Ltd");

  auto writer = dataSet("UPDATE Clients SET Active = True");
  writer->ExecSQL();
  // RowsAffected reports the server's count for the update.
  EXPECT_EQ(writer->RowsAffected(), 1);
}

TEST_F(ClientDataSetTest, SelectErrorClosesTheDataSet) {
  auto ds = dataSet("SELECT * FROM NoSuchTable");
  EXPECT_THAT(errorOf([&] { ds->Open(); }), StartsWith("[LINK SERVER ERROR]"));
  // A failed select leaves the data set closed, and it opens again once the SQL is fixed.
  EXPECT_FALSE(ds->Active());
  ds->SQL().Assign({"SELECT * FROM Clients"});
  ds->Open();
  EXPECT_TRUE(ds->Active());
}

TEST_F(ClientDataSetTest, ParametersAreSubstitutedIntoSelects) {
  exec("INSERT INTO Clients (ClientID, Name) VALUES ('O''Brien', 'x')");
  auto ds = dataSet();
  // Parameters are parsed as the lines are added.
  ds->SQL().Add("SELECT * FROM Clients");
  ds->SQL().Add("WHERE ClientID = :ID");
  ASSERT_EQ(ds->Params().Count(), 1);
  EXPECT_EQ(ds->Params()[0].Name(), "ID");
  ds->Params().ParamByName("ID").SetAsString("O'Brien");
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 1);
  ds->Close();
  ds->Params().ParamByName("ID").SetNull();
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 0);
  // The lines are joined with a blank. A string parameter is sent as a quoted literal with its
  // quote doubled, and a null one turns '= :ID' into 'IS NULL', which matches no row.
  EXPECT_THAT(tap->Texts(kSelect), ElementsAre("SELECT * FROM Clients WHERE ClientID =  'O''Brien'  ",
                                               "SELECT * FROM Clients WHERE ClientID   IS NULL  "));
}

TEST_F(ClientDataSetTest, PresenceRecordOnUsers) {
  const std::string login = "o'reilly";
  const TDateTime firstIn = EncodeDate(2004, 1, 5) + EncodeTime(14, 30, 0);
  // Writes the presence row for login. It edits the existing row or appends one, sets LastIn,
  // clears LastOut to null and sends the change at once through ApplyUpdates(0).
  auto stamp = [&](TDateTime lastIn) {
    auto tblUsers = dataSet("SELECT * FROM Users");
    tblUsers->Open();
    tblUsers->SetUpdateTarget({"LoginID"}, "Users", umCached);
    if (tblUsers->Locate("LoginID", Variant(login), {}))
      tblUsers->Edit();
    else
      tblUsers->Append();
    tblUsers->FieldByName("LoginID").SetAsString(login);
    tblUsers->FieldByName("LastIn").SetAsDateTime(lastIn);
    tblUsers->FieldByName("LastOut").Clear();
    tblUsers->Post();
    tblUsers->ApplyUpdates(0);
    EXPECT_FALSE(tblUsers->UpdatesPending());
    tblUsers->Close();
  };

  stamp(firstIn);
  exec("UPDATE Users SET LastOut = '2004-01-05 18:00:00'");
  stamp(firstIn + 1);
  // The first stamp inserts only the non-null columns. The second, one day later, updates both
  // columns keyed on LoginID and sends LastOut as NULL.
  EXPECT_THAT(tap->Texts(kExecute),
              ElementsAre("Insert Into Users (\"LoginID\",\"LastIn\")\r Values ('o''reilly','2004-01-05 14:30:00')\r\n",
                          StartsWith("UPDATE Users SET LastOut"),
                          "UPDATE Users SET Users.\"LastIn\" = '2004-01-06 14:30:00',Users.\"LastOut\" = NULL"
                          "  Where Users.\"LoginID\" = 'o''reilly'\r\n"));

  auto check = dataSet("SELECT * FROM Users");
  check->Open();
  ASSERT_TRUE(check->Locate("LoginID", Variant(login), {}));
  EXPECT_EQ(FormatSQLDateTime(check->FieldByName("LastIn").AsDateTime()), "2004-01-06 14:30:00");
  EXPECT_TRUE(check->FieldByName("LastOut").IsNull());
}

TEST_F(ClientDataSetTest, RejectedUpdatesAreUndoneLocally) {
  exec("INSERT INTO Users (LoginID) VALUES ('taken')");
  exec("INSERT INTO Users (LoginID) VALUES ('free')");
  auto ds = dataSet("SELECT * FROM Users ORDER BY LoginID");
  ds->Open();
  ds->SetUpdateTarget({"LoginID"}, "Users", umCached);
  ds->Locate("LoginID", Variant("free"), {});
  ds->Edit();
  ds->FieldByName("LoginID").SetAsString("taken");  // primary key clash on the server
  ds->Post();
  // The failed update raises and is dropped from the pending list, and the row goes back to its
  // old key, so 'free' is still found and no row is lost.
  EXPECT_THAT(errorOf([&] { ds->ApplyUpdates(0); }), StartsWith("[LINK SERVER ERROR]"));
  EXPECT_FALSE(ds->UpdatesPending());
  ASSERT_TRUE(ds->Locate("LoginID", Variant("free"), {}));
  EXPECT_EQ(ds->RecordCount(), 2);
}

TEST_F(ClientDataSetTest, PostErrorHandlerDecidesInsteadOfAnException) {
  exec("INSERT INTO Users (LoginID) VALUES ('taken')");
  exec("INSERT INTO Users (LoginID) VALUES ('free')");
  auto ds = dataSet("SELECT * FROM Users ORDER BY LoginID");
  ds->Open();
  ds->SetUpdateTarget({"LoginID"}, "Users", umCached);
  std::string told;
  // Setting daAbort makes ApplyUpdates revert the row and return instead of throwing.
  ds->OnPostError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
    told = e.what();
    action = TDataAction::daAbort;
  };
  ds->Locate("LoginID", Variant("free"), {});
  ds->Edit();
  ds->FieldByName("LoginID").SetAsString("taken");
  ds->Post();
  ds->ApplyUpdates(0);  // no exception: the handler had its say
  EXPECT_THAT(told, StartsWith("[LINK SERVER ERROR]"));
  EXPECT_EQ(ds->FieldByName("LoginID").AsString(), "free");  // the row was reverted
}

TEST_F(ClientDataSetTest, ModeOneSendsTheTransactionStatementsAround) {
  auto ds = dataSet("SELECT * FROM Users");
  ds->Open();
  ds->SetUpdateTarget({"LoginID"}, "Users", umCached);
  ds->Append();
  ds->FieldByName("LoginID").SetAsString("x");
  ds->Post();
  // Mode 1 sends the statements in one execute request between BEGIN TRANSACTION and COMMIT; mode
  // 2 is refused.
  ds->ApplyUpdates(1);
  EXPECT_EQ(tap->Texts(kExecute).back(),
            "BEGIN TRANSACTION\r\nInsert Into Users (\"LoginID\")\r Values ('x')\r\nCOMMIT\r\n");
  EXPECT_FALSE(ds->UpdatesPending());
  ds->Edit();
  ds->FieldByName("LoginID").SetAsString("y");
  ds->Post();
  EXPECT_THAT(errorOf([&] { ds->ApplyUpdates(2); }), HasSubstr("not supported"));
}

TEST_F(ClientDataSetTest, NothingPendingSendsNothingAndAfterPostSendsAtOnce) {
  exec("INSERT INTO Users (LoginID) VALUES ('a')");
  auto ds = dataSet("SELECT * FROM Users");
  ds->Open();
  ds->SetUpdateTarget({"LoginID"}, "Users", umCached);
  // Posting a value equal to the old one leaves nothing to send, so ApplyUpdates(0) makes no
  // request.
  ds->Edit();
  ds->FieldByName("LoginID").SetAsString("a");
  ds->Post();
  const int before = tap->Count(kExecute);
  ds->ApplyUpdates(0);
  EXPECT_EQ(tap->Count(kExecute), before);

  // Under umAfterPost each Post and each Delete sends its statement right away.
  ds->SetUpdateTarget({"LoginID"}, "Users", umAfterPost);
  ds->Append();
  ds->FieldByName("LoginID").SetAsString("b");
  ds->Post();
  EXPECT_EQ(tap->Count(kExecute), before + 1);
  ds->Delete();
  EXPECT_EQ(tap->Count(kExecute), before + 2);
  EXPECT_THAT(tap->Texts(kExecute).back(), StartsWith("DELETE FROM Users  Where Users.\"LoginID\" = 'b'"));
}

TEST_F(ClientDataSetTest, ApplyAndExecNeedAUsableConnection) {
  exec("INSERT INTO Users (LoginID) VALUES ('a')");
  auto ds = dataSet("SELECT * FROM Users");
  ds->Open();
  ds->SetUpdateTarget({"LoginID"}, "Users", umCached);
  ds->Edit();
  ds->FieldByName("LoginID").SetAsString("z");
  ds->Post();
  // With the socket down, ApplyUpdates raises and keeps the updates pending, ExecSQL raises with
  // its own message, and a data set with no socket cannot open.
  socket.SetActive(false);
  EXPECT_EQ(errorOf([&] { ds->ApplyUpdates(0); }), "No LinkclientSocket or it is not connected!");
  EXPECT_TRUE(ds->UpdatesPending());
  EXPECT_EQ(errorOf([&] { ds->ExecSQL(); }), "No Socket! or Socket Not Active");
  TLinkClientDataSet lonely("lonely");
  lonely.SQL().Assign({"SELECT 1"});
  EXPECT_EQ(errorOf([&] { lonely.Open(); }), "No LinkClientSocket Assigned.");
}

TEST_F(ClientDataSetTest, OpenBeforeTheConnectionIsUpOpensOnceItIs) {
  exec("INSERT INTO Clients (ClientID, Name) VALUES ('ACME', 'Acme Ltd')");
  // This socket connects straight to the server, bypassing the relay, and is not yet active.
  TLinkClientSocket later;
  later.handleException = [this](const std::string& m) { reported.push_back(m); };
  later.OnDisconnect = [](TLinkClientSocket&) {};
  later.SetPort(server.Port());
  TLinkClientDataSet ds("tblClients");
  ds.SetLinkClientSocket(&later);
  ds.SetTableName("Clients");
  int populated = 0;
  ds.OnAfterPopulate = [&](TDataSet*) { ++populated; };
  // Open on an inactive socket defers instead of failing. Activating the socket then opens the
  // data set and runs OnAfterPopulate once.
  ds.Open();
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(ds.DeferredOpen());
  later.SetActive(true);
  ASSERT_TRUE(SpinUntil([&] { return ds.Active(); }));
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_FALSE(ds.DeferredOpen());
  EXPECT_EQ(populated, 1);
}

// --- Without a server ---------------------------------------------------------------------

TEST(ClientDataSetText, SqlChangesAndParameters) {
  TLinkClientDataSet ds("Qry1");
  ds.SQL().Assign({"SELECT * FROM Users"});
  // The order-by column is trimmed, and Ascending chooses ASC or DESC.
  ds.SetOrderBy("  Name ");
  EXPECT_EQ(ds.SelectText(), "SELECT * FROM Users\r\n ORDER BY Name ASC");
  ds.Ascending = false;
  EXPECT_EQ(ds.SelectText(), "SELECT * FROM Users\r\n ORDER BY Name DESC");

  ds.SQL().Assign({"SELECT * FROM T WHERE A = :A AND B = :b AND C = :a"});
  // Parameter names match without regard to case, so :A and :a are one parameter with the first
  // spelling kept. Each new parameter is an input of unknown type.
  ASSERT_EQ(ds.Params().Count(), 2);
  EXPECT_EQ(ds.Params()[1].Name(), "b");
  EXPECT_EQ(ds.Params()[1].ParamType(), ptInput);
  EXPECT_EQ(ds.Params()[1].DataType(), ftUnknown);
  ds.SQL().Assign({"SELECT * FROM T"});  // no colon: the parameters stay
  EXPECT_EQ(ds.Params().Count(), 2);
  // A colon inside a quoted literal is not a parameter, so the list is rebuilt empty.
  ds.SQL().Assign({"SELECT * FROM T WHERE C = 'x:y'"});
  EXPECT_EQ(ds.Params().Count(), 0);
  // Adjacent parameters are rejected and the list stays empty.
  EXPECT_EQ(errorOf([&] { ds.SQL().Assign({"SELECT :A:B"}); }),
            "Please check Syntax :param:param must be :param:param");
  EXPECT_EQ(ds.Params().Count(), 0);

  ds.SQL().Assign({"SELECT * FROM T WHERE ID = :ID"});
  // Setting a table name replaces the SQL with a select of the whole table and drops the
  // parameters; setting SQL clears the table name again.
  ds.SetTableName("Users");
  EXPECT_EQ(ds.Params().Count(), 0);
  EXPECT_EQ(ds.SQL().Text(), "SELECT * FROM Users\r\n");
  ds.SetSQL({"SELECT * FROM Clients WHERE ID = :ID"});
  EXPECT_EQ(ds.TableName(), "");
  EXPECT_EQ(ds.Params().Count(), 1);
  // A data set with no update target is manual and read-only.
  EXPECT_EQ(ds.UpdateMethod(), umManual);
  EXPECT_EQ(ds.EditMode, "Read Only");
}

}  // namespace
}  // namespace hourglide
