/*
 * Derives the default memory budget from the machine and words the error for a statement stopped
 * at its time limit.
 */
#include "server/server_limits.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace hourglide {

uint64_t DefaultMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // When sysconf cannot tell, 4 GiB is assumed, giving 1 GiB; 2 GiB of memory gives 512 MiB.
  const uint64_t machine = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                                                     : uint64_t{4} << 30;
  return std::min<uint64_t>(machine / 4, uint64_t{1} << 30);
}

std::string TimeLimitMessage(const std::string& what, std::chrono::milliseconds limit, const char* option) {
  char seconds[32];
  const double s = static_cast<double>(limit.count()) / 1000;
  // Whole seconds print bare (120 gives "120"), others to three digits (0.25 gives "0.25").
  std::snprintf(seconds, sizeof seconds, s == static_cast<double>(static_cast<int64_t>(s)) ? "%.0f" : "%.3g", s);
  return what + " ran longer than the server's time limit of " + seconds + " second" + (s == 1 ? "" : "s") + " (" +
         option + ") and was stopped";
}

}  // namespace hourglide
