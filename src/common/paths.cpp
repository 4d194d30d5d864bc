/*
 * Finds the user's settings, data and home folders from the XDG variables, HOME or the password
 * database, each ending in "/". It also locates the running program through /proc/self/exe,
 * creates uniquely named temporary files, and lists a folder's matching file names without their
 * extensions.
 */
#include "common/paths.h"

#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "common/text.h"

namespace hourglide {

namespace {

std::string HomeFolder() {
  const char* home = getenv("HOME");
  // HOME counts only when it is an absolute path; otherwise the password entry of the effective
  // user decides.
  if (home != nullptr && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to report, so 16384 bytes is used instead.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return "";
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, const char* fallback_below_home) {
  const char* value = getenv(variable);
  if (value != nullptr && value[0] == '/') return IncludeTrailingPathDelimiter(value);
  std::string home = HomeFolder();
  if (home.empty()) return "";
  return IncludeTrailingPathDelimiter(home) + fallback_below_home;
}

}  // namespace

std::string SpecialFolderPath(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::ApplicationData: return XdgFolder("XDG_CONFIG_HOME", ".config/");
    case SpecialFolder::LocalApplicationData: return XdgFolder("XDG_DATA_HOME", ".local/share/");
    case SpecialFolder::Personal: return IncludeTrailingPathDelimiter(HomeFolder());
  }
  return "";
}

std::string ProgramFile() {
  std::vector<char> buf(PATH_MAX);
  // readlink writes no terminating zero and returns the length, so the string is built from n
  // bytes.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ProgramFolder() {
  const std::string path = ProgramFile();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string TempFolder() {
  const char* dir = getenv("TMPDIR");
  struct stat st {};
  if (dir != nullptr && dir[0] != '\0' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode))
    return IncludeTrailingPathDelimiter(dir);
  return "/tmp/";
}

std::string TempFileName() {
  std::string name = TempFolder() + "_TCXXXXXX.tmp";
  // mkstemps replaces the six X's and keeps the last 4 characters (".tmp") as a suffix. The file
  // is created and then closed, which leaves the name taken on disk.
  int fd = mkstemps(name.data(), 4);
  if (fd < 0) return "";
  close(fd);
  return name;
}

std::string FileNamesWithoutExtension(const std::string& folder, const std::string& pattern) {
  // The two arguments are one path, as the caller writes them; split it again
  // at its last delimiter into the folder to list and the name pattern.
  std::string full = folder + pattern;
  size_t slash = full.rfind('/');
  std::string dir = slash == std::string::npos ? "." : full.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? full : full.substr(slash + 1);
  if (dir.empty()) dir = "/";
  if (mask == "*.*") mask = "*";  // the classic "every file", extension or not
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return "";
  std::string result;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // FNM_CASEFOLD matches "*.hgr" against "A.HGR" too; FNM_NOESCAPE treats a backslash as an
    // ordinary character.
    if (fnmatch(mask.c_str(), name, FNM_CASEFOLD | FNM_NOESCAPE) != 0) continue;
    std::string base = name;
    size_t dot = base.rfind('.');
    // The name is cut where the text of its last extension first occurs: for "report.hgr.hgr" the
    // extension ".hgr" is first found at position 6, giving "report".
    if (dot != std::string::npos) base = base.substr(0, base.find(base.substr(dot)));
    if (base.empty()) continue;  // ".hgr" has no name to offer
    if (!result.empty()) result += "\r\n";
    result += base;
  }
  closedir(d);
  return result;
}

}  // namespace hourglide
