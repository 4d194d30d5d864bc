#pragma once
// The template of a report: named report values, pages of bands holding
// objects, and data pages holding named queries. Every page, band and object is
// a ReportElement whose properties are listed, read and written by name as
// texts, so that a designer (and the file format) needs no knowledge of the
// kinds; preparation reads them through the typed helpers. Geometry is in
// millimetres, font sizes in points.
//
// Kinds: pages "Page" and "DataPage"; bands "ReportTitle", "PageHeader",
// "ColumnHeader", "GroupHeader", "MasterData", "GroupFooter", "Child",
// "PageFooter", "ReportSummary"; objects "Text", "Line", "Rectangle",
// "Picture", "Chart", "CrossTable" and (on data pages) "Query".
// docs/report-format.md lists every property with its default.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reports/engine/report_value.h"

namespace hourglide {

enum class PropertyType : unsigned char { Text, Number, Integer, Bool, Choice, Color, Expression };

struct PropertyDef {
  std::string name;
  PropertyType type;
  std::string defaultValue;
  std::vector<std::string> choices;  // Choice only
};

class ReportElement {
 public:
  virtual ~ReportElement() = default;

  const std::string& kind() const { return kind_; }
  std::string name() const { return property("Name"); }

  // In the order a designer shows them.
  std::vector<std::string> propertyNames() const;
  const std::vector<PropertyDef>& propertyDefs() const { return *schema_; }
  bool hasProperty(const std::string& name) const { return index(name) >= 0; }
  // Names are matched without regard to case; an unknown name raises
  // EReportError "<object>: no property '<name>'".
  std::string property(const std::string& name) const;
  // Checks the value against the property's type ("abc" is no Number, a
  // Choice takes one of its choices); EReportError when it does not fit.
  void setProperty(const std::string& name, const std::string& value);

  double number(const std::string& name) const;
  int integer(const std::string& name) const;
  bool flag(const std::string& name) const;
  // 0xAARRGGBB; an empty colour is 0 (none).
  unsigned color(const std::string& name) const;

 protected:
  ReportElement(std::string kind, const std::vector<PropertyDef>* schema);

 private:
  int index(const std::string& name) const;
  std::string kind_;
  const std::vector<PropertyDef>* schema_;
  std::vector<std::string> values_;
};

class ReportObject : public ReportElement {
 public:
  // EReportError for an unknown kind.
  explicit ReportObject(const std::string& kind);
  static std::vector<std::string> kinds();
};

class ReportBand : public ReportElement {
 public:
  explicit ReportBand(const std::string& kind);
  static std::vector<std::string> kinds();

  std::vector<std::unique_ptr<ReportObject>>& objects() { return objects_; }
  const std::vector<std::unique_ptr<ReportObject>>& objects() const { return objects_; }
  ReportObject& addObject(const std::string& kind, const std::string& name);

 private:
  std::vector<std::unique_ptr<ReportObject>> objects_;
};

class ReportPage : public ReportElement {
 public:
  // "Page" (bands) or "DataPage" (queries).
  explicit ReportPage(const std::string& kind);
  bool isDataPage() const { return kind() == "DataPage"; }

  std::vector<std::unique_ptr<ReportBand>>& bands() { return bands_; }
  const std::vector<std::unique_ptr<ReportBand>>& bands() const { return bands_; }
  ReportBand& addBand(const std::string& kind, const std::string& name);
  // Objects of a data page.
  std::vector<std::unique_ptr<ReportObject>>& objects() { return objects_; }
  const std::vector<std::unique_ptr<ReportObject>>& objects() const { return objects_; }
  ReportObject& addObject(const std::string& kind, const std::string& name);

  ReportBand* findBand(const std::string& name) const;
  // An object on a data page or on any band of the page.
  ReportObject* findObject(const std::string& name) const;

 private:
  std::vector<std::unique_ptr<ReportBand>> bands_;
  std::vector<std::unique_ptr<ReportObject>> objects_;
};

class ReportTemplate {
 public:
  static constexpr int kFormatVersion = 1;

  // Report values, in the order they were set.
  std::vector<std::pair<std::string, std::string>>& values() { return values_; }
  const std::vector<std::pair<std::string, std::string>>& values() const { return values_; }
  // Absent values give nullopt (names matched without regard to case).
  std::optional<std::string> value(const std::string& name) const;
  void setValue(const std::string& name, const std::string& value);

  std::vector<std::unique_ptr<ReportPage>>& pages() { return pages_; }
  const std::vector<std::unique_ptr<ReportPage>>& pages() const { return pages_; }
  int pageCount() const { return int(pages_.size()); }
  ReportPage& addPage(const std::string& kind = "Page");
  // pageNumber counts from 1; nullptr when the page or the object is missing.
  ReportObject* findObject(int pageNumber, const std::string& name) const;

  void clear();

  // XML, see docs/report-format.md. load raises EReportError naming the file
  // and the line of the fault; a failed load leaves the template as it was.
  void loadFromFile(const std::string& path);
  void loadFromString(const std::string& xml, const std::string& sourceName = "template");
  void saveToFile(const std::string& path) const;
  std::string saveToString() const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::unique_ptr<ReportPage>> pages_;
};

}  // namespace hourglide
