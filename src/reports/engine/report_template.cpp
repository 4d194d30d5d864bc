/*
 * Gives every page, band and object a fixed property schema chosen by its kind, plus one text
 * value per schema entry, starting from the defaults. Writes go through setProperty, which checks
 * the text against the entry's type and stores a normalized form. The typed readers parse that
 * stored text back. Pages own bands, bands own objects, data pages own objects, and every name
 * lookup ignores ASCII case.
 */
#include "reports/engine/report_template.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace hourglide {

namespace {

// Lengths must match; each byte pair is compared with bit 0x20 set, so "Width" and "WIDTH" are
// equal.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

using Defs = std::vector<PropertyDef>;
using T = PropertyType;

// a is taken by value, so the result is a new list with b appended after a, keeping the order a
// designer shows.
Defs join(Defs a, const Defs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every schema here starts with Name, so values_[0] always holds the element's name.
const Defs kBox = {{"Name", T::Text, "", {}},   {"Left", T::Number, "0", {}},  {"Top", T::Number, "0", {}},
                   {"Width", T::Number, "30", {}}, {"Height", T::Number, "5", {}}, {"Visible", T::Bool, "true", {}}};
const Defs kFont = {{"FontName", T::Text, "Arial", {}},  {"FontSize", T::Number, "10", {}},
                    {"FontBold", T::Bool, "false", {}},  {"FontItalic", T::Bool, "false", {}},
                    {"FontUnderline", T::Bool, "false", {}}, {"FontColor", T::Color, "#000000", {}}};

// The map is a function-local static built on first use. Elements keep pointers into its lists,
// which stay valid because the map is never changed.
const std::map<std::string, Defs>& objectSchemas() {
  static const std::map<std::string, Defs> m = {
      {"Text", join(join(kBox, {{"Text", T::Text, "", {}}, {"DisplayFormat", T::Text, "", {}}}),
                    join(kFont, {{"HAlign", T::Choice, "Left", {"Left", "Center", "Right"}},
                                 {"VAlign", T::Choice, "Top", {"Top", "Center", "Bottom"}},
                                 {"Frame", T::Text, "", {}},
                                 {"FrameWidth", T::Number, "0.2", {}},
                                 {"FrameColor", T::Color, "#000000", {}},
                                 {"FillColor", T::Color, "", {}},
                                 {"WordWrap", T::Bool, "true", {}},
                                 {"Stretch", T::Bool, "false", {}}}))},
      {"Line", join(kBox, {{"Color", T::Color, "#000000", {}}, {"LineWidth", T::Number, "0.2", {}}})},
      {"Rectangle", join(kBox, {{"Color", T::Color, "#000000", {}},
                                {"LineWidth", T::Number, "0.2", {}},
                                {"FillColor", T::Color, "", {}}})},
      {"Picture", join(kBox, {{"File", T::Text, "", {}}, {"Data", T::Text, "", {}}, {"KeepAspect", T::Bool, "true", {}}})},
      {"Chart", join(kBox, {{"ChartType", T::Choice, "Bar", {"Bar", "Line", "Pie"}},
                            {"Category", T::Expression, "", {}},
                            {"Value", T::Expression, "", {}},
                            {"Title", T::Text, "", {}},
                            {"Color", T::Color, "#3465A4", {}},
                            {"FontName", T::Text, "Arial", {}},
                            {"FontSize", T::Number, "8", {}}})},
      {"CrossTable", join(kBox, {{"RowField", T::Expression, "", {}},
                                 {"ColumnField", T::Expression, "", {}},
                                 {"CellField", T::Expression, "", {}},
                                 {"Aggregate", T::Choice, "Sum", {"Sum", "Count", "Avg", "Min", "Max"}},
                                 {"DisplayFormat", T::Text, "", {}},
                                 {"Totals", T::Bool, "true", {}},
                                 {"TotalCaption", T::Text, "Total", {}},
                                 {"RowHeaderWidth", T::Number, "40", {}},
                                 {"CellWidth", T::Number, "25", {}},
                                 {"CellHeight", T::Number, "6", {}},
                                 {"FontName", T::Text, "Arial", {}},
                                 {"FontSize", T::Number, "9", {}}})},
      {"Query", {{"Name", T::Text, "", {}}, {"SQL", T::Text, "", {}}}},
  };
  return m;
}

const Defs kBandBase = {{"Name", T::Text, "", {}},       {"Height", T::Number, "10", {}},
                        {"Visible", T::Bool, "true", {}},
                        {"StartNewPage", T::Bool, "false", {}}, {"Child", T::Text, "", {}}};

const std::map<std::string, Defs>& bandSchemas() {
  static const std::map<std::string, Defs> m = {
      {"ReportTitle", kBandBase},
      {"PageHeader", join(kBandBase, {{"PrintOnFirstPage", T::Bool, "true", {}}})},
      {"ColumnHeader", join(kBandBase, {{"RepeatOnEveryPage", T::Bool, "true", {}}})},
      {"GroupHeader", join(kBandBase, {{"Condition", T::Expression, "", {}},
                                       {"KeepTogether", T::Bool, "true", {}},
                                       {"ReprintOnNewPage", T::Bool, "false", {}}})},
      {"MasterData", join(kBandBase, {{"DataSet", T::Text, "", {}}})},
      {"GroupFooter", join(kBandBase, {{"Group", T::Text, "", {}}})},
      {"Child", kBandBase},
      {"PageFooter", join(kBandBase, {{"PrintOnLastPage", T::Bool, "true", {}}})},
      {"ReportSummary", kBandBase},
  };
  return m;
}

// Only "Page" and "DataPage" exist; any other kind throws before a ReportPage is built.
const Defs& pageSchema(const std::string& kind) {
  static const Defs page = {{"Name", T::Text, "", {}},
                            {"PaperWidth", T::Number, "210", {}},
                            {"PaperHeight", T::Number, "297", {}},
                            {"Orientation", T::Choice, "Portrait", {"Portrait", "Landscape"}},
                            {"LeftMargin", T::Number, "10", {}},
                            {"TopMargin", T::Number, "10", {}},
                            {"RightMargin", T::Number, "10", {}},
                            {"BottomMargin", T::Number, "10", {}},
                            {"Columns", T::Integer, "1", {}},
                            {"ColumnGap", T::Number, "0", {}},
                            {"PrinterName", T::Text, "", {}},
                            {"UsePrinterPaper", T::Bool, "false", {}}};
  static const Defs dataPage = {{"Name", T::Text, "", {}}};
  if (kind == "Page") return page;
  if (kind == "DataPage") return dataPage;
  throw EReportError("unknown page kind '" + kind + "'");
}

// Returns a pointer to the stored list, not a copy, because ReportElement keeps it for its whole
// life.
template <typename M>
const Defs* lookup(const M& m, const std::string& kind, const char* what) {
  auto it = m.find(kind);
  if (it == m.end()) throw EReportError(std::string("unknown ") + what + " kind '" + kind + "'");
  return &it->second;
}

// std::map iterates in key order, so kinds() lists the kinds alphabetically.
template <typename M>
std::vector<std::string> keys(const M& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

// The whole text must be consumed and the result finite. "12abc", "" and "inf" fail; " 2.5" passes
// because strtod skips leading spaces.
bool parseNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == 0 && std::isfinite(v);
}

// Empty means no colour and yields 0. Each hex digit shifts the value by 4 bits, and eight digits
// fill all 32 bits.
bool parseColor(const std::string& s, unsigned& out) {
  if (s.empty()) {
    out = 0;
    return true;
  }
  if (s[0] != '#' || (s.size() != 7 && s.size() != 9)) return false;
  unsigned v = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= unsigned(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') v |= unsigned((c | 0x20) - 'a' + 10);
    else return false;
  }
  // "#336699" becomes 0xFF336699 with full alpha; "#80FF0000" stays 0x80FF0000.
  out = s.size() == 7 ? (0xFF000000u | v) : v;  // #AARRGGBB when eight digits
  return true;
}

}  // namespace

ReportElement::ReportElement(std::string kind, const std::vector<PropertyDef>* schema)
    : kind_(std::move(kind)), schema_(schema) {
  // values_ is parallel to the schema: same length and order, so an index found by name addresses
  // both.
  for (const PropertyDef& d : *schema_) values_.push_back(d.defaultValue);
}

std::vector<std::string> ReportElement::propertyNames() const {
  std::vector<std::string> out;
  for (const PropertyDef& d : *schema_) out.push_back(d.name);
  return out;
}

// Linear search returning the first case-insensitive match, or -1.
int ReportElement::index(const std::string& name) const {
  for (size_t i = 0; i < schema_->size(); ++i)
    if (sameName((*schema_)[i].name, name)) return int(i);
  return -1;
}

std::string ReportElement::property(const std::string& name) const {
  const int i = index(name);
  // Errors name the element by its Name, or by its kind while the name is still empty.
  if (i < 0) throw EReportError((values_[0].empty() ? kind_ : values_[0]) + ": no property '" + name + "'");
  return values_[i];
}

// Any failed check throws through bad before values_ is touched, so a rejected value leaves the
// old one in place.
void ReportElement::setProperty(const std::string& name, const std::string& value) {
  const int i = index(name);
  const std::string owner = values_[0].empty() ? kind_ : values_[0];
  if (i < 0) throw EReportError(owner + ": no property '" + name + "'");
  const PropertyDef& d = (*schema_)[i];
  auto bad = [&](const std::string& expected) {
    throw EReportError(owner + ": property '" + d.name + "' expects " + expected + ", not '" + value + "'");
  };
  double v = 0;
  unsigned c = 0;
  std::string stored = value;
  switch (d.type) {
    case T::Number:
      if (!parseNumber(value, v)) bad("a number");
      break;
    case T::Integer:
      // Only a whole value passes; "3.0" is accepted and stored as typed, "3.5" is rejected.
      if (!parseNumber(value, v) || v != std::floor(v)) bad("a whole number");
      break;
    case T::Bool:
      // Stored in lower case so that flag() can compare exactly; "TRUE" becomes "true".
      if (sameName(value, "true")) stored = "true";
      else if (sameName(value, "false")) stored = "false";
      else bad("true or false");
      break;
    case T::Choice: {
      auto it = std::find_if(d.choices.begin(), d.choices.end(), [&](const std::string& ch) { return sameName(ch, value); });
      if (it == d.choices.end()) {
        std::string list;
        for (const std::string& ch : d.choices) list += (list.empty() ? "" : ", ") + ch;
        bad("one of " + list);
      }
      // Stores the schema's spelling: "center" for HAlign becomes "Center". The end iterator is
      // never dereferenced, because bad has already thrown.
      stored = *it;
      break;
    }
    case T::Color:
      // The colour is checked but kept as typed, so color() parses it again on every read.
      if (!parseColor(value, c)) bad("a colour #RRGGBB");
      break;
    case T::Text:
    case T::Expression: break;
  }
  values_[i] = stored;
}

// Returns 0 when the text does not parse, e.g. number() on a Text property holding "abc".
double ReportElement::number(const std::string& name) const {
  double v = 0;
  parseNumber(property(name), v);
  return v;
}
// The cast truncates toward zero: 2.9 gives 2, -2.9 gives -2.
int ReportElement::integer(const std::string& name) const { return int(number(name)); }
// Matches only the exact text "true", which setProperty guarantees for Bool properties.
bool ReportElement::flag(const std::string& name) const { return property(name) == "true"; }
unsigned ReportElement::color(const std::string& name) const {
  unsigned c = 0;
  parseColor(property(name), c);
  return c;
}

// An unknown kind makes lookup throw before the base is built, so no object with a missing schema
// can exist.
ReportObject::ReportObject(const std::string& kind) : ReportElement(kind, lookup(objectSchemas(), kind, "object")) {}
std::vector<std::string> ReportObject::kinds() { return keys(objectSchemas()); }

ReportBand::ReportBand(const std::string& kind) : ReportElement(kind, lookup(bandSchemas(), kind, "band")) {}
std::vector<std::string> ReportBand::kinds() { return keys(bandSchemas()); }

// Elements are held through unique_ptr, so the returned reference stays valid when more objects
// are added.
ReportObject& ReportBand::addObject(const std::string& kind, const std::string& name) {
  objects_.push_back(std::make_unique<ReportObject>(kind));
  objects_.back()->setProperty("Name", name);
  return *objects_.back();
}

ReportPage::ReportPage(const std::string& kind) : ReportElement(kind, &pageSchema(kind)) {}

ReportBand& ReportPage::addBand(const std::string& kind, const std::string& name) {
  // A data page refuses bands, and a normal page refuses direct objects, so each page kind fills
  // only one of its two lists.
  if (isDataPage()) throw EReportError(this->name() + ": a data page holds no bands");
  bands_.push_back(std::make_unique<ReportBand>(kind));
  bands_.back()->setProperty("Name", name);
  return *bands_.back();
}

ReportObject& ReportPage::addObject(const std::string& kind, const std::string& name) {
  if (!isDataPage()) throw EReportError(this->name() + ": objects of a page sit on its bands");
  objects_.push_back(std::make_unique<ReportObject>(kind));
  objects_.back()->setProperty("Name", name);
  return *objects_.back();
}

// The first band in list order wins when names repeat.
ReportBand* ReportPage::findBand(const std::string& name) const {
  for (const auto& b : bands_)
    if (sameName(b->name(), name)) return b.get();
  return nullptr;
}

// A data page's own objects are searched first, then each band in order; the first match is
// returned.
ReportObject* ReportPage::findObject(const std::string& name) const {
  for (const auto& o : objects_)
    if (sameName(o->name(), name)) return o.get();
  for (const auto& b : bands_)
    for (const auto& o : b->objects())
      if (sameName(o->name(), name)) return o.get();
  return nullptr;
}

std::optional<std::string> ReportTemplate::value(const std::string& name) const {
  for (const auto& [k, v] : values_)
    if (sameName(k, name)) return v;
  return std::nullopt;
}

// Updating keeps the key's first spelling and its position; a new name is appended at the end.
void ReportTemplate::setValue(const std::string& name, const std::string& value) {
  for (auto& [k, v] : values_)
    if (sameName(k, name)) {
      v = value;
      return;
    }
  values_.emplace_back(name, value);
}

ReportPage& ReportTemplate::addPage(const std::string& kind) {
  pages_.push_back(std::make_unique<ReportPage>(kind));
  // The number is the page count after adding, so the third page becomes "Page3" and a data page
  // "DataPage3". An unknown kind has already thrown in the ReportPage constructor, before anything
  // was pushed.
  pages_.back()->setProperty("Name", (kind == "Page" ? "Page" : "DataPage") + std::to_string(pages_.size()));
  return *pages_.back();
}

ReportObject* ReportTemplate::findObject(int pageNumber, const std::string& name) const {
  // Page numbers count from 1; anything outside 1..pageCount gives nullptr rather than throwing.
  if (pageNumber < 1 || pageNumber > int(pages_.size())) return nullptr;
  return pages_[pageNumber - 1]->findObject(name);
}

void ReportTemplate::clear() {
  values_.clear();
  pages_.clear();
}

}  // namespace hourglide
