/*
 * Turns a report template into prepared pages in two stages that must run in order. compile reads
 * the first non-data page into CBand and CObject records: sizes in points, styles interned in the
 * output, group footers paired with headers, child chains linked. run then walks the master rows
 * and detects group changes, placing headers, data, footers and summary in a column and page flow.
 * Along the way it feeds aggregates, charts and cross tables, and writes each finished page into
 * the PreparedReport. When any text uses TOTALPAGES, a provisional counting pass comes first, and
 * the final pass overwrites its pages and charts by index.
 */
#include "reports/engine/report_preparer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "reports/engine/page_packing.h"
#include "reports/engine/prepared_report.h"
#include "reports/engine/report_template.h"
#include "reports/engine/row_source.h"

namespace hourglide {

namespace {

// 72 points per inch over 25.4 mm per inch, so 10 mm becomes about 28.35 pt.
constexpr float kPtPerMm = 72.0f / 25.4f;

// Thrown from finishPage when the progress callback returns false; prepare catches it and returns
// false.
struct Cancelled {};

// Bands that fill a page exactly in millimetres must not spill over by the
// rounding of their conversion to points.
constexpr float kSlack = 0.01f;

// Text is measured in points: a 72-dpi device makes one pixel one point.
const QImage& pointDevice() {
  // Built once on first use; 72 / 0.0254 is about 2834.6 dots per metre, rounded to 2835.
  static const QImage img = [] {
    QImage i(1, 1, QImage::Format_ARGB32);
    i.setDotsPerMeterX(int(std::lround(72 / 0.0254)));
    i.setDotsPerMeterY(int(std::lround(72 / 0.0254)));
    return i;
  }();
  return img;
}

// Splits on commas, drops spaces and folds each word with c | 0x20, so "Left, Top" gives
// FrameLeft|FrameTop and "All" sets the four low bits. An empty word or "none" adds nothing; any
// other word raises EReportError naming the owner.
uint8_t frameSides(const std::string& text, const std::string& owner) {
  uint8_t f = 0;
  std::string word;
  auto flush = [&] {
    std::string w;
    for (char c : word)
      if (c != ' ') w += char(c | 0x20);
    word.clear();
    if (w.empty() || w == "none") return;
    if (w == "all") f |= 15;
    else if (w == "left") f |= PreparedStyle::FrameLeft;
    else if (w == "top") f |= PreparedStyle::FrameTop;
    else if (w == "right") f |= PreparedStyle::FrameRight;
    else if (w == "bottom") f |= PreparedStyle::FrameBottom;
    else throw EReportError(owner + ": Frame takes All, None or Left, Top, Right, Bottom, not '" + w + "'");
  };
  for (char c : text) {
    if (c == ',') flush();
    else word += c;
  }
  // The last word has no comma after it, so it is flushed here.
  flush();
  return f;
}

// "Center" gives AlignCenter, "Right" or "Bottom" give AlignEnd, and anything else, empty
// included, gives AlignStart; one map serves both axes.
uint8_t align(const std::string& v) { return v == "Center" ? PreparedStyle::AlignCenter : v == "Right" || v == "Bottom" ? PreparedStyle::AlignEnd : PreparedStyle::AlignStart; }

// Decides which reset clears a band's aggregates: Report only at the start of a run, Group when
// its level or an outer one changes, Page in finishPage.
enum class Scope { Report, Group, Page };

struct Accumulation {
  // Chart: category -> value, categories in order of appearance.
  std::vector<std::string> categories;
  // Keyed by category text; the map sorts, so the categories vector keeps the order of first
  // appearance for the chart.
  std::map<std::string, double> sums;
  // Cross table: (row, column) -> state.
  struct Cell {
    // Only non-null cell values are counted and summed; extreme holds the minimum when Aggregate
    // is "Min", otherwise the maximum.
    double sum = 0;
    long long count = 0;
    ReportValue extreme;
  };
  // The first value seen for each key text, so headers can be sorted by value rather than by text.
  std::map<std::string, ReportValue> rowKeys, colKeys;  // text -> value (for ordering)
  std::map<std::pair<std::string, std::string>, Cell> cells;

  void reset() { *this = Accumulation(); }
};

// A template object compiled once, holding geometry in points, an index into the output's style
// table and the parsed pieces its kind needs.
struct CObject {
  const ReportObject* src = nullptr;
  std::string kind;
  std::string name;
  float x = 0, y = 0, w = 0, h = 0;  // points, relative to the band
  bool visible = true;
  uint16_t style = 0;
  // Text
  std::unique_ptr<TemplateText> text;
  // Such a text is blanked while the counting pass runs.
  bool countsPages = false;  // uses TOTALPAGES
  std::string format;
  bool stretch = false;
  QFont font;
  // Qt text flags used when measuring a stretching text.
  int flags = 0;
  // Picture
  int picture = -1;
  // Chart and cross table
  std::unique_ptr<Expression> e1, e2, e3;
  Accumulation acc;
  std::string aggregate;
  uint16_t headerStyle = 0, cellStyle = 0;
};

// A compiled band; its child is placed right after it, and scope with group decide when its
// aggregates reset.
struct CBand {
  const ReportBand* src = nullptr;
  std::string kind;
  std::string name;
  float height = 0;
  bool visible = true;
  bool startNewPage = false;
  std::vector<CObject> objects;
  CBand* child = nullptr;
  Scope scope = Scope::Report;
  // Children copy their parent's level; -1 for bands outside groups.
  int group = -1;  // level of a group header or footer
  // Set when any expression text contains PAGE# or TOTALPAGES; place then re-evaluates the band
  // after it moves to a new page.
  bool usesPageNumbers = false;
  // Group header
  std::unique_ptr<Expression> condition;
  bool keepTogether = false, reprint = false;
  // Page header / footer / column header
  bool printOnFirst = true, printOnLast = true, repeat = true;
  // Points into expressions owned by the band's texts; these are reset and fed by scope.
  std::vector<Expression*> aggregates;
  // Points into objects; filled only after the objects vector stops growing.
  std::vector<CObject*> accumulators;  // charts and cross tables
};

// A band's texts after evaluation, and the height it takes.
struct Evaluated {
  std::vector<std::string> texts;
  std::vector<ReportValue> values;
  std::vector<float> heights;
  float height = 0;
};

}  // namespace

// All preparation state, shared by compile and the layout methods; prepare sets out, callbacks and
// ctx before compile runs.
struct ReportPreparer::Impl {
  const ReportTemplate& tmpl;
  RowSource* boundRows;
  std::string dataSetName;
  TUserFunctionEvent userFunction;
  TOpenQueryEvent openQuery;

  PreparedReport* out = nullptr;
  const ReportPage* page = nullptr;
  std::vector<std::unique_ptr<CBand>> bands;
  CBand *title = nullptr, *pageHeader = nullptr, *columnHeader = nullptr, *master = nullptr, *pageFooter = nullptr,
        *summary = nullptr;
  // Index is the group level, counted from the first group header on the page.
  std::vector<CBand*> groupHeaders, groupFooters;  // footers by level, may hold nullptr
  // Set by compileObject when any text uses TOTALPAGES.
  bool twoPass = false;

  // Layout state
  ExpressionContext ctx;
  // Paper and margins in points, with width and height swapped for landscape.
  float paperW = 0, paperH = 0, left = 0, top = 0, right = 0, bottom = 0;
  int columns = 1;
  float columnWidth = 0, columnGap = 0;
  int column = 0;
  // y is the flow position, bodyTop the first y below the headers, columnTop where each column
  // restarts and maxColumnY the deepest end of a finished column.
  float y = 0, bodyTop = 0, columnTop = 0, maxColumnY = 0;
  bool inData = false;
  // The counting pass of a two-pass report: its pages are shown while the
  // count is unknown, without the texts that need it, and replaced one by
  // one in the second pass.
  bool provisional = false;
  // Counts charts in emit order so the second pass overwrites the same slots.
  int chartsMade = 0;
  int pagesMade = 0;
  long long rowsDone = 0;
  ExpandedPage current;
  const PrepareCallbacks* callbacks = nullptr;
  bool groupActive = false;
  // Group levels whose headers are reprinted on a new page: those that have
  // started and not yet ended.
  size_t openGroups = 0;

  Impl(const ReportTemplate& t, RowSource* r, std::string name) : tmpl(t), boundRows(r), dataSetName(std::move(name)) {}

  // ---- compiling -------------------------------------------------------------

  PreparedStyle baseStyle(const ReportObject& o) {
    PreparedStyle s;
    if (o.hasProperty("FontName")) {
      s.fontName = o.property("FontName");
      s.fontSize = float(o.number("FontSize"));
    }
    if (o.hasProperty("FontBold")) {
      s.bold = o.flag("FontBold");
      s.italic = o.flag("FontItalic");
      s.underline = o.flag("FontUnderline");
      s.color = o.color("FontColor");
    }
    return s;
  }

  // Needs out set, because styles and pictures are added to the prepared report here. Any kind
  // other than those handled raises EReportError.
  void compileObject(CBand& band, const ReportObject& o) {
    CObject c;
    c.src = &o;
    c.kind = o.kind();
    c.name = o.name();
    c.x = float(o.number("Left")) * kPtPerMm;
    c.y = float(o.number("Top")) * kPtPerMm;
    c.w = float(o.number("Width")) * kPtPerMm;
    c.h = float(o.number("Height")) * kPtPerMm;
    c.visible = o.flag("Visible");
    PreparedStyle s = baseStyle(o);
    if (c.kind == "Text") {
      c.text = std::make_unique<TemplateText>(o.property("Text"), c.name);
      c.format = o.property("DisplayFormat");
      c.stretch = o.flag("Stretch");
      s.hAlign = align(o.property("HAlign"));
      s.vAlign = align(o.property("VAlign"));
      s.wordWrap = o.flag("WordWrap");
      s.frame = frameSides(o.property("Frame"), c.name);
      s.lineWidth = float(o.number("FrameWidth")) * kPtPerMm;
      s.frameColor = o.color("FrameColor");
      s.fillColor = o.color("FillColor");
      // The font exists only to measure stretching text in evaluate.
      c.font = QFont(QString::fromStdString(s.fontName));
      c.font.setPointSizeF(s.fontSize);
      c.font.setBold(s.bold);
      c.font.setItalic(s.italic);
      c.flags = (s.wordWrap ? Qt::TextWordWrap : 0);
      for (Expression* e : c.text->expressions()) {
        // One such text makes the whole report two-pass and marks this object for blanking in the
        // counting pass.
        if (e->usesTotalPages()) twoPass = c.countsPages = true;
        if (e->hasAggregates()) band.aggregates.push_back(e);
      }
    } else if (c.kind == "Line" || c.kind == "Rectangle") {
      s.color = o.color("Color");
      s.frameColor = s.color;
      s.lineWidth = float(o.number("LineWidth")) * kPtPerMm;
      if (c.kind == "Rectangle") s.fillColor = o.color("FillColor");
    } else if (c.kind == "Picture") {
      QImage img;
      const std::string file = o.property("File"), data = o.property("Data");
      // Embedded base64 Data wins over File.
      if (!data.empty()) img.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(data)));
      else if (!file.empty()) img.load(QString::fromStdString(file));
      // An unreadable picture raises an error; with neither File nor Data the object simply emits
      // nothing.
      if (img.isNull() && (!file.empty() || !data.empty()))
        throw EReportError(c.name + ": cannot read the picture" + (file.empty() ? std::string() : " " + file));
      if (!img.isNull()) {
        if (o.flag("KeepAspect")) {
          // Fits the image inside the box: a 200×100 image in a 100×100 pt box gives scale
          // min(0.5, 1) = 0.5, so 100×50 pt.
          const float scale = std::min(c.w / float(img.width()), c.h / float(img.height()));
          c.w = img.width() * scale;
          c.h = img.height() * scale;
        }
        c.picture = int(out->pictures.size());
        out->pictures.push_back(img);
      }
    } else if (c.kind == "Chart") {
      c.e1 = std::make_unique<Expression>(o.property("Category"), c.name);
      if (!o.property("Value").empty()) c.e2 = std::make_unique<Expression>(o.property("Value"), c.name);
      s.color = o.color("Color");
      s.fontName = o.property("FontName");
      s.fontSize = float(o.number("FontSize"));
      // A placeholder; compile replaces these entries with real addresses.
      band.accumulators.push_back(nullptr);  // filled below, once c has its place
    } else if (c.kind == "CrossTable") {
      c.e1 = std::make_unique<Expression>(o.property("RowField"), c.name);
      c.e2 = std::make_unique<Expression>(o.property("ColumnField"), c.name);
      if (!o.property("CellField").empty()) c.e3 = std::make_unique<Expression>(o.property("CellField"), c.name);
      c.aggregate = o.property("Aggregate");
      c.format = o.property("DisplayFormat");
      s.fontName = o.property("FontName");
      s.fontSize = float(o.number("FontSize"));
      s.frame = 15;
      s.lineWidth = 0.5f;
      s.vAlign = PreparedStyle::AlignCenter;
      s.wordWrap = false;
      PreparedStyle cell = s;
      cell.hAlign = PreparedStyle::AlignEnd;
      c.cellStyle = out->styleIndex(cell);
      PreparedStyle head = s;
      head.bold = true;
      head.fillColor = 0xFFE8E8E8;
      c.headerStyle = out->styleIndex(head);
      band.accumulators.push_back(nullptr);
    } else {
      throw EReportError(c.name + ": a " + c.kind + " cannot sit on a band");
    }
    // styleIndex returns an index into the output's style table, presumably shared by equal
    // styles.
    c.style = out->styleIndex(s);
    band.objects.push_back(std::move(c));
  }

  // Only the first non-data page prints; its bands are compiled in template order, after which
  // footers, children and the master requirement are checked.
  void compile() {
    const ReportPage* first = nullptr;
    for (const auto& p : tmpl.pages())
      if (!p->isDataPage()) {
        first = p.get();
        break;
      }
    if (!first) throw EReportError("The report template has no page to print");
    page = first;
    const bool landscape = page->property("Orientation") == "Landscape";
    float w = float(page->number("PaperWidth")) * kPtPerMm, h = float(page->number("PaperHeight")) * kPtPerMm;
    if (landscape) std::swap(w, h);
    paperW = w;
    paperH = h;
    left = float(page->number("LeftMargin")) * kPtPerMm;
    top = float(page->number("TopMargin")) * kPtPerMm;
    right = float(page->number("RightMargin")) * kPtPerMm;
    bottom = float(page->number("BottomMargin")) * kPtPerMm;
    // Fewer than one column is treated as one.
    columns = std::max(1, page->integer("Columns"));
    columnGap = float(page->number("ColumnGap")) * kPtPerMm;
    // For example, paper 600 pt wide, margins 30 each, 2 columns and a 12 pt gap give (600 − 60 −
    // 12) / 2 = 264 pt per column.
    columnWidth = (paperW - left - right - columnGap * float(columns - 1)) / float(columns);
    if (paperW - left - right <= 0 || paperH - top - bottom <= 0)
      throw EReportError(page->name() + ": the margins leave no room on the paper");

    std::map<std::string, CBand*> byName;
    for (const auto& b : page->bands()) {
      auto cb = std::make_unique<CBand>();
      cb->src = b.get();
      cb->kind = b->kind();
      cb->name = b->name();
      cb->height = float(b->number("Height")) * kPtPerMm;
      cb->visible = b->flag("Visible");
      cb->startNewPage = b->flag("StartNewPage");
      for (const auto& o : b->objects()) compileObject(*cb, *o);
      // Accumulating objects are known by address only once the vector stops moving.
      cb->accumulators.clear();
      for (CObject& o : cb->objects)
        if (o.kind == "Chart" || o.kind == "CrossTable") cb->accumulators.push_back(&o);
      // A plain upper-case search of the expression text, so any expression containing PAGE# or
      // TOTALPAGES counts.
      for (const CObject& o : cb->objects)
        if (o.text)
          for (Expression* e : const_cast<TemplateText&>(*o.text).expressions()) {
            const std::string& t = e->text();
            std::string u;
            for (char ch : t) u += char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
            if (u.find("PAGE#") != std::string::npos || u.find("TOTALPAGES") != std::string::npos)
              cb->usesPageNumbers = true;
          }
      CBand* raw = cb.get();
      // A later band with the same name replaces the earlier one in this lookup.
      byName[cb->name] = raw;
      const std::string& k = cb->kind;
      // A second band of a single kind raises an error naming both bands.
      auto single = [&](CBand*& slot) {
        if (slot) throw EReportError(cb->name + ": the page already has a " + k + " band (" + slot->name + ")");
        slot = raw;
      };
      if (k == "ReportTitle") single(title);
      else if (k == "PageHeader") {
        single(pageHeader);
        raw->scope = Scope::Page;
        raw->printOnFirst = b->flag("PrintOnFirstPage");
      } else if (k == "ColumnHeader") {
        single(columnHeader);
        raw->repeat = b->flag("RepeatOnEveryPage");
      } else if (k == "MasterData") single(master);
      else if (k == "PageFooter") {
        single(pageFooter);
        raw->scope = Scope::Page;
        raw->printOnLast = b->flag("PrintOnLastPage");
      } else if (k == "ReportSummary") single(summary);
      else if (k == "GroupHeader") {
        const std::string cond = b->property("Condition");
        if (cond.empty()) throw EReportError(cb->name + ": a group header needs a Condition");
        raw->condition = std::make_unique<Expression>(cond, cb->name);
        raw->keepTogether = b->flag("KeepTogether");
        raw->reprint = b->flag("ReprintOnNewPage");
        // The level is the header's position among group headers.
        raw->group = int(groupHeaders.size());
        raw->scope = Scope::Group;
        groupHeaders.push_back(raw);
      }
      bands.push_back(std::move(cb));
    }
    // Footers name their header, or pair with the headers from the inside out.
    groupFooters.assign(groupHeaders.size(), nullptr);
    std::vector<CBand*> unnamed;
    for (auto& cb : bands) {
      if (cb->kind != "GroupFooter") continue;
      const std::string g = cb->src->property("Group");
      if (g.empty()) {
        unnamed.push_back(cb.get());
        continue;
      }
      auto it = byName.find(g);
      if (it == byName.end() || it->second->kind != "GroupHeader")
        throw EReportError(cb->name + ": no group header named '" + g + "'");
      groupFooters[it->second->group] = cb.get();
    }
    // Unnamed footers are matched from the innermost free level outwards. With headers G0, G1 and
    // G2, and G2 already named, two unnamed footers go to G1 then G0; a third raises an error.
    int level = int(groupHeaders.size()) - 1;
    for (CBand* f : unnamed) {
      while (level >= 0 && groupFooters[level]) --level;
      if (level < 0) throw EReportError(f->name + ": a group footer without a group header");
      groupFooters[level--] = f;
    }
    // Only paired footers get a level and Group scope; an unpaired footer keeps Report scope.
    for (size_t i = 0; i < groupFooters.size(); ++i)
      if (groupFooters[i]) {
        groupFooters[i]->group = int(i);
        groupFooters[i]->scope = Scope::Group;
      }
    // Children follow their parent and share its scope.
    for (auto& cb : bands) {
      const std::string c = cb->src->property("Child");
      if (c.empty()) continue;
      auto it = byName.find(c);
      if (it == byName.end() || it->second->kind != "Child")
        throw EReportError(cb->name + ": no child band named '" + c + "'");
      cb->child = it->second;
    }
    // Walks each band's chain, giving every child its parent's scope and level; a chain that comes
    // back to its start band raises an error.
    for (auto& cb : bands)
      for (CBand* c = cb->child; c; c = c->child) {
        if (c == cb.get()) throw EReportError(cb->name + ": its child bands form a loop");
        c->scope = cb->scope;
        c->group = cb->group;
      }
    // Groups are detected on master rows, so a template with groups but no master band is
    // rejected.
    if (!master && !groupHeaders.empty()) throw EReportError(groupHeaders[0]->name + ": groups need a MasterData band");
  }

  // ---- evaluating and emitting ---------------------------------------------

  Evaluated evaluate(CBand& b) {
    Evaluated ev;
    ev.height = b.height;
    ev.texts.resize(b.objects.size());
    ev.values.resize(b.objects.size());
    ev.heights.resize(b.objects.size());
    for (size_t i = 0; i < b.objects.size(); ++i) {
      CObject& o = b.objects[i];
      ev.heights[i] = o.h;
      if (!o.visible || !o.text) continue;
      if (o.text->isSingleExpression()) {
        ev.values[i] = o.text->singleValue(ctx);
        ev.texts[i] = ev.values[i].format(o.format);
      } else {
        ev.texts[i] = o.text->evaluate(ctx, o.format);
      }
      if (o.stretch && !ev.texts[i].empty()) {
        QFontMetricsF fm(o.font, &pointDevice());
        const QRectF r = fm.boundingRect(QRectF(0, 0, o.w, 1e6), o.flags, QString::fromStdString(ev.texts[i]));
        const float need = float(std::ceil(r.height() + 1));
        if (need > o.h) {
          ev.heights[i] = need;
          ev.height = std::max(ev.height, o.y + need);
        }
      }
    }
    return ev;
  }

  // x0 and y0 are the band's origin on the page; cross tables emit nothing here, because place
  // lays them out.
  void emitBand(CBand& b, const Evaluated& ev, float x0, float y0) {
    for (size_t i = 0; i < b.objects.size(); ++i) {
      CObject& o = b.objects[i];
      if (!o.visible) continue;
      const float x = x0 + o.x, yy = y0 + o.y;
      if (o.kind == "Text") {
        // In the counting pass, TOTALPAGES texts print empty and carry no value.
        const bool blank = provisional && o.countsPages;
        PreparedItem& it = current.addText(x, yy, o.w, ev.heights[i], o.style, blank ? std::string() : ev.texts[i]);
        const ReportValue& v = blank ? ReportValue() : ev.values[i];
        // Numbers and dates keep their value in the page's value list, indexed by ref, so exports
        // can write them typed.
        if (v.kind == ReportValue::Kind::Number || v.kind == ReportValue::Kind::Date) {
          it.valueKind = v.kind == ReportValue::Kind::Number ? PreparedItem::Number : PreparedItem::Date;
          it.ref = uint32_t(current.values.size());
          current.values.push_back(v.number);
        }
      } else if (o.kind == "Line" || o.kind == "Rectangle" || (o.kind == "Picture" && o.picture >= 0)) {
        PreparedItem it;
        it.x = x;
        it.y = yy;
        it.w = o.w;
        it.h = o.h;
        it.style = o.style;
        it.kind = o.kind == "Line" ? PreparedItem::Line : o.kind == "Rectangle" ? PreparedItem::Rectangle : PreparedItem::Picture;
        if (o.kind == "Picture") it.ref = uint32_t(o.picture);
        current.items.push_back(it);
      } else if (o.kind == "Chart") {
        PreparedItem it;
        it.x = x;
        it.y = yy;
        it.w = o.w;
        it.h = o.h;
        it.style = o.style;
        it.kind = PreparedItem::Chart;
        ChartData cd;
        const std::string type = o.src->property("ChartType");
        cd.type = type == "Line" ? ChartData::Line : type == "Pie" ? ChartData::Pie : ChartData::Bar;
        cd.title = o.src->property("Title");
        for (const std::string& c : o.acc.categories) {
          cd.categories.push_back(c);
          cd.values.push_back(o.acc.sums[c]);
        }
        // The second pass makes the same charts in the same order.
        it.ref = uint32_t(chartsMade++);
        if (it.ref < out->charts.size()) out->charts[it.ref] = std::move(cd);
        else out->charts.push_back(std::move(cd));
        current.items.push_back(it);
      }
    }
  }

  // The bottom of the body, above the page footer when one is visible.
  float limit() const { return paperH - bottom - (pageFooter && pageFooter->visible ? pageFooter->height : 0); }
  // Only data bands shift into columns; headers and the title use the left margin.
  float columnX() const { return left + (inData ? float(column) * (columnWidth + columnGap) : 0); }
  // When nothing is in the body yet, a band too tall for the page is placed anyway rather than
  // breaking page after page.
  bool bodyHasContent() const { return y > bodyTop + 0.01f || column > 0; }

  // Places a band in the flow, moving to the next column or page when it does
  // not fit.
  void place(CBand& b, float extraNeeded = 0) {
    if (!b.visible) return;
    Evaluated ev = evaluate(b);
    bool moved = false;
    if (b.startNewPage && bodyHasContent()) {
      newPage();
      moved = true;
    } else if (y + ev.height + extraNeeded > limit() + kSlack && bodyHasContent()) {
      if (inData && column + 1 < columns) {
        maxColumnY = std::max(maxColumnY, y);
        ++column;
        y = columnTop;
      } else {
        newPage();
        moved = true;
      }
    }
    // Page numbers must show the page the band actually lands on.
    if (moved && b.usesPageNumbers) ev = evaluate(b);
    const float bandTop = y;
    const int bandPage = pagesMade;
    emitBand(b, ev, columnX(), y);
    y += ev.height;
    if (b.child) place(*b.child);
    for (CObject* a : b.accumulators) {
      if (a->kind != "CrossTable") continue;
      // The table starts at its own top in the band, so that it can stand
      // beside the band's other objects (a chart and its figures); the flow
      // goes on below the lower of the two.
      const float after = y;
      // The table starts at its own top only if the band stayed on this page; after a break it
      // follows the flow.
      if (pagesMade == bandPage) y = bandTop + a->y;
      placeCrossTable(*a, y);
      if (pagesMade == bandPage) y = std::max(y, after);
    }
  }

  // Fills the top of a page in order: page header (skipped on the first page unless
  // PrintOnFirstPage), the title only on the first page, the column header, then headers of open
  // groups marked to reprint.
  void startPage(bool first) {
    current.clear();
    current.width = paperW;
    current.height = paperH;
    ctx.page = pagesMade + 1;
    column = 0;
    maxColumnY = 0;
    y = top;
    bodyTop = y;
    if (pageHeader && pageHeader->visible && (!first || pageHeader->printOnFirst)) {
      Evaluated ev = evaluate(*pageHeader);
      emitBand(*pageHeader, ev, left, y);
      y += ev.height;
    }
    if (first && title && title->visible) {
      Evaluated ev = evaluate(*title);
      emitBand(*title, ev, left, y);
      y += ev.height;
      // The title's child is placed in the flow, so it may itself break the page.
      if (title->child) place(*title->child);
    }
    if (columnHeader && columnHeader->visible && (first || columnHeader->repeat)) {
      Evaluated ev = evaluate(*columnHeader);
      emitBand(*columnHeader, ev, left, y);
      y += ev.height;
    }
    bodyTop = y;
    columnTop = y;
    if (!first && inData && groupActive)
      for (size_t i = 0; i < openGroups && i < groupHeaders.size(); ++i)
        if (CBand* g = groupHeaders[i]; g->reprint && g->visible) {
          Evaluated ev = evaluate(*g);
          emitBand(*g, ev, columnX(), y);
          y += ev.height;
        }
  }

  // The footer sits at a fixed place above the bottom margin. Page-scope aggregates reset after
  // the footer has printed them. The page is stored, replacing a counting-pass page at that index,
  // and then progress is reported.
  void finishPage(bool last) {
    if (pageFooter && pageFooter->visible && (!last || pageFooter->printOnLast)) {
      Evaluated ev = evaluate(*pageFooter);
      emitBand(*pageFooter, ev, left, paperH - bottom - pageFooter->height);
    }
    resetScope(Scope::Page, -1);
    ++pagesMade;
    // Packed: a long report keeps thousands of pages.
    if (size_t(pagesMade) <= out->pages.size()) out->pages[size_t(pagesMade - 1)] = packPage(current);
    else out->addPage(current);
    if (callbacks && callbacks->onProgress && !callbacks->onProgress(pagesMade, rowsDone)) throw Cancelled{};
    current.clear();
  }

  void newPage() {
    finishPage(false);
    startPage(false);
  }

  // ---- aggregates ------------------------------------------------------------

  void resetScope(Scope scope, int group) {
    for (auto& b : bands) {
      if (b->scope != scope || (scope == Scope::Group && b->group < group)) continue;
      for (Expression* e : b->aggregates) e->resetAggregates();
      for (CObject* a : b->accumulators) a->acc.reset();
    }
  }

  // Split so run can feed page-scope bands after placing the row: if that placement starts a page,
  // the row counts toward the new page's totals.
  void accumulate(bool pageScope) {
    for (auto& b : bands) {
      if ((b->scope == Scope::Page) != pageScope) continue;
      for (Expression* e : b->aggregates) e->accumulate(ctx);
      for (CObject* a : b->accumulators) accumulateObject(*a);
    }
  }

  // A chart without Value adds 1 per row, so it counts rows per category. In a cross table, a null
  // cell value still records the row and column keys but is not counted.
  void accumulateObject(CObject& o) {
    if (o.kind == "Chart") {
      const std::string cat = o.e1->evaluate(ctx).asText();
      const double v = o.e2 ? o.e2->evaluate(ctx).asNumber() : 1;
      auto [it, fresh] = o.acc.sums.emplace(cat, 0);
      if (fresh) o.acc.categories.push_back(cat);
      it->second += v;
      return;
    }
    const ReportValue r = o.e1->evaluate(ctx), c = o.e2->evaluate(ctx);
    const std::string rk = r.asText(), ck = c.asText();
    o.acc.rowKeys.emplace(rk, r);
    o.acc.colKeys.emplace(ck, c);
    auto& cell = o.acc.cells[{rk, ck}];
    const ReportValue v = o.e3 ? o.e3->evaluate(ctx) : ReportValue::Number(1);
    if (v.isNull()) return;
    ++cell.count;
    cell.sum += v.asNumber();
    if (cell.extreme.isNull() || (o.aggregate == "Min" ? compareValues(v, cell.extreme) < 0 : compareValues(v, cell.extreme) > 0))
      cell.extreme = v;
  }

  // ---- cross table -----------------------------------------------------------

  static ReportValue cellValue(const std::string& agg, double sum, long long count, const ReportValue& extreme) {
    if (agg == "Count") return ReportValue::Number(double(count));
    if (agg == "Avg") return ReportValue::Number(count ? sum / double(count) : 0);
    if (agg == "Min" || agg == "Max") return extreme;
    return ReportValue::Number(sum);
  }

  // Rows of the table flow down the pages; columns that do not fit the width
  // go to further pages, each repeating the row headers.
  void placeCrossTable(CObject& o, float bandTop) {
    auto sorted = [](const std::map<std::string, ReportValue>& keys) {
      std::vector<std::pair<std::string, ReportValue>> v(keys.begin(), keys.end());
      std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return compareValues(a.second, b.second) < 0; });
      return v;
    };
    const auto rows = sorted(o.acc.rowKeys), cols = sorted(o.acc.colKeys);
    const bool totals = o.src->flag("Totals");
    const std::string caption = o.src->property("TotalCaption");
    const float headW = float(o.src->number("RowHeaderWidth")) * kPtPerMm;
    const float cellW = float(o.src->number("CellWidth")) * kPtPerMm;
    const float cellH = float(o.src->number("CellHeight")) * kPtPerMm;
    const size_t ncols = cols.size() + (totals ? 1 : 0);
    const float x0 = left + o.x;
    const size_t perChunk = std::max<size_t>(1, size_t((paperW - right - x0 - headW) / cellW));
    // The table never starts above its position in the band.
    y = std::max(y, bandTop);
    auto cellText = [&](const ReportValue& v) { return v.format(o.format); };
    auto addCell = [&](float x, const std::string& text, uint16_t style, const ReportValue& v) {
      // Cells at the table's left edge are row headers and take the header width.
      PreparedItem& it = current.addText(x, y, x == x0 ? headW : cellW, cellH, style, text);
      if (v.kind == ReportValue::Kind::Number) {
        it.valueKind = PreparedItem::Number;
        it.ref = uint32_t(current.values.size());
        current.values.push_back(v.number);
      }
    };
    auto fit = [&] {
      if (y + cellH > limit() + kSlack && bodyHasContent()) newPage();
    };
    for (size_t start = 0; start < ncols; start += perChunk) {
      // Every chunk after the first starts on a new page and repeats the row headers.
      if (start > 0) newPage();
      const size_t end = std::min(ncols, start + perChunk);
      fit();
      addCell(x0, "", o.headerStyle, {});
      for (size_t c = start; c < end; ++c)
        addCell(x0 + headW + float(c - start) * cellW, c < cols.size() ? cols[c].first : caption, o.headerStyle, {});
      y += cellH;
      auto line = [&](const std::string* rowKey) {
        fit();
        addCell(x0, rowKey ? *rowKey : caption, o.headerStyle, {});
        for (size_t c = start; c < end; ++c) {
          double sum = 0;
          long long count = 0;
          ReportValue extreme;
          for (const auto& [rk, rv] : rows) {
            // A null rowKey is the totals row and sums every row; c at or past cols.size() is the
            // totals column and sums every column.
            if (rowKey && rk != *rowKey) continue;
            for (size_t k = 0; k < cols.size(); ++k) {
              if (c < cols.size() && k != c) continue;
              auto it = o.acc.cells.find({rk, cols[k].first});
              if (it == o.acc.cells.end()) continue;
              sum += it->second.sum;
              count += it->second.count;
              const ReportValue& e = it->second.extreme;
              if (!e.isNull() && (extreme.isNull() || (o.aggregate == "Min" ? compareValues(e, extreme) < 0
                                                                                : compareValues(e, extreme) > 0)))
                extreme = e;
            }
          }
          const ReportValue v = cellValue(o.aggregate, sum, count, extreme);
          // A cell with no counted values stays empty and typeless.
          addCell(x0 + headW + float(c - start) * cellW, count ? cellText(v) : "", o.cellStyle,
                  count ? v : ReportValue());
        }
        y += cellH;
      };
      for (const auto& r : rows) line(&r.first);
      if (totals) line(nullptr);
    }
  }

  // ---- the run -------------------------------------------------------------------

  RowSource* masterRows() {
    if (!master) return boundRows;
    const std::string ds = master->src->property("DataSet");
    if (ds.empty() || (!dataSetName.empty() && ds == dataSetName)) {
      if (!boundRows) throw EReportError(master->name + ": no data set is bound to the report");
      return boundRows;
    }
    ReportObject* query = nullptr;
    for (const auto& p : tmpl.pages())
      if ((query = p->findObject(ds)) && query->kind() == "Query") break;
      else query = nullptr;
    RowSource* r = nullptr;
    if (query && openQuery) r = openQuery(ds, query->property("SQL"));
    if (!r) throw EReportError(master->name + ": no data set '" + ds + "'");
    return r;
  }

  // Prints footers from the innermost level out to from, closing each level so it is no longer
  // reprinted on later pages.
  void footers(int from) {
    for (int i = int(groupHeaders.size()) - 1; i >= from; --i) {
      if (groupFooters[i]) place(*groupFooters[i]);
      openGroups = std::min(openGroups, size_t(i));
    }
  }

  // One full layout pass: counters and all aggregates reset, then rows, groups, summary and the
  // last page, after which leftovers of a previous pass are trimmed.
  void run() {
    pagesMade = 0;
    chartsMade = 0;
    rowsDone = 0;
    inData = false;
    groupActive = false;
    openGroups = 0;
    for (auto& b : bands) {
      for (Expression* e : b->aggregates) e->resetAggregates();
      for (CObject* a : b->accumulators) a->acc.reset();
    }
    ctx.line = 0;
    RowSource* rows = master ? masterRows() : boundRows;
    ctx.rows = rows;
    startPage(true);
    if (master && rows) {
      inData = true;
      const size_t n = groupHeaders.size();
      std::vector<ReportValue> values(n);
      bool firstRow = true;
      rows->first();
      while (!rows->eof()) {
        // k becomes the outermost level whose condition changed, or n if none; on the first row it
        // is 0. Every level's value is updated regardless.
        size_t k = n;
        for (size_t i = 0; i < n; ++i) {
          ReportValue v = groupHeaders[i]->condition->evaluate(ctx);
          if (k == n && (firstRow || compareValues(v, values[i]) != 0)) k = i;
          values[i] = std::move(v);
        }
        if (!firstRow && k < n) {
          // The footers print with the values of their group's last row.
          rows->prior();
          footers(int(k));
          rows->next();
        }
        if (k < n) {
          // Line numbers restart with each new group.
          ctx.line = 0;
          groupActive = true;
          // Levels from k are closed while their headers print, so a page break in between
          // reprints only the outer headers already placed.
          openGroups = k;
          for (size_t i = k; i < n; ++i) {
            resetScope(Scope::Group, int(i));
            CBand& g = *groupHeaders[i];
            // Keep the header with the first row under it.
            const float extra = g.keepTogether ? master->height : 0;
            place(g, extra);
            openGroups = i + 1;
          }
        }
        firstRow = false;
        ++ctx.line;
        ++rowsDone;
        accumulate(false);
        place(*master);
        accumulate(true);
        rows->next();
      }
      // Closing footers print only when at least one row was read.
      if (!firstRow) footers(0);
      groupActive = false;
      // After multi-column data, the flow continues below the deepest column.
      if (columns > 1) y = std::max(y, maxColumnY);
      inData = false;
    }
    if (summary) place(*summary);
    finishPage(true);
    // The count may have changed the layout: what the first pass made beyond
    // the second goes.
    out->pages.resize(size_t(pagesMade));
    out->charts.resize(size_t(chartsMade));
  }

  // compile runs outside the try, so template errors propagate as EReportError; only cancellation
  // returns false. In two-pass mode the counting pass runs with totalPages 0, and its page count
  // feeds the final pass.
  bool prepare(PreparedReport& result, const PrepareCallbacks& cb) {
    result.clear();
    out = &result;
    callbacks = &cb;
    ctx = ExpressionContext();
    ctx.dataSetName = dataSetName;
    ctx.userFunction = userFunction;
    compile();
    try {
      if (twoPass) {
        provisional = true;
        ctx.totalPages = 0;
        run();
        ctx.totalPages = pagesMade;
      }
      provisional = false;
      run();
    } catch (const Cancelled&) {
      return false;
    }
    return true;
  }
};

ReportPreparer::ReportPreparer(const ReportTemplate& tmpl, RowSource* rows, std::string dataSetName)
    : d_(std::make_unique<Impl>(tmpl, rows, std::move(dataSetName))) {}
ReportPreparer::~ReportPreparer() = default;

// The callbacks are copied into the state on each call, so changes made after construction take
// effect.
bool ReportPreparer::prepare(PreparedReport& out, const PrepareCallbacks& callbacks) {
  d_->userFunction = userFunction;
  d_->openQuery = openQuery;
  return d_->prepare(out, callbacks);
}

}  // namespace hourglide
