/*
 * Writes a labelled monotonic-clock reading to standard error when the HOURGLIDE_STARTUP_TRACE
 * variable is set.
 */
#include "common/startup_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace hourglide {

void StartupTrace(const char* label) {
  // The variable is checked once, on the first call.
  static const bool enabled = std::getenv("HOURGLIDE_STARTUP_TRACE") != nullptr;
  if (!enabled) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Milliseconds: tv_sec 12 and tv_nsec 345678000 print as 12345.678.
  std::fprintf(stderr, "startup-trace %s %.3f\n", label,
               static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
}

}  // namespace hourglide
