// hourglide-sql against stand-in servers that fail: it ends with status 1 and
// the reason, instead of waiting for ever.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serverlink/client/fake_link_peer.h"
#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/zlib_bomb.h"
#include "serverlink/codec/link_tokens.h"
#include "support/qt_test_app.h"
#include "tools/sql_run.h"

namespace hourglide {
namespace {

using test::FakeLinkPeer;
using test::PeerMessage;
using ::testing::HasSubstr;

using test::SqlRun;

// Runs the tool without standard input and without HOURGLIDE_PASSWORD, since test::RunSql drops
// that variable from the environment when no password is given.
SqlRun runSql(const QStringList& args) { return test::RunSql(args); }

TEST(HourglideSqlAgainstAFailingServer, EndsWithTheReason) {
  struct Case {
    const char* name;
    std::string reply;  // sent for the statement; empty: nothing at all
    std::string message;
  };
  // Each case's message is matched as a substring, and the garbage case's message ends at the
  // colon, so any detail after it passes.
  const Case cases[] = {
      {"silent", "", "The server did not answer within 1 second; the connection was closed."},
      {"garbage", test::RawFrame(std::string(100, '\x5a')),
       "The server's reply could not be read (the connection was closed): Decompression error: "},
      {"truncated", test::RawFrame(LinkCompress(std::string(500, 'x')).substr(0, 9)),
       "The server's reply could not be read (the connection was closed): Decompression error: buffer error"},
      {"past --max-reply", test::RawFrame(test::ZeroBomb(2)),
       "The server's reply could not be read (the connection was closed): Decompression error: message inflates "
       "to more than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLinkPeer peer;
    peer.onMessage = [&c](FakeLinkPeer& p, const PeerMessage& m) {
      // Only the statement's select message is answered; the peer stays quiet on every other
      // message, and on the select too when the case's reply is empty.
      if (m.token == tkSelect && !c.reply.empty()) p.send(c.reply);
    };
    // --timeout 1 gives the "within 1 second" of the silent case, and --max-reply 1 sets the limit
    // at 1 MiB, the 1048576 bytes the last case's message names.
    const SqlRun r =
        runSql({"--port", QString::number(peer.port()), "--timeout", "1", "--max-reply", "1", "-c", "SELECT 1"});
    // Status 1 marks a failure while running, apart from the status 2 of bad arguments below.
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST(HourglideSqlAgainstAFailingServer, TimeoutUsage) {
  EXPECT_THAT(runSql({"--help"}).status, 0);
  for (const char* bad : {"x", "-1", ""}) {
    SCOPED_TRACE(bad);
    const SqlRun r = runSql({"--timeout", bad, "-c", "SELECT 1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--timeout needs a number of seconds"));
  }
  // Here 0 is among the bad values, unlike in the --timeout list above.
  for (const char* bad : {"x", "0", "-1"}) {
    SCOPED_TRACE(bad);
    const SqlRun r = runSql({"--max-reply", bad, "-c", "SELECT 1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--max-reply needs a number of MiB"));
  }
}

}  // namespace
}  // namespace hourglide
