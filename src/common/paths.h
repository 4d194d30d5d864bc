#pragma once
// Where things live on this machine: the user's settings folder, the program's
// own folder, fresh temporary files, and the names of a folder's files.
#include <string>

namespace hourglide {

enum class SpecialFolder {
  ApplicationData,       // per-user settings: $XDG_CONFIG_HOME or ~/.config
  LocalApplicationData,  // per-user data: $XDG_DATA_HOME or ~/.local/share
  Personal,              // the user's home folder
};

// The folder's path with a trailing "/"; empty when it cannot be determined.
std::string SpecialFolderPath(SpecialFolder folder = SpecialFolder::ApplicationData);

// The full name of the running program file; empty when it cannot be determined.
std::string ProgramFile();

// The folder of the running program file, with a trailing "/" ("./" when unknown).
std::string ProgramFolder();

// The temporary folder ($TMPDIR, else /tmp), with a trailing "/".
std::string TempFolder();

// Creates a new, empty file with a unique name starting "_TC" in the temporary
// folder and returns its full name; empty when no file could be created.
std::string TempFileName();

// Names of the entries that match folder + pattern (a shell wildcard such as
// "*.hgr", matched without regard to case), in the order the file system lists
// them, each without folder and cut at the first occurrence of its extension
// ("report.hgr.hgr" gives "report"); joined by CR LF; empty when none match.
std::string FileNamesWithoutExtension(const std::string& folder, const std::string& pattern);

}  // namespace hourglide
