/*
 * Implements the containers of a prepared report: building pages, keeping them packed, expanding
 * them on demand through a four-entry cache, sharing equal styles, and saving or loading the whole
 * report as one binary stream. page() is the path from a packed page to an expanded one.
 * loadFromFile expands every page once to check it, then keeps it packed as addPage does. Expanded
 * pages are handed out as shared pointers, so the cache can drop them while a renderer still uses
 * them.
 */
#include "reports/engine/prepared_report.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

#include "reports/engine/page_packing.h"
#include "reports/engine/report_value.h"

namespace hourglide {

namespace {
// Written as its six characters, without the terminating zero.
constexpr char kMagic[] = "HGPREP";
// Version 2: pages packed as the report keeps them (version 1 had them whole).
constexpr quint32 kVersion = 2;
}  // namespace

// The text is appended to the pool, and the item records where it starts. The returned reference
// lasts only until the next item is added.
PreparedItem& ExpandedPage::addText(float x, float y, float w, float h, uint16_t style, std::string_view text) {
  PreparedItem item;
  item.x = x;
  item.y = y;
  item.w = w;
  item.h = h;
  item.style = style;
  item.kind = PreparedItem::Text;
  item.textOffset = uint32_t(texts.size());
  item.textLength = uint32_t(text.size());
  texts.append(text);
  items.push_back(item);
  return items.back();
}

void ExpandedPage::clear() {
  items.clear();
  texts.clear();
  values.clear();
}

// Empty slots are skipped, so they never match an id.
std::shared_ptr<const ExpandedPage> ExpandedPageCache::find(uint64_t id) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, page] : entries_)
    if (page && key == id) return page;
  return nullptr;
}

// Slots are overwritten in turn, oldest put first, whether or not a page was used since it was
// stored.
void ExpandedPageCache::put(uint64_t id, std::shared_ptr<const ExpandedPage> page) {
  std::lock_guard lock(mutex_);
  entries_[next_] = {id, std::move(page)};
  next_ = (next_ + 1) % entries_.size();
}

void ExpandedPageCache::clear() {
  std::lock_guard lock(mutex_);
  entries_ = {};
  next_ = 0;
}

void PreparedReport::addPage(const ExpandedPage& page) { pages.push_back(packPage(page)); }

// On a miss, the page is expanded outside the cache's lock and then stored.
std::shared_ptr<const ExpandedPage> PreparedReport::page(int index) const {
  if (index < 0 || index >= pageCount())
    throw std::out_of_range("page " + std::to_string(index) + " of " + std::to_string(pageCount()));
  const PreparedPage& packed = pages[size_t(index)];
  if (auto hit = cache_.find(packed.id)) return hit;
  auto expanded = std::make_shared<const ExpandedPage>(unpackPage(packed));
  cache_.put(packed.id, expanded);
  return expanded;
}

// Searches the newest styles first. The limit keeps every index within uint16_t: at most 65,535
// styles, with indexes 0 to 65,534.
uint16_t PreparedReport::styleIndex(const PreparedStyle& style) {
  for (size_t i = styles.size(); i-- > 0;)
    if (styles[i] == style) return uint16_t(i);
  if (styles.size() >= 0xFFFF) throw EReportError("too many different styles in one report");
  styles.push_back(style);
  return uint16_t(styles.size() - 1);
}

void PreparedReport::clear() {
  pages.clear();
  styles.clear();
  pictures.clear();
  charts.clear();
  cache_.clear();
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
// leaves any earlier file as it was. The order is magic, version, styles, pictures, charts, pages;
// page ids are not written.
void PreparedReport::saveToFile(const std::string& path) const {
  QSaveFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::WriteOnly))
    throw EReportError("Cannot write prepared report " + path + ": " + f.errorString().toStdString());
  QDataStream out(&f);
  out.writeRawData(kMagic, 6);
  out << kVersion << quint32(styles.size());
  for (const PreparedStyle& s : styles) {
    out << QByteArray::fromStdString(s.fontName) << s.fontSize << s.bold << s.italic << s.underline << s.wordWrap
        << s.hAlign << s.vAlign << s.frame << s.lineWidth << s.color << s.frameColor << s.fillColor;
  }
  out << quint32(pictures.size());
  for (const QImage& img : pictures) out << img;
  out << quint32(charts.size());
  for (const ChartData& c : charts) {
    out << c.type << QByteArray::fromStdString(c.title) << quint32(c.categories.size());
    for (size_t i = 0; i < c.categories.size(); ++i) out << QByteArray::fromStdString(c.categories[i]) << c.values[i];
  }
  out << quint32(pages.size());
  for (const PreparedPage& p : pages)
    out << p.width << p.height << p.itemCount << p.rawSize << QByteArray::fromRawData(p.data.data(), qsizetype(p.data.size()));
  // The stream's status is checked once at the end because it stays failed after the first error.
  if (out.status() != QDataStream::Ok || !f.commit())
    throw EReportError("Cannot write prepared report " + path + ": " + f.errorString().toStdString());
}

// The file is read into a local report, which is moved in only at the end, so a failing load
// leaves this report unchanged. The move assignment reaches the cache's copy assignment, which
// clears the cache.
void PreparedReport::loadFromFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly))
    throw EReportError("Cannot open prepared report " + path + ": " + f.errorString().toStdString());
  const auto bad = [&](const std::string& why) { throw EReportError(path + " is not a prepared report: " + why); };
  QDataStream in(&f);
  char magic[6];
  if (in.readRawData(magic, 6) != 6 || std::string_view(magic, 6) != kMagic) bad("unknown file kind");
  quint32 version = 0, n = 0;
  in >> version;
  if (version != kVersion) bad("version " + std::to_string(version));
  PreparedReport r;
  in >> n;
  // The same bound that styleIndex keeps.
  if (n > 0xFFFF) bad("style count");
  for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
    PreparedStyle s;
    QByteArray font;
    in >> font >> s.fontSize >> s.bold >> s.italic >> s.underline >> s.wordWrap >> s.hAlign >> s.vAlign >> s.frame >>
        s.lineWidth >> s.color >> s.frameColor >> s.fillColor;
    s.fontName = font.toStdString();
    r.styles.push_back(s);
  }
  in >> n;
  for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
    QImage img;
    in >> img;
    r.pictures.push_back(img);
  }
  in >> n;
  for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
    ChartData c;
    QByteArray title;
    quint32 m = 0;
    in >> c.type >> title >> m;
    c.title = title.toStdString();
    for (quint32 k = 0; k < m && in.status() == QDataStream::Ok; ++k) {
      QByteArray cat;
      double v = 0;
      in >> cat >> v;
      c.categories.push_back(cat.toStdString());
      c.values.push_back(v);
    }
    r.charts.push_back(std::move(c));
  }
  in >> n;
  for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
    const auto damaged = [&] { bad("damaged page " + std::to_string(i + 1)); };
    // Each page is expanded once here so that a damaged one fails the load,
    // not a later paint.
    ExpandedPage p;
    PreparedPage packed;
    QByteArray data;
    in >> packed.width >> packed.height >> packed.itemCount >> packed.rawSize >> data;
    // A short read leaves the loop, and the check after it reports the file as truncated.
    if (in.status() != QDataStream::Ok) break;
    packed.data = data.toStdString();
    try {
      p = unpackPage(packed);
    } catch (const EReportError&) {
      damaged();
    }
    // Ids are not stored in the file, so each loaded page gets a new one.
    packed.id = newPackedPageId();
    // Styles, pictures and charts come before the pages in the file, so their tables are complete
    // when each page is checked.
    if (!checkPageReferences(p, r)) damaged();
    r.pages.push_back(std::move(packed));
  }
  if (in.status() != QDataStream::Ok) bad("truncated");
  *this = std::move(r);
}

int PreparedReport::findText(const std::string& text, int fromPage) const {
  if (text.empty()) return -1;
  const QString needle = QString::fromStdString(text);
  // A negative start is taken as page 0.
  for (int i = std::max(0, fromPage); i < pageCount(); ++i) {
    // Expanded without the cache: a search through thousands of pages would
    // only push out the ones on screen.
    const ExpandedPage p = unpackPage(pages[size_t(i)]);
    // The whole pool is searched at once, so a match may run across two adjacent texts.
    if (QString::fromUtf8(p.texts.data(), qsizetype(p.texts.size())).contains(needle, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

}  // namespace hourglide
