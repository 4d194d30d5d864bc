// TLS end to end: the connection against the real hourglide-server serving
// TLS with a self-signed certificate made for the test.
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serverlink/client/link_client_socket.h"
#include "serverlink/client/link_dataset_receiver.h"
#include "support/hourglide_server_process.h"
#include "support/qt_test_app.h"
#include "support/temp_dir.h"
#include "support/tls_certificate.h"

namespace hourglide {
namespace {

using test::HourglideServerProcess;
using test::SelfSignedCertificate;
using test::SpinUntil;
using test::TempDir;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Converts the std::string paths, addresses and names the helpers hand out into the QString that
// Qt's argument lists and sockets take.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Receiver for one request. affected starts at -1, so a test can tell "no count reported" from a
// count of zero. Row text from every receiveRows call is appended, so a reply that arrives in
// several packets reads as one string. Field definitions are dropped.
struct Rows : LinkDataSetReceiver {
  std::string rows;
  int32_t affected = -1;
  void receiveRowsAffected(int32_t count) override { affected = count; }
  void receiveFieldDefinitions(const std::string&) override {}
  void receiveRows(int32_t, std::string_view text) override { rows += text; }
};

// One client connection with everything it reports collected.
struct Client {
  // Only configures the socket; Connect opens it. A host whose first character is a digit goes to
  // SetAddress, and anything else, such as "localhost", goes to SetHost. The name-mismatch case
  // depends on that split. The cast to unsigned char keeps std::isdigit defined for bytes above
  // 127. Every callback captures this, so the object must stay where it was built while the socket
  // can call them.
  Client(const std::string& host, int port, bool tls, const std::string& caFile) {
    if (!host.empty() && std::isdigit(static_cast<unsigned char>(host[0])) != 0) {
      socket.SetAddress(host);
    } else {
      socket.SetHost(host);
    }
    socket.SetPort(port);
    socket.SetTLS(tls);
    socket.SetTLSCAFile(caFile);
    socket.OnConnect = [this](TLinkClientSocket&) { ++connects; };
    socket.OnDisconnect = [this](TLinkClientSocket&) { ++disconnects; };
    socket.OnError = [this](TLinkClientSocket&, TErrorEvent, int& code) { errors.push_back(code); };
    socket.showMessage = [this](const std::string& text) { messages.push_back(text); };
    socket.handleException = [this](const std::string& text) { messages.push_back(text); };
  }
  // The destructor body runs before the members are destroyed, so an OnDisconnect fired by this
  // close still finds disconnects alive.
  ~Client() { socket.SetActive(false); }

  // Connects and waits for the outcome; true when connected.
  bool Connect() {
    socket.SetActive(true);
    // Stops at the first of connected or an error reported. If SpinUntil gives up instead, Active
    // is still false and the call returns false just the same.
    SpinUntil([&] { return socket.Active() || !errors.empty(); });
    return socket.Active();
  }

  // A write and a read back: a request and its reply in both directions.
  void ExpectRoundTrip(const std::string& login) {
    Rows writer;
    EXPECT_EQ(socket.SendExecute(&writer, "",
                                 "INSERT INTO Users (LoginID, LastIn) VALUES ('" + login +
                                     "', '2024-01-05 10:00:00')\r\n",
                                 "", "", false),
              "");
    EXPECT_EQ(writer.affected, 1);
    Rows reader;
    EXPECT_EQ(socket.SendSelect(&reader, "", "SELECT LoginID FROM Users WHERE LoginID = '" + login + "'\r\n", -1, 0),
              "");
    EXPECT_THAT(reader.rows, HasSubstr(login));
  }

  TLinkClientSocket socket;
  // One code per OnError call, in order; tests match the list against kTLSCertificateError or
  // kTLSError. messages collects both showMessage and handleException texts, so an empty list
  // means neither fired.
  std::vector<int> errors;
  std::vector<std::string> messages;
  int connects = 0;
  int disconnects = 0;
};

// The certificates are made once for the whole suite, in one temporary folder. Each test starts
// its own server.
class TlsTest : public ::testing::Test {
 protected:
  // gtest runs this once before the first test of the suite. The objects are heap-allocated
  // because static members need them, and TearDownTestSuite deletes them in the reverse order.
  static void SetUpTestSuite() {
    folder = new TempDir;
    // The server's certificate names its address only, so that a client
    // that connects by the name "localhost" meets a name mismatch.
    serverCert = new SelfSignedCertificate(folder->Path(), "hourglide-test", "IP:127.0.0.1");
    otherCert = new SelfSignedCertificate(folder->Path(), "other", "DNS:other.example,IP:127.0.0.1");
  }
  static void TearDownTestSuite() {
    delete otherCert;
    delete serverCert;
    delete folder;
  }
  // A certificate that could not be made shows up here with its own Error text. Checking it first
  // keeps a later TLS failure from hiding the real cause.
  void SetUp() override {
    test::TestApp();
    ASSERT_EQ(serverCert->Error, "");
    ASSERT_EQ(otherCert->Error, "");
  }

  // Hands the server the test certificate and its key. A Port of 0 means the server did not start,
  // which every caller asserts before connecting.
  static std::unique_ptr<HourglideServerProcess> StartTlsServer() {
    return std::make_unique<HourglideServerProcess>(
        false, QStringList{"--tls-cert", q(serverCert->Certificate), "--tls-key", q(serverCert->Key)});
  }

  static TempDir* folder;
  static SelfSignedCertificate* serverCert;
  static SelfSignedCertificate* otherCert;
};

TempDir* TlsTest::folder = nullptr;
SelfSignedCertificate* TlsTest::serverCert = nullptr;
SelfSignedCertificate* TlsTest::otherCert = nullptr;

TEST_F(TlsTest, TrustedSelfSignedCertificateCarriesRequestsEndToEnd) {
  auto server = StartTlsServer();
  ASSERT_NE(server->Port(), 0) << server->Error();
  // Trusting the server's own certificate file makes that self-signed certificate the trust
  // anchor. Connecting by the numeric address matches the only address the certificate names.
  Client client(server->Address(), server->Port(), true, serverCert->Certificate);
  // LastErrorText is read only when an error arrived; otherwise SpinUntil ran out of time.
  ASSERT_TRUE(client.Connect()) << (client.errors.empty() ? "" : client.socket.LastErrorText());
  client.ExpectRoundTrip("tls-tester");
  EXPECT_GT(client.socket.ServerVersion(), 0.0);  // the reply to the request sent on connecting
  EXPECT_EQ(client.connects, 1);
  EXPECT_THAT(client.errors, IsEmpty());
  EXPECT_THAT(client.messages, IsEmpty());
}

TEST_F(TlsTest, CertificateThatDoesNotVerifyIsRefusedWithAClearErrorAndTheServerGoesOn) {
  auto server = StartTlsServer();
  ASSERT_NE(server->Port(), 0) << server->Error();
  struct Case {
    const char* what;
    std::string host;
    std::string caFile;
    const char* says;
    // False where the client's own trust file is unusable. Those cases are meant to fail before
    // any handshake, so the server should log nothing for them.
    bool handshakes;  // the client got as far as the server's certificate
  };
  const Case cases[] = {
      {"another certificate trusted", "127.0.0.1", otherCert->Certificate, "self-signed", true},
      {"the system's authorities trusted", "127.0.0.1", "", "self-signed", true},
      {"connected by a name the certificate does not hold", "localhost", serverCert->Certificate, "host name", true},
      {"trusted file missing", "127.0.0.1", folder->File("missing.crt"), "cannot read the certificate file", false},
      {"trusted file without a certificate", "127.0.0.1", serverCert->Key, "holds no certificate", false},
  };
  // Counts the cases the server should log as a failed handshake: 3 of the 5 below.
  int refusedHandshakes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client(c.host, server->Port(), true, c.caFile);
    EXPECT_FALSE(client.Connect());
    // Exactly one error, and the certificate one, for every case.
    EXPECT_THAT(client.errors, ElementsAre(kTLSCertificateError));
    EXPECT_THAT(client.socket.LastErrorText(), AllOf(HasSubstr("TLS"), HasSubstr(c.says)));
    EXPECT_EQ(client.connects, 0);
    // The attempt must be over, not left pending once the refusal is reported.
    EXPECT_FALSE(client.socket.Connecting());
    if (c.handshakes) ++refusedHandshakes;
  }
  // Each handshake the client broke off is in the server's log, and the
  // server serves the next client.
  EXPECT_TRUE(SpinUntil([&] {
    const std::string& log = server->Log();
    int count = 0;
    for (size_t at = log.find("TLS handshake failed"); at != std::string::npos;
         at = log.find("TLS handshake failed", at + 1))
      ++count;
    return count == refusedHandshakes;
  })) << server->Log();
  // A fresh client trusting the right certificate proves the refusals left the server serving.
  Client trusted(server->Address(), server->Port(), true, serverCert->Certificate);
  ASSERT_TRUE(trusted.Connect()) << trusted.socket.LastErrorText();
  trusted.ExpectRoundTrip("after-refusals");
}

TEST_F(TlsTest, PlainClientIsToldThatOnlyTlsIsAcceptedAndTheServerGoesOn) {
  auto server = StartTlsServer();
  ASSERT_NE(server->Port(), 0) << server->Error();
  {
    Client plain(server->Address(), server->Port(), false, "");
    plain.Connect();  // the TCP connection is made; what follows is the server's answer
    // Waits for both the close and the message. Either one alone would mean the client was not
    // told why it was dropped.
    ASSERT_TRUE(SpinUntil([&] { return !plain.socket.Active() && !plain.messages.empty(); }))
        << "the plain client was left hanging";
    EXPECT_THAT(plain.messages, ElementsAre(AllOf(HasSubstr("accepts only TLS"), HasSubstr("TLS=1"))));
    EXPECT_EQ(plain.disconnects, 1);
  }
  // Bytes that open a TLS record but are none: a failed handshake, logged.
  QTcpSocket raw;
  // A bare QTcpSocket sends bytes that TLinkClientSocket would never send.
  raw.connectToHost(q(server->Address()), static_cast<quint16>(server->Port()));
  ASSERT_TRUE(SpinUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
  raw.write(QByteArray("\x16\x03\x01\x00\x05hello, not a client hello", 30));
  // The server must drop the connection itself.
  EXPECT_TRUE(SpinUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }));
  // The server has to log both lines, the plain-traffic line and the handshake failure, for this
  // one connection.
  EXPECT_TRUE(SpinUntil([&] {
    const std::string& log = server->Log();
    return log.find("does not speak TLS") != std::string::npos &&
           log.find("TLS handshake failed") != std::string::npos;
  })) << server->Log();

  // The process is still alive after both bad clients, and the round trip below shows it still
  // answers.
  EXPECT_TRUE(server->Running());
  Client trusted(server->Address(), server->Port(), true, serverCert->Certificate);
  ASSERT_TRUE(trusted.Connect()) << trusted.socket.LastErrorText();
  trusted.ExpectRoundTrip("after-plain");
}

TEST_F(TlsTest, TlsClientAgainstAPlainServerFailsClearly) {
  // Built with no certificate arguments, so this server serves only plain connections.
  HourglideServerProcess server;
  ASSERT_NE(server.Port(), 0) << server.Error();
  Client client(server.Address(), server.Port(), true, serverCert->Certificate);
  EXPECT_FALSE(client.Connect());
  // The general TLS code, not the certificate one, because the handshake never reached a
  // certificate.
  EXPECT_THAT(client.errors, ElementsAre(kTLSError));
  EXPECT_THAT(client.socket.LastErrorText(), HasSubstr("does it accept TLS?"));
  EXPECT_TRUE(SpinUntil([&] { return server.Log().find("this server has no certificate") != std::string::npos; }))
      << server.Log();
  // A plain client afterwards shows the failed TLS attempt left the plain server usable.
  Client plain(server.Address(), server.Port(), false, "");
  ASSERT_TRUE(plain.Connect());
  plain.ExpectRoundTrip("plain-after-tls");
}

TEST_F(TlsTest, PeerThatNeverAnswersTheHandshakeEndsTheAttempt) {
  // Accepts the connection but never answers, so the client's handshake can only end by timing
  // out.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  Client client("127.0.0.1", silent.serverPort(), true, serverCert->Certificate);
  // A short handshake limit keeps the test quick, and the error then names the silence as its
  // cause.
  client.socket.TLSHandshakeTimeoutMs = 200;
  EXPECT_FALSE(client.Connect());
  EXPECT_THAT(client.errors, ElementsAre(kTLSError));
  EXPECT_THAT(client.socket.LastErrorText(), HasSubstr("no answer from the server"));
  EXPECT_FALSE(client.socket.Connecting());
}

TEST_F(TlsTest, ServerThatCannotUseItsCertificateDoesNotStart) {
  const std::string& crt = serverCert->Certificate;
  const std::string& key = serverCert->Key;
  struct Case {
    QStringList args;
    int status;
    const char* says;
  };
  // Exit status 1 means the certificate material cannot be used. Status 2 means the arguments
  // themselves are wrong: a certificate without its key.
  const Case cases[] = {
      {{"--tls-cert", q(folder->File("missing.crt")), "--tls-key", q(key)}, 1, "cannot read the TLS certificate"},
      {{"--tls-cert", q(crt), "--tls-key", q(otherCert->Key)}, 1, "does not belong to the certificate"},
      {{"--tls-cert", q(key), "--tls-key", q(key)}, 1, "cannot use the TLS certificate"},
      {{"--tls-cert", q(crt)}, 2, "--tls-cert and --tls-key go together"},
  };
  // Runs the binary directly so the test can read its exit code and stderr. Each case gets an
  // empty data folder and port 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    TempDir data;
    QProcess server;
    server.start(HOURGLIDE_SERVER_BINARY, QStringList{"--data", q(data.Path()), "--port", "0"} + c.args);
    // Fails if the process is still running after 20 s, which is the case of a server that started
    // anyway.
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(server.exitCode(), c.status);
    EXPECT_THAT(server.readAllStandardError().toStdString(), HasSubstr(c.says));
    // "listening on" must not appear in stdout, so the failing server must not have opened its
    // port before quitting.
    EXPECT_EQ(server.readAllStandardOutput().toStdString().find("listening on"), std::string::npos);
  }
}

}  // namespace
}  // namespace hourglide
