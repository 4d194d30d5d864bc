// The timesheet table end to end: the approved statement runs on the real
// hourglide-server through the client data set, the window's filter condition
// picks the rows on the client, and the table file comes out.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "datasets/engine/database_error.h"
#include "datasets/client/link_client_dataset.h"
#include "datasets/sql/sql_literals.h"
#include "reports/data/report_filters.h"
#include "reports/data/timesheet_table.h"
#include "serverlink/client/link_client_socket.h"
#include "support/hourglide_server_process.h"
#include "support/qt_test_app.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::HourglideServerProcess;
using test::SpinUntil;
using test::TempDir;

const std::string kDays = "DayField0\tDayField1\tDayField2\tDayField3\tDayField4\tDayField5\tDayField6\tTotal";

class TimesheetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server.Port(), 0) << server.Error();
    // Temporary files go to a folder of our own, so that leftovers show.
    ASSERT_EQ(setenv("TMPDIR", temp.Path().c_str(), 1), 0);
    ApplyHourglideSQLSettings(socket.SQLSettings());
    socket.handleException = [this](const std::string& m) { reported.push_back(m); };
    socket.OnDisconnect = [](TLinkClientSocket&) {};
    socket.OnError = [](TLinkClientSocket&, TErrorEvent, int&) {};
    socket.SetPort(server.Port());
    socket.SetActive(true);
    ASSERT_TRUE(SpinUntil([&] { return socket.Active(); }));
    ASSERT_EQ(socket.Login("Administrator", server.AdminPassword()).Result, TLoginResult::Accepted);
    qry1.SetLinkClientSocket(&socket);

    TLinkClientDataSet exec("exec");
    exec.SetLinkClientSocket(&socket);
    const char* rows[] = {
        // employee, date, hours, approved
        "'E1', '2004-01-05', 7.5, True",   // Monday
        "'E1', '2004-01-05', 0.25, True",  // Monday again
        "'E1', '2004-01-09', 8, True",     // Friday
        "'E1', '2004-01-06', 3, False",    // not approved
        "'E1', '2004-01-04', 5, True",     // before the period
        "'E1', '2004-01-12', 5, True",     // after the period
        "'E\"2', '2004-01-11', 6, True",   // Sunday, the period's last day
    };
    for (const char* row : rows) {
      exec.SQL().Assign({std::string("INSERT INTO EmployeeTime (EmployeeID, [Date], Hours, Approved) VALUES (") + row +
                         ")"});
      exec.ExecSQL();
    }
    filters.SetUser('M', "jsmith");
    filters.SetPeriod(EncodeDate(2004, 1, 5), EncodeDate(2004, 1, 11));
  }

  void TearDown() override {
    unsetenv("TMPDIR");
    EXPECT_TRUE(reported.empty()) << reported.front();
  }

  std::string Build(const std::string& sql) {
    return BuildTimesheetTable(
        qry1, [this](const std::string& text) { qry1.SQL().SetText(text); }, ReportFilters::ApprovedStatement(sql),
        filters.FilterCondition(sql));
  }

  size_t TempFiles() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) n += entry.is_regular_file();
    return n;
  }

  HourglideServerProcess server;
  TempDir temp;
  TLinkClientSocket socket;
  TLinkClientDataSet qry1{"Qry1"};
  ReportFilters filters;
  std::vector<std::string> reported;
};

TEST_F(TimesheetServerTest, ApprovedRowsOfThePeriodPerEmployee) {
  const std::string sql = "SELECT EmployeeID, [Date], Hours, Comments FROM EmployeeTime ORDER BY EmployeeID, [Date]";
  TemporaryFile file(Build(sql));
  EXPECT_EQ(TempDir::Read(file.Path()),
            "EmployeeID\tComments\t" + kDays + "\r\n"
            "E\"2\t\t6.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t6.00\r\n"  // '"' sorts before '1'
            "E1\t\t0.00\t7.75\t0.00\t0.00\t0.00\t8.00\t0.00\t15.75\r\n");
  EXPECT_FALSE(qry1.Filtered());
  EXPECT_FALSE(qry1.Active());
}

TEST_F(TimesheetServerTest, AnIDWithADoubleQuoteSelectsOnlyItsRows) {
  filters.SetEmployeeID("E\"2");
  TemporaryFile file(Build("SELECT EmployeeID, [Date], Hours FROM EmployeeTime"));
  EXPECT_EQ(TempDir::Read(file.Path()),
            "EmployeeID\t" + kDays + "\r\n"
            "E\"2\t6.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t6.00\r\n");
}

TEST_F(TimesheetServerTest, FailureLeavesNoFileAndTheFilterOff) {
  EXPECT_THROW(Build("SELECT EmployeeID, [Date], Hours FROM NoSuchTable"), EDatabaseError);
  EXPECT_FALSE(qry1.Filtered());
  EXPECT_EQ(TempFiles(), 0u);
  // A statement without the hours column fails after the rows arrived.
  EXPECT_THROW(Build("SELECT EmployeeID, [Date] FROM EmployeeTime"), EDatabaseError);
  EXPECT_FALSE(qry1.Filtered());
  EXPECT_EQ(TempFiles(), 0u);
}

}  // namespace
}  // namespace hourglide
