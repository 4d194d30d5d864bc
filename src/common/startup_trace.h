#pragma once
// Time stamps of the desktop client's start-up, for finding where it goes.
// With HOURGLIDE_STARTUP_TRACE set in the environment, each StartupTrace call
// prints "startup-trace <label> <ms>" to standard error, <ms> being the
// monotonic clock (CLOCK_MONOTONIC) in milliseconds, so that a caller that
// started the process can subtract its own start. Without the variable a
// call costs one test of a cached flag.
namespace hourglide {

void StartupTrace(const char* label);

}  // namespace hourglide
