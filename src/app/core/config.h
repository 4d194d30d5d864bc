#pragma once
// TConfig holds the program's settings and the state of the logged-in user. It
// reads the per-user settings file (which it also writes) and the shared
// options file that the server pushes into the data folder. The main window
// creates the one instance and publishes it through `Config`.
#include <cstdint>
#include <string>

#include "common/shared_options.h"
#include "serverlink/codec/link_limits.h"

namespace hourglide {

class TConfig {
 public:
  // Uses the folder of the program file and <application-data folder>/Norbeck/.
  TConfig();
  // Explicit folders (tests, portable installs); both get a trailing "/".
  TConfig(const std::string& app_path, const std::string& user_dir);

  // Reads the per-user file: data folder, tips, last login, last table, server
  // address, reply time-out, TLS settings.
  void LoadUserSettings();
  // Reads the shared options file DataPath + "Hourglide.ini" (a bare name when
  // DataPath is empty). Called again whenever the server pushes a new copy.
  void LoadSharedOptions();
  // Writes DataPath, ShowTips, StartingTip, LastLogin (:= CurrentLogin),
  // LastTable and IPAddr into the per-user file, keeping everything else in it.
  // Creates UserDir when needed; raises hourglide::Exception when the file
  // cannot be written.
  void SaveUserSettings();

  // Full name of the shared options file.
  std::string SharedIniFile() const { return DataPath + kSharedOptionsFileName; }

  std::string IPAddr = "127.0.0.1";
  // Connect over TLS ([Options] TLS=1), trusting the certificates in
  // TLSCAFile (empty: the system's trusted authorities). Read only: the user
  // edits them in the file.
  bool TLS = false;
  std::string TLSCAFile;
  // [Options] ReplyTimeout: seconds a request lets the server stay silent
  // before it fails and the connection is closed; 0 waits without limit.
  int ReplyTimeout = kLinkDefaultReplyTimeoutSeconds;
  // [Options] MaxReplyMB: mebibytes a message from the server may inflate to
  // before it is refused and the connection closed.
  int MaxReplyMB = kLinkDefaultMaxReplyMB;
  std::string EmployeeTerm = kSharedDefaults.EmployeeTerm;
  std::string ProjectTerm = kSharedDefaults.ProjectTerm;
  std::string ClientTerm = kSharedDefaults.ClientTerm;
  std::string TaskTerm = kSharedDefaults.TaskTerm;
  std::string CurrentLogin;
  std::string LastLogin = "Administrator";
  std::string UserIniFile;
  std::string ReportsPath = kSharedDefaults.ReportsPath;
  std::string DataPath;
  std::string AppPath;
  std::string UserDir;
  std::string Language = kSharedDefaults.Language;
  char Role = 0;  // 'A' administrator, 'M' manager, 'U' user, 0 nobody logged in
  uint16_t TimesheetRows = kSharedDefaults.TimesheetRows;
  int16_t StartingTip = 1;
  int16_t LastTable = 0;
  uint16_t DayOfWeek = kSharedDefaults.DayOfWeek;  // 0 = Sunday ... 6 = Saturday
  double Round = kSharedDefaults.Round;
  double MinBill = kSharedDefaults.MinBill;
  bool Rounding = kSharedDefaults.Rounding;
  bool RoundUp = kSharedDefaults.RoundUp;
  bool DefaultPrevWeek = kSharedDefaults.DefaultPrevWeek;
  bool ShowTips = true;

 private:
  // Until the shared options file is read: its defaults.
  static inline const SharedOptions kSharedDefaults{};
  void Create(const std::string& app_path, const std::string& user_dir);
};

// The one configuration of the running program; set by its creator.
extern TConfig* Config;

// The hook every fixed message of the application core passes through before
// it is shown; returns the text unchanged.
std::string LocalizeText(const std::string& text);

}  // namespace hourglide
