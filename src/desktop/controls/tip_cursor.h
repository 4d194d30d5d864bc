#pragma once
// The walk through a list of tips that the tip-of-the-day dialog makes. The
// list holds a placeholder at position 0 that is never shown; the tips count
// from 1. A start at 0 or past the last tip begins at tip 1, and the walk
// wraps from the last tip back to tip 1.
#include <string>
#include <vector>

namespace hourglide {

class TTipCursor {
 public:
  TTipCursor(std::vector<std::string> tips, int startingTip);

  int Current() const { return FCurrent; }  // 0 when the list holds no tip
  const std::string& Text() const;
  void Next();
  int TipCount() const { return static_cast<int>(FTips.size()) - 1; }

 private:
  std::vector<std::string> FTips;
  int FCurrent = 0;
};

}  // namespace hourglide
