#pragma once
// PreparedReport: the laid-out result of a report — pages of positioned items —
// that the preview, the printer and every export render. An item is 32 bytes,
// its text lives in its page's text pool, and fonts, colours and frames are
// shared styles. Coordinates are in points (1/72 inch) from the paper's top left.
//
// A long report holds hundreds of thousands of items, more than the rows it
// was made from, so a finished page is kept packed (its columns deflated, a
// few kilobytes) and expanded again when something renders it; a few expanded
// pages are cached, which keeps the preview's repaints and page turns cheap.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

namespace hourglide {

struct PreparedStyle {
  enum Frame : uint8_t { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8 };
  enum Align : uint8_t { AlignStart = 0, AlignCenter = 1, AlignEnd = 2 };

  std::string fontName = "Arial";
  float fontSize = 10;  // points
  bool bold = false, italic = false, underline = false;
  bool wordWrap = true;
  uint8_t hAlign = AlignStart, vAlign = AlignStart;
  uint8_t frame = 0;
  float lineWidth = 0.5f;  // points: frames, lines, rectangles
  uint32_t color = 0xFF000000;       // text, line, chart colour (ARGB)
  uint32_t frameColor = 0xFF000000;
  uint32_t fillColor = 0;            // 0: no fill

  bool operator==(const PreparedStyle&) const = default;
};

struct PreparedItem {
  enum Kind : uint8_t { Text, Line, Rectangle, Picture, Chart };
  enum ValueKind : uint8_t { NoValue, Number, Date };

  float x = 0, y = 0, w = 0, h = 0;
  uint32_t textOffset = 0, textLength = 0;
  uint16_t style = 0;
  uint8_t kind = Text;
  uint8_t valueKind = NoValue;
  // Number/Date: index into the page's values; Picture: into pictures;
  // Chart: into charts.
  uint32_t ref = 0;
};

struct ChartData {
  enum Type : uint8_t { Bar, Line, Pie };
  uint8_t type = Bar;
  std::string title;
  std::vector<std::string> categories;
  std::vector<double> values;
};

// A page with its items at hand: what the preparer fills and every renderer reads.
class ExpandedPage {
 public:
  float width = 595, height = 842;  // A4
  std::vector<PreparedItem> items;
  std::string texts;
  std::vector<double> values;

  std::string_view text(const PreparedItem& item) const { return {texts.data() + item.textOffset, item.textLength}; }
  PreparedItem& addText(float x, float y, float w, float h, uint16_t style, std::string_view text);
  // Empties the page but keeps its buffers for the next one.
  void clear();
};

// A finished page as the report keeps it: its paper and its packed items.
// `data` is opaque: PreparedReport::page expands it.
struct PreparedPage {
  float width = 595, height = 842;
  uint32_t itemCount = 0;
  uint32_t rawSize = 0;  // of the columns before deflating
  uint64_t id = 0;       // names the content for the cache of expanded pages
  std::string data;
};

// The last few pages expanded. Copies start empty: they hold only a cache.
class ExpandedPageCache {
 public:
  ExpandedPageCache() = default;
  ExpandedPageCache(const ExpandedPageCache&) {}
  ExpandedPageCache& operator=(const ExpandedPageCache&) {
    clear();
    return *this;
  }
  std::shared_ptr<const ExpandedPage> find(uint64_t id);
  void put(uint64_t id, std::shared_ptr<const ExpandedPage> page);
  void clear();

 private:
  std::mutex mutex_;
  std::array<std::pair<uint64_t, std::shared_ptr<const ExpandedPage>>, 4> entries_{};
  size_t next_ = 0;
};

class PreparedReport {
 public:
  // Read them through page(); append through addPage. Their sizes may be read
  // directly (pages[i].width).
  std::vector<PreparedPage> pages;
  std::vector<PreparedStyle> styles;
  std::vector<QImage> pictures;
  std::vector<ChartData> charts;

  int pageCount() const { return int(pages.size()); }
  // Packs a finished page and appends it; `page` is left as it was.
  void addPage(const ExpandedPage& page);
  // Page `index` (from 0) expanded; std::out_of_range outside the pages. The
  // page stays valid while the caller holds it, whatever happens to the report.
  std::shared_ptr<const ExpandedPage> page(int index) const;
  // The index of an equal style, added when new.
  uint16_t styleIndex(const PreparedStyle& style);
  void clear();

  // A binary file of our own (magic "HGPREP", version, compressed pages);
  // EReportError on a bad or foreign file.
  void saveToFile(const std::string& path) const;
  void loadFromFile(const std::string& path);

  // Pages on which a text occurs (case-insensitive), from a page on; -1 when
  // none. The preview's find uses it.
  int findText(const std::string& text, int fromPage) const;

 private:
  mutable ExpandedPageCache cache_;
};

}  // namespace hourglide
