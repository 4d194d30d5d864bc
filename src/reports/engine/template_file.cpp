// Reading and writing .hgr templates (the format is in docs/report-format.md).
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "reports/engine/report_template.h"

namespace hourglide {

namespace {

constexpr const char* kRoot = "HourglideReport";

// Copies a Qt string view into a std::string, for error texts and property names.
std::string s(QStringView v) { return v.toString().toStdString(); }

// Parses template XML into a ReportTemplate and turns each fault, its own or one raised by the
// template while it is being built, into an EReportError naming the source and the reader's
// current line.
class TemplateReader {
 public:
  TemplateReader(const std::string& xml, std::string source)
      : xml_(QByteArray::fromStdString(xml)), source_(std::move(source)) {}

  // The root must be kRoot with an integer version no greater than kFormatVersion. Its children
  // are Value elements and pages. A data page holds objects directly, and any other page holds
  // bands that hold objects.
  void read(ReportTemplate& out) {
    // readNextStartElement is false both for empty input and for a parse error, so the error text
    // is used when there is one.
    if (!xml_.readNextStartElement()) fail(xml_.hasError() ? xml_.errorString().toStdString() : "empty file");
    if (xml_.name() != QLatin1String(kRoot)) fail("not a report template (root <" + s(xml_.name()) + ">)");
    const auto version = xml_.attributes().value("version");
    bool ok = false;
    const int v = version.toInt(&ok);
    if (!ok) fail("no version on <" + std::string(kRoot) + ">");
    // Older and equal versions are read. For example, a file of version 3 read by a program whose
    // kFormatVersion is 2 is refused.
    if (v > ReportTemplate::kFormatVersion)
      fail("format version " + std::to_string(v) + " is newer than this program reads (" +
           std::to_string(ReportTemplate::kFormatVersion) + ")");
    while (xml_.readNextStartElement()) {
      const std::string tag = s(xml_.name());
      if (tag == "Value") {
        const std::string name = s(xml_.attributes().value("Name"));
        if (name.empty()) fail("a <Value> without Name");
        // readElementText consumes the element up to its end tag, so the loop goes on with the
        // next sibling.
        out.setValue(name, xml_.readElementText().toStdString());
      } else if (tag == "Page" || tag == "DataPage") {
        ReportPage& page = out.addPage(tag);
        apply(page);
        while (xml_.readNextStartElement()) {
          const std::string kind = s(xml_.name());
          if (page.isDataPage()) readObjects(page, kind);
          else readBand(page, kind);
        }
      } else {
        fail("unknown element <" + tag + ">");
      }
    }
    // The loop also stops on a parse error, so the error has to be checked here, after the last
    // element.
    if (xml_.hasError()) fail(xml_.errorString().toStdString());
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw EReportError(source_ + ", line " + std::to_string(xml_.lineNumber()) + ": " + what);
  }

  // Every attribute goes through setProperty. An EReportError from it is raised again with this
  // file's name and line.
  void apply(ReportElement& e) {
    for (const QXmlStreamAttribute& a : xml_.attributes()) {
      try {
        e.setProperty(s(a.name()), s(a.value()));
      } catch (const EReportError& err) {
        fail(err.what());
      }
    }
  }

  template <typename Owner>
  void readObjects(Owner& owner, const std::string& kind) {
    ReportObject* obj = nullptr;
    try {
      // The object is created with an empty name; the attributes applied next set its properties.
      obj = &owner.addObject(kind, "");
    } catch (const EReportError& err) {
      fail(err.what());
    }
    apply(*obj);
    // Objects are leaves. A false result means the reader has reached the object's end tag, which
    // leaves it where the caller's loop expects it.
    if (xml_.readNextStartElement()) fail("<" + kind + "> holds no elements");
  }

  void readBand(ReportPage& page, const std::string& kind) {
    ReportBand* band = nullptr;
    try {
      band = &page.addBand(kind, "");
    } catch (const EReportError& err) {
      fail(err.what());
    }
    apply(*band);
    while (xml_.readNextStartElement()) readObjects(*band, s(xml_.name()));
  }

  QXmlStreamReader xml_;
  std::string source_;
};

// Opens the element but leaves it open: the caller writes any children and then writeEndElement.
void writeElement(QXmlStreamWriter& w, const ReportElement& e) {
  w.writeStartElement(QString::fromStdString(e.kind()));
  // Only what differs from the defaults, Name always: short files that keep
  // their meaning when a later version changes no default.
  for (const PropertyDef& d : e.propertyDefs()) {
    const std::string v = e.property(d.name);
    if (v != d.defaultValue || d.name == "Name")
      w.writeAttribute(QString::fromStdString(d.name), QString::fromStdString(v));
  }
}

}  // namespace

// Parses into a fresh template and assigns it only after success, so a faulty file leaves this
// template unchanged.
void ReportTemplate::loadFromString(const std::string& xml, const std::string& sourceName) {
  ReportTemplate fresh;
  TemplateReader(xml, sourceName).read(fresh);
  *this = std::move(fresh);
}

void ReportTemplate::loadFromFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) throw EReportError("Cannot open report template " + path + ": " + f.errorString().toStdString());
  loadFromString(f.readAll().toStdString(), path);
}

// Writes the values first and then each page. A page holds its own objects first, then its bands
// with their objects. This is the nesting the reader walks.
std::string ReportTemplate::saveToString() const {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument();
  w.writeStartElement(kRoot);
  w.writeAttribute("version", QString::number(kFormatVersion));
  for (const auto& [k, v] : values_) {
    w.writeStartElement("Value");
    w.writeAttribute("Name", QString::fromStdString(k));
    w.writeCharacters(QString::fromStdString(v));
    w.writeEndElement();
  }
  for (const auto& page : pages_) {
    writeElement(w, *page);
    for (const auto& o : page->objects()) {
      writeElement(w, *o);
      // Closes the object element that writeElement left open; the same holds for the bands and
      // pages below.
      w.writeEndElement();
    }
    for (const auto& band : page->bands()) {
      writeElement(w, *band);
      for (const auto& o : band->objects()) {
        writeElement(w, *o);
        w.writeEndElement();
      }
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return out.toStdString();
}

// The text is built before the file is opened. QSaveFile replaces the target only on commit, so a
// failed write leaves any existing file as it was.
void ReportTemplate::saveToFile(const std::string& path) const {
  QSaveFile f(QString::fromStdString(path));
  const std::string data = saveToString();
  if (!f.open(QIODevice::WriteOnly) || f.write(data.data(), qint64(data.size())) != qint64(data.size()) || !f.commit())
    throw EReportError("Cannot write report template " + path + ": " + f.errorString().toStdString());
}

}  // namespace hourglide
