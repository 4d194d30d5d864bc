#pragma once
// The text lines of a prepared page, shared by the line-based exports.
#include <string_view>
#include <vector>

#include "reports/engine/prepared_report.h"

namespace hourglide {

struct TextLine {
  float y = 0;
  std::vector<const PreparedItem*> items;  // left to right
};

// Text items of a page grouped into lines by their tops (within 2 points),
// top to bottom; empty texts are left out.
std::vector<TextLine> textLines(const ExpandedPage& page);

}  // namespace hourglide
