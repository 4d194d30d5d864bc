// The connection end to end against the real hourglide-server, started on a
// free loopback port with a fresh data folder.
#include <algorithm>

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
using ::testing::StartsWith;

// Receiver keeping the last field definitions, marker and affected count, and appending every row
// packet; affected starts at -1 so a test can tell that no count came.
struct Rows : LinkDataSetReceiver {
  std::string fields;
  std::string rows;
  int32_t marker = 0;
  int replies = 0;
  int32_t affected = -1;
  void receiveRowsAffected(int32_t rows) override { affected = rows; }
  void receiveFieldDefinitions(const std::string& text) override { fields = text; }
  void receiveRows(int32_t packetMarker, std::string_view text) override {
    marker = packetMarker;
    rows += text;
    ++replies;
  }
};

// Each test gets its own server process and a socket that is already connected and logged in; the
// handlers collect reported texts, error codes and disconnects for the assertions.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A zero port means the server process did not come up, and Error() says why.
    ASSERT_NE(server.Port(), 0) << server.Error();
    socket.SetAddress(server.Address());
    socket.SetPort(server.Port());
    socket.handleException = [this](const std::string& message) { reported.push_back(message); };
    socket.OnDisconnect = [this](TLinkClientSocket&) { ++disconnects; };
    socket.OnError = [this](TLinkClientSocket&, TErrorEvent, int& code) { errors.push_back(code); };
    socket.SetActive(true);
    // SetActive only starts connecting; SpinUntil serves events until the connection is up or the
    // wait gives up.
    ASSERT_TRUE(SpinUntil([&] { return socket.Active(); }))
        << "no connection to " << server.Address() << ":" << server.Port();
    ASSERT_EQ(socket.Login("Administrator", server.AdminPassword()).Result, TLoginResult::Accepted);
  }

  // Closing here, before the members are destroyed in reverse order, ends the connection while the
  // server process still runs.
  void TearDown() override { socket.SetActive(false); }

  HourglideServerProcess server;
  TLinkClientSocket socket;
  std::vector<std::string> reported;
  std::vector<int> errors;
  int disconnects = 0;
};

TEST_F(ServerTest, ExecuteThenSelectRoundTrip) {
  Rows writer;
  EXPECT_EQ(socket.SendExecute(&writer, "",
                               "INSERT INTO Users (LoginID, LastIn) VALUES ('e2e-tester', '2024-01-05 10:00:00')\r\n",
                               "", "", false),
            "");
  // The insert reaches the receiver through receiveRowsAffected as a count of one.
  EXPECT_EQ(writer.affected, 1);

  Rows reader;
  EXPECT_EQ(socket.SendSelect(&reader, "", "SELECT LoginID FROM Users WHERE LoginID = 'e2e-tester'\r\n", -1, 0), "");
  EXPECT_EQ(reader.replies, 1);
  EXPECT_THAT(reader.fields, HasSubstr("LoginID"));
  EXPECT_THAT(reader.rows, HasSubstr("e2e-tester"));
  // The streamed reported.front() is only evaluated when the expectation fails, that is when
  // reported is not empty.
  EXPECT_TRUE(reported.empty()) << reported.front();
  EXPECT_TRUE(errors.empty());
  // The answer to the server information request sent after connecting.
  EXPECT_GT(socket.ServerVersion(), 0.0);
}

TEST_F(ServerTest, ServerErrorsComeBackAsTheErrorTextAndTheConnectionGoesOn) {
  Rows reader;
  // A failing statement returns error text with the server error prefix instead of throwing, and
  // the socket stays usable for the next request.
  EXPECT_THAT(socket.SendSelect(&reader, "", "SELECT * FROM NoSuchTable\r\n", -1, 0),
              StartsWith("[LINK SERVER ERROR]"));
  EXPECT_THAT(socket.SendExecute(&reader, "", "INSERT INTO NoSuchTable VALUES (1)\r\n", "", "", false),
              StartsWith("[LINK SERVER ERROR]"));
  EXPECT_EQ(socket.SendSelect(&reader, "", "SELECT COUNT(*) FROM Employees\r\n", -1, 0), "");
  EXPECT_TRUE(socket.Active());
  EXPECT_EQ(disconnects, 0);
}

TEST_F(ServerTest, OptionsFileArrivesAsCodedMessage1700) {
  std::vector<int32_t> coded;
  socket.OnCodedMessage = [&](TLinkClientSocket&, int32_t id, const std::string&) { coded.push_back(id); };
  socket.PostCodedMessage(1800, "");
  socket.PostCodedMessage(1700, "");
  // The wait ends once any coded message with id 1700 has arrived; other ids that come are
  // ignored.
  ASSERT_TRUE(SpinUntil([&] { return std::find(coded.begin(), coded.end(), 1700) != coded.end(); }));
  EXPECT_TRUE(reported.empty());
}

TEST_F(ServerTest, ServerStopEndsTheConnectionInOrder) {
  // Stopping the process closes the connection from the server side; the socket must notice, fire
  // OnDisconnect exactly once and raise no error.
  ASSERT_TRUE(server.Stop());
  ASSERT_TRUE(SpinUntil([&] { return !socket.Active(); }));
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(errors.empty()) << "error " << errors.front() << (reported.empty() ? "" : ": " + reported.front());
}

}  // namespace
}  // namespace hourglide
