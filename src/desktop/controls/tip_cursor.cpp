/*
 * Keeps the number of the tip being shown in a list whose entry 0 is a placeholder; the
 * constructor clamps the start and Next wraps around.
 */
#include "desktop/controls/tip_cursor.h"

namespace hourglide {

TTipCursor::TTipCursor(std::vector<std::string> tips, int startingTip) : FTips(std::move(tips)) {
  // An empty list gets the placeholder alone, so TipCount is 0, FCurrent stays 0 and Text returns
  // the placeholder.
  if (FTips.empty()) FTips.emplace_back();
  if (TipCount() == 0) return;
  // With 5 tips, a start of 0 or 7 becomes 1 and a start of 3 stays 3.
  FCurrent = startingTip <= 0 || startingTip > TipCount() ? 1 : startingTip;
}

const std::string& TTipCursor::Text() const { return FTips[static_cast<size_t>(FCurrent)]; }

void TTipCursor::Next() {
  if (TipCount() == 0) return;
  FCurrent = FCurrent >= TipCount() ? 1 : FCurrent + 1;
}

}  // namespace hourglide
