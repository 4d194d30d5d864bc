// The data link over a real in-memory data set of the system.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/date_time.h"
#include "datasets/engine/link_dataset.h"
#include "reports/engine/dataset_row_source.h"
#include "reports/engine/report.h"
#include "report_fixture.h"

namespace hourglide {
namespace {

using namespace test;

// Builds a five-field link data set with two employees and two rows each, so the grouped
// template's totals can be checked by hand: E1 is 8.0 + 7.5 = 15.50, E2 is 6.0 + 2.25 = 8.25, and
// the grand total is 23.75 over 4 rows.
TEST(DataSetLinkTest, GroupedReportOverALinkDataSet) {
  GuiApp();
  TLinkDataSet ds("qryReports");
  ds.AddFieldDefinition("EmployeeID", ftString, 20);
  ds.AddFieldDefinition("Date", ftDate, 0);
  ds.AddFieldDefinition("ClientID", ftString, 20);
  ds.AddFieldDefinition("Hours", ftFloat, 0);
  ds.AddFieldDefinition("Comments", ftString, 100);
  ds.Open();
  ds.AppendRecord({Variant("E1"), Variant(EncodeDate(2024, 1, 1)), Variant("C1"), Variant(8.0), Variant("a")});
  ds.AppendRecord({Variant("E1"), Variant(EncodeDate(2024, 1, 2)), Variant("C2"), Variant(7.5), Variant("b")});
  ds.AppendRecord({Variant("E2"), Variant(EncodeDate(2024, 1, 1)), Variant("C1"), Variant(6.0), Variant()});
  ds.AppendRecord({Variant("E2"), Variant(EncodeDate(2024, 1, 3)), Variant("C2"), Variant(2.25), Variant("d")});
  ds.Last();  // the link starts from the first row whatever the cursor

  DataSetRowSource link(&ds);
  // Field names come back in the order they were defined, not sorted.
  EXPECT_EQ(link.fieldNames(), (std::vector<std::string>{"EmployeeID", "Date", "ClientID", "Hours", "Comments"}));
  Report report;
  GroupedTemplate(report.reportTemplate());
  // Qualifies the client field with the data set's name, so a printed "C2" shows that a
  // name-qualified field reference resolves through the link.
  report.reportTemplate().pages()[0]->findObject("FClient")->setProperty("Text", "[qryReports.\"ClientID\"]");
  report.setDataSource(&link, link.name());
  ASSERT_TRUE(report.prepare());
  const std::vector<std::string> all = AllTexts(report.prepared());
  for (const char* s : {"Total E1: 15.50", "Total E2: 8.25", "Grand total: 23.75 in 4 rows", "2024-01-03", "C2"})
    EXPECT_NE(std::find(all.begin(), all.end(), s), all.end()) << s;
  // Typed values reach the exports: the hours are numbers, the dates dates.
  const ExpandedPage p = *report.prepared().page(0);
  // Each of the four rows prints one hours value and one date, so exactly four items of each kind
  // are expected.
  int numbers = 0, dates = 0;
  for (const PreparedItem& it : p.items) {
    numbers += it.valueKind == PreparedItem::Number;
    dates += it.valueKind == PreparedItem::Date;
  }
  EXPECT_EQ(numbers, 4);
  EXPECT_EQ(dates, 4);

  // With the data set closed, preparing again must throw an error that names the data set rather
  // than print an empty report.
  ds.Close();
  try {
    report.prepare();
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_EQ(std::string(e.what()), "qryReports: the data set is not open");
  }
}

}  // namespace
}  // namespace hourglide
