#pragma once
// The server's log: one line per event on standard error, with a time stamp,
// written whole even when several threads log at once.
#include <string>

namespace hourglide {

void LogLine(const std::string& text);

}  // namespace hourglide
