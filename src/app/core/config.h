#pragma once
// TConfig holds the program's settings and the state of the logged-in user. It
// reads the per-user settings file (which it also writes) and the shared
// options file that the server pushes into the data folder. The main window
// creates the one instance and publishes it through `Config`.
#include <cstdint>
#include <string>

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
  std::string SharedIniFile() const { return DataPath + "Hourglide.ini"; }

  std::string IPAddr = "127.0.0.1";
  // Connect over TLS ([Options] TLS=1), trusting the certificates in
  // TLSCAFile (empty: the system's trusted authorities). Read only: the user
  // edits them in the file.
  bool TLS = false;
  std::string TLSCAFile;
  // [Options] ReplyTimeout: seconds a request lets the server stay silent
  // before it fails and the connection is closed; 0 waits without limit.
  int ReplyTimeout = kLinkDefaultReplyTimeoutSeconds;
  std::string EmployeeTerm = "Employee";
  std::string ProjectTerm = "Project";
  std::string ClientTerm = "Client";
  std::string TaskTerm = "Task";
  std::string CurrentLogin;
  std::string LastLogin = "Administrator";
  std::string UserIniFile;
  std::string ReportsPath;
  std::string DataPath;
  std::string AppPath;
  std::string UserDir;
  std::string Language = "English";
  char Role = 0;  // 'A' administrator, 'M' manager, 'U' user, 0 nobody logged in
  uint16_t TimesheetRows = 10;
  int16_t StartingTip = 1;
  int16_t LastTable = 0;
  uint16_t DayOfWeek = 1;  // first day of the week, 0 = Sunday ... 6 = Saturday
  double Round = 0.001;
  double MinBill = 0;
  bool Rounding = true;
  bool RoundUp = false;
  bool DefaultPrevWeek = false;
  bool ShowTips = true;

 private:
  void Create(const std::string& app_path, const std::string& user_dir);
};

// The one configuration of the running program; set by its creator.
extern TConfig* Config;

// The hook every fixed message of the application core passes through before
// it is shown; returns the text unchanged.
std::string LocalizeText(const std::string& text);

}  // namespace hourglide
