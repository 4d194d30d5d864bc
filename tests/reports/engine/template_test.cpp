/*
 * Tests the template model on three fronts. Object properties are read and written by name without
 * regard to case, with errors that name the object and the form expected. A template saved and
 * loaded again must prepare the same pages, and those prepared pages must survive their own file.
 * Broken template XML must be reported with its file name and line while leaving the template as
 * it was. SamePages is the equality used to compare prepared reports.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "reports/engine/report.h"
#include "reports/engine/report_preparer.h"
#include "report_fixture.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using namespace test;

// Styles are compared as a whole; each page is compared by size, text pool, values and the raw
// bytes of its items.
bool SamePages(const PreparedReport& a, const PreparedReport& b) {
  if (a.pageCount() != b.pageCount() || a.styles != b.styles) return false;
  for (int i = 0; i < a.pageCount(); ++i) {
    const ExpandedPage p = *a.page(i), q = *b.page(i);
    if (p.texts != q.texts || p.values != q.values || p.items.size() != q.items.size() || p.width != q.width ||
        p.height != q.height)
      return false;
    if (std::memcmp(p.items.data(), q.items.data(), p.items.size() * sizeof(PreparedItem)) != 0) return false;
  }
  return true;
}

TEST(TemplateTest, PropertiesAreListedReadAndWrittenByName) {
  ReportObject text("Text");
  const std::vector<std::string> names = text.propertyNames();
  for (const char* n : {"Name", "Left", "Top", "Width", "Height", "Text", "DisplayFormat", "FontName", "FontSize",
                        "HAlign", "Frame", "FillColor", "WordWrap", "Stretch"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  // Both the lowercase "name" and the uppercase "HALIGN" are accepted, and the value "right" reads
  // back as "Right"; FontSize gives its default of "10" unset.
  text.setProperty("name", "Memo1");
  text.setProperty("HALIGN", "right");
  EXPECT_EQ(text.property("HAlign"), "Right");
  EXPECT_EQ(text.property("FontSize"), "10");
  // Each message begins with the object's name, Memo1, set just above.
  const std::pair<std::pair<const char*, const char*>, const char*> bad[] = {
      {{"Width", "wide"}, "Memo1: property 'Width' expects a number, not 'wide'"},
      {{"WordWrap", "yes"}, "Memo1: property 'WordWrap' expects true or false, not 'yes'"},
      {{"VAlign", "Middle"}, "Memo1: property 'VAlign' expects one of Top, Center, Bottom, not 'Middle'"},
      {{"FillColor", "red"}, "Memo1: property 'FillColor' expects a colour #RRGGBB, not 'red'"},
      {{"Colour", "#000000"}, "Memo1: no property 'Colour'"},
  };
  for (const auto& [pv, message] : bad) {
    try {
      text.setProperty(pv.first, pv.second);
      ADD_FAILURE() << pv.first;
    } catch (const EReportError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // Unknown object and band kinds are refused when constructed, not later.
  EXPECT_THROW(ReportObject("Memo"), EReportError);
  EXPECT_THROW(ReportBand("Footer"), EReportError);
}

TEST(TemplateTest, SavedAndLoadedTemplateGivesTheSamePages) {
  GuiApp();
  TempDir dir;
  Report first;
  // A 120 mm paper makes the 50 rows run over several pages.
  GroupedTemplate(first.reportTemplate(), 120);
  // The newline, quotes, ampersand and angle brackets must survive XML escaping in the saved file
  // for the two preparations to match.
  first.reportTemplate().pages()[0]->findObject("Sub")->setProperty("Text", "Total\n\"[EmployeeID]\" & <[SUM([Hours])]>");
  MemoryRowSource rows = ManyRows(50, 3);
  first.setDataSource(&rows);
  ASSERT_TRUE(first.prepare());
  first.saveToFile(dir.File("t.hgr"));

  Report second;
  second.loadFromFile(dir.File("t.hgr"));
  EXPECT_EQ(second.value("SQL"), first.value("SQL"));
  // Value names match regardless of case: "timesheet" finds "Timesheet", while an unknown name
  // throws.
  EXPECT_EQ(second.value("timesheet"), "false");
  EXPECT_THROW(second.value("Nope"), EReportError);
  // Pages are numbered from 1: Query1 sits on page 2, the DataPage, and page 3 lies past the end,
  // giving null rather than an exception.
  ASSERT_NE(second.findObject(2, "Query1"), nullptr);
  EXPECT_EQ(second.findObject(2, "Query1")->property("SQL"), "SELECT * FROM EmployeeTime");
  EXPECT_EQ(second.findObject(1, "Query1"), nullptr);
  EXPECT_EQ(second.findObject(3, "Query1"), nullptr);
  EXPECT_EQ(second.pageCount(), 2);
  EXPECT_EQ(second.reportTemplate().saveToString(), first.reportTemplate().saveToString());
  second.setDataSource(&rows);
  ASSERT_TRUE(second.prepare());
  EXPECT_GT(second.prepared().pageCount(), 1);
  EXPECT_TRUE(SamePages(first.prepared(), second.prepared()));

  // And the prepared pages survive their own file.
  second.prepared().saveToFile(dir.File("r.hgp"));
  PreparedReport loaded;
  loaded.loadFromFile(dir.File("r.hgp"));
  EXPECT_TRUE(SamePages(first.prepared(), loaded));
  // A file with the right leading word but garbage after it must still be refused.
  TempDir::Write(dir.File("bad.hgp"), "HGPREP garbage");
  EXPECT_THROW(loaded.loadFromFile(dir.File("bad.hgp")), EReportError);
  // The earlier load's pages must still be in place after the failed one.
  EXPECT_TRUE(SamePages(first.prepared(), loaded));  // a failed load keeps what was there
}

TEST(TemplateTest, BrokenTemplatesNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"<?xml version=\"1.0\"?>\n<HourglideReport version=\"1\">\n  <Page Name=\"P\">\n    <MasterData Name=\"M\">\n"
       "      <Text Name=\"T\" Width=\"ten\"/>\n",
       "t.hgr, line 5: T: property 'Width' expects a number, not 'ten'"},
      {"<HourglideReport version=\"1\">\n<Page>\n<Footer/>\n</Page>\n</HourglideReport>\n",
       "t.hgr, line 3: unknown band kind 'Footer'"},
      {"<HourglideReport version=\"1\">\n<Page>\n<MasterData>\n<Text>\n</MasterData>\n</Page>\n</HourglideReport>\n",
       "t.hgr, line 5: Opening and ending tag mismatch."},
      {"<HourglideReport version=\"9\"/>", "t.hgr, line 1: format version 9 is newer than this program reads (1)"},
      {"<Report/>", "t.hgr, line 1: not a report template (root <Report>)"},
      {"", "t.hgr, line 1: Premature end of document."},
      {"<HourglideReport version=\"1\">\n<DataPage>\n<Query Name=\"Q\" Sql=\"x\"/>\n<Band/>\n</DataPage>\n</HourglideReport>",
       "t.hgr, line 4: unknown object kind 'Band'"},
  };
  for (const auto& [xml, message] : cases) {
    ReportTemplate t;
    // A value set before the failed load must survive it, checked below.
    t.setValue("SQL", "kept");
    try {
      t.loadFromString(xml, "t.hgr");
      ADD_FAILURE() << "no error for " << message;
    } catch (const EReportError& e) {
      // Only the start of the message is compared, leaving room for anything the parser appends.
      EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(message)), message);
    }
    EXPECT_EQ(t.value("SQL").value_or(""), "kept");
  }
  Report r;
  EXPECT_THROW(r.loadFromFile("/nonexistent/x.hgr"), EReportError);
}

}  // namespace
}  // namespace hourglide
