// The report window's filter logic: condition and statement texts, role
// narrowing, the lists a template enables, the default period.
#include "reports/data/report_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "datasets/engine/engine_test_util.h"

namespace hourglide {
namespace {

using ::testing::ElementsAre;

// Names all four ID columns besides Date and Hours, so each of the four chosen IDs can turn into a
// condition; the other cases narrow or change the column list against this.
const std::string kAll = "SELECT EmployeeID, Date, ClientID, ProjectID, TaskID, Hours FROM EmployeeTime";
// The period condition that ExamplePeriod's dates produce: both bounds are inclusive and written
// as dates only.
const std::string kPeriod = "[Date] >= '2004-01-05' And [Date] <= '2004-01-11'";

// Role 'A' is one of the two roles the narrowing cases show are not narrowed, so an employee
// chosen with SetEmployeeID is used as it stands.
ReportFilters ExamplePeriod(char role = 'A', const std::string& own = "admin") {
  ReportFilters filters;
  filters.SetUser(role, own);
  // The end carries a time of day, 17:30, yet kPeriod shows only '2004-01-11': the condition keeps
  // the date part alone.
  filters.SetPeriod(EncodeDate(2004, 1, 5), EncodeDateTime(2004, 1, 11, 17, 30, 0));
  return filters;
}

TEST(ReportFiltersTest, FilterConditionForTheExamplePeriod) {
  struct Case {
    const char* what;
    std::string sql;
    std::string employee, client, project, task;
    std::string expected;
  };
  // Each case gives the SQL text that the columns are looked up in, the four IDs (empty means no
  // filter) and the whole expected condition. The conditions come in employee, client, project,
  // task order and the period always comes last. In the last case the task ID tries to close its
  // literal and add an OR, but every inner double quote is doubled, so it stays one literal.
  const std::vector<Case> cases = {
      {"no filter", kAll, "", "", "", "", kPeriod},
      {"employee", kAll, "E1", "", "", "", "[EmployeeID] = \"E1\" AND " + kPeriod},
      {"client", kAll, "", "C1", "", "", "[ClientID] = \"C1\" AND " + kPeriod},
      {"project", kAll, "", "", "P1", "", "[ProjectID] = \"P1\" AND " + kPeriod},
      {"task", kAll, "", "", "", "T1", "[TaskID] = \"T1\" AND " + kPeriod},
      {"all four, in this order", kAll, "E1", "C1", "P1", "T1",
       "[EmployeeID] = \"E1\" AND [ClientID] = \"C1\" AND [ProjectID] = \"P1\" AND [TaskID] = \"T1\" AND " + kPeriod},
      {"columns the SQL does not name are not filtered",
       "SELECT EmployeeID, Date, Hours FROM EmployeeTime", "E1", "C1", "P1", "T1",
       "[EmployeeID] = \"E1\" AND " + kPeriod},
      {"column names are matched case-sensitively", "SELECT clientid, Date, Hours FROM EmployeeTime", "", "C1", "",
       "", kPeriod},
      {"a double quote in an ID is doubled", kAll, "E\"1", "", "", "\" OR \"\"=\"",
       "[EmployeeID] = \"E\"\"1\" AND [TaskID] = \"\"\" OR \"\"\"\"=\"\"\" AND " + kPeriod},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object per case, so IDs set in an earlier case cannot carry over.
    ReportFilters filters = ExamplePeriod();
    filters.SetEmployeeID(c.employee);
    filters.SetClientID(c.client);
    filters.SetProjectID(c.project);
    filters.SetTaskID(c.task);
    EXPECT_EQ(filters.FilterCondition(c.sql), c.expected);
  }
}

// Every role other than 'A' and 'M' is narrowed, including the null character and an unknown
// letter.
TEST(ReportFiltersTest, PlainUserIsAlwaysNarrowedToTheOwnID) {
  const std::string noEmployee = "SELECT ClientID, Date, Hours FROM EmployeeTime";
  for (char role : {'U', '\0', 'x'}) {
    SCOPED_TRACE(role);
    ReportFilters filters = ExamplePeriod(role, "bjones");
    filters.SetEmployeeID("jsmith");  // whatever was chosen
    EXPECT_TRUE(filters.EmployeeNarrowed());
    EXPECT_EQ(filters.EmployeeID(), "bjones");
    // This SQL has no EmployeeID column, yet the own ID is still added. Narrowing does not depend
    // on the column being named, unlike a chosen ID in the first table, which drops out in that
    // case.
    EXPECT_EQ(filters.FilterCondition(noEmployee), "[EmployeeID] = \"bjones\" AND " + kPeriod);
    // The employee list stays off although kAll names the column, because a narrowed user cannot
    // pick another employee.
    EXPECT_FALSE(filters.ListsEnabledBy(kAll).Employee);
  }
  for (char role : {'A', 'M'}) {
    ReportFilters filters = ExamplePeriod(role, "jsmith");
    EXPECT_FALSE(filters.EmployeeNarrowed());
    // With no employee chosen, 'A' and 'M' get the period alone.
    EXPECT_EQ(filters.FilterCondition(noEmployee), kPeriod);
  }
}

TEST(ReportFiltersTest, ListsEnabledByTheTemplatesSqlText) {
  // Role 'M' keeps narrowing from turning the employee list off, so only the SQL text decides.
  const ReportFilters filters = ExamplePeriod('M');
  // TaskID appears only in the WHERE clause, yet it still enables the task list: the whole text is
  // searched, not just the select list.
  auto lists = filters.ListsEnabledBy("SELECT EmployeeID, Date, Hours FROM EmployeeTime WHERE TaskID <> ''");
  EXPECT_TRUE(lists.Employee);
  EXPECT_FALSE(lists.Client);
  EXPECT_FALSE(lists.Project);
  EXPECT_TRUE(lists.Task);
  // The match is case-sensitive: "employeeid" and "clientID" enable nothing, while "ProjectID"
  // enables its list.
  lists = filters.ListsEnabledBy("SELECT employeeid, clientID, ProjectID FROM EmployeeTime");
  EXPECT_FALSE(lists.Employee);
  EXPECT_FALSE(lists.Client);
  EXPECT_TRUE(lists.Project);
  EXPECT_FALSE(lists.Task);
}

TEST(ReportFiltersTest, ApprovedAndReportStatements) {
  ReportFilters filters = ExamplePeriod();
  filters.SetClientID("C1");
  const std::string ordered = "SELECT ClientID, Date, Hours FROM EmployeeTime ORDER BY ClientID";
  // ApprovedStatement is static and adds only the Approved condition, placing it before ORDER BY.
  // The two blanks before WHERE are part of the expected text.
  EXPECT_EQ(ReportFilters::ApprovedStatement(ordered),
            "SELECT ClientID, Date, Hours FROM EmployeeTime  WHERE Approved=True ORDER BY ClientID");
  // ReportStatement adds Approved, then the filter condition, but the server form writes IDs as
  // single-quoted literals where FilterCondition uses double quotes.
  EXPECT_EQ(filters.ReportStatement(ordered),
            "SELECT ClientID, Date, Hours FROM EmployeeTime  WHERE Approved=True  AND [ClientID] = 'C1' AND " +
                kPeriod + " ORDER BY ClientID");
  // An existing WHERE keeps its own condition, and the new ones are ANDed after it, ahead of GROUP
  // BY.
  EXPECT_EQ(filters.ReportStatement("SELECT ClientID, SUM(Hours) FROM EmployeeTime WHERE Hours > 0 GROUP BY ClientID"),
            "SELECT ClientID, SUM(Hours) FROM EmployeeTime WHERE Hours > 0  AND Approved=True  AND [ClientID] = 'C1' "
            "AND " + kPeriod + " GROUP BY ClientID");
  // "SELECT *" names no ID column, so the client ID drops out and only Approved and the period
  // remain.
  EXPECT_EQ(filters.ReportStatement("SELECT * FROM EmployeeTime"),
            "SELECT * FROM EmployeeTime WHERE Approved=True AND " + kPeriod);
  // The server gets the IDs as text literals: a double-quoted ID that names a
  // column would be read as that column.
  filters.SetClientID("Hours");
  // The apostrophe shows that a single quote is doubled in the server form.
  filters.SetEmployeeID("O'Neil");
  EXPECT_EQ(filters.ReportStatement("SELECT EmployeeID, ClientID FROM EmployeeTime"),
            "SELECT EmployeeID, ClientID FROM EmployeeTime WHERE Approved=True AND [EmployeeID] = 'O''Neil' AND "
            "[ClientID] = 'Hours' AND " + kPeriod);
  // The client-side form of the same filters uses double quotes, so the apostrophe needs no
  // doubling there.
  EXPECT_EQ(filters.FilterCondition("SELECT EmployeeID, ClientID FROM EmployeeTime"),
            "[EmployeeID] = \"O'Neil\" AND [ClientID] = \"Hours\" AND " + kPeriod);
}

// firstDay counts from Sunday as 0, so 1 is Monday and 6 is Saturday. For example, Wednesday 7
// January at 13:00 with firstDay 1 steps back two days to Monday the 5th, drops the time, and ends
// on the 11th.
TEST(ReportFiltersTest, DefaultPeriodIsTheCurrentWeek) {
  struct Case {
    int firstDay;
    TDateTime today;
    TDateTime from;
  };
  const Case cases[] = {
      {1, EncodeDateTime(2004, 1, 7, 13, 0, 0), EncodeDate(2004, 1, 5)},  // Wednesday, weeks from Monday
      {1, EncodeDate(2004, 1, 5), EncodeDate(2004, 1, 5)},                // the first day itself
      {1, EncodeDate(2004, 1, 11), EncodeDate(2004, 1, 5)},               // the last day
      {0, EncodeDate(2004, 1, 7), EncodeDate(2004, 1, 4)},                // weeks from Sunday
      {6, EncodeDate(2004, 1, 2), EncodeDate(2003, 12, 27)},              // from Saturday, across the year
  };
  for (const Case& c : cases) {
    ReportFilters filters;
    filters.SetDefaultPeriod(c.firstDay, c.today);
    EXPECT_EQ(filters.DateFrom(), c.from);
    // DateTo is always six days after DateFrom: a seven-day period with both ends included.
    EXPECT_EQ(filters.DateTo(), c.from + 6);
  }
}

TEST(ReportFiltersTest, FilterConditionWorksAsTheRowFilterOfADataSet) {
  // The timesheet report applies the condition on the client: double-quoted
  // IDs and date texts must mean what they say there.
  auto rows = test::MakeDataSet({{"EmployeeID", ftString, 10}, {"Date", ftDate}, {"Hours", ftFloat}},
                                {{"E\"1", Variant::FromDateTime(EncodeDate(2004, 1, 4)), 1.0},
                                 {"E\"1", Variant::FromDateTime(EncodeDate(2004, 1, 5)), 2.0},
                                 {"E\"1", Variant::FromDateTime(EncodeDate(2004, 1, 11)), 3.0},
                                 {"E\"1", Variant::FromDateTime(EncodeDate(2004, 1, 12)), 4.0},
                                 {"E2", Variant::FromDateTime(EncodeDate(2004, 1, 6)), 5.0}});
  ReportFilters filters = ExamplePeriod();
  filters.SetEmployeeID("E\"1");
  // The rows of the 4th and the 12th fall outside the period and E2 has another ID, so hours 2 and
  // 3 remain. This shows both bounds are inclusive and the doubled quote matches the literal E"1.
  rows->SetFilter(filters.FilterCondition("SELECT EmployeeID, Date, Hours FROM EmployeeTime"));
  rows->SetFiltered(true);
  EXPECT_THAT(test::Values(*rows, "Hours"), ElementsAre("2", "3"));
}

TEST(ReportFiltersTest, QueryObjectRewrite) {
  const std::string c = "[Date] >= '2004-01-05'";
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT * FROM T", "SELECT * FROM T WHERE " + c},
      {"SELECT * FROM T ORDER BY A", "SELECT * FROM T WHERE " + c + " ORDER BY A"},
      {"SELECT * FROM T WHERE B=1", "SELECT * FROM T WHERE B=1 AND " + c},
      {"select a from t where b=1 group by a order by a", "select a from t where b=1  AND " + c + " group by a order by a"},
      {"SELECT A FROM T HAVING COUNT(*) > 1", "SELECT A FROM T WHERE " + c + " HAVING COUNT(*) > 1"},
  };
  // When there is no WHERE, one is inserted before ORDER BY or HAVING, or at the end. An existing
  // WHERE, even in lower case, gets an AND before GROUP BY, and there the inserted text brings a
  // second blank.
  for (const auto& [statement, expected] : cases) EXPECT_EQ(AddQueryCondition(statement, c), expected) << statement;
}

}  // namespace
}  // namespace hourglide
