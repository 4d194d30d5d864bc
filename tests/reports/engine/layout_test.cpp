/*
 * Checks the layout engine: ReportPreparer turns a ReportTemplate of pages, bands and objects plus
 * a RowSource into a PreparedReport of expanded pages holding positioned items. Most cases build a
 * small template by hand, set the paper height so that a few 10 mm bands fill a page, and compare
 * the texts each page holds or the top of one text. Positions are in points, so millimetres are
 * converted with 72 / 25.4. Preparation may run two passes when page counts are printed, and
 * progress callbacks can watch or stop it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/format_settings.h"
#include "reports/engine/prepared_report.h"
#include "reports/engine/report.h"
#include "reports/engine/report_preparer.h"
#include "report_fixture.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using namespace test;

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { GuiApp(); }

  // Runs one preparation and records a failure if prepare returns false, still returning whatever
  // pages were made.
  PreparedReport prepare(ReportTemplate& t, RowSource& rows) {
    PreparedReport out;
    ReportPreparer preparer(t, &rows);
    EXPECT_TRUE(preparer.prepare(out));
    return out;
  }
  // The top of the first text on page `page` that reads `text`; -1 when none.
  static float topOf(const PreparedReport& r, int page, const std::string& text) {
    // Only text items are searched, in page order, so the first match wins; y is the top in
    // points.
    const ExpandedPage p = *r.page(page);
    for (const PreparedItem& it : p.items)
      if (it.kind == PreparedItem::Text && p.text(it) == text) return it.y;
    return -1;
  }
};

// The totals can be checked by hand: E1 is 8.00 + 7.50 = 15.50, E2 is 6.00 + 2.25 = 8.25, and the
// grand total is 23.75.
TEST_F(LayoutTest, GroupFootersCarryTheirGroupsSubtotalAndKey) {
  ReportTemplate t;
  GroupedTemplate(t);
  MemoryRowSource rows = TimeRows();
  const PreparedReport r = prepare(t, rows);
  ASSERT_EQ(r.pageCount(), 1);
  // Page order: title and column headers, then for each employee its header, its rows as date,
  // client and hours, and its footer, then the summary and the page footer.
  const std::vector<std::string> expected = {
      "Time report",   "Date",       "Hours",       "Employee E1",     "2024-01-01", "C1",
      "8.00",          "2024-01-02", "C2",          "7.50",            "Total E1: 15.50",
      "Employee E2",   "2024-01-01", "C1",          "6.00",            "2024-01-03",
      "C2",            "2.25",       "Total E2: 8.25", "Grand total: 23.75 in 4 rows", "Page 1 of 1"};
  std::vector<std::string> got = PageTexts(r, 0);
  // Dates follow the display format whatever the regional settings.
  EXPECT_EQ(got, expected);
}

TEST_F(LayoutTest, PageBreakRepeatsHeadersAndLosesNoRow) {
  ReportTemplate t;
  GroupedTemplate(t, 120);
  // 90 rows over three employees overflow one page several times, so headers must be repeated at
  // each break.
  MemoryRowSource rows = ManyRows(90, 3);
  const PreparedReport r = prepare(t, rows);
  ASSERT_GT(r.pageCount(), 3);
  for (int p = 0; p < r.pageCount(); ++p) {
    const std::vector<std::string> texts = PageTexts(r, p);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Time report") << "page " << p + 1;
    EXPECT_EQ(texts[1], "Date") << "page " << p + 1;
    EXPECT_EQ(texts[2], "Hours") << "page " << p + 1;
    // The page footer is the last text on each page and knows the final page count even on page 1.
    EXPECT_EQ(texts.back(), "Page " + std::to_string(p + 1) + " of " + std::to_string(r.pageCount()));
    // Nothing runs into the page footer.
    const ExpandedPage page = *r.page(p);
    // Every other item must end at or above the footer's top; 0.01 points allows for float
    // rounding.
    const float footerTop = topOf(r, p, texts.back());
    for (const PreparedItem& it : page.items)
      if (page.text(it) != texts.back()) EXPECT_LE(it.y + it.h, footerTop + 0.01f) << page.text(it);
  }
  // Every row once (each prints one date), every group once, one grand total.
  const std::vector<std::string> all = AllTexts(r);
  EXPECT_EQ(std::count(all.begin(), all.end(), "Grand total: 399.00 in 90 rows"), 1);
  for (const char* e : {"E1", "E2", "E3"}) EXPECT_EQ(std::count(all.begin(), all.end(), std::string("Employee ") + e), 1);
  // Dates are the only texts ten characters long with '-' at index 4, so counting them counts
  // printed rows: all 90, none lost or doubled at a break.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& s) { return s.size() == 10 && s[4] == '-'; }), 90);
}

TEST_F(LayoutTest, StretchingTextGrowsItsBandAndPushesTheNextRowDown) {
  ReportTemplate t;
  ReportPage& page = t.addPage();
  ReportBand& md = page.addBand("MasterData", "MasterData1");
  md.setProperty("Height", "5");
  // Only the comment stretches; the client text stays one line, so its top marks where each row
  // starts.
  AddText(md, "Comment", 0, 0, 20, "[Comments]").setProperty("Stretch", "true");
  AddText(md, "Client", 30, 0, 20, "[ClientID]");
  MemoryRowSource rows({"Comments", "ClientID"},
                       {{T("a long comment that wraps over several lines of its narrow box"), T("C1")},
                        {T("short"), T("C2")},
                        {T("x"), T("C3")}});
  const PreparedReport r = prepare(t, rows);
  const float first = topOf(r, 0, "C1"), second = topOf(r, 0, "C2"), third = topOf(r, 0, "C3");
  // 5 mm in points: 5 × 72 / 25.4 ≈ 14.17.
  const float nominal = 5 * 72 / 25.4f;
  // The long comment wraps over more than two lines, so the first row grows past twice its set
  // height and pushes "C2" down.
  EXPECT_GT(second - first, 2 * nominal);
  // Short texts don't stretch the band, so the next row follows at exactly the set height.
  EXPECT_NEAR(third - second, nominal, 0.01);
  // The stretched text's box holds its lines.
  const ExpandedPage p = *r.page(0);
  const auto it = std::find_if(p.items.begin(), p.items.end(), [&](const PreparedItem& i) { return p.text(i).rfind("a long", 0) == 0; });
  ASSERT_NE(it, p.items.end());
  // The stretched box is as tall as the grown row.
  EXPECT_NEAR(it->h, second - first, 0.01);
}

TEST_F(LayoutTest, BandThatDoesNotFitMovesWholeToTheNextPage) {
  ReportTemplate t;
  ReportPage& page = t.addPage();
  page.setProperty("PaperHeight", "100");  // 80 mm of room between the margins
  ReportBand& md = page.addBand("MasterData", "MasterData1");
  // Two 30 mm bands take 60 mm; a third would end at 90 mm, past the 80 mm of room, so it starts
  // page 2 whole instead of being split.
  md.setProperty("Height", "30");
  AddText(md, "Top", 0, 0, 50, "top [LINE#]");
  AddText(md, "Bottom", 0, 25, 50, "bottom [LINE#]");
  MemoryRowSource rows = ManyRows(3, 1);
  const PreparedReport r = prepare(t, rows);
  ASSERT_EQ(r.pageCount(), 2);
  EXPECT_EQ(PageTexts(r, 0), (std::vector<std::string>{"top 1", "bottom 1", "top 2", "bottom 2"}));
  EXPECT_EQ(PageTexts(r, 1), (std::vector<std::string>{"top 3", "bottom 3"}));
  // 10 mm × 72 / 25.4 ≈ 28.35 points: the moved band starts at the top margin.
  EXPECT_NEAR(topOf(r, 1, "top 3"), 10 * 72 / 25.4f, 0.01);  // at the top margin
}

TEST_F(LayoutTest, GroupHeaderIsNotLeftAloneAtThePageEnd) {
  ReportTemplate t;
  ReportPage& page = t.addPage();
  page.setProperty("PaperHeight", "100");
  ReportBand& gh = page.addBand("GroupHeader", "GroupHeader1");
  gh.setProperty("Condition", "[EmployeeID]");
  gh.setProperty("Height", "10");
  AddText(gh, "Emp", 0, 0, 50, "[EmployeeID]");
  ReportBand& md = page.addBand("MasterData", "MasterData1");
  md.setProperty("Height", "10");
  AddText(md, "Line", 0, 0, 50, "[Comments]");
  // E1 takes 10 + 6 * 10 = 70 mm; E2's header would fit (10 mm), its first row not.
  MemoryRowSource rows = ManyRows(8, 4);
  for (auto& row : rows.rows()) row[0] = T("E1");
  // Only the last two rows are E2, which leaves E1 with six rows.
  rows.rows()[6][0] = T("E2");
  rows.rows()[7][0] = T("E2");
  const PreparedReport r = prepare(t, rows);
  ASSERT_EQ(r.pageCount(), 2);
  // With KeepTogether left at its default, the E2 header moves to page 2 together with its first
  // row.
  EXPECT_EQ(PageTexts(r, 1).front(), "E2");
  // Turning it off lets the header print alone as the last text of page 1.
  gh.setProperty("KeepTogether", "false");
  // The second preparation reads from its own copy of the rows.
  MemoryRowSource again = rows;
  const PreparedReport loose = prepare(t, again);
  EXPECT_EQ(PageTexts(loose, 0).back(), "E2");
}

TEST_F(LayoutTest, NestedGroupsStartNewPagesAndReprintHeaders) {
  ReportTemplate t;
  ReportPage& page = t.addPage();
  page.setProperty("PaperHeight", "60");  // 40 mm: four 10 mm bands
  ReportBand& outer = page.addBand("GroupHeader", "Outer");
  outer.setProperty("Condition", "[EmployeeID]");
  // Each new employee starts a page, and the header prints again at the top of any page its group
  // continues on.
  outer.setProperty("StartNewPage", "true");
  outer.setProperty("ReprintOnNewPage", "true");
  outer.setProperty("Height", "10");
  AddText(outer, "Emp", 0, 0, 50, "[EmployeeID]");
  ReportBand& inner = page.addBand("GroupHeader", "Inner");
  inner.setProperty("Condition", "[ClientID]");
  // The inner group on ClientID has a zero-height header and footer, so it nests a group without
  // taking room; every row is given client "C" below.
  inner.setProperty("Height", "0");
  ReportBand& md = page.addBand("MasterData", "MasterData1");
  md.setProperty("Height", "10");
  AddText(md, "Line", 0, 0, 50, "[Comments]");
  ReportBand& innerFooter = page.addBand("GroupFooter", "InnerFooter");
  innerFooter.setProperty("Group", "Inner");
  innerFooter.setProperty("Height", "0");
  ReportBand& outerFooter = page.addBand("GroupFooter", "OuterFooter");
  outerFooter.setProperty("Group", "Outer");
  outerFooter.setProperty("Height", "10");
  // COUNT() here counts the rows of the current employee, hence "has 3".
  AddText(outerFooter, "Count", 0, 0, 50, "[EmployeeID] has [COUNT()]");
  MemoryRowSource rows = ManyRows(6, 2);
  for (auto& row : rows.rows()) row[2] = T("C");
  const PreparedReport r = prepare(t, rows);
  // A header plus three 10 mm rows fill the 40 mm, so each footer goes to a page of its own: two
  // pages per employee.
  ASSERT_EQ(r.pageCount(), 4);
  EXPECT_EQ(PageTexts(r, 0), (std::vector<std::string>{"E1", "row 1", "row 2", "row 3"}));
  // Each footer went to a page of its own below the reprinted header; E2
  // starts a page without a reprint of its own header above it.
  EXPECT_EQ(PageTexts(r, 1), (std::vector<std::string>{"E1", "E1 has 3"}));
  EXPECT_EQ(PageTexts(r, 2), (std::vector<std::string>{"E2", "row 4", "row 5", "row 6"}));
  EXPECT_EQ(PageTexts(r, 3), (std::vector<std::string>{"E2", "E2 has 3"}));
}

TEST_F(LayoutTest, TotalPagesIsRightOnEveryPageAndCancelStops) {
  ReportTemplate t;
  GroupedTemplate(t, 100);
  MemoryRowSource rows = ManyRows(60, 2);
  const PreparedReport r = prepare(t, rows);
  // Page 1's footer needs the final count, and each footer is checked against it.
  ASSERT_GT(r.pageCount(), 2);
  for (int p = 0; p < r.pageCount(); ++p)
    EXPECT_EQ(PageTexts(r, p).back(), "Page " + std::to_string(p + 1) + " of " + std::to_string(r.pageCount()));

  PreparedReport partial;
  ReportPreparer preparer(t, &rows);
  PrepareCallbacks cb;
  int calls = 0;
  // Called once per finished page with the number of pages so far; returning false stops
  // preparation.
  cb.onProgress = [&](int pages, long long) {
    ++calls;
    // After page 1 this returns true and after page 2 false, so preparation stops with two pages
    // kept, two calls made and prepare returning false.
    return pages < 2;
  };
  EXPECT_FALSE(preparer.prepare(partial, cb));
  EXPECT_EQ(partial.pageCount(), 2);
  EXPECT_EQ(calls, 2);
}

TEST_F(LayoutTest, CountedReportShowsItsPagesWhileCountingThenReplacesThem) {
  ReportTemplate t;
  GroupedTemplate(t, 100);
  // A chart over the whole report, made in both passes, kept once.
  ReportObject& chart = t.pages()[0]->findBand("ReportSummary1")->addObject("Chart", "Chart1");
  chart.setProperty("Category", "[EmployeeID]");
  chart.setProperty("Value", "[Hours]");
  MemoryRowSource rows = ManyRows(60, 2);
  PreparedReport out;
  ReportPreparer preparer(t, &rows);
  PrepareCallbacks cb;
  // Pages are built once to count them and then again to fill in "of m".
  std::vector<std::pair<int, std::string>> seen;  // page done, its footer as then shown
  cb.onProgress = [&](int pages, long long) {
    // out is read during preparation: in the first pass its page count grows with each page, in
    // the second it stays at n while pages are replaced.
    seen.emplace_back(out.pageCount(), PageTexts(out, pages - 1).back());
    return true;
  };
  ASSERT_TRUE(preparer.prepare(out, cb));
  const int n = out.pageCount();
  ASSERT_GT(n, 2);
  // One progress call per page in each pass: 2n in all.
  ASSERT_EQ(seen.size(), size_t(2 * n));
  for (int i = 0; i < n; ++i) {
    // Counting: each page is there as soon as it is made, its "Page n of m" still blank.
    EXPECT_EQ(seen[size_t(i)], std::make_pair(i + 1, std::string())) << "first pass, page " << i + 1;
    // Then each is replaced in turn, all pages staying in view.
    EXPECT_EQ(seen[size_t(n + i)], std::make_pair(n, "Page " + std::to_string(i + 1) + " of " + std::to_string(n)))
        << "second pass, page " << i + 1;
  }
  // The chart's data is gathered in both passes but stored once, with one category per employee.
  ASSERT_EQ(out.charts.size(), 1u);
  EXPECT_EQ(out.charts[0].categories, (std::vector<std::string>{"E1", "E2"}));
  int charts = 0;
  for (int p = 0; p < n; ++p) {
    const std::shared_ptr<const ExpandedPage> page = out.page(p);
    // A single item pointing at chart 0 shows the chart wasn't placed again in the second pass.
    for (const PreparedItem& it : page->items) charts += it.kind == PreparedItem::Chart && it.ref == 0;
  }
  EXPECT_EQ(charts, 1);
}

TEST_F(LayoutTest, CrossTableTotalsAndSpreadOverPages) {
  ReportTemplate t;
  ReportPage& page = t.addPage();
  // A zero-height data band reads the rows but prints nothing, so only the cross table's cells
  // appear.
  page.addBand("MasterData", "MasterData1").setProperty("Height", "0");
  ReportBand& sum = page.addBand("ReportSummary", "ReportSummary1");
  sum.setProperty("Height", "0");
  ReportObject& x = sum.addObject("CrossTable", "Cross1");
  x.setProperty("RowField", "[EmployeeID]");
  x.setProperty("ColumnField", "[ClientID]");
  x.setProperty("CellField", "[Hours]");
  x.setProperty("DisplayFormat", "0.00");
  MemoryRowSource rows = TimeRows();
  const PreparedReport r = prepare(t, rows);
  ASSERT_EQ(r.pageCount(), 1);
  // Row, column and grand totals: C1 is 8.00 + 6.00 = 14.00, C2 is 7.50 + 2.25 = 9.75, and the
  // corner holds 23.75; the first cell is the empty corner header.
  EXPECT_EQ(PageTexts(r, 0), (std::vector<std::string>{"", "C1", "C2", "Total",        //
                                                       "E1", "8.00", "7.50", "15.50",   //
                                                       "E2", "6.00", "2.25", "8.25",    //
                                                       "Total", "14.00", "9.75", "23.75"}));
  // Wider than the paper: columns continue on the next page, row headers repeated.
  x.setProperty("CellWidth", "70");
  // A new row source for the second preparation.
  MemoryRowSource again = TimeRows();
  const PreparedReport wide = prepare(t, again);
  ASSERT_EQ(wide.pageCount(), 2);
  EXPECT_EQ(PageTexts(wide, 0)[1], "C1");
  // Page 2 holds only the total column, with the corner and row headers repeated to its left.
  EXPECT_EQ(PageTexts(wide, 1), (std::vector<std::string>{"", "Total", "E1", "15.50", "E2", "8.25", "Total", "23.75"}));
}

TEST_F(LayoutTest, CrossTableStandsBesideTheBandsOtherObjects) {
  // A chart on the left, its figures from 20 mm on its right: the table starts
  // at its own top in the band, and the report goes on below the taller one.
  ReportTemplate t;
  ReportPage& page = t.addPage();
  page.setProperty("TopMargin", "10");
  page.addBand("MasterData", "MasterData1").setProperty("Height", "0");
  ReportBand& sum = page.addBand("ReportSummary", "ReportSummary1");
  sum.setProperty("Height", "60");
  // The chart fills the band's full 60 mm height.
  ReportObject& c = sum.addObject("Chart", "Chart1");
  c.setProperty("Width", "80");
  c.setProperty("Height", "60");
  c.setProperty("Category", "[ClientID]");
  ReportObject& x = sum.addObject("CrossTable", "Cross1");
  x.setProperty("Left", "100");
  // Top 20 in a band that starts at the 10 mm top margin puts the table at 30 mm.
  x.setProperty("Top", "20");
  x.setProperty("CellWidth", "15");
  x.setProperty("RowField", "[EmployeeID]");
  x.setProperty("ColumnField", "[ClientID]");
  x.setProperty("CellField", "[Hours]");
  // The child band prints after the summary, so its top is 10 + 60 = 70 mm, below the chart, which
  // is the taller of the two.
  AddText(page.addBand("Child", "After"), "Below", 0, 0, 50, "below");
  sum.setProperty("Child", "After");
  MemoryRowSource rows = TimeRows();
  const PreparedReport r = prepare(t, rows);
  ASSERT_EQ(r.pageCount(), 1);
  const float mm = 72 / 25.4f;
  // Starts high so that min finds the topmost table text; "below" is tracked on its own.
  float tableTop = 1e9f, below = 0;
  const std::shared_ptr<const ExpandedPage> page0 = r.page(0);
  for (const PreparedItem& it : page0->items) {
    if (it.kind != PreparedItem::Text) continue;
    if (page0->text(it) == "below") below = it.y;
    else tableTop = std::min(tableTop, it.y);
  }
  // 0.5 points of tolerance.
  EXPECT_NEAR(tableTop, 30 * mm, 0.5);
  EXPECT_NEAR(below, 70 * mm, 0.5);
}

TEST_F(LayoutTest, ChartCollectsItsColumnPerCategory) {
  ReportTemplate t;
  ReportPage& page = t.addPage();
  page.addBand("MasterData", "MasterData1").setProperty("Height", "0");
  ReportBand& sum = page.addBand("ReportSummary", "ReportSummary1");
  sum.setProperty("Height", "60");
  ReportObject& c = sum.addObject("Chart", "Chart1");
  c.setProperty("Category", "[ClientID]");
  c.setProperty("Value", "[Hours]");
  c.setProperty("ChartType", "Pie");
  MemoryRowSource rows = TimeRows();
  const PreparedReport r = prepare(t, rows);
  ASSERT_EQ(r.charts.size(), 1u);
  EXPECT_EQ(r.charts[0].type, ChartData::Pie);
  EXPECT_EQ(r.charts[0].categories, (std::vector<std::string>{"C1", "C2"}));
  // Hours are summed per client: C1 is 8 + 6 = 14 and C2 is 7.5 + 2.25 = 9.75.
  EXPECT_EQ(r.charts[0].values, (std::vector<double>{14, 9.75}));
}

TEST_F(LayoutTest, ColumnsFillDownThenAcross) {
  ReportTemplate t;
  ReportPage& page = t.addPage();
  page.setProperty("PaperHeight", "50");  // 30 mm: three rows per column
  page.setProperty("Columns", "2");
  ReportBand& md = page.addBand("MasterData", "MasterData1");
  md.setProperty("Height", "10");
  AddText(md, "Line", 0, 0, 50, "[LINE#]");
  // Seven rows: six fill both columns of page 1, the seventh goes to page 2.
  MemoryRowSource rows = ManyRows(7, 1);
  const PreparedReport r = prepare(t, rows);
  ASSERT_EQ(r.pageCount(), 2);
  EXPECT_EQ(PageTexts(r, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  // Row 4 starts the second column at the same height as row 1.
  EXPECT_FLOAT_EQ(topOf(r, 0, "4"), topOf(r, 0, "1"));
  // items[3] is "4"; the second column starts more than 200 points to the right.
  EXPECT_GT(r.page(0)->items[3].x, r.page(0)->items[0].x + 200);
}

TEST_F(LayoutTest, TemplateFaultsNameTheObject) {
  // Each case builds a faulty template and expects a message naming the object; an expression
  // inside a text is quoted without its brackets.
  const std::pair<std::function<void(ReportTemplate&)>, const char*> cases[] = {
      {[](ReportTemplate&) {}, "The report template has no page to print"},
      {[](ReportTemplate& t) { AddText(t.addPage().addBand("MasterData", "M"), "Text7", 0, 0, 10, "[1 +]"); },
       "Text7: error in expression \"1 +\": unexpected end at 4"},
      {[](ReportTemplate& t) { AddText(t.addPage().addBand("MasterData", "M"), "Text8", 0, 0, 10, "[Nope]"); },
       "Text8: error in expression \"Nope\": unknown field 'Nope'"},
      {[](ReportTemplate& t) { t.addPage().addBand("GroupHeader", "G1"); }, "G1: a group header needs a Condition"},
      {[](ReportTemplate& t) {
         ReportPage& p = t.addPage();
         p.addBand("MasterData", "M");
         p.addBand("GroupFooter", "F1").setProperty("Group", "Nope");
       },
       "F1: no group header named 'Nope'"},
      {[](ReportTemplate& t) {
         ReportPage& p = t.addPage();
         p.addBand("MasterData", "M").setProperty("DataSet", "Query9");
       },
       "M: no data set 'Query9'"},
  };
  for (const auto& [build, message] : cases) {
    SCOPED_TRACE(message);
    ReportTemplate t;
    build(t);
    MemoryRowSource rows = TimeRows();
    PreparedReport out;
    try {
      // Template errors are thrown as EReportError from prepare, not returned as false.
      ReportPreparer(t, &rows).prepare(out);
      ADD_FAILURE() << "no error";
    } catch (const EReportError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST_F(LayoutTest, MasterDataReadsANamedQueryThroughTheCallback) {
  ReportTemplate t;
  GroupedTemplate(t);
  t.pages()[0]->findBand("MasterData1")->setProperty("DataSet", "Query1");
  // The named query object has to exist in the template; its SQL text is what the callback
  // receives.
  t.findObject(2, "Query1")->setProperty("SQL", "SELECT 1");
  MemoryRowSource rows = TimeRows();
  std::string sql;
  Report report;
  // The template goes through save and load, so the DataSet and SQL settings must survive that
  // round trip.
  report.reportTemplate().loadFromString(t.saveToString());
  // The callback gets the query's name and SQL and returns the rows the master band reads.
  report.OnOpenQuery = [&](const std::string& name, const std::string& text) -> RowSource* {
    sql = name + ": " + text;
    return &rows;
  };
  ASSERT_TRUE(report.prepare());
  EXPECT_EQ(sql, "Query1: SELECT 1");
  const std::vector<std::string> all = AllTexts(report.prepared());
  EXPECT_NE(std::find(all.begin(), all.end(), "Grand total: 23.75 in 4 rows"), all.end());
}

}  // namespace
}  // namespace hourglide
