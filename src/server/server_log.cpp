/*
 * Writes time-stamped log lines to standard error.
 */
#include "server/server_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace hourglide {

void LogLine(const std::string& text) {
  static std::mutex mutex;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // The stamp is built before the lock, with localtime_r, so only the write and flush are
  // serialized.
  std::lock_guard<std::mutex> lock(mutex);
  std::fprintf(stderr, "%s %s\n", stamp, text.c_str());
  std::fflush(stderr);
}

}  // namespace hourglide
