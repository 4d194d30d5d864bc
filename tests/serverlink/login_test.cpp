// Login, roles and what each session may do, end to end: the real client
// connection against the real hourglide-server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serverlink/link_client_socket.h"
#include "serverlink/link_data_set_receiver.h"
#include "support/hourglide_server_process.h"
#include "support/qt_test_app.h"

namespace hourglide {
namespace {

using test::HourglideServerProcess;
using test::SpinUntil;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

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
  // Connects at construction and stores the outcome in connected for the test to assert on, since
  // a constructor cannot use ASSERT.
  explicit Client(const HourglideServerProcess& server) {
    socket.SetAddress(server.Address());
    socket.SetPort(server.Port());
    socket.handleException = [this](const std::string& message) { reported.push_back(message); };
    socket.SetActive(true);
    connected = SpinUntil([&] { return socket.Active(); });
  }
  ~Client() { socket.SetActive(false); }

  // "" on success, else the error text.
  std::string select(const std::string& sql, Rows* into = nullptr) {
    // With no receiver given, the rows go to a local one that is discarded.
    Rows local;
    Rows& rows = into ? *into : local;
    rows.fields.clear();
    rows.rows.clear();
    // Each statement is sent with a CRLF line end appended.
    return socket.SendSelect(&rows, "", sql + "\r\n", -1, 0);
  }
  std::string execute(const std::string& sql) {
    Rows rows;
    return socket.SendExecute(&rows, "", sql + "\r\n", "", "", true);
  }

  TLinkClientSocket socket;
  std::vector<std::string> reported;
  bool connected = false;
};

class LoginTest : public ::testing::Test {
 protected:
  // Port 0 means the server did not start; Error() gives the reason.
  void SetUp() override { ASSERT_NE(server.Port(), 0) << server.Error(); }
  HourglideServerProcess server{true};
};

TEST_F(LoginTest, ResultCodesAndRoles) {
  Client c(server);
  ASSERT_TRUE(c.connected);
  struct Case {
    const char* id;
    const char* password;
    TLoginResult result;
    char role;
    const char* message;
  };
  // Login IDs and passwords are compared case-sensitively, and spaces and tabs around the password
  // are ignored. An inactive account is answered like an unknown one, and the role is 0 on any
  // failure.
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
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.id) + "/" + k.password);
    const TLoginReply reply = c.socket.Login(k.id, k.password);
    EXPECT_EQ(reply.Result, k.result);
    EXPECT_EQ(reply.Role, k.role);
    // Only the cases with an expected message check the message text.
    if (*k.message) EXPECT_EQ(reply.Message, k.message);
  }
  EXPECT_THAT(c.reported, IsEmpty());
}

TEST_F(LoginTest, NotConnectedIsRefusedWithAMessage) {
  TLinkClientSocket socket;
  // Login on a socket that was never made active is refused with a message instead of throwing.
  const TLoginReply reply = socket.Login("jsmith", "jane");
  EXPECT_EQ(reply.Result, TLoginResult::Refused);
  EXPECT_THAT(reply.Message, Not(IsEmpty()));
}

}  // namespace
}  // namespace hourglide
