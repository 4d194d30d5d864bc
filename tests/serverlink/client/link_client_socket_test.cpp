// The connection against a scripted fake peer: connect, disconnect and error
// sequences, the reply wait, framing over a real socket, and the replies.
#include "serverlink/client/link_client_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/format_settings.h"
#include "serverlink/client/fake_link_peer.h"
#include "serverlink/client/link_client_errors.h"
#include "serverlink/codec/link_compress.h"
#include "serverlink/client/link_dataset_receiver.h"
#include "serverlink/codec/link_string_line.h"
#include "serverlink/codec/link_wire.h"
#include "support/qt_test_app.h"
#include "support/reserved_port.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::FakeLinkPeer;
using test::PeerMessage;
using test::ReservedPort;
using test::ServePostedEvents;
using test::SpinUntil;
using test::TestApp;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Logs each callback as a tagged string in call order, so tests compare the whole sequence with
// ElementsAre; onOpenDeferred lets a test start a request from inside openDeferred.
struct RecordingDataSet : LinkDataSetReceiver {
  std::vector<std::string> log;
  std::function<void()> onOpenDeferred;
  void receiveFieldDefinitions(const std::string& text) override { log.push_back("fields:" + text); }
  void receiveRows(int32_t marker, std::string_view rows) override {
    log.push_back("rows:" + std::to_string(marker) + ":" + std::string(rows));
  }
  void receiveRowsAffected(int32_t rows) override { log.push_back("affected:" + std::to_string(rows)); }
  void openDeferred() override {
    log.push_back("openDeferred");
    if (onOpenDeferred) onOpenDeferred();
  }
};

// A frame whose token byte is set after building, for tokens the builder refuses.
std::string FrameWithRawToken(uint8_t token, int32_t id, const std::string& text) {
  TLinkStringLine line;
  line.SetRequestId(id);
  line.AddField(text);
  std::string bytes = line.BuildMessage();
  // The token sits in byte 0 of the built message, so overwriting it after BuildMessage allows any
  // byte value, including ones with the top bit set.
  bytes[0] = static_cast<char>(token);
  return test::RawFrame(LinkCompress(bytes));
}

// Encodes name and value pairs as parameter list text, the payload of the server information,
// redirect and error replies below.
std::string ParamsText(const std::vector<std::pair<std::string, std::string>>& items) {
  TLinkParamList list;
  for (const auto& [name, value] : items) list.SetValueByName(name, TLinkVariant(value));
  return list.EncodeParams(false);
}

// A connection to a fresh fake peer, with its events recorded.
class ConnectionTest : public ::testing::Test {
 protected:
  // SetUp only configures; a test connects only when it calls Connect() or SetActive.
  void SetUp() override {
    TestApp();
    socket.SetPort(peer.port());
    socket.handleException = [this](const std::string& message) { reported.push_back(message); };
    socket.OnDisconnect = [this](TLinkClientSocket&) { ++disconnects; };
    socket.OnError = [this](TLinkClientSocket&, TErrorEvent, int& code) { errors.push_back(code); };
    socket.OnServerBroadcast = [this](TLinkClientSocket&, const std::string& text) {
      broadcasts.push_back(text);
    };
  }

  void Connect() {
    socket.SetActive(true);
    // The first message at the peer is the connection's own request, so the later message indices
    // in the tests start at 1.
    ASSERT_TRUE(SpinUntil([&] { return socket.Active(); }));
    // The connection's own server information request comes first.
    ASSERT_TRUE(SpinUntil([&] { return !peer.messages().empty(); }));
  }

  // Sends a broadcast marker and waits until the client has handled all
  // that the peer sent before it.
  void Sync(const std::string& marker = "sync") {
    peer.sendFrame(tkServerBroadcast, 0, {marker});
    // The wait compares against the last broadcast only, so it ends when this marker arrives after
    // everything sent before it.
    ASSERT_TRUE(SpinUntil([&] { return !broadcasts.empty() && broadcasts.back() == marker; }));
  }

  FakeLinkPeer peer;
  TLinkClientSocket socket;
  RecordingDataSet dataSet;
  std::vector<std::string> reported;
  std::vector<std::string> broadcasts;
  std::vector<int> errors;
  int disconnects = 0;
};

// While SendSelect waits, the broadcast handler runs at once with Waiting true. The coded message
// it posts during the wait never reaches the peer; only the one posted after the wait does.
TEST_F(ConnectionTest, BroadcastDuringAWaitIsDeliveredAtOnceAndMessagesSentMeanwhileAreDropped) {
  Connect();
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token != tkSelect) return;
    p.sendFrame(tkServerBroadcast, 0, {"SaveIniFile"});
    p.sendFrame(tkFieldDefinitions, m.requestId, {"DEFS"});
    // The fields are the marker -1, the rows text and flag 0; the row-data test shows that flag 0
    // means the text is used uncompressed.
    p.sendFrame(tkRowData, m.requestId, {-1, "ROWS", 0});
  };
  bool waitingInHandler = false;
  socket.OnServerBroadcast = [&](TLinkClientSocket& s, const std::string& text) {
    waitingInHandler = s.Waiting();
    dataSet.log.push_back("broadcast:" + text);
    s.PostCodedMessage(1700, "");  // the application's reaction: dropped while the select waits
  };

  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT * FROM Users", -1, 0), "");
  EXPECT_TRUE(waitingInHandler);
  EXPECT_THAT(dataSet.log, ElementsAre("broadcast:SaveIniFile", "fields:DEFS", "rows:-1:ROWS"));

  socket.PostCodedMessage(1800, "after");
  // Three messages: server information, the select and the later coded message; had the posted
  // 1700 gone out, there would be four.
  ASSERT_TRUE(SpinUntil([&] { return peer.messages().size() == 3; }));
  const auto messages = peer.messages();
  EXPECT_THAT(peer.tokens(), ElementsAre(tkServerInfo, tkSelect, tkCodedMessage));
  // Request id 1 is the first dataset identifier a socket hands out, as the identifier test shows.
  EXPECT_EQ(messages[1].requestId, 1);
  EXPECT_THAT(messages[1].fields, ElementsAre("SELECT * FROM Users", "-1", "0", ""));
  EXPECT_THAT(messages[2].fields, ElementsAre("1800", "after"));
}

// During connect, the posts from OnConnect and the select from the deferred open go out before the
// server information request, so the peer sees four messages with that request last.
TEST_F(ConnectionTest, ConnectSequencePutsOnConnectMessagesAndDeferredOpensBeforeTheServerInformationRequest) {
  std::vector<std::string> statuses;
  socket.OnConnectStatusChange = [&](TLinkClientSocket&, const std::string& s) { statuses.push_back(s); };
  socket.OnConnect = [](TLinkClientSocket& s) {
    s.PostCodedMessage(1800, "");
    s.PostCodedMessage(1700, "");
  };
  dataSet.onOpenDeferred = [&] { socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0); };
  socket.AddDeferredOpen(&dataSet);
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token == tkSelect) p.sendFrame(tkRowData, m.requestId, {-1, "R", 0});
  };
  socket.SetActive(true);
  ASSERT_TRUE(SpinUntil([&] { return peer.messages().size() == 4; }));
  const auto messages = peer.messages();
  EXPECT_THAT(peer.tokens(), ElementsAre(tkCodedMessage, tkCodedMessage, tkSelect, tkServerInfo));
  EXPECT_EQ(messages[0].fields[0], "1800");
  EXPECT_EQ(messages[1].fields[0], "1700");
  // Code 6 is the same code under which the server information test delivers the version, followed
  // by an empty text.
  EXPECT_THAT(messages[3].fields, ElementsAre("6", ""));
  EXPECT_THAT(dataSet.log, ElementsAre("openDeferred", "rows:-1:R"));
  EXPECT_THAT(statuses, ElementsAre("Connected to Server"));
  EXPECT_EQ(socket.ApplicationName, "serverlink_client_tests");
}

// Each case uses its own peer and socket, so the fixture plays no part; the peer drops the client
// as soon as the select arrives.
TEST_F(ConnectionTest, ADroppedConnectionEndsTheWait) {
  struct Case {
    const char* name;
    bool reset;
  };
  for (const Case& c : {Case{"orderly close", false}, Case{"reset", true}}) {
    SCOPED_TRACE(c.name);
    FakeLinkPeer local;
    TLinkClientSocket s;
    s.SetPort(local.port());
    int localDisconnects = 0;
    std::vector<int> codes;
    bool activeInHandler = false;
    std::string addressError;
    s.OnDisconnect = [&](TLinkClientSocket&) { ++localDisconnects; };
    // Inside the handler the socket still counts as active, and the SetAddress attempt checks that
    // it still refuses changes at that point.
    s.OnError = [&](TLinkClientSocket& sender, TErrorEvent, int& code) {
      codes.push_back(code);
      activeInHandler = sender.Active();
      try {
        sender.SetAddress("10.1.2.3");
      } catch (const ESocketError& e) {
        addressError = e.Message();
      }
    };
    local.onMessage = [&](FakeLinkPeer& p, const PeerMessage& m) {
      if (m.token != tkSelect) return;
      if (c.reset) {
        p.resetClient();
      } else {
        p.closeClient();
      }
    };
    s.SetActive(true);
    ASSERT_TRUE(SpinUntil([&] { return s.Active(); }));

    // The wait ends without a reply, and SendSelect still returns an empty error text.
    EXPECT_EQ(s.SendSelect(&dataSet, "", "SELECT 1", -1, 0), "");
    EXPECT_FALSE(s.Waiting());
    EXPECT_FALSE(s.Active());
    // A reset reports through OnError only, while the socket is still active, and leaves
    // OnDisconnect uncalled. An orderly close fires OnDisconnect only and sets the anchor status
    // to disconnected.
    if (c.reset) {
      EXPECT_EQ(localDisconnects, 0);
      EXPECT_THAT(codes, ElementsAre(10054));
      EXPECT_TRUE(activeInHandler);
      EXPECT_EQ(addressError, "Can't change value while socket is active");
    } else {
      EXPECT_EQ(localDisconnects, 1);
      EXPECT_TRUE(codes.empty());
      EXPECT_EQ(s.AnchorStatus(), TACDisconnectedFromServer);
    }
  }
}

TEST_F(ConnectionTest, RefusedConnectionFiresOnlyOnErrorWith10061) {
  // A reserved port has no listener, so the connect attempt is refused.
  ReservedPort refusing;
  ASSERT_NE(refusing.port(), 0);
  socket.SetPort(refusing.port());
  std::string addressError = "none";
  socket.OnError = [&](TLinkClientSocket& s, TErrorEvent kind, int& code) {
    errors.push_back(code);
    EXPECT_EQ(kind, eeConnect);
    EXPECT_FALSE(s.Active());
    try {
      s.SetAddress("127.0.0.2");  // allowed: the connection never came up
      addressError.clear();
    } catch (const std::exception& e) {
      addressError = e.what();
    }
  };
  socket.SetActive(true);
  ASSERT_TRUE(SpinUntil([&] { return !errors.empty(); }));
  ServePostedEvents();  // a second error or a disconnect would be on its way by now
  // Exactly one error with this code, and no disconnect for a connection that never came up.
  EXPECT_THAT(errors, ElementsAre(10061));
  EXPECT_EQ(disconnects, 0);
  EXPECT_FALSE(socket.Active());
  EXPECT_EQ(addressError, "");
  EXPECT_EQ(socket.Address(), "127.0.0.2");
  // LastError keeps the code that the handler received.
  EXPECT_EQ(socket.LastError(), 10061);
}

TEST_F(ConnectionTest, RefusedConnectionWithoutHandlerReportsTheSocketErrorText) {
  ReservedPort refusing;
  const int port = refusing.port();
  ASSERT_NE(port, 0);
  socket.SetPort(port);
  socket.OnError = nullptr;
  socket.SetActive(true);
  ASSERT_TRUE(SpinUntil([&] { return !reported.empty(); }));
  // Without OnError the failure goes to handleException as the code, the socket's message text,
  // and the address and port tried.
  EXPECT_EQ(reported[0], "10061: Connection refused.  Verify that a server is available. at 127.0.0.1 on Port:" +
                             std::to_string(port));
}

TEST_F(ConnectionTest, ScheduleReconnectTwiceReconnectsOnce) {
  int attempts = 0;
  socket.OnConnecting = [&](TLinkClientSocket&) { ++attempts; };
  socket.ScheduleReconnect(300);
  socket.ScheduleReconnect(100);  // restarts the one timer with the new interval
  // The test is about a second reconnect that must not come: a timer started
  // after both with a longer interval fires after any timer they left.
  bool later = false;
  QTimer::singleShot(600, [&later] { later = true; });
  // Waiting for the connection also lets the restarted timer fire; the 600 ms timer is still
  // pending then.
  ASSERT_TRUE(SpinUntil([&] { return socket.Active(); }));
  // Closed again, so that a leftover timer would show as a second connection.
  socket.SetActive(false);
  ASSERT_TRUE(SpinUntil([&] { return later; }));
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE(socket.Active());
  // accepted() changes on the peer thread, so it is waited for rather than read at once; exactly
  // one connection may have reached the peer.
  ASSERT_TRUE(SpinUntil([&] { return peer.accepted() >= 1; }));
  EXPECT_EQ(peer.accepted(), 1);
}

// While active, SetAddress and SetPort throw ESocketError only for a new value: the same port and
// an empty host are accepted and leave the address as it was.
TEST_F(ConnectionTest, AddressAndPortAreFixedWhileActive) {
  socket.SetAddress("LOCALHOST");  // not active: any value
  socket.SetAddress("127.0.0.1");
  Connect();
  try {
    socket.SetAddress("10.0.0.1");
    ADD_FAILURE() << "address changed while active";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "Can't change value while socket is active");
  }
  EXPECT_THROW(socket.SetPort(socket.Port() + 1), ESocketError);
  EXPECT_NO_THROW(socket.SetPort(socket.Port()));
  EXPECT_NO_THROW(socket.SetHost(""));
  EXPECT_EQ(socket.Address(), "127.0.0.1");
}

// A negative size and one just over MaxBlockSize both break the framing. The client closes, the
// waiting select returns the size in its error text, and the next round reconnects to the same
// peer, which replaces the dead client.
TEST_F(ConnectionTest, BadBlockSizeClosesTheConnectionAndTheNextOneStartsClean) {
  for (const int32_t size : {-1, TLinkMessageStack::MaxBlockSize + 1}) {
    SCOPED_TRACE(size);
    reported.clear();
    disconnects = 0;
    Connect();
    peer.onMessage = [size](FakeLinkPeer& p, const PeerMessage& m) {
      if (m.token != tkSelect) return;
      std::string bytes;
      wire::PutInt32(bytes, size);
      // Only the prefix and four bytes follow, so the size must be rejected before any body could
      // arrive.
      p.send(bytes + "junk");
    };
    // The request that waited learns why; nothing else is reported.
    EXPECT_THAT(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0),
                HasSubstr("Invalid block size (" + std::to_string(size) + ")!"));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(socket.Active());
    peer.onMessage = nullptr;
  }
  Connect();
  // After both failures a fresh connection still parses frames, shown by the marker arriving with
  // nothing reported.
  Sync("clean");
  EXPECT_TRUE(reported.empty());
}

TEST_F(ConnectionTest, SplitAndCoalescedFramesAreEachDispatchedOnce) {
  Connect();
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token != tkSelect) return;
    const std::string all = test::PeerFrame(tkServerBroadcast, 0, {"B"}) +
                            test::PeerFrame(tkFieldDefinitions, m.requestId, {"F"}) +
                            test::PeerFrame(tkRowData, m.requestId, {-1, "R", 0});
    // The size prefix split in two, then the rest of the first frame and the
    // two others in one piece.
    for (const auto& [from, length] : {std::pair<std::size_t, std::size_t>{0, 2}, {2, 3}, {5, std::string::npos}}) {
      p.send(all.substr(from, length));
      // The peer's pace, so that the pieces arrive apart: not a wait of the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  };
  socket.OnServerBroadcast = [&](TLinkClientSocket&, const std::string& text) {
    dataSet.log.push_back("broadcast:" + text);
  };
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), "");
  // Three frames from split and joined reads give exactly three callbacks in order, none repeated
  // or lost.
  EXPECT_THAT(dataSet.log, ElementsAre("broadcast:B", "fields:F", "rows:-1:R"));
}

TEST_F(ConnectionTest, ASlowReplyIsWaitedFor) {
  // The wait blocks on the socket in slices; a reply that takes several of
  // them must neither end the wait nor count as a socket error.
  Connect();
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token != tkSelect) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the slow reply under test
    p.sendFrame(tkRowData, m.requestId, {-1, "late", 0});
  };
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), "");
  EXPECT_THAT(dataSet.log, ElementsAre("rows:-1:late"));
  EXPECT_TRUE(errors.empty());
  // The long pause counts neither as an error nor as a drop.
  EXPECT_TRUE(socket.Active());
}

// Each case is answered the same way for a select and an execute. Plain text gains the error
// prefix; two of the texts lead to an empty result; a parameter list after a lead byte yields the
// prefix plus its Message item.
TEST_F(ConnectionTest, SQLErrorRepliesBecomeTheRequestsErrorText) {
  struct Case {
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no such table: Userz", "[LINK SERVER ERROR]no such table: Userz"},
      {std::string("NULL\x04", 5), ""},
      {"", ""},
      {"\x02" + ParamsText({{"Message", "first item"}, {"Code", "42"}}), "[LINK SERVER ERROR]first item"},
  };
  Connect();
  for (const Case& c : cases) {
    // The case is captured by reference; cases lives until the test ends, so the reference stays
    // valid while the handler is in use.
    peer.onMessage = [&c](FakeLinkPeer& p, const PeerMessage& m) {
      if (m.token == tkSelect || m.token == tkExecute) p.sendFrame(tkSQLError, m.requestId, {c.message});
    };
    EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), c.expected);
    EXPECT_EQ(socket.SendExecute(&dataSet, "", "DELETE FROM Userz", "", "", false), c.expected);
  }
  EXPECT_TRUE(reported.empty());
  // After all these requests, no server error is left pending.
  EXPECT_EQ(socket.TakePendingServerError(), "");
}

TEST_F(ConnectionTest, RowDataRepliesAreInflatedAndAFailingOneStillEndsTheWait) {
  Connect();
  std::string rowsText;
  int32_t flag = 0;
  // The handler reads rowsText and flag by reference, so each select is answered with the values
  // set just before it.
  peer.onMessage = [&](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token == tkSelect) p.sendFrame(tkRowData, m.requestId, {7, rowsText, flag});
  };
  rowsText = LinkCompress("ROWS");
  flag = 1;
  // Flag 1 means the rows text is zlib data to inflate and flag 0 plain text; both selects log the
  // same rows.
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", 2, 0), "");
  rowsText = "ROWS";
  flag = 0;
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", 2, 0), "");
  EXPECT_THAT(dataSet.log, ElementsAre("rows:7:ROWS", "rows:7:ROWS"));

  // Flag 1 with text that does not inflate still ends the wait, returns the decompression error
  // and logs nothing.
  rowsText = "not a zlib stream";
  flag = 1;
  EXPECT_THAT(socket.SendSelect(&dataSet, "", "SELECT 1", 2, 0),
              StartsWith("[LINK SERVER ERROR]Decompression error: "));
  EXPECT_EQ(dataSet.log.size(), 2u);
  EXPECT_FALSE(socket.Waiting());
}

// 70 is no known token and is ignored; 198 is 70 plus the top bit 128 and is ignored as well; 129
// is 1 plus 128 and is handled as field definitions. The wait release then ends the wait.
TEST_F(ConnectionTest, TokensAreReadWithoutTheirTopBitAndUnknownOnesIgnored) {
  Connect();
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token != tkSelect) return;
    p.send(FrameWithRawToken(70, m.requestId, "seventy"));
    p.send(FrameWithRawToken(198, m.requestId, "seventy with top bit"));
    p.send(FrameWithRawToken(129, m.requestId, "F129"));  // field definitions
    p.sendFrame(tkWaitRelease, m.requestId, {});
  };
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), "");
  EXPECT_THAT(dataSet.log, ElementsAre("fields:F129"));
  EXPECT_TRUE(reported.empty());
}

TEST_F(ConnectionTest, FieldsOnlySelectGetsTheDefinitionsAsRows) {
  Connect();
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token != tkSelect) return;
    p.sendFrame(tkFieldDefinitions, m.requestId, {"DEFS"});
    p.sendFrame(tkRowData, m.requestId, {-1, "", 0});
  };
  // A select whose first number is 0 gets the definitions delivered a second time as rows with
  // marker 0, before the final row packet.
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", 0, 0), "");
  EXPECT_THAT(dataSet.log, ElementsAre("fields:DEFS", "rows:0:DEFS", "rows:-1:"));
}

// Identifiers count up from 1, and a known dataset keeps its number while nullptr gets -1. A
// destroyed dataset is forgotten, yet its 3 is not handed out again: the next dataset gets 4.
TEST_F(ConnectionTest, DataSetIdentifiersAreNeverReused) {
  RecordingDataSet a, b;
  EXPECT_EQ(socket.DataSetIdentifier(nullptr), -1);
  EXPECT_EQ(socket.DataSetIdentifier(&a), 1);
  EXPECT_EQ(socket.DataSetIdentifier(&b), 2);
  EXPECT_EQ(socket.DataSetIdentifier(&a), 1);
  {
    RecordingDataSet gone;
    EXPECT_EQ(socket.DataSetIdentifier(&gone), 3);
    EXPECT_EQ(socket.FindDataSet(3), &gone);
  }
  EXPECT_EQ(socket.FindDataSet(3), nullptr);
  RecordingDataSet c;
  EXPECT_EQ(socket.DataSetIdentifier(&c), 4);

  // Closing a server cursor drops the number: the next request gets a new one.
  socket.SendCloseCursor(&a);
  EXPECT_EQ(socket.FindDataSet(1), nullptr);
  // a gets 5, not its old 1.
  EXPECT_EQ(socket.DataSetIdentifier(&a), 5);
}

// Destroying the socket first clears the dataset's link, so LinkConnection() returns nullptr
// afterwards.
TEST_F(ConnectionTest, ConnectionDestroyedFirstLetsItsDataSetsGo) {
  RecordingDataSet survivor;
  {
    TLinkClientSocket shortLived;
    shortLived.DataSetIdentifier(&survivor);
    EXPECT_EQ(survivor.LinkConnection(), &shortLived);
  }
  EXPECT_EQ(survivor.LinkConnection(), nullptr);
}

TEST_F(ConnectionTest, ServerInformationSetsVersionAndSQLSettings) {
  // With a comma as the decimal separator, the version text 2.6 must still read as 2.6.
  TFormatSettings comma = FormatSettings();
  comma.DecimalSeparator = ',';
  ScopedFormatSettings scoped(comma);
  std::vector<int32_t> codes;
  socket.OnServerUtilityInfoEvent = [&](TLinkClientSocket&, int32_t code, TLinkParamList&) { codes.push_back(code); };
  Connect();
  peer.sendFrame(tkServerInfo, 0, {6, ParamsText({{"Version", "2.6"}})});
  TLinkParamList settings;
  settings.SetValueByName("DateMaskForSQL", TLinkVariant(std::string("yyyy-MM-dd")));
  settings.SetValueByName("SQLOptions", TLinkVariant(int32_t{9}));
  settings.SetValueByName("UpdateSQLSyntax", TLinkVariant(int32_t{usODBC}));
  // Code 14 carries the SQL settings. Both codes reach OnServerUtilityInfoEvent in the order sent,
  // and the integer 9 is expected to decode into the two named options.
  peer.sendFrame(tkServerInfo, 0, {14, settings.EncodeParams(false)});
  Sync();
  EXPECT_THAT(codes, ElementsAre(6, 14));
  EXPECT_DOUBLE_EQ(socket.ServerVersion(), 2.6);
  EXPECT_EQ(socket.SQLSettings().DateMaskForSQL, "yyyy-MM-dd");
  EXPECT_EQ(socket.SQLOptions(), SQLOption(ssUseQuotesInFieldNames) | SQLOption(ssUSDatesForLocalSQL));
  EXPECT_EQ(socket.SQLSettings().UpdateSQLSyntax, usODBC);
}

TEST_F(ConnectionTest, ProgramsSentByTheServerAreNeverSaved) {
  TempDir folder;
  socket.SetUserFolder(folder.Path());
  const auto cwd = std::filesystem::current_path();
  // With the working directory moved into the empty folder, a program written relative to it would
  // show up there. The directory is restored before the checks.
  std::filesystem::current_path(folder.Path());
  Connect();
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token != tkSelect) return;
    p.sendFrame(tkServerInfo, 0, {15, ParamsText({{"Patcher", "MZ patcher"}})});
    p.sendFrame(tkClientUpgradeNotice, 0, {});
    p.sendFrame(tkClientUpgrade, m.requestId, {"MZ program image"});  // releases the wait
  };
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), "");
  EXPECT_TRUE(socket.Active());
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  EXPECT_FALSE(std::filesystem::exists(cwd / "TempFile.exe"));
  EXPECT_FALSE(std::filesystem::exists(cwd / "patcher.exe"));
  EXPECT_TRUE(reported.empty());
}

TEST_F(ConnectionTest, FileTransfersStayInsideTheTransferFolder) {
  TempDir folder;
  socket.SetUserFolder(folder.File("user"));
  Connect();
  // Each piece is a parameter list with the name, the data blob, the size and the finished flag,
  // sent as a coded-params frame under kMsgFileTransfer.
  auto piece = [&](const std::string& name, const std::string& data, const char* finished) {
    TLinkParamList list;
    list.SetValueByName("LocalFileName", TLinkVariant(name));
    list.ParamByName("LocalFileName").SetAsString(name);
    list.AddParam().SetName("Data");
    list.ParamByName("Data").SetAsBlob(data);
    list.SetValueByName("FileSize", TLinkVariant(std::string("6")));
    list.SetValueByName("Finished", TLinkVariant(std::string(finished)));
    peer.sendFrame(tkCodedParams, 0, {kMsgFileTransfer, list.EncodeParams(false), 0});
  };
  piece("report.txt", "abc", "False");
  // A second piece with the same name appends, giving abc followed by def.
  piece("report.txt", "def", "true");
  piece("sub\\dir/notes.txt", "n", "True");
  // Each of the five names would leave the folder through parent steps, an absolute path or a
  // drive path; each is refused and reported once.
  for (const char* bad : {"../escape.txt", "/tmp/escape.txt", "C:\\escape.txt", "a/../../escape.txt", ".."})
    piece(bad, "x", "True");
  Sync();

  const std::string transfers = socket.TransferFolder();
  EXPECT_EQ(transfers, folder.File("user/Transfers/"));
  std::ifstream report(transfers + "report.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(report), {}), "abcdef");
  // The backslash in the name becomes a directory separator.
  EXPECT_TRUE(std::filesystem::exists(transfers + "sub/dir/notes.txt"));
  ASSERT_EQ(reported.size(), 5u);
  EXPECT_EQ(reported[0], "File name refused from the server: ../escape.txt");
  EXPECT_FALSE(std::filesystem::exists(folder.File("user/escape.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("escape.txt")));
}

// The rows-affected list carries the request id as DatasetId, which routes the count of 3 to the
// dataset that asked. The unknown id 77 goes to OnCodedParamList; only 77 appears there, so the
// rows-affected list is not passed on to that event.
TEST_F(ConnectionTest, CodedParameterRepliesReachDataSetsAndEvents) {
  Connect();
  std::vector<int32_t> coded;
  socket.OnCodedParamList = [&](TLinkClientSocket&, int32_t id, TLinkParamList&) { coded.push_back(id); };
  peer.onMessage = [&](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token != tkExecute) return;
    TLinkParamList affected;
    affected.SetValueByName("DatasetId", TLinkVariant(m.requestId));
    affected.SetValueByName("RowsAffected", TLinkVariant(int32_t{3}));
    p.sendFrame(tkCodedParams, 0, {kMsgRowsAffected, affected.EncodeParams(false), 0});
    p.sendFrame(tkCodedParams, 0, {77, "", 0});
    p.sendFrame(tkWaitRelease, m.requestId, {});
  };
  EXPECT_EQ(socket.SendExecute(&dataSet, "", "UPDATE Users SET LastIn = NULL", "", "", true), "");
  EXPECT_THAT(dataSet.log, ElementsAre("affected:3"));
  EXPECT_THAT(coded, ElementsAre(77));
}

// A frame sent while no request waits is handled as it arrives, and Sync shows it has been.
TEST_F(ConnectionTest, CodedMessagesArriveWhileIdle) {
  std::vector<std::pair<int32_t, std::string>> coded;
  socket.OnCodedMessage = [&](TLinkClientSocket&, int32_t id, const std::string& text) {
    coded.emplace_back(id, text);
  };
  Connect();
  peer.sendFrame(tkCodedMessage, 0, {1700, "[Options]\r\nWeekStart=2\r\n"});
  Sync();
  EXPECT_THAT(coded, ElementsAre(std::pair<int32_t, std::string>{1700, "[Options]\r\nWeekStart=2\r\n"}));
}

TEST_F(ConnectionTest, ARequestFromAHandlerOfAnIdleMessageGetsItsReply) {
  // The handler runs inside the socket's own read notification; its wait
  // must still see the reply.
  Connect();
  std::string error = "not run";
  socket.OnCodedMessage = [&](TLinkClientSocket& s, int32_t, const std::string&) {
    error = s.SendSelect(&dataSet, "", "SELECT 1", -1, 0);
  };
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token == tkSelect) p.sendFrame(tkRowData, m.requestId, {-1, "R", 0});
  };
  // This coded message starts the handler, which then waits on its own select from inside the
  // notification.
  peer.sendFrame(tkCodedMessage, 0, {1700, ""});
  ASSERT_TRUE(SpinUntil([&] { return error != "not run"; }));
  EXPECT_EQ(error, "");
  EXPECT_THAT(dataSet.log, ElementsAre("rows:-1:R"));
}

TEST_F(ConnectionTest, ReconnectInstructionOpensANewConnection) {
  Connect();
  // The instruction closes the connection and opens a new one: the peer accepts a second
  // connection, OnDisconnect fires once, and the anchor status reads connected again.
  peer.sendFrame(tkReconnect, 0, {});
  ASSERT_TRUE(SpinUntil([&] { return peer.accepted() == 2 && socket.Active(); }));
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(socket.AnchorStatus(), TACConnectedToServer);
}

TEST_F(ConnectionTest, RedirectMovesToTheNamedServerAndBackWhenItDrops) {
  FakeLinkPeer target;
  std::vector<std::string> statuses;
  socket.OnConnectStatusChange = [&](TLinkClientSocket&, const std::string& s) { statuses.push_back(s); };
  Connect();
  const int anchorPort = socket.Port();
  // The Server parameter names host:port. The socket moves there, and when the target closes, it
  // returns to the original peer's port; the status texts record both steps.
  peer.sendFrame(tkRedirect, 0, {ParamsText({{"Server", "127.0.0.1:" + std::to_string(target.port())}})});
  ASSERT_TRUE(SpinUntil([&] { return target.accepted() == 1 && socket.Active(); }));
  EXPECT_EQ(socket.Port(), target.port());

  target.closeClient();
  ASSERT_TRUE(SpinUntil([&] { return peer.accepted() == 2 && socket.Active(); }));
  EXPECT_EQ(socket.Port(), anchorPort);
  EXPECT_THAT(statuses, ::testing::IsSupersetOf({"Connecting from Anchor to Server 127.0.0.1:" +
                                                     std::to_string(anchorPort),
                                                 std::string("Disconnected, Anchor Available")}));
}

TEST_F(ConnectionTest, TerminateMessageEndsTheApplicationUnlessHandled) {
  int terminations = 0;
  socket.terminateApplication = [&] { ++terminations; };
  std::vector<std::string> texts;
  bool handle = true;
  // The handler decides through handled: true keeps the application and the connection, false
  // calls terminateApplication once and closes the connection.
  socket.OnTerminateMessageFromServer = [&](TLinkClientSocket&, const std::string& text, bool& handled) {
    texts.push_back(text);
    handled = handle;
  };
  Connect();
  peer.sendFrame(tkTerminate, 0, {"maintenance"});
  Sync();
  EXPECT_EQ(terminations, 0);
  EXPECT_TRUE(socket.Active());
  handle = false;
  peer.sendFrame(tkTerminate, 0, {"shutdown"});
  ASSERT_TRUE(SpinUntil([&] { return terminations == 1; }));
  EXPECT_FALSE(socket.Active());
  EXPECT_THAT(texts, ElementsAre("maintenance", "shutdown"));
}

TEST_F(ConnectionTest, UnconnectedRequestsAreLostWithoutWaiting) {
  // Without a connection the select returns an empty error at once and the post goes nowhere;
  // nothing reaches the peer.
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), "");
  socket.PostCodedMessage(1800, "");
  EXPECT_FALSE(socket.Waiting());
  EXPECT_EQ(peer.accepted(), 0);
}

// Without the fixture: while loading, SetActive is only stored. Loaded then takes the port from
// the Port= command-line item and trims the chosen address, which chooseAddress is offered from an
// empty list. The socket then starts connecting and writes the address list to the settings file.
TEST(LinkClientSocket, ConnectActionsReadAndWriteTheAddressList) {
  TestApp();
  TempDir folder;
  ReservedPort reserved;
  const int port = reserved.port();
  TLinkClientSocket socket;
  socket.SetSettingsFileName(folder.File("ServerLink.ini"));
  socket.CommandLine = {"Port=" + std::to_string(port), "unrelated"};
  std::vector<std::string> offered;
  socket.chooseAddress = [&](std::vector<std::string>& addresses, std::string& chosen) {
    offered = addresses;
    chosen = " LocalHost ";
    return true;
  };
  // The empty handler takes the connect failure that the port without a listener is expected to
  // cause.
  socket.OnError = [](TLinkClientSocket&, TErrorEvent, int&) {};
  socket.BeginLoad();
  socket.SetActive(true);  // only stored while loading
  EXPECT_FALSE(socket.Connecting());
  socket.Loaded();  // caFastConnectCombo by default
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(socket.Address(), "127.0.0.1");  // "LOCAL" in the name
  EXPECT_EQ(socket.Port(), port);
  EXPECT_TRUE(socket.Connecting());

  std::ifstream ini(folder.File("ServerLink.ini"));
  const std::string text(std::istreambuf_iterator<char>(ini), {});
  EXPECT_THAT(text, HasSubstr("IPForTesting=LocalHost"));
  EXPECT_THAT(text, HasSubstr("IP Address Count=1"));
  EXPECT_THAT(text, HasSubstr("IPAddress 0=LocalHost"));
}

}  // namespace
}  // namespace hourglide
