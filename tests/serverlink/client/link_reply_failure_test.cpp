// The connection against stand-in servers that fail: silent, sending frames
// that are no messages, sending a frame that inflates past the cap, and a
// wait the user cancels. Each ends the waiting request with an error that
// names the cause, closes the connection, and leaves the next one clean.
#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serverlink/client/fake_link_peer.h"
#include "serverlink/client/link_client_errors.h"
#include "serverlink/client/link_client_socket.h"
#include "serverlink/client/link_dataset_receiver.h"
#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_string_line.h"
#include "serverlink/codec/link_wire.h"
#include "serverlink/codec/zlib_bomb.h"
#include "support/peak_memory.h"
#include "support/qt_test_app.h"

namespace hourglide {
namespace {

using test::FakeLinkPeer;
using test::PeerMessage;
using test::SpinUntil;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::size_t kMiB = std::size_t{1} << 20;
const char kUnreadable[] = "The server's reply could not be read (the connection was closed): ";

// Keeps only the sizes of what it receives, so that a large reply is not
// copied by the test itself.
struct SizeRecorder : LinkDataSetReceiver {
  std::vector<std::size_t> rows;
  void receiveRows(int32_t, std::string_view text) override { rows.push_back(text.size()); }
};

// A string line whose first field is made to reach past the body.
std::string LineWithFieldOutsideBody() {
  TLinkStringLine line;
  line.SetToken(tkRowData);
  line.SetRequestId(1);
  line.AddField(int32_t{-1});
  line.AddField("ROWS");
  std::string bytes = line.BuildMessage();
  std::string end;
  wire::PutInt32(end, 4000);
  bytes.replace(5 + 5, 4, end);  // field 1's end position
  return bytes;
}

class ReplyFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestApp();
    socket.SetPort(peer.port());
    socket.handleException = [this](const std::string& message) { reported.push_back(message); };
    socket.OnDisconnect = [this](TLinkClientSocket&) { ++disconnects; };
    socket.OnServerBroadcast = [this](TLinkClientSocket&, const std::string& text) {
      broadcasts.push_back(text);
    };
  }

  void Connect() {
    peer.onMessage = nullptr;
    const int accepted = peer.accepted();
    socket.SetActive(true);
    ASSERT_TRUE(SpinUntil([&] { return socket.Active() && peer.accepted() > accepted; }));
  }

  // A select answered as a working server would: the connection is usable.
  void ExpectWorkingSelect() {
    peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
      if (m.token == tkSelect) p.sendFrame(tkRowData, m.requestId, {-1, "ROWS", 0});
    };
    dataSet.rows.clear();
    EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), "");
    EXPECT_THAT(dataSet.rows, ElementsAre(4u));
    EXPECT_TRUE(socket.Active());
  }

  FakeLinkPeer peer;
  TLinkClientSocket socket;
  SizeRecorder dataSet;
  std::vector<std::string> reported;
  std::vector<std::string> broadcasts;
  int disconnects = 0;
};

TEST_F(ReplyFailureTest, ASilentServerFailsTheRequestAtTheTimeLimit) {
  socket.SetReplyTimeout(1);
  Connect();
  const std::string timedOut = "The server did not answer within 1 second; the connection was closed.";
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), timedOut);
  EXPECT_FALSE(socket.Active());
  EXPECT_FALSE(socket.Waiting());
  EXPECT_EQ(disconnects, 1);  // the application's reconnect takes over from here
  EXPECT_EQ(socket.CloseReason(), timedOut);
  EXPECT_TRUE(reported.empty());

  // Requests without an error text of their own raise it.
  Connect();
  EXPECT_EQ(socket.CloseReason(), "");
  try {
    socket.SendNextPacketRequest(&dataSet, 1, 10, 0);
    ADD_FAILURE() << "no error";
  } catch (const ELinkReplyError& e) {
    EXPECT_EQ(e.Message(), timedOut);
  }
  EXPECT_FALSE(socket.Active());

  Connect();
  ExpectWorkingSelect();
}

TEST_F(ReplyFailureTest, AServerThatKeepsSendingIsNotCutOff) {
  // The limit is on silence: a reply that arrives in pieces over a longer
  // time than the limit, each within it, is waited for.
  socket.SetReplyTimeout(1);
  Connect();
  peer.onMessage = [](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token != tkSelect) return;
    for (int i = 0; i < 6; ++i) {
      p.sendFrame(tkServerBroadcast, 0, {"busy"});
      std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the peer's pace under test
    }
    p.sendFrame(tkRowData, m.requestId, {-1, "late", 0});
  };
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), "");
  EXPECT_THAT(dataSet.rows, ElementsAre(4u));
  EXPECT_EQ(broadcasts.size(), 6u);
  EXPECT_TRUE(socket.Active());
}

TEST_F(ReplyFailureTest, FramesThatAreNoMessagesEndTheConnectionAtOnce) {
  // A limit far beyond the test's run: the error must come from the frame.
  socket.SetReplyTimeout(600);
  socket.SetMaxInflatedSize(kMiB);
  std::string garbage(100, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  const std::string whole = LinkCompress(test::PeerFrame(tkRowData, 1, {-1, std::string(5000, 'r'), 0}).substr(4));
  struct Case {
    const char* name;
    std::string frame;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"garbage", test::RawFrame(garbage), "Decompression error: "},
      {"truncated zlib stream", test::RawFrame(LinkCompress(std::string(3000, 'x')).substr(0, 20)),
       "Decompression error: buffer error"},
      {"shorter than a header", test::RawFrame(LinkCompress("short")),
       "LINKSTRINGLINE ERROR: Message of 5 bytes is shorter than the 50-byte header."},
      {"field outside the body", test::RawFrame(LinkCompress(LineWithFieldOutsideBody())),
       "LINKSTRINGLINE ERROR: Field 1 lies outside the message body."},
      {"over the inflate cap", test::RawFrame(test::ZeroBomb(4)),
       "Decompression error: message inflates to more than 1048576 bytes"},
      {"invalid block size", std::string("\xff\xff\xff\xff", 4) + "junk", "Invalid block size (-1)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    disconnects = 0;
    broadcasts.clear();
    Connect();
    // A broadcast right behind the bad frame must not be dispatched: nothing
    // after a broken frame is trusted.
    const std::string after = test::PeerFrame(tkServerBroadcast, 0, {"after"});
    peer.onMessage = [&](FakeLinkPeer& p, const PeerMessage& m) {
      if (m.token == tkSelect) p.send(c.frame + after);
    };
    const std::string error = socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0);
    EXPECT_THAT(error, StartsWith(kUnreadable));
    EXPECT_THAT(error, HasSubstr(c.cause));
    EXPECT_FALSE(socket.Active());
    EXPECT_EQ(disconnects, 1);
    EXPECT_TRUE(broadcasts.empty());
    EXPECT_TRUE(reported.empty());

    // The same frame while nothing waits is reported, and ends the connection too.
    Connect();
    peer.onMessage = nullptr;
    peer.send(c.frame + after);
    ASSERT_TRUE(SpinUntil([&] { return !socket.Active(); }));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(reported[0], StartsWith(kUnreadable));
    EXPECT_THAT(reported[0], HasSubstr(c.cause));
    EXPECT_TRUE(broadcasts.empty());
    reported.clear();
  }
  Connect();
  ExpectWorkingSelect();
}

TEST_F(ReplyFailureTest, AFrameInflatingPastTheCapIsRefusedWithinTheCap) {
  // About a megabyte on the wire that would inflate to a gigabyte.
  const std::string bomb = test::RawFrame(test::ZeroBomb(1024));
  ASSERT_LT(bomb.size(), 2 * kMiB);
  peer.onMessage = [&](FakeLinkPeer& p, const PeerMessage& m) {
    if (m.token == tkSelect) p.send(bomb);
  };
  // Caps a quarter octave apart: however the output buffer's steps fall,
  // one of them comes close to a cap, where a growth step costs most. A
  // connection of its own each time, so that nothing one of them keeps
  // hides in the next one's starting size.
  for (const std::size_t cap : {32 * kMiB, 38 * kMiB, 45 * kMiB, 54 * kMiB}) {
    SCOPED_TRACE(cap >> 20);
    if (!test::ResetPeakMemory()) GTEST_SKIP() << "memory peaks cannot be measured in this build";
    const int64_t before = test::ProcStatusBytes("VmRSS");
    {
      TLinkClientSocket local;
      local.SetPort(peer.port());
      local.SetMaxInflatedSize(cap);
      local.handleException = [this](const std::string& message) { reported.push_back(message); };
      local.SetActive(true);
      ASSERT_TRUE(SpinUntil([&] { return local.Active(); }));
      EXPECT_EQ(local.SendSelect(&dataSet, "", "SELECT 1", -1, 0),
                kUnreadable + std::string("Decompression error: message inflates to more than ") +
                    std::to_string(cap) + " bytes");
      EXPECT_FALSE(local.Active());
    }
    const int64_t peak = test::ProcStatusBytes("VmHWM") - before;
    EXPECT_LT(peak, static_cast<int64_t>(cap + 8 * kMiB)) << "peak growth " << (peak >> 20) << " MiB";
  }
  EXPECT_TRUE(reported.empty());
  Connect();
  ExpectWorkingSelect();
}

TEST_F(ReplyFailureTest, CancelEndsTheWaitAndTheReconnectBringsTheConnectionBack) {
  socket.SetReplyTimeout(600);
  socket.SmartWait().WaitIndicatorDelayMs = 50;
  std::vector<int64_t> progress;
  // As a waiting window would: shown from the hook, its events served there,
  // and its Cancel button clicked among them.
  socket.SmartWait().OnWaitProgress = [&](TLinkSmartWait& wait, int64_t elapsedMs) {
    EXPECT_TRUE(wait.Waiting());
    progress.push_back(elapsedMs);
    if (progress.size() == 3)
      QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { socket.CancelWait(); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
  };
  Connect();
  socket.CancelWait();  // nothing waits: nothing happens
  EXPECT_TRUE(socket.Active());

  const std::string cancelled = "The wait for the server was cancelled; the connection was closed.";
  EXPECT_EQ(socket.SendSelect(&dataSet, "", "SELECT 1", -1, 0), cancelled);
  EXPECT_GE(progress.size(), 3u);
  EXPECT_GE(progress.front(), 50);
  EXPECT_FALSE(socket.Active());
  EXPECT_FALSE(socket.Waiting());
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(reported.empty());

  // The application's reconnect: the connection works as before.
  socket.SmartWait().OnWaitProgress = nullptr;
  socket.ScheduleReconnect(0);
  ASSERT_TRUE(SpinUntil([&] { return socket.Active(); }));
  ExpectWorkingSelect();
}

}  // namespace
}  // namespace hourglide
