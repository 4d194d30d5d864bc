/*
 * Reads one "Field: value kB" line of a Linux status file under /proc and returns the value in
 * bytes.
 */
#include "common/process_status.h"

#include <fstream>

namespace hourglide {

int64_t ProcStatusBytes(const std::string& field, pid_t pid) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind with start 0 tests only for the prefix "Field:", so "VmRSS" does not match another
    // field that merely begins with "VmRSS".
    if (line.rfind(field + ":", 0) != 0) continue;
    // stoll skips the blanks and stops at " kB": "VmRSS:   1234 kB" gives 1234 * 1024 = 1263616.
    return std::stoll(line.substr(field.size() + 1)) * 1024;  // given in kB
  }
  return -1;
}

}  // namespace hourglide
