#pragma once
// For programs without a window (hourglide-sql, the benchmarks): serving the
// Qt event loop until the connection reaches a state, with a time limit.
#include <functional>

namespace hourglide {

// Serves the event loop until done() holds; false when limitMs passed first.
bool ServeEventsUntil(const std::function<bool()>& done, int limitMs);

}  // namespace hourglide
