#pragma once
// The start-up tips of Hourglide. Position 0 holds a placeholder that is never
// shown; the tips proper count from 1.
#include <string>
#include <vector>

namespace hourglide {

const std::vector<std::string>& StartupTips();

}  // namespace hourglide
