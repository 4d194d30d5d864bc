/*
 * Loads and stores the program's settings. Create sets the program folder, the user folder and the
 * per-user file name, then reads the per-user file before the shared options file, because the
 * shared file's name is built from the DataPath that the first read chooses. Both readers replace
 * out-of-range numbers with defaults. SaveUserSettings writes a subset back, creating the user
 * folder first. The file-scope helpers test for folders, narrow file integers to 32 bits and
 * create a chain of folders.
 */
#include "app/core/config.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "common/exceptions.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/shared_options.h"
#include "common/text.h"

namespace hourglide {

// Null until the instance's creator assigns it; nothing in this file sets it.
TConfig* Config = nullptr;

namespace {

constexpr char kOptions[] = "Options";
constexpr char kDefaults[] = "Defaults";

bool FolderExists(const std::string& path) {
  struct stat st {};
  // An empty path is rejected before stat, so an empty UserDir or DataPath never counts as an
  // existing folder.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Integers in the files are 32-bit; larger texts do not convert and give the default.
int32_t ReadInt32(const TIniFile& ini, const char* section, const char* key, int32_t fallback) {
  int64_t v = ini.ReadInteger(section, key, fallback);
  // A stored 3000000000 reads into the 64-bit value but lies above the 32-bit maximum, so the
  // fallback is returned instead of a wrapped number.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return fallback;
  return static_cast<int32_t>(v);
}

// Creates the folder and the folders above it as needed.
bool MakeFolders(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i < path.size(); ++i) {
    partial += path[i];
    // For "/u/x/" this calls mkdir on "/u/" and then "/u/x/"; the bare root is skipped, an
    // existing level (EEXIST) is accepted, and any other failure stops with false.
    if ((path[i] == '/' || i + 1 == path.size()) && partial != "/") {
      if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  // mkdir also reports EEXIST when a plain file holds the name, so this final test confirms that a
  // folder is really there.
  return FolderExists(path);
}

}  // namespace

TConfig::TConfig() { Create(ProgramFolder(), SpecialFolderPath(SpecialFolder::ApplicationData) + "Norbeck/"); }

TConfig::TConfig(const std::string& app_path, const std::string& user_dir) { Create(app_path, user_dir); }

void TConfig::Create(const std::string& app_path, const std::string& user_dir) {
  AppPath = IncludeTrailingPathDelimiter(app_path);
  UserDir = IncludeTrailingPathDelimiter(user_dir);
  UserIniFile = UserDir + kSharedOptionsFileName;
  // Order matters: LoadSharedOptions reads DataPath plus the shared file name, and
  // LoadUserSettings sets DataPath.
  LoadUserSettings();
  LoadSharedOptions();
}

void TConfig::LoadUserSettings() {
  TIniFile ini(UserIniFile);
  // A "Data" folder beside the program makes the installation self-contained:
  // it wins over whatever the user's file says.
  std::string beside_program = AppPath + "Data/";
  if (FolderExists(beside_program)) DataPath = beside_program;
  else DataPath = ini.ReadString(kOptions, "DataPath", UserDir + "Hourglide/");
  // An empty DataPath stays empty, which leaves SharedIniFile a bare file name.
  if (!DataPath.empty()) DataPath = IncludeTrailingPathDelimiter(DataPath);

  ShowTips = ini.ReadBool(kDefaults, "ShowTips", true);
  StartingTip = static_cast<int16_t>(ReadInt32(ini, kDefaults, "StartingTip", 1));
  LastLogin = ini.ReadString(kDefaults, "LastLogin", "Administrator");
  LastTable = static_cast<int16_t>(ReadInt32(ini, kDefaults, "LastTable", 0));
  IPAddr = ini.ReadString(kOptions, "IPAddr", "127.0.0.1");
  TLS = ini.ReadBool(kOptions, "TLS", false);
  TLSCAFile = ini.ReadString(kOptions, "TLSCAFile", "");
  ReplyTimeout = ReadInt32(ini, kOptions, "ReplyTimeout", kLinkDefaultReplyTimeoutSeconds);
  // Only negative values fall back; 0 is kept and means no limit.
  if (ReplyTimeout < 0) ReplyTimeout = kLinkDefaultReplyTimeoutSeconds;
  MaxReplyMB = ReadInt32(ini, kOptions, "MaxReplyMB", kLinkDefaultMaxReplyMB);
  if (MaxReplyMB < 1) MaxReplyMB = kLinkDefaultMaxReplyMB;
}

void TConfig::LoadSharedOptions() {
  const SharedOptions o = ReadSharedOptions(TIniFile(SharedIniFile()));
  Language = o.Language;
  EmployeeTerm = o.EmployeeTerm;
  ProjectTerm = o.ProjectTerm;
  ClientTerm = o.ClientTerm;
  TaskTerm = o.TaskTerm;
  DefaultPrevWeek = o.DefaultPrevWeek;
  TimesheetRows = static_cast<uint16_t>(o.TimesheetRows);
  if (TimesheetRows < 2) TimesheetRows = 2;  // the header row and one data row at least
  DayOfWeek = static_cast<uint16_t>(o.DayOfWeek);
  MinBill = o.MinBill;
  Round = o.Round;
  Rounding = o.Rounding;
  RoundUp = o.RoundUp;
  // An empty shared setting puts reports in a Reports folder beside the program.
  ReportsPath = o.ReportsPath.empty() ? AppPath + "Reports/" : o.ReportsPath;
  ReportsPath = IncludeTrailingPathDelimiter(ReportsPath);
}

void TConfig::SaveUserSettings() {
  // A first run has no per-user folder yet; saving on activation must not fail for that.
  if (!FolderExists(UserDir) && !MakeFolders(UserDir)) throw Exception("Unable to write to " + UserIniFile);
  TIniFile ini(UserIniFile);
  ini.BeginUpdate();
  // Only these six keys are written, so TLS, TLSCAFile, ReplyTimeout and MaxReplyMB keep whatever
  // the file holds; LastLogin receives CurrentLogin.
  ini.WriteString(kOptions, "DataPath", DataPath);
  ini.WriteBool(kDefaults, "ShowTips", ShowTips);
  ini.WriteInteger(kDefaults, "StartingTip", StartingTip);
  ini.WriteString(kDefaults, "LastLogin", CurrentLogin);
  ini.WriteInteger(kDefaults, "LastTable", LastTable);
  ini.WriteString(kOptions, "IPAddr", IPAddr);
  ini.EndUpdate();
}

std::string LocalizeText(const std::string& text) { return text; }

}  // namespace hourglide
