// Installs the crash handler and dies the way the first argument says:
//   crash_child FOLDER segv|abort|throw
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "desktop/platform/crash_handler.h"

// Kept out of line and named so that the report can be checked for it.
__attribute__((noinline)) void CrashHereForTheReport(int how) {
  if (how == 1) abort();
  if (how == 2) throw std::runtime_error("The week could not be read.");
  volatile int* nowhere = nullptr;
  *nowhere = 42;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);  // no core file for a crash on purpose
  hourglide::InstallCrashHandler(argv[1], "Hourglide");
  CrashHereForTheReport(std::strcmp(argv[2], "abort") == 0 ? 1 : std::strcmp(argv[2], "throw") == 0 ? 2 : 0);
  return 0;
}
