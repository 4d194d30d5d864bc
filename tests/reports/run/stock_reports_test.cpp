// The stock reports against the demo company: each prepares, and its totals
// are the sums hourglide-sql computes on the server for the same filters.
// Then the producer's own paths: what the server and the row filter get, the
// temporary table dropped on failure, a template's own Query1.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "common/date_helpers.h"
#include "reports/data/report_catalog.h"
#include "reports/data/report_filters.h"
#include "reports/data/text_table.h"
#include "reports/engine/report.h"
#include "reports/run/report_producer.h"
#include "reports/run/run_test_util.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::DemoServer;
using test::FigureBeside;
using test::TempDir;

// The stock report folder comes from HOURGLIDE_STOCK_REPORTS at build time, and every
// ReportFileName and ListReports call below resolves against it.
const std::string kStock = HOURGLIDE_STOCK_REPORTS;

// Every test shares the one DemoServer and its administrator connection. Each test gets its own
// temporary folder, datasets, ReportQueries and Report, so any producer a test builds on this
// fixture's report writes its pages here.
class StockReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DemoServer's constructor returns early, without failing, when the server did not start or
    // the socket never became active. These two asserts are what stop the test in those cases.
    ASSERT_NE(demo.process.Port(), 0) << demo.process.Error();
    ASSERT_TRUE(demo.socket.Active());
    // Temporary files go to a folder of our own, so that leftovers show.
    ASSERT_EQ(setenv("TMPDIR", temp.Path().c_str(), 1), 0);
    // ReportQueries holds both datasets by pointer, and they live as fixture members, so they
    // outlast every producer made inside a test.
    qryReports.SetLinkClientSocket(&demo.socket);
    qry1.SetLinkClientSocket(&demo.socket);
    queries.Reports = &qryReports;
    queries.General = &qry1;
    // The producer hands over a plain TDataSet, and the cast assumes it is one of the link client
    // datasets set up here.
    queries.SetStatement = [](TDataSet& q, const std::string& sql) {
      static_cast<TLinkClientDataSet&>(q).SQL().SetText(sql);
    };
    // Each call opens a new dataset named Query1 on the shared socket and passes ownership to the
    // caller.
    queries.OpenQuery = [this](const std::string& sql) {
      auto q = std::make_unique<TLinkClientDataSet>("Query1");
      q->SetLinkClientSocket(&demo.socket);
      q->SQL().SetText(sql);
      q->Open();
      return std::unique_ptr<TDataSet>(std::move(q));
    };
    // The period covers the four whole weeks before this one, ends included. If ThisMonday is day
    // 29, it runs from day 1 to day 28.
    from = test::ThisMonday() - 28;
    to = test::ThisMonday() - 1;
  }
  // TMPDIR named this fixture's own folder, so it is unset again after every test.
  void TearDown() override { unsetenv("TMPDIR"); }

  // role is the user's level letter as the cases use it ('M', 'A', 'U'). An empty employee or
  // client leaves that key unnarrowed, as the "manager, everybody" case expects.
  ReportFilters Filters(char role, const std::string& own, const std::string& employee = {},
                        const std::string& client = {}) const {
    ReportFilters filters;
    filters.SetUser(role, own);
    filters.SetPeriod(from, to);
    filters.SetEmployeeID(employee);
    filters.SetClientID(client);
    return filters;
  }

  // What hourglide-sql says the approved hours of the filters are.
  double SumOnServer(const std::string& employee, const std::string& client, const std::string& extra = {}) const {
    // COALESCE makes a period with no approved rows sum to 0 rather than NULL. Both date ends are
    // compared inclusively against FormatSQLDate text.
    std::string sql = "SELECT COALESCE(SUM(Hours), 0) FROM EmployeeTime WHERE Approved=True AND [Date] >= '" +
                      FormatSQLDate(from) + "' AND [Date] <= '" + FormatSQLDate(to) + "'";
    // IDs go in between single quotes. extra is appended verbatim after the whole condition.
    if (!employee.empty()) sql += " AND EmployeeID = '" + employee + "'";
    if (!client.empty()) sql += " AND ClientID = '" + client + "'";
    return test::FigureOf(demo.Sql(sql + extra));
  }

  // The producer calls the lambda to run the report, and EXPECT_TRUE records a failed prepare
  // without throwing. The pages are read from the fixture's report, so the producer must have been
  // built on it.
  const PreparedReport& Produce(ReportProducer& producer, const std::string& name, const ReportFilters& filters) {
    producer.Produce(ReportFileName(kStock, name), filters, [](Report& r) { EXPECT_TRUE(r.prepare()); });
    return report.prepared();
  }

  // Only regular files in the TMPDIR folder are counted. After a run, 0 means the producer removed
  // the temporary table file it wrote.
  size_t TempFiles() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) n += entry.is_regular_file();
    return n;
  }

  // This is bound when the fixture is constructed, before SetUp, and Get() starts the server only
  // on its first call.
  DemoServer& demo = DemoServer::Get();
  TempDir temp;
  TLinkClientDataSet qryReports{"qryReports"};
  TLinkClientDataSet qry1{"Qry1"};
  ReportQueries queries;
  Report report;
  TDateTime from = 0, to = 0;
};

// totalCaption is the text the grand total stands beside on the prepared page, which is what
// FigureBeside searches for.
struct Stock {
  const char* name;
  const char* totalCaption;
};
const Stock kReports[] = {
    {"Hours by Employee", "Total"},
    {"Hours by Project", "Total"},
    {"Time Detail", "Grand total"},
    {"Client Summary", "Total"},
    {"Project Hours Chart", "Total"},
};

// ListReports yields names alphabetically, not in the order of kReports.
TEST_F(StockReportsTest, TheFolderListsTheFiveStockReports) {
  std::vector<std::string> names;
  for (const ReportFile& r : ListReports(kStock)) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Client Summary", "Hours by Employee", "Hours by Project",
                                             "Project Hours Chart", "Time Detail"}));
}

TEST_F(StockReportsTest, GrandTotalsAreTheServersSums) {
  struct Case {
    const char* what;
    char role;
    std::string own, employee, client;
    std::string expectEmployee;  // whose time the report must hold
  };
  // The last case shows the role rule: a 'U' user who picked cdavis still sees only bjones's
  // hours. That is why expectEmployee, not employee, feeds SumOnServer, while an administrator's
  // pick is kept.
  const Case cases[] = {
      {"manager, everybody", 'M', "jsmith", "", "", ""},
      {"manager, one client", 'M', "jsmith", "", "ACME", ""},
      {"administrator, one employee", 'A', "Administrator", "cdavis", "", "cdavis"},
      {"plain user, narrowed whatever was chosen", 'U', "bjones", "cdavis", "", "bjones"},
  };
  for (const Case& c : cases) {
    // One server sum per case must match all five reports to within half a hundredth.
    const double expected = SumOnServer(c.expectEmployee, c.client);
    // A zero sum would let an empty report pass, so each case needs approved hours in the period.
    ASSERT_GT(expected, 0) << c.what;
    for (const Stock& s : kReports) {
      SCOPED_TRACE(std::string(c.what) + ": " + s.name);
      // A fresh producer is built for every report run.
      ReportProducer producer(report, queries);
      const PreparedReport& prepared = Produce(producer, s.name, Filters(c.role, c.own, c.employee, c.client));
      ASSERT_GT(prepared.pageCount(), 0);
      EXPECT_NEAR(FigureBeside(prepared, s.totalCaption), expected, 0.005);
      // A successful run must leave no temporary file behind in the TMPDIR folder.
      EXPECT_EQ(TempFiles(), 0u);
    }
  }
}

TEST_F(StockReportsTest, PerKeyFiguresAreTheServersSums) {
  const ReportFilters filters = Filters('M', "jsmith");
  ReportProducer producer(report, queries);
  // Unlike SumOnServer, sum has no COALESCE, so every key checked here must have approved hours.
  const std::string period = " AND [Date] >= '" + FormatSQLDate(from) + "' AND [Date] <= '" + FormatSQLDate(to) + "'";
  auto sum = [&](const std::string& condition) {
    return test::FigureOf(demo.Sql("SELECT SUM(Hours) FROM EmployeeTime WHERE Approved=True AND " + condition + period));
  };
  const double jane = sum("EmployeeID = 'jsmith'");
  const double acme = sum("ClientID = 'ACME'");
  const double web = sum("ProjectID = 'ACME-WEB'");

  // Each report labels its key rows differently: name with the ID in parentheses, "Total" plus the
  // name on a group footer, the client name alone, or the ID before the description in the chart.
  EXPECT_NEAR(FigureBeside(Produce(producer, "Hours by Employee", filters), "Jane Smith (jsmith)"), jane, 0.005);
  EXPECT_NEAR(FigureBeside(Produce(producer, "Hours by Project", filters), "Acme web shop (ACME-WEB)"), web, 0.005);
  EXPECT_NEAR(FigureBeside(Produce(producer, "Time Detail", filters), "Total Jane Smith"), jane, 0.005);
  EXPECT_NEAR(FigureBeside(Produce(producer, "Client Summary", filters), "Acme Corporation"), acme, 0.005);
  EXPECT_NEAR(FigureBeside(Produce(producer, "Project Hours Chart", filters), "ACME-WEB Acme web shop"), web, 0.005);
  // The chart itself carries the same sums.
  const PreparedReport& chart = report.prepared();
  ASSERT_EQ(chart.charts.size(), 1u);
  std::map<std::string, double> bars;
  // categories and values are parallel, so index i of one belongs to index i of the other.
  for (size_t i = 0; i < chart.charts[0].categories.size(); ++i)
    bars[chart.charts[0].categories[i]] = chart.charts[0].values[i];
  EXPECT_NEAR(bars["ACME-WEB"], web, 0.005);
}

TEST_F(StockReportsTest, StatementAndRowFilterAreTheWindows) {
  ReportFilters filters = Filters('M', "jsmith", "cdavis", "GLOBEX");
  ReportProducer producer(report, queries);
  // For Time Detail the filters are written into the statement itself, and no row filter is set.
  Produce(producer, "Time Detail", filters);
  // A second Report loads the same template only to read the SQL the producer started from.
  Report probe;
  probe.loadFromFile(ReportFileName(kStock, "Time Detail"));
  const std::string sql = ReadTemplateData(probe).SQL;
  EXPECT_EQ(producer.LastStatement(), filters.ReportStatement(sql));
  EXPECT_EQ(producer.LastRowFilter(), "");

  // Hours by Project is a timesheet template, so the server gets only the approved-rows statement
  // and the filter condition becomes the row filter. The manager's choice of cdavis and GLOBEX
  // still gives the server's sum.
  Produce(producer, "Hours by Project", filters);
  probe.loadFromFile(ReportFileName(kStock, "Hours by Project"));
  EXPECT_TRUE(ReadTemplateData(probe).Timesheet);
  EXPECT_EQ(producer.LastStatement(), ReportFilters::ApprovedStatement(ReadTemplateData(probe).SQL));
  EXPECT_EQ(producer.LastRowFilter(), filters.FilterCondition(ReadTemplateData(probe).SQL));
  EXPECT_NEAR(FigureBeside(report.prepared(), "Total"), SumOnServer("cdavis", "GLOBEX"), 0.005);
}

TEST_F(StockReportsTest, AnIDNamingAColumnIsComparedAsText) {
  // Between double quotes SQLite would read "ClientID" as the column, and
  // every row would match.
  ReportProducer producer(report, queries);
  // No client has the ID ClientID, so each total must come out as 0.
  EXPECT_NEAR(FigureBeside(Produce(producer, "Time Detail", Filters('M', "jsmith", "", "ClientID")), "Grand total"),
              0, 0.005);
  EXPECT_NEAR(FigureBeside(Produce(producer, "Hours by Employee", Filters('M', "jsmith", "", "ClientID")), "Total"), 0,
              0.005);
}

TEST_F(StockReportsTest, TheTimesheetTableIsDeletedWhenTheOutputFails) {
  ReportProducer producer(report, queries);
  const ReportFilters filters = Filters('M', "jsmith");
  std::string tableFile;
  // The callback runs after the timesheet table file exists, so exactly one temporary file is
  // counted there. The callback's exception must leave Produce unchanged, with the file gone and
  // TextTable1 closed.
  EXPECT_THROW(producer.Produce(ReportFileName(kStock, "Hours by Employee"), filters,
                                [&](Report&) {
                                  tableFile = producer.TextTable1().FileName();
                                  EXPECT_EQ(TempFiles(), 1u);
                                  throw std::runtime_error("the printer is on fire");
                                }),
               std::runtime_error);
  EXPECT_FALSE(tableFile.empty());
  EXPECT_EQ(TempFiles(), 0u);
  EXPECT_FALSE(producer.TextTable1().Active());

  // A template whose expression fails while it is prepared.
  const std::string broken = temp.Path() + "../broken-" + std::to_string(getpid()) + ".hgr";
  {
    Report r;
    r.loadFromFile(ReportFileName(kStock, "Hours by Employee"));
    // Key's text calls a function that does not exist, so prepare fails inside Produce.
    r.reportTemplate().pages()[0]->findObject("Key")->setProperty("Text", "[NoSuchFunction([Total])]");
    r.saveToFile(broken);
  }
  // This time the failure is prepare's own EReportError rather than the callback's exception, and
  // the table file must still be removed.
  EXPECT_THROW(producer.Produce(broken, filters, [](Report& r) { r.prepare(); }), EReportError);
  // The broken template sits beside the temporary folder, not in it, so it never counts toward
  // TempFiles.
  std::remove(broken.c_str());
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(StockReportsTest, AnyTemplatesQuery1GetsTheFilterCondition) {
  const std::string file = temp.Path() + "own-query.hgr";
  {
    Report r;
    r.loadFromFile(ReportFileName(kStock, "Time Detail"));
    // The template's SQL and its data band are changed so that MasterData1 reads the Query1 object
    // added on the new page.
    r.reportTemplate().setValue("SQL", "SELECT EmployeeID, [Date], Hours FROM EmployeeTime");
    r.reportTemplate().pages()[0]->findBand("MasterData1")->setProperty("DataSet", "Query1");
    r.reportTemplate().addPage("DataPage").addObject("Query", "Query1").setProperty(
        "SQL", "SELECT EmployeeID, 'x' AS EmployeeName, [Date], ClientID AS ClientName, ProjectID, TaskID, Hours, "
               "Comments FROM EmployeeTime WHERE Approved = True ORDER BY EmployeeID, [Date]");
    r.saveToFile(file);
  }
  ReportProducer producer(report, queries);
  producer.LoadAnyTemplate(file, Filters('U', "bjones"));
  // The blank in front of ORDER BY ends the part before the condition and
  // starts the part after it.
  EXPECT_EQ(report.findObject(2, "Query1")->property("SQL"),
            "SELECT EmployeeID, 'x' AS EmployeeName, [Date], ClientID AS ClientName, ProjectID, TaskID, Hours, "
            "Comments FROM EmployeeTime WHERE Approved = True  AND [EmployeeID] = 'bjones' AND [Date] >= '" +
                FormatSQLDate(from) + "' And [Date] <= '" + FormatSQLDate(to) + "' ORDER BY EmployeeID, [Date]");
  // Preparing runs Query1 with the inserted condition, so the grand total is bjones's approved
  // hours in the period.
  ASSERT_TRUE(report.prepare());
  EXPECT_NEAR(FigureBeside(report.prepared(), "Grand total"), SumOnServer("bjones", ""), 0.005);
}

}  // namespace
}  // namespace hourglide
