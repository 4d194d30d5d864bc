/*
 * Tests that packPage turns an ExpandedPage into a PreparedPage that unpackPage restores byte for
 * byte. It also checks that unpacking refuses packed data, raw sizes or item counts that were
 * altered, and that a long prepared report keeps its pages in under a quarter of their expanded
 * size. A last test checks that loading a saved report whose items point past its style, picture,
 * chart, value or text tables fails and names the page. MixedPage supplies the awkward input, and
 * SameContent is the equality every round trip uses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "reports/engine/page_packing.h"
#include "reports/engine/report_preparer.h"
#include "reports/engine/report_value.h"
#include "report_fixture.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using namespace test;

// Items are compared as raw bytes with memcmp, so any difference inside PreparedItem counts,
// padding included; the empty test keeps memcmp from being handed the data pointers of empty
// vectors.
bool SameContent(const ExpandedPage& a, const ExpandedPage& b) {
  return a.width == b.width && a.height == b.height && a.texts == b.texts && a.values == b.values &&
         a.items.size() == b.items.size() &&
         (a.items.empty() || std::memcmp(a.items.data(), b.items.data(), a.items.size() * sizeof(PreparedItem)) == 0);
}

// Fractional x, y and h make a packing that rounds or truncates floats show up in the byte
// comparison; ref and textOffset default to zero.
PreparedItem Shape(uint8_t kind, uint32_t ref = 0, uint32_t textOffset = 0) {
  PreparedItem it;
  it.kind = kind;
  it.x = 10.25f;
  it.y = 700.5f;
  it.w = 30;
  it.h = 0.5f;
  it.style = 3;
  it.ref = ref;
  it.textOffset = textOffset;
  return it;
}

// Every kind of item, and the references the packing predicts (text offsets
// in pool order, values numbered in page order) broken in each way it can be.
ExpandedPage MixedPage() {
  ExpandedPage p;
  p.width = 842;
  p.height = 595;
  p.addText(1, 2, 3, 4, 0, "2024-01-01");
  // This text carries a date value: its ref 0 points at values[0], which the next push supplies.
  p.items.back().valueKind = PreparedItem::Date;
  p.items.back().ref = 0;
  p.values.push_back(45292);
  p.items.push_back(Shape(PreparedItem::Line));
  // An empty string and a multibyte UTF-8 string check zero-length texts and non-ASCII bytes in
  // the text pool.
  p.addText(5, 6, 7, 8, 1, "");
  p.addText(5, 6, 7, 8, 1, "Ünïcode – “quoted”");
  p.items.push_back(Shape(PreparedItem::Picture, 2, 9));  // no text, yet an offset
  p.addText(1, 2, 3, 4, 0, "7.50");
  p.items.back().valueKind = PreparedItem::Number;
  p.items.back().ref = 1;
  p.values.push_back(7.5);
  p.items.push_back(Shape(PreparedItem::Chart, 1));
  // A text that reuses an earlier one, and a value read out of order.
  PreparedItem again = p.items[0];
  again.y = 500;
  again.ref = 0;
  p.items.push_back(again);
  p.items.push_back(Shape(PreparedItem::Rectangle));
  // A final text after the non-text items, so text offsets must resume correctly after them.
  p.addText(0, 0, 1, 1, 2, "after");
  return p;
}

TEST(PagePackingTest, PagesExpandToExactlyWhatWasPacked) {
  // The default page has no items and no texts, covering the empty path of both packing and
  // SameContent.
  const ExpandedPage cases[] = {MixedPage(), ExpandedPage()};
  for (const ExpandedPage& page : cases) {
    const PreparedPage packed = packPage(page);
    EXPECT_EQ(packed.itemCount, page.items.size());
    EXPECT_EQ(packed.width, page.width);
    EXPECT_TRUE(SameContent(unpackPage(packed), page)) << page.items.size() << " items";
  }
  // Packing the same content twice gives different ids, so the id does not come from the content.
  EXPECT_NE(packPage(MixedPage()).id, packPage(MixedPage()).id);
}

TEST(PagePackingTest, DamagedPackedPagesAreRefused) {
  const PreparedPage good = packPage(MixedPage());
  // Each entry alters one thing in a copy of a good page, and every one must make unpackPage throw
  // EReportError rather than return a page; 0xFFFFFFF0 and 0x7FFFFFFF are sizes far beyond
  // anything the data could hold.
  const std::pair<const char*, void (*)(PreparedPage&)> damage[] = {
      {"truncated", [](PreparedPage& p) { p.data.resize(p.data.size() / 2); }},
      {"a byte changed", [](PreparedPage& p) { p.data[p.data.size() / 2] ^= 0x5A; }},
      {"no data", [](PreparedPage& p) { p.data.clear(); }},
      {"raw size one more", [](PreparedPage& p) { ++p.rawSize; }},
      {"raw size one less", [](PreparedPage& p) { --p.rawSize; }},
      {"raw size beyond any deflate", [](PreparedPage& p) { p.rawSize = 0xFFFFFFF0u; }},
      {"one item more", [](PreparedPage& p) { ++p.itemCount; }},
      {"items beyond the raw size", [](PreparedPage& p) { p.itemCount = 0x7FFFFFFF; }},
  };
  for (const auto& [what, spoil] : damage) {
    // Copied afresh so each kind of damage is tested alone against an intact page.
    PreparedPage bad = good;
    spoil(bad);
    EXPECT_THROW(unpackPage(bad), EReportError) << what;
  }
}

TEST(PagePackingTest, LongReportKeepsItsPagesInAFractionOfTheirExpandedSize) {
  GuiApp();
  ReportTemplate t;
  GroupedTemplate(t);
  // 3000 rows over 12 employees, 250 each, enough to fill more than 20 pages.
  MemoryRowSource rows = ManyRows(3000, 12);
  PreparedReport r;
  ReportPreparer(t, &rows).prepare(r);
  ASSERT_GT(r.pageCount(), 20);
  size_t expanded = 0, packed = 0;
  for (int i = 0; i < r.pageCount(); ++i) {
    const std::shared_ptr<const ExpandedPage> page = r.page(i);
    // The expanded size counts item structs, text pool bytes and values as doubles, while the
    // packed side counts only the stored data bytes.
    expanded += page->items.size() * sizeof(PreparedItem) + page->texts.size() + page->values.size() * sizeof(double);
    packed += r.pages[size_t(i)].data.size();
  }
  EXPECT_LT(packed * 4, expanded) << packed << " of " << expanded << " bytes";

  // A page in hand outlives the report's own copy; pages past the end are refused.
  const std::shared_ptr<const ExpandedPage> first = r.page(0);
  const std::vector<std::string> texts = PageTexts(r, 0);
  r.clear();
  ASSERT_EQ(first->items.size(), texts.size());
  EXPECT_EQ(first->text(first->items[0]), texts[0]);
  EXPECT_THROW(r.page(0), std::out_of_range);
}

TEST(PagePackingTest, FileWhosePagesPointPastTheReportsTablesIsRefused) {
  TempDir dir;
  // Each item points one past a table: styles, pictures, charts, values, texts.
  const std::pair<const char*, void (*)(PreparedItem&)> damage[] = {
      {"style", [](PreparedItem& it) { it.style = 1; }},
      {"picture", [](PreparedItem& it) { it.kind = PreparedItem::Picture, it.ref = 0; }},
      {"chart", [](PreparedItem& it) { it.kind = PreparedItem::Chart, it.ref = 0; }},
      {"value", [](PreparedItem& it) { it.valueKind = PreparedItem::Number, it.ref = 1; }},
      {"text", [](PreparedItem& it) { it.textLength = 5; }},
  };
  for (const auto& [what, spoil] : damage) {
    PreparedReport r;
    // One style makes style 0 valid and style 1 one past the table; with no pictures or charts,
    // ref 0 is already past those tables.
    r.styles.resize(1);
    ExpandedPage page;
    // "Hour" is four bytes, so textLength 5 reaches one byte past the pool; the single value makes
    // ref 1 one past the values.
    page.addText(0, 0, 10, 10, 0, "Hour");
    page.values.push_back(1);
    spoil(page.items[0]);
    r.addPage(page);
    r.saveToFile(dir.File("r.hgp"));
    PreparedReport loaded;
    try {
      loaded.loadFromFile(dir.File("r.hgp"));
      ADD_FAILURE() << what;
    } catch (const EReportError& e) {
      // The message counts pages from 1, so the only page is "damaged page 1".
      EXPECT_NE(std::string(e.what()).find("damaged page 1"), std::string::npos) << what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace hourglide
