#pragma once
// A process's memory figures as Linux reports them in /proc/PID/status, for
// the benchmarks' reports and the tests that bound what a process holds.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace hourglide {

// A field of the status in bytes ("VmRSS", "VmHWM"), of this process when pid
// is 0; -1 when the process or the field is missing.
int64_t ProcStatusBytes(const std::string& field, pid_t pid = 0);

}  // namespace hourglide
