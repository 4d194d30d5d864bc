#include "reports/engine/prepared_report.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include "reports/engine/report_value.h"

namespace hourglide {

namespace {
constexpr char kMagic[] = "HGPREP";
constexpr quint32 kVersion = 1;
}  // namespace

PreparedItem& PreparedPage::addText(float x, float y, float w, float h, uint16_t style, std::string_view text) {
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
}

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
  for (const PreparedPage& p : pages) {
    QByteArray raw;
    {
      QDataStream ps(&raw, QIODevice::WriteOnly);
      ps << p.width << p.height << quint32(p.items.size());
      ps.writeRawData(reinterpret_cast<const char*>(p.items.data()), int(p.items.size() * sizeof(PreparedItem)));
      ps << QByteArray::fromStdString(p.texts) << quint32(p.values.size());
      for (double v : p.values) ps << v;
    }
    out << qCompress(raw, 1);
  }
  if (out.status() != QDataStream::Ok || !f.commit())
    throw EReportError("Cannot write prepared report " + path + ": " + f.errorString().toStdString());
}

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
    QByteArray packed;
    in >> packed;
    const QByteArray raw = qUncompress(packed);
    if (raw.isEmpty()) bad("damaged page " + std::to_string(i + 1));
    QDataStream ps(raw);
    PreparedPage p;
    quint32 items = 0, values = 0;
    ps >> p.width >> p.height >> items;
    if (qint64(items) * qint64(sizeof(PreparedItem)) > raw.size()) bad("damaged page " + std::to_string(i + 1));
    p.items.resize(items);
    ps.readRawData(reinterpret_cast<char*>(p.items.data()), int(items * sizeof(PreparedItem)));
    QByteArray texts;
    ps >> texts >> values;
    if (values > quint32(raw.size())) bad("damaged page " + std::to_string(i + 1));
    p.texts = texts.toStdString();
    p.values.resize(values);
    for (double& v : p.values) ps >> v;
    if (ps.status() != QDataStream::Ok) bad("damaged page " + std::to_string(i + 1));
    // A reference out of range would make a renderer read past its tables.
    for (const PreparedItem& it : p.items) {
      const bool ok = uint64_t(it.textOffset) + it.textLength <= p.texts.size() && it.style < r.styles.size() &&
                      (it.valueKind == PreparedItem::NoValue || it.ref < p.values.size()) &&
                      (it.kind != PreparedItem::Picture || it.ref < r.pictures.size()) &&
                      (it.kind != PreparedItem::Chart || it.ref < r.charts.size());
      if (!ok) bad("damaged page " + std::to_string(i + 1));
    }
    r.pages.push_back(std::move(p));
  }
  if (in.status() != QDataStream::Ok) bad("truncated");
  *this = std::move(r);
}

int PreparedReport::findText(const std::string& text, int fromPage) const {
  if (text.empty()) return -1;
  const QString needle = QString::fromStdString(text);
  for (int i = std::max(0, fromPage); i < pageCount(); ++i) {
    const PreparedPage& p = pages[i];
    if (QString::fromUtf8(p.texts.data(), qsizetype(p.texts.size())).contains(needle, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

}  // namespace hourglide
