// The connection end to end against the real hourglide-server, started on a
// free loopback port with a fresh data folder.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serverlink/link_client_socket.h"
#include "serverlink/link_data_set_receiver.h"

namespace hourglide {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Creates one QCoreApplication for the whole test binary on first use; SpinUntil's event
// processing needs it. argc and argv are static because the application keeps references to them.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "serverlink_client_server_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Pumps Qt events in 5 ms slices, with a 1 ms sleep, until done() holds. It returns false once
// limitMs has passed, so callers assert on the result.
bool SpinUntil(const std::function<bool()>& done, int limitMs = 15000) {
  App();
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Receiver that records what the socket delivers; replies counts row packets, and affected starts
// at -1 so a missing row count stays visible.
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

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(data.isValid());
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the server pick a free port, which it reports in its first line of output.
    server.start(HOURGLIDE_SERVER_BINARY, {"--port", "0", "--data", data.path()});
    ASSERT_TRUE(server.waitForStarted(10000)) << "cannot start " << HOURGLIDE_SERVER_BINARY;
    std::string out;
    QElapsedTimer timer;
    timer.start();
    // Reads standard output until a full line has arrived or 15 s have passed.
    while (out.find('\n') == std::string::npos && timer.elapsed() < 15000) {
      server.waitForReadyRead(200);
      out += server.readAllStandardOutput().toStdString();
    }
    const auto at = out.find("listening on ");
    ASSERT_NE(at, std::string::npos) << "server said: " << out;
    // 13 is the length of 'listening on '; the address runs to the end of that line, and the port
    // follows its last colon.
    const std::string address = out.substr(at + 13, out.find('\n', at) - at - 13);
    const auto colon = address.rfind(':');
    socket.SetAddress(address.substr(0, colon));
    socket.SetPort(std::stoi(address.substr(colon + 1)));
    // Exceptions, errors and disconnects are only recorded, so the tests can assert on them
    // afterwards.
    socket.handleException = [this](const std::string& message) { reported.push_back(message); };
    socket.OnDisconnect = [this](TLinkClientSocket&) { ++disconnects; };
    socket.OnError = [this](TLinkClientSocket&, TErrorEvent, int& code) { errors.push_back(code); };
    socket.SetActive(true);
    ASSERT_TRUE(SpinUntil([&] { return socket.Active(); })) << "no connection to " << address;
  }

  void TearDown() override {
    socket.SetActive(false);
    // Asks the server to stop, and kills it if it has not ended within 10 s.
    server.terminate();
    if (!server.waitForFinished(10000)) server.kill();
    server.waitForFinished(5000);
  }

  QTemporaryDir data;
  QProcess server;
  TLinkClientSocket socket;
  std::vector<std::string> reported;
  std::vector<int> errors;
  int disconnects = 0;
};

TEST_F(ServerTest, ExecuteThenSelectRoundTrip) {
  Rows writer;
  // An empty return means success; the server then reports one affected row.
  EXPECT_EQ(socket.SendExecute(&writer, "",
                               "INSERT INTO Users (LoginID, LastIn) VALUES ('e2e-tester', '2024-01-05 10:00:00')\r\n",
                               "", "", false),
            "");
  EXPECT_EQ(writer.affected, 1);

  Rows reader;
  EXPECT_EQ(socket.SendSelect(&reader, "", "SELECT LoginID FROM Users WHERE LoginID = 'e2e-tester'\r\n", -1, 0), "");
  // A single matching row arrives in exactly one row packet.
  EXPECT_EQ(reader.replies, 1);
  EXPECT_THAT(reader.fields, HasSubstr("LoginID"));
  EXPECT_THAT(reader.rows, HasSubstr("e2e-tester"));
  EXPECT_TRUE(reported.empty()) << reported.front();
  EXPECT_TRUE(errors.empty());
  // The answer to the server information request sent after connecting.
  EXPECT_GT(socket.ServerVersion(), 0.0);
}

TEST_F(ServerTest, ServerErrorsComeBackAsTheErrorTextAndTheConnectionGoesOn) {
  Rows reader;
  EXPECT_THAT(socket.SendSelect(&reader, "", "SELECT * FROM NoSuchTable\r\n", -1, 0),
              StartsWith("[LINK SERVER ERROR]"));
  EXPECT_THAT(socket.SendExecute(&reader, "", "INSERT INTO NoSuchTable VALUES (1)\r\n", "", "", false),
              StartsWith("[LINK SERVER ERROR]"));
  // A good statement after two failures still succeeds on the same connection.
  EXPECT_EQ(socket.SendSelect(&reader, "", "SELECT COUNT(*) FROM Employees\r\n", -1, 0), "");
  EXPECT_TRUE(socket.Active());
  EXPECT_EQ(disconnects, 0);
}

TEST_F(ServerTest, OptionsFileArrivesAsCodedMessage1700) {
  std::vector<int32_t> coded;
  socket.OnCodedMessage = [&](TLinkClientSocket&, int32_t id, const std::string&) { coded.push_back(id); };
  // Both coded messages are posted without waiting; the test only waits until a coded message with
  // id 1700 comes back.
  socket.PostCodedMessage(1800, "");
  socket.PostCodedMessage(1700, "");
  ASSERT_TRUE(SpinUntil([&] { return std::find(coded.begin(), coded.end(), 1700) != coded.end(); }));
  EXPECT_TRUE(reported.empty());
}

TEST_F(ServerTest, ServerStopEndsTheConnectionInOrder) {
  // Stopping the server must end the connection with exactly one disconnect and no error event.
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(10000));
  ASSERT_TRUE(SpinUntil([&] { return !socket.Active(); }));
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace hourglide
