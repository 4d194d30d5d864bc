// hourglide-sql end to end: the real program against the real server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/hourglide_server_process.h"
#include "support/reserved_port.h"
#include "support/tls_certificate.h"
#include "tools/sql_run.h"

namespace hourglide {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using test::SqlRun;

// Every run gets HOURGLIDE_PASSWORD "admin" unless a case passes another password or nullptr for
// none.
SqlRun runSql(const QStringList& args, const std::string& input = {}, const char* password = "admin") {
  return test::RunSql(args, input, password);
}

// Each test gets its own demo server with a fresh data folder, stopped when the fixture is
// destroyed.
class HourglideSqlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(server.Port(), 0) << server.Error(); }
  // Logged in as the demo's Administrator unless the arguments name a user.
  QStringList at(QStringList args) const {
    // at({"-c", "SELECT 1"}) gives --host A --port P --user Administrator -c SELECT 1; --anonymous
    // only keeps the --user from being added and is removed, so it never reaches the program.
    QStringList all{"--host", QString::fromStdString(server.Address()), "--port", QString::number(server.Port())};
    if (!args.contains("--user") && !args.contains("--anonymous")) all << "--user" << "Administrator";
    args.removeAll("--anonymous");
    return all + args;
  }
  test::HourglideServerProcess server{true};
};

// The demo's four clients come out as an aligned table whose header begins with the ClientID
// column, ended by the row count.
TEST_F(HourglideSqlTest, SelectPrintsTheDemoClients) {
  const SqlRun r = runSql(at({"-c", "SELECT * FROM Clients"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, StartsWith(" ClientID | Name"));
  EXPECT_THAT(r.out, AllOf(HasSubstr("ACME"), HasSubstr("Acme Corporation"), HasSubstr("Globex Inc."),
                           HasSubstr("Initech"), HasSubstr("(4 rows)")));
}

TEST_F(HourglideSqlTest, BadStatementExitsOneWithTheServerMessage) {
  // The second of three statements fails, so the run stops there with status 1 and the server's
  // text after the LINK SERVER ERROR prefix.
  const SqlRun r = runSql(at({"-c", "SELECT * FROM Clients", "-c", "SELECT * FROM NoSuchTable", "-c",
                           "SELECT * FROM Employees"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, AllOf(StartsWith("hourglide-sql: [LINK SERVER ERROR]"), HasSubstr("NoSuchTable")));
  // the statements before ran, the ones after did not
  EXPECT_THAT(r.out, HasSubstr("(4 rows)"));
  // EmployeeID would head the third statement's table, so its absence shows that statement never
  // ran.
  EXPECT_THAT(r.out, Not(HasSubstr("EmployeeID")));
}

TEST_F(HourglideSqlTest, StatementsFromStdinAndCsv) {
  // Statements come from standard input, one per line, with blank and comment lines skipped; the
  // INSERT prints nothing, and Active, not given in it, comes back as True.
  const SqlRun r = runSql(at({"--csv"}),
                       "INSERT INTO Clients (ClientID, Name) VALUES ('NEW', 'New, \"Quoted\" Ltd')\n"
                       "\n-- a comment\n"
                       "SELECT ClientID, Name, Active FROM Clients WHERE ClientID = 'NEW'\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The name with a comma and quotes is wrapped in quotes with each inner quote doubled, and each
  // line ends in CRLF.
  EXPECT_EQ(r.out, "ClientID,Name,Active\r\nNEW,\"New, \"\"Quoted\"\" Ltd\",True\r\n");
}

TEST_F(HourglideSqlTest, WithAndValuesQueriesPrintTheirRows) {
  // Statements that begin with WITH, VALUES or a comment still print rows; the unnamed VALUES
  // column is headed column1, and each result prints its own header.
  const SqlRun r = runSql(at({"--csv", "-c", "WITH c AS (SELECT ClientID FROM Clients) SELECT COUNT(*) AS N FROM c",
                              "-c", "VALUES (7)", "-c", "/* note */ select 8 AS E"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N\r\n4\r\ncolumn1\r\n7\r\nE\r\n8\r\n");
}

TEST_F(HourglideSqlTest, OptionsFile) {
  const SqlRun r = runSql(at({"--options"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("[Options]"));
}

TEST_F(HourglideSqlTest, LoginWithUserAndPassword) {
  struct Case {
    const char* user;
    const char* password;
    int status;
    const char* err;
  };
  // A refused login ends with status 2 and the server's reason; ewilson's refusal reads the same
  // as an unknown ID's.
  const Case cases[] = {
      {"bjones", "bob", 0, ""},
      {"bjones", "wrong", 2, "hourglide-sql: login refused: Password incorrect.\n"},
      {"nobody", "bob", 2, "hourglide-sql: login refused: Invalid LoginID.\n"},
      {"ewilson", "eve", 2, "hourglide-sql: login refused: Invalid LoginID.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const SqlRun r = runSql(at({"--user", c.user, "-c", "SELECT count(*) AS n FROM EmployeeTime"}), {}, c.password);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  // Without a password to use, nothing is sent.
  SqlRun r = runSql(at({"--user", "bjones", "-c", "SELECT 1"}), {}, nullptr);
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("HOURGLIDE_PASSWORD"));
  // Without a login only what the login dialog needs runs.
  r = runSql(at({"--anonymous", "-c", "SELECT * FROM Clients", "-c", "SELECT * FROM EmployeeTime"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("(4 rows)"));
  EXPECT_THAT(r.err, HasSubstr("a login is needed"));
}

TEST(HourglideSql, RefusedConnectionAndUsage) {
  test::ReservedPort refusing;
  const int port = refusing.port();
  ASSERT_NE(port, 0);
  SqlRun r = runSql({"--port", QString::number(port), "-c", "SELECT 1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot connect to 127.0.0.1:" + std::to_string(port) + ": connection refused"));

  r = runSql({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, StartsWith("Usage: hourglide-sql"));
  // A bad option value or an unknown option is a usage error with status 2.
  r = runSql({"--port", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("--port"));
  r = runSql({"--bogus"});
  EXPECT_EQ(r.status, 2);
}

TEST(HourglideSqlTlsTest, TrustedCertificateRunsStatementsOthersAreRefusedClearly) {
  test::TempDir certs;
  const test::SelfSignedCertificate cert(certs.Path(), "hourglide-test", "DNS:localhost,IP:127.0.0.1");
  ASSERT_EQ(cert.Error, "");
  test::HourglideServerProcess server(true, {"--tls-cert", QString::fromStdString(cert.Certificate), "--tls-key",
                                             QString::fromStdString(cert.Key)});
  ASSERT_NE(server.Port(), 0) << server.Error();
  const QStringList at{"--host", QString::fromStdString(server.Address()), "--port", QString::number(server.Port())};

  // --cacert makes the tool trust this certificate, so the TLS connection runs the statement, here
  // without any login.
  SqlRun r = runSql(at + QStringList{"--cacert", QString::fromStdString(cert.Certificate), "-c",
                                     "SELECT ClientID FROM Clients"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, AllOf(HasSubstr("ACME"), HasSubstr("(4 rows)")));

  // The system's authorities do not know a self-signed certificate.
  r = runSql(at + QStringList{"--tls", "-c", "SELECT ClientID FROM Clients"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, AllOf(StartsWith("hourglide-sql: cannot connect to"), HasSubstr("certificate"),
                           HasSubstr("not trusted")));
  EXPECT_EQ(r.out, "");

  // Without --tls or --cacert the tool connects in plain text, which a TLS-only server refuses
  // with its own message.
  r = runSql(at + QStringList{"-c", "SELECT ClientID FROM Clients"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("This server accepts only TLS connections"));
  EXPECT_EQ(r.out, "");

  // --cacert without its file is a usage error.
  r = runSql({"--cacert"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace hourglide
