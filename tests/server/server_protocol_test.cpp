// End-to-end tests of hourglide-server: the real binary on a free port with a
// fresh data folder, spoken to over the wire protocol.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "server/link_client.h"
#include "server/server_process.h"
#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_param_list.h"

namespace hourglide::test {
namespace {

// A row as comparable texts: "null", "f:<double>" for binary floats, else the text.
std::vector<std::string> Show(const WireRow& row) {
  std::vector<std::string> out;
  for (const WireValue& v : row) {
    if (v.isNull) {
      out.push_back("null");
    } else if (v.isFloat) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "f:%.10g", v.number);
      out.push_back(buf);
    } else {
      out.push_back(v.text);
    }
  }
  return out;
}

std::string Frame(const std::string& body) {
  std::string frame(4, '\0');
  const auto size = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) frame[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return frame + body;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { server_ = std::make_unique<ServerProcess>(data_.path(), std::vector<std::string>{"--stall-timeout", "1"}); }
  void TearDown() override {
    // A clean stop answers SIGTERM with exit code 0.
    EXPECT_EQ(server_->stop(), 0) << server_->log();
  }
  // A connection logged in as the Administrator of the new database.
  std::unique_ptr<LinkClient> connect() {
    auto client = std::make_unique<LinkClient>(server_->port());
    if (client->login("Administrator", server_->adminPassword()) != 1) throw std::runtime_error("login refused");
    return client;
  }

  TempDir data_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerTest, SelectsEveryTableWithEveryColumnType) {
  auto client = connect();
  // The statement forms the client sends: bracketed names, True/False,
  // quoted dates, a generated INSERT over two lines, a generated UPDATE.
  ASSERT_EQ(client->execute(
                "INSERT INTO Employees ([EmployeeID],Name,Password,Level) VALUES('E01','Ann O''Neil','','M')\r\n"
                "INSERT INTO Employees ([EmployeeID],Name,Active) VALUES('E02',NULL,False)\r\n"
                "INSERT INTO Clients (ClientID,Name) VALUES('C1','Client One')\r\n"
                "INSERT INTO Projects (ProjectID,Description,ClientID) VALUES('P1','Web shop','C1')\r\n"
                "INSERT INTO Tasks (TaskID,Description,ProjectID) VALUES('T1','Testing','P1')\r\n"
                "INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
                "VALUES('E01','2004-01-05','C1','P1','T1',7.5,'x')\r\n"
                "Insert Into Users (\"LoginID\",\"LastIn\")\r Values ('ann','2004-01-05 14:30:00')\r\n"
                "UPDATE Users SET Users.\"LastOut\" = '2004-01-06 08:00:00'  Where Users.\"LoginID\" = 'nobody'\r\n"),
            "");

  struct Case {
    const char* sql;
    std::vector<std::string> fields;  // name:type:size
    std::vector<std::vector<std::string>> rows;
  };
  const double lastIn = 37991 + 14.5 / 24;
  char lastInText[64];
  std::snprintf(lastInText, sizeof lastInText, "f:%.10g", lastIn);
  const std::vector<Case> cases = {
      // (Passwords never leave the server: the column stays empty.)
      {"SELECT * FROM Employees WHERE EmployeeID <> 'Administrator' ORDER BY EmployeeID",
       {"EmployeeID:1:20", "Name:1:50", "Password:1:30", "Level:1:10", "Active:5:0"},
       {{"E01", "Ann O'Neil", "", "M", "1"}, {"E02", "null", "null", "null", "0"}}},
      {"SELECT * FROM Clients", {"ClientID:1:20", "Name:1:50", "Active:5:0"}, {{"C1", "Client One", "1"}}},
      {"SELECT * FROM Projects",
       {"ProjectID:1:20", "Description:1:100", "ClientID:1:20", "Active:5:0"},
       {{"P1", "Web shop", "C1", "1"}}},
      {"SELECT * FROM Tasks",
       {"TaskID:1:20", "Description:1:100", "ProjectID:1:20", "Active:5:0"},
       {{"T1", "Testing", "P1", "1"}}},
      {"SELECT ProjectID,TaskID,ClientID,Date,Hours,Comments,Approved FROM EmployeeTime WHERE [EmployeeID]='E01' "
       "AND [Date] BETWEEN '2004-01-05' AND '2004-01-11' AND Approved=False",
       {"ProjectID:1:20", "TaskID:1:20", "ClientID:1:20", "Date:9:0", "Hours:6:0", "Comments:1:255", "Approved:5:0"},
       {{"P1", "T1", "C1", "f:37991", "f:7.5", "x", "0"}}},
      {"SELECT * FROM Users", {"LoginID:1:30", "LastIn:11:0", "LastOut:11:0"}, {{"ann", lastInText, "null"}}},
      // Expressions are typed from their values; texts sized to the longest.
      {"SELECT count(*) AS N, sum(Hours) AS Total, max(Comments) AS C FROM EmployeeTime",
       {"N:25:0", "Total:6:0", "C:1:1"},
       {{"1", "f:7.5", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const LinkClient::Result result = client->select(c.sql);
    ASSERT_EQ(result.error, "");
    std::vector<std::string> fields;
    for (const WireField& f : DecodeFields(result.fields))
      fields.push_back(f.name + ":" + std::to_string(f.type) + ":" + std::to_string(f.size));
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(result.markers, std::vector<int32_t>{0});
    std::vector<std::vector<std::string>> rows;
    for (const WireRow& row : DecodeRows(result.rows)) rows.push_back(Show(row));
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(ServerTest, PacketsWalkAResultAndCursorsClose) {
  auto client = connect();
  ASSERT_EQ(client->execute("INSERT INTO Clients (ClientID) VALUES('C1')\r\nINSERT INTO Clients (ClientID) VALUES('C2')\r\n"
                            "INSERT INTO Clients (ClientID) VALUES('C3')\r\nINSERT INTO Clients (ClientID) VALUES('C4')\r\n"
                            "INSERT INTO Clients (ClientID) VALUES('C5')\r\n"),
            "");
  const std::string sql = "SELECT ClientID FROM Clients ORDER BY ClientID";
  auto ids = [](const LinkClient::Result& r) {
    std::vector<std::string> out;
    for (const WireRow& row : DecodeRows(r.rows)) out.push_back(row.at(0).text);
    return out;
  };

  LinkClient::Result result = client->select(sql, 2, 7);
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.markers.size(), 1u);
  const int32_t cursor = result.markers[0];
  EXPECT_GT(cursor, 0);
  EXPECT_EQ(ids(result), (std::vector<std::string>{"C1", "C2"}));
  client->nextPacket(result, cursor, 2, 7);
  client->nextPacket(result, cursor, 2, 7);
  EXPECT_EQ(result.markers, (std::vector<int32_t>{cursor, -1, -2}));
  EXPECT_EQ(ids(result), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
  // A finished cursor has no more rows.
  client->nextPacket(result, cursor, 2, 7);
  EXPECT_EQ(result.markers.back(), -2);
  EXPECT_EQ(ids(result).size(), 5u);

  // Closing a cursor (token 34 with the data set's identifier) ends it.
  LinkClient::Result second = client->select(sql, 2, 8);
  ASSERT_GT(second.markers.at(0), 0);
  TLinkStringLine close;
  close.SetToken(34);
  close.SetRequestId(8);
  close.AddField(int32_t{8});
  close.AddField(int32_t{0});
  client->send(close);
  client->nextPacket(second, second.markers[0], 2, 8);
  EXPECT_EQ(second.markers.back(), -2);
  EXPECT_EQ(ids(second).size(), 2u);

  // A change by the same client while its cursor is open: the cursor keeps
  // the rows it had, and the client's next select sees its change.
  LinkClient::Result third = client->select(sql, 2, 9);
  ASSERT_GT(third.markers.at(0), 0);
  ASSERT_EQ(client->execute("INSERT INTO Clients (ClientID) VALUES('C0')", {}, 10), "");
  client->nextPacket(third, third.markers[0], 10, 9);
  EXPECT_EQ(ids(third), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
  EXPECT_EQ(ids(client->select(sql, -1, 11)).front(), "C0");
}

// While the client reads one packet the server reads the next ahead; the
// walk must still see every row once, in order, with the right markers,
// whether the client asks at once (read-ahead half done), late (reply
// ready) or for another row count, and when a change or another select
// comes in between.
TEST_F(ServerTest, PacketsReadAheadKeepRowsMarkersAndOrder) {
  auto client = connect();
  ASSERT_EQ(client->execute("INSERT INTO Clients (ClientID) VALUES('C1')"), "");
  const int total = 12000;
  const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(total) + ") SELECT i, 'r' || i AS T FROM n";
  LinkClient::Result result = client->select(sql, 2500, 3);
  ASSERT_EQ(result.error, "");
  const int32_t cursor = result.markers.at(0);
  ASSERT_GT(cursor, 0);
  // Whether each request meets the read-ahead half done or finished is up to
  // the server's workers; the walk must hold either way, so nothing here waits.
  client->nextPacket(result, cursor, 2500, 3);
  client->nextPacket(result, cursor, 2500, 3);
  client->nextPacket(result, cursor, 700, 3);   // fewer rows than were read ahead
  ASSERT_EQ(client->select("SELECT ClientID FROM Clients", -1, 4).error, "");
  ASSERT_EQ(client->execute("INSERT INTO Clients (ClientID) VALUES('C2')", {}, 5), "");
  client->nextPacket(result, cursor, 2500, 3);
  client->nextPacket(result, cursor, 2500, 3);  // the last 1,300 rows
  client->nextPacket(result, cursor, 2500, 3);  // finished: nothing more
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.markers, (std::vector<int32_t>{cursor, -1, -1, -1, -1, -2, -2}));
  const std::vector<WireRow> rows = DecodeRows(result.rows);
  ASSERT_EQ(rows.size(), static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) ASSERT_EQ(rows[static_cast<size_t>(i)].at(1).text, "r" + std::to_string(i + 1));

  // Closed while the next packet is being read ahead: no more rows, and the
  // connection goes on.
  LinkClient::Result closed = client->select(sql, 5000, 6);
  ASSERT_GT(closed.markers.at(0), 0);
  TLinkStringLine close;
  close.SetToken(34);
  close.SetRequestId(6);
  close.AddField(int32_t{6});
  close.AddField(int32_t{0});
  client->send(close);
  client->nextPacket(closed, closed.markers[0], 5000, 6);
  EXPECT_EQ(closed.markers.back(), -2);
  EXPECT_EQ(DecodeRows(closed.rows).size(), 5000u);

  // Gone while reading ahead: the server keeps serving others.
  for (int i = 0; i < 3; ++i) {
    auto leaving = connect();
    ASSERT_GT(leaving->select(sql, 3000, 1).markers.at(0), 0);
  }
  EXPECT_EQ(DecodeRows(client->select(sql, -1, 7).rows).size(), static_cast<size_t>(total));
}

// A client on this machine gets its replies in stored blocks (deflate block
// type 00 right after the 2-byte zlib header), unless the server is told to
// compress them; either way the client's zlib reads them.
TEST_F(ServerTest, RepliesToThisMachineGoUncompressedUnlessAsked) {
  auto firstBlockType = [](const std::string& stream) { return (static_cast<unsigned char>(stream.at(2)) >> 1) & 3; };
  const std::string sql = "SELECT EmployeeID, Name FROM Employees WHERE EmployeeID <> 'Administrator'";
  auto client = connect();
  ASSERT_EQ(client->execute("INSERT INTO Employees (EmployeeID, Name) VALUES ('E1', 'Ann Example')"), "");
  const LinkClient::Result stored = client->select(sql);
  ASSERT_EQ(stored.error, "");
  EXPECT_EQ(firstBlockType(client->lastStream()), 0);
  client.reset();
  EXPECT_EQ(server_->stop(), 0) << server_->log();

  server_ = std::make_unique<ServerProcess>(data_.path(), std::vector<std::string>{"--compress-local"});
  client = connect();
  const LinkClient::Result compressed = client->select(sql);
  EXPECT_NE(firstBlockType(client->lastStream()), 0);
  EXPECT_EQ(compressed.rows, stored.rows);
  EXPECT_EQ(Show(DecodeRows(compressed.rows).at(0)), (std::vector<std::string>{"E1", "Ann Example"}));
}

TEST_F(ServerTest, DatabaseErrorsComeBackWithTheDatabasesText) {
  auto client = connect();
  struct Case {
    bool select;
    const char* sql;
    const char* message;
  };
  const std::vector<Case> cases = {
      {true, "SELECT * FROM Nope", "no such table: Nope"},
      {true, "SELEC 1", "syntax error"},
      {false, "INSERT INTO Clients (ClientID) VALUES('ABCDEFGHIJKLMNOPQRSTUVWXYZ')",
       "CHECK constraint failed: ClientID longer than 20 bytes"},
      {false, "INSERT INTO EmployeeTime ([EmployeeID],Date) VALUES('E1','2004-02-30')",
       "CHECK constraint failed: Date must be a valid 'yyyy-MM-dd' date"},
      {false, "INSERT INTO Employees ([EmployeeID],Active) VALUES('E1','True')",
       "CHECK constraint failed: Active must be True or False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string error = c.select ? client->select(c.sql).error : client->execute(c.sql);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The connection goes on after errors.
  EXPECT_EQ(client->select("SELECT 1").error, "");
}

TEST_F(ServerTest, OneExecuteRequestIsAllOrNothing) {
  auto client = connect();
  ASSERT_EQ(client->execute("INSERT INTO Clients (ClientID,Name) VALUES('C1','kept')"), "");
  // Transaction lines of the client's dialect are accepted around the statements.
  const std::string error = client->execute(
      "BEGIN TRANSACTION\r\n"
      "DELETE FROM Clients\r\n"
      "INSERT INTO Clients (ClientID,Name) VALUES('C2','new')\r\n"
      "INSERT INTO Nope (X) VALUES(1)\r\n"
      "COMMIT\r\n");
  EXPECT_NE(error.find("no such table: Nope"), std::string::npos) << error;
  const auto rows = DecodeRows(client->select("SELECT ClientID, Name FROM Clients").rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Show(rows[0]), (std::vector<std::string>{"C1", "kept"}));

  // Several statements on one line, of the same shape.
  ASSERT_EQ(client->execute("BEGIN TRANSACTION\r\nDELETE FROM Clients\r\n"
                            "INSERT INTO Clients (ClientID,Name) VALUES('C2','new'); "
                            "INSERT INTO Clients (ClientID,Name) VALUES('C3','newer');\r\nCOMMIT\r\n"),
            "");
  std::vector<std::vector<std::string>> after;
  for (const WireRow& row : DecodeRows(client->select("SELECT ClientID, Name FROM Clients ORDER BY 1").rows))
    after.push_back(Show(row));
  EXPECT_EQ(after, (std::vector<std::vector<std::string>>{{"C2", "new"}, {"C3", "newer"}}));
}

TEST_F(ServerTest, ATransactionRequestRunsItsStatementsTogether) {
  auto client = connect();
  auto transaction = [&](std::vector<std::string> statements) {
    TLinkParamList list;
    for (const std::string& s : statements) list.AddValue(s);
    TLinkStringLine line;
    line.SetToken(31);
    line.SetRequestId(3);
    line.AddField(std::string_view("127.0.0.1 Transaction"));
    line.AddField(list.EncodeParams(true));
    line.AddField(std::string_view());
    line.AddField(std::string_view());
    client->send(line);
    for (;;) {
      TLinkStringLine reply = client->receive();
      if (reply.Token() == 4) return std::string();
      if (reply.Token() == 6) return reply.NextString();
    }
  };
  EXPECT_EQ(transaction({"INSERT INTO Clients (ClientID) VALUES('C1')", "INSERT INTO Clients (ClientID) VALUES('C2')"}), "");
  EXPECT_NE(transaction({"DELETE FROM Clients", "INSERT INTO Clients (ClientID) VALUES(NULL)"}).find("NOT NULL"),
            std::string::npos);
  EXPECT_EQ(DecodeRows(client->select("SELECT ClientID FROM Clients").rows).size(), 2u);
}

TEST_F(ServerTest, ParametersOfAnExecuteRequestAreBound) {
  auto client = connect();
  TLinkParamList params;
  TLinkParamItem& memo = params.AddParam();
  memo.SetName("MemoComments");
  memo.SetAsMemo("it's\x02 a memo");
  TLinkParamItem& hours = params.AddParam();
  hours.SetName("Hours");
  hours.SetAsFloat(2.25);
  ASSERT_EQ(client->execute("INSERT INTO EmployeeTime ([EmployeeID],Date,Hours,Comments) "
                            "VALUES('E1','2004-01-05',:Hours,:MemoComments)",
                            params.EncodeParams()),
            "");
  const auto rows = DecodeRows(client->select("SELECT Hours, Comments FROM EmployeeTime").rows);
  ASSERT_EQ(rows.size(), 1u);
  // A control byte inside a text value is shown as a blank (the stored text keeps it).
  EXPECT_EQ(Show(rows[0]), (std::vector<std::string>{"f:2.25", "it's  a memo"}));
  EXPECT_NE(client->execute("INSERT INTO Clients (ClientID) VALUES(:Missing)").find("no value for parameter :Missing"),
            std::string::npos);
}

TEST_F(ServerTest, CodedMessagesAndServerInformation) {
  auto client = connect();
  client->codedMessage(1800);  // no answer expected
  client->codedMessage(1700);
  auto reply = client->receive();
  ASSERT_EQ(reply.Token(), 15);
  EXPECT_EQ(reply.NextInteger(), 1700);
  const std::string text = reply.NextString();
  EXPECT_EQ(text, ReadFile(data_.file("Hourglide.ini")));
  EXPECT_NE(text.find("EmployeeTerm=Employee"), std::string::npos);
  EXPECT_NE(text.find("TimesheetRows=10"), std::string::npos);

  TLinkStringLine info;
  info.SetToken(48);
  info.AddField(int32_t{6});
  info.AddField(std::string_view());
  client->send(info);
  auto version = client->receiveToken(48);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->NextInteger(), 6);
  TLinkParamList list;
  list.DecodeParams(version->NextString());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_NE(list[0].AsDisplayText().find('.'), std::string::npos);
}

TEST_F(ServerTest, AnEditedOptionsFileReachesEveryClient) {
  auto first = connect();
  auto second = connect();
  // Both connections are served before the edit.
  for (auto* c : {first.get(), second.get()}) {
    c->codedMessage(1700);
    ASSERT_TRUE(c->receiveToken(15));
  }
  std::string text = ReadFile(data_.file("Hourglide.ini"));
  text.replace(text.find("EmployeeTerm=Employee"), 21, "EmployeeTerm=Consultant");
  WriteFile(data_.file("Hourglide.ini"), text);
  for (auto* c : {first.get(), second.get()}) {
    auto broadcast = c->receiveToken(13);
    ASSERT_TRUE(broadcast) << server_->log();
    EXPECT_EQ(broadcast->NextString(), "SaveIniFile");
    c->codedMessage(1700);
    auto reply = c->receiveToken(15);
    ASSERT_TRUE(reply);
    reply->NextInteger();
    EXPECT_NE(reply->NextString().find("EmployeeTerm=Consultant"), std::string::npos);
  }
}

TEST_F(ServerTest, ABrokenClientLosesOnlyItsOwnConnection) {
  auto lineBytes = [](int token, int fields) {
    TLinkStringLine line;
    line.SetToken(token);
    for (int i = 0; i < fields; ++i) line.AddField(std::string_view("x"));
    return line.BuildMessage();
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"negative size prefix", std::string("\xff\xff\xff\xff", 4)},
      {"size prefix above 100 MiB", std::string("\x01\x00\x40\x06", 4)},
      {"garbage instead of zlib", Frame("this is not a zlib stream")},
      {"line shorter than its header", Frame(LinkCompress(std::string(20, 'a')))},
      {"unknown token", Frame(LinkCompress(lineBytes(59, 1)))},
      {"select without its integer fields", Frame(LinkCompress(lineBytes(3, 1)))},
      {"stalled in the middle of a frame", std::string("\x64\x00\x00\x00", 4) + "partial"},
  };
  auto good = connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bad = connect();
    bad->sendRaw(c.bytes);
    EXPECT_TRUE(bad->closedByServer());
    const LinkClient::Result result = good->select("SELECT 42 AS Answer");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(DecodeRows(result.rows).at(0).at(0).text, "42");
  }
}

TEST_F(ServerTest, SchemaChangesAttachAndPragmaAreRefused) {
  auto client = connect();
  struct Case {
    std::string sql;
    const char* message;
  };
  const std::vector<Case> refused = {
      {"DROP TABLE Employees", "not authorized"},
      {"ATTACH DATABASE '" + data_.file("other.db") + "' AS other", "not authorized"},
      {"PRAGMA writable_schema=ON", "not authorized"},
      {"CREATE TABLE Extra (A INTEGER)", "not authorized"},
      {"ALTER TABLE Employees ADD COLUMN Extra TEXT", "not authorized"},
      {"VACUUM INTO '" + data_.file("copy.db") + "'", "not authorized"},
      {"DELETE FROM sqlite_master", "may not be modified"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.sql);
    const std::string by_execute = client->execute(c.sql);
    EXPECT_NE(by_execute.find(c.message), std::string::npos) << by_execute;
    const std::string by_select = client->select(c.sql).error;
    EXPECT_NE(by_select.find(c.message), std::string::npos) << by_select;
  }
  // Hidden behind another statement of the same request as well.
  EXPECT_NE(client->execute("INSERT INTO Clients (ClientID) VALUES('C1')\r\nDROP TABLE Clients\r\n").find("not authorized"),
            std::string::npos);
  EXPECT_NE(client->select("SELECT * FROM Clients; DROP TABLE Clients").error.find("one statement"), std::string::npos);
  EXPECT_EQ(client->select("SELECT count(*) FROM Employees").error, "");
  EXPECT_EQ(client->select("SELECT count(*) FROM Clients").rows, std::string("0\x02\x04"));
}

TEST_F(ServerTest, ASlowQueryDoesNotHoldUpOtherClients) {
  auto slow = connect();
  auto quick = connect();
  ASSERT_EQ(quick->execute("INSERT INTO Clients (ClientID) VALUES('C1')"), "");
  // Billions of steps: it runs until its connection goes away.
  TLinkStringLine line;
  line.SetToken(3);
  line.SetRequestId(1);
  line.AddField(std::string_view(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000000000) SELECT count(*) FROM c"));
  line.AddField(int32_t{-1});
  line.AddField(int32_t{0});
  line.AddField(std::string_view());
  slow->send(line);
  for (int i = 0; i < 3; ++i) {
    const LinkClient::Result week = quick->select("SELECT ClientID FROM Clients");
    EXPECT_EQ(week.error, "");
    EXPECT_EQ(DecodeRows(week.rows).size(), 1u);
    EXPECT_EQ(quick->execute("UPDATE Clients SET Name = 'x'"), "");
  }
  // The slow query has not answered meanwhile; dropping its connection stops it.
  EXPECT_FALSE(slow->receiveToken(5, 0));
}

TEST_F(ServerTest, AStopAnswersTheRequestInFlight) {
  auto client = connect();
  ASSERT_EQ(client->execute("INSERT INTO Clients (ClientID) VALUES('C1')"), "");
  TLinkStringLine line;
  line.SetToken(3);
  line.SetRequestId(5);
  line.AddField(std::string_view(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000000000) SELECT count(*) FROM c"));
  line.AddField(int32_t{-1});
  line.AddField(int32_t{0});
  line.AddField(std::string_view());
  client->send(line);
  // Make sure the query runs before the stop arrives.
  auto probe = connect();
  ASSERT_EQ(probe->select("SELECT 1").error, "");
  probe.reset();

  // The stop waits a few seconds for the query, then interrupts it (or, had
  // the query not begun yet, refuses it); its client gets an error reply,
  // not a silently dropped connection.
  EXPECT_EQ(server_->stop(), 0) << server_->log();
  auto reply = client->receiveToken(6, 5000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->RequestId(), 5);
  const std::string message = reply->NextString();
  EXPECT_TRUE(message.find("interrupted") != std::string::npos || message.find("shutting down") != std::string::npos)
      << message;
  EXPECT_TRUE(client->closedByServer(5000));
}

}  // namespace
}  // namespace hourglide::test
