#pragma once
// Reading a prepared report as its reader does (the totals beside their
// captions, every text) and the demo company's weeks: shared by the report
// run tests and the report window's tests.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/date_time.h"
#include "reports/engine/prepared_report.h"

namespace hourglide::test {

// Monday of the current week; the demo company's approved time lies in the
// weeks four and three before it, its unapproved time in the two after those.
inline TDateTime ThisMonday() {
  const TDateTime today = std::floor(Date());
  return today - ((DayOfWeek(today) + 5) % 7);
}

// Reads "1,234.50" (or a plain number) as a number; NaN for anything else.
inline double FigureOf(std::string text) {
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  if (digits.empty()) return std::nan("");
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  return *end ? std::nan("") : v;
}

// The figure printed on the line of the last `caption` of the report, at the
// right-most position of that line: how a reader finds a total.
inline double FigureBeside(const PreparedReport& report, const std::string& caption, int* found = nullptr) {
  for (int p = report.pageCount() - 1; p >= 0; --p) {
    const std::shared_ptr<const ExpandedPage> held = report.page(p);
    const ExpandedPage& page = *held;
    const PreparedItem* label = nullptr;
    for (const PreparedItem& item : page.items)
      if (item.kind == PreparedItem::Text && page.text(item) == caption && (!label || item.y >= label->y)) label = &item;
    if (!label) continue;
    const PreparedItem* figure = nullptr;
    for (const PreparedItem& item : page.items)
      if (item.kind == PreparedItem::Text && std::abs(item.y - label->y) < 2 && item.x > label->x &&
          (!figure || item.x > figure->x))
        figure = &item;
    if (found) ++*found;
    return figure ? FigureOf(std::string(page.text(*figure))) : std::nan("");
  }
  return std::nan("");
}

// Every text of the report, one per line.
inline std::string AllTexts(const PreparedReport& report) {
  std::string all;
  for (int p = 0; p < report.pageCount(); ++p) {
    const std::shared_ptr<const ExpandedPage> page = report.page(p);
    for (const PreparedItem& item : page->items)
      if (item.kind == PreparedItem::Text) all += std::string(page->text(item)) + "\n";
  }
  return all;
}

}  // namespace hourglide::test
