#pragma once
// The test process's own resident memory, for tests that bound what an
// operation may hold at its peak. Linux: /proc/self/status, and the peak
// (VmHWM) started afresh through /proc/self/clear_refs.
#include <malloc.h>
#include <sys/prctl.h>

#include <fstream>

#include "common/process_status.h"

namespace hourglide::test {

using hourglide::ProcStatusBytes;

// Starts the peak over from the present resident size; false when the
// kernel does not allow it, or when AddressSanitizer's allocator (which keeps
// freed blocks in quarantine) stands between the tests and the pages. From the first call on, every block of 256 KiB
// or more has pages of its own that go back to the system when it is freed
// (by default the allocator keeps them, and a later block reuses them without
// the resident size showing it), and pages are small, so that the peak counts
// the blocks an operation really held.
inline bool ResetPeakMemory() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#endif
  static const bool tuned = [] {
    // A huge page would count 2 MiB for a few bytes touched.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    return true;
  }();
  (void)tuned;
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

}  // namespace hourglide::test
