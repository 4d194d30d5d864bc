/*
 * Looks after the shared options file in a data folder. It creates the file with the default text
 * only when absent, and changes single keys through TIniFile after making sure the file exists. It
 * also reads whole files into a string.
 */
#include "server/options_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/exceptions.h"
#include "common/ini_file.h"
#include "common/text.h"

namespace hourglide {

std::string SharedOptionsPath(const std::string& data_dir) {
  return IncludeTrailingPathDelimiter(data_dir) + kSharedOptionsFileName;
}

std::string DefaultSharedOptionsText() { return SharedOptionsText(); }

bool EnsureSharedOptions(const std::string& data_dir) {
  const std::string path = SharedOptionsPath(data_dir);
  // O_EXCL: never overwrite a file an administrator put there meanwhile.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  // An existing file gives false; any other open error throws with the system's message.
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw Exception("cannot create " + path + ": " + std::strerror(errno));
  }
  const std::string text = DefaultSharedOptionsText();
  // A short write or a failed fsync counts as failure; the descriptor is closed before throwing.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw Exception("cannot write " + path);
  return true;
}

void SetSharedOption(const std::string& data_dir, const std::string& section, const std::string& key,
                     const std::string& value) {
  // The defaults are written first when the file is missing, so the new key joins them.
  EnsureSharedOptions(data_dir);
  TIniFile ini(SharedOptionsPath(data_dir));
  // An empty section means [Options].
  ini.WriteString(section.empty() ? "Options" : section, key, value);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives the same empty string as an empty file.
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace hourglide
