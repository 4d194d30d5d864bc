/*
 * Checks how TConfig gathers settings from a per-user ini file and from a shared ini file found
 * through DataPath, which defaults it falls back to, and how SaveUserSettings writes the user file
 * back. Each test writes its files into a fixture of two empty folders and then builds a TConfig,
 * which reads everything in its constructor, so every file must be written before construction.
 * The format settings in scope at construction decide how the shared file's decimals are read.
 */
#include "app/core/config.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/format_settings.h"
#include "common/ini_file.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::TempDir;

// A program folder and a per-user folder under one temporary folder.
class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    mkdir(app_.c_str(), 0700);
    mkdir(user_.c_str(), 0700);
  }
  void WriteUser(const std::string& text) { TempDir::Write(user_ + "Hourglide.ini", text); }
  std::string ReadUser() { return TempDir::Read(user_ + "Hourglide.ini"); }

  // Declared before app_ and user_, whose initializers call root_.File, so it must stay first.
  TempDir root_;
  std::string app_ = root_.File("bin/");
  std::string user_ = root_.File("Norbeck/");
};

// With neither file present every value is a default; DataPath defaults to a folder inside the
// user folder, and ReportsPath to one inside the program folder.
TEST_F(ConfigTest, DefaultsWithoutAnyFile) {
  TConfig c(app_, user_);
  EXPECT_EQ(c.AppPath, app_);
  EXPECT_EQ(c.UserDir, user_);
  EXPECT_EQ(c.UserIniFile, user_ + "Hourglide.ini");
  EXPECT_EQ(c.DataPath, user_ + "Hourglide/");
  EXPECT_EQ(c.ReportsPath, app_ + "Reports/");
  EXPECT_EQ(c.IPAddr, "127.0.0.1");
  EXPECT_FALSE(c.TLS);
  EXPECT_EQ(c.TLSCAFile, "");
  EXPECT_EQ(c.EmployeeTerm, "Employee");
  EXPECT_EQ(c.ProjectTerm, "Project");
  EXPECT_EQ(c.ClientTerm, "Client");
  EXPECT_EQ(c.TaskTerm, "Task");
  EXPECT_EQ(c.Language, "English");
  EXPECT_EQ(c.LastLogin, "Administrator");
  EXPECT_EQ(c.CurrentLogin, "");
  EXPECT_EQ(c.Role, 0);
  EXPECT_EQ(c.TimesheetRows, 10);
  EXPECT_EQ(c.StartingTip, 1);
  EXPECT_EQ(c.LastTable, 0);
  EXPECT_EQ(c.DayOfWeek, 1);
  EXPECT_DOUBLE_EQ(c.Round, 0.001);
  EXPECT_DOUBLE_EQ(c.MinBill, 0);
  EXPECT_TRUE(c.Rounding);
  EXPECT_FALSE(c.RoundUp);
  EXPECT_FALSE(c.DefaultPrevWeek);
  EXPECT_TRUE(c.ShowTips);
}

TEST_F(ConfigTest, ReplyLimitsFromTheUserFile) {
  struct Case {
    const char* line;
    int timeout;
    int maxReplyMB;
  };
  // Zero is kept for the timeout, meaning no limit, but not for the size; negative, non-numeric
  // and out-of-range texts fall back to the defaults.
  const int t = kLinkDefaultReplyTimeoutSeconds, mb = kLinkDefaultMaxReplyMB;
  const Case cases[] = {
      {"", t, mb},
      {"ReplyTimeout=45\n", 45, mb},
      {"ReplyTimeout=0\n", 0, mb},  // no limit
      {"ReplyTimeout=-5\n", t, mb},
      {"ReplyTimeout=soon\n", t, mb},
      {"ReplyTimeout=99999999999\n", t, mb},
      {"MaxReplyMB=64\n", t, 64},
      {"MaxReplyMB=0\n", t, mb},
      {"MaxReplyMB=-3\n", t, mb},
      {"MaxReplyMB=lots\n", t, mb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The user file is rewritten for each case before a new config reads it.
    WriteUser(std::string("[Options]\n") + c.line);
    const TConfig config(app_, user_);
    EXPECT_EQ(config.ReplyTimeout, c.timeout);
    EXPECT_EQ(config.MaxReplyMB, c.maxReplyMB);
  }
}

TEST_F(ConfigTest, ReadsBothFiles) {
  std::string data = root_.File("shared");
  mkdir(data.c_str(), 0700);
  // Lower-case section and key names in the user file are still found, and the DataPath, written
  // without a trailing slash, gets one.
  WriteUser("[options]\ndatapath=" + data + "\nipaddr=10.1.2.3\ntls=1\ntlscafile=/etc/hourglide/ca.pem\n[Defaults]\nShowTips=0\nStartingTip=7\n"
            "LastLogin=jdoe\nLastTable=3\n");
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  // The comma separator holds while scope lives, so the shared file's "0,5" and "0,25" read as 0.5
  // and 0.25.
  ScopedFormatSettings scope(comma);
  TempDir::Write(data + "/Hourglide.ini",
                 "[Options]\nLanguage=Deutsch\nEmployeeTerm=Staff\nProjectTerm=Job\nClientTerm=Customer\n"
                 "TaskTerm=Activity\nDefaultPrevWeek=1\nTimesheetRows=25\nDayOfWeek=0\nMinBill=0,5\n"
                 "Round=0,25\nRounding=0\nRoundUp=-1\nReportsPath=/srv/reports\n");
  TConfig c(app_, user_);
  EXPECT_EQ(c.DataPath, data + "/");
  EXPECT_EQ(c.IPAddr, "10.1.2.3");
  EXPECT_TRUE(c.TLS);
  EXPECT_EQ(c.TLSCAFile, "/etc/hourglide/ca.pem");
  EXPECT_FALSE(c.ShowTips);
  EXPECT_EQ(c.StartingTip, 7);
  EXPECT_EQ(c.LastLogin, "jdoe");
  EXPECT_EQ(c.LastTable, 3);
  EXPECT_EQ(c.Language, "Deutsch");
  EXPECT_EQ(c.EmployeeTerm, "Staff");
  EXPECT_EQ(c.ProjectTerm, "Job");
  EXPECT_EQ(c.ClientTerm, "Customer");
  EXPECT_EQ(c.TaskTerm, "Activity");
  EXPECT_TRUE(c.DefaultPrevWeek);
  EXPECT_EQ(c.TimesheetRows, 25);
  EXPECT_EQ(c.DayOfWeek, 0);
  EXPECT_DOUBLE_EQ(c.MinBill, 0.5);
  EXPECT_DOUBLE_EQ(c.Round, 0.25);
  EXPECT_FALSE(c.Rounding);
  EXPECT_TRUE(c.RoundUp);  // any non-zero integer is true
  EXPECT_EQ(c.ReportsPath, "/srv/reports/");
}

// Numbers wrap modulo 65536 and are then raised to at least 2: 70000 gives 4464, 65536 wraps to 0
// and rises to 2, and -1 gives 65535. Text, and numbers too long to read, keep the default of 10.
TEST_F(ConfigTest, TimesheetRowsIsAnUnsigned16BitCountOfAtLeastTwo) {
  std::string data = root_.File("shared/");
  mkdir(data.c_str(), 0700);
  WriteUser("[Options]\nDataPath=" + data + "\n");
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"0", 2}, {"1", 2}, {"2", 2}, {"70000", 70000 % 65536}, {"65536", 2}, {"-1", 65535},
               {"many", 10}, {"9999999999", 10}};
  for (const Case& c : cases) {
    TempDir::Write(data + "Hourglide.ini", std::string("[Options]\nTimesheetRows=") + c.text + "\n");
    TConfig config(app_, user_);
    EXPECT_EQ(config.TimesheetRows, c.expected) << c.text;
  }
}

// A Data folder in the program folder overrides the user file's DataPath, and saving writes that
// folder back as DataPath.
TEST_F(ConfigTest, DataFolderBesideTheProgramWins) {
  mkdir((app_ + "Data").c_str(), 0700);
  WriteUser("[Options]\nDataPath=/elsewhere/\nIPAddr=10.0.0.9\n");
  TConfig c(app_, user_);
  EXPECT_EQ(c.DataPath, app_ + "Data/");
  EXPECT_EQ(c.SharedIniFile(), app_ + "Data/Hourglide.ini");
  c.SaveUserSettings();
  EXPECT_EQ(TIniFile(c.UserIniFile).ReadString("Options", "DataPath", ""), app_ + "Data/");
}

TEST_F(ConfigTest, EmptyDataPathStaysEmpty) {
  WriteUser("[Options]\nDataPath=\n");
  TConfig c(app_, user_);
  EXPECT_EQ(c.DataPath, "");
  // With an empty data path, the shared file name has no folder part.
  EXPECT_EQ(c.SharedIniFile(), "Hourglide.ini");
}

// Saving rewrites only the keys the config owns, keeps unknown keys and other sections in their
// order, and appends missing keys at the end of their section.
TEST_F(ConfigTest, SavingWritesTheUserKeysAndKeepsTheRest) {
  WriteUser(
      "[Options]\nDataPath=/d/\nIPAddr=1.2.3.4\nUnknown=keep\n"
      "[frmReports]\nHeight=300\nMaximized=1\n"
      "[Defaults]\nShowTips=1\nLastLogin=jdoe\n");
  TConfig c(app_, user_);
  c.IPAddr = "10.0.0.2";
  c.ShowTips = false;
  c.StartingTip = 4;
  c.LastTable = -2;
  c.SaveUserSettings();
  // Before the first login of the run the saved login is empty, while the
  // login dialog still offers the one read at start-up.
  EXPECT_EQ(c.LastLogin, "jdoe");
  // The saved LastLogin comes from CurrentLogin, which is still empty here; once CurrentLogin is
  // set, a fresh config reads it back as LastLogin.
  EXPECT_EQ(ReadUser(),
            "[Options]\nDataPath=/d/\nIPAddr=10.0.0.2\nUnknown=keep\n"
            "[frmReports]\nHeight=300\nMaximized=1\n"
            "[Defaults]\nShowTips=0\nLastLogin=\nStartingTip=4\nLastTable=-2\n");
  c.CurrentLogin = "mary";
  c.SaveUserSettings();
  TConfig again(app_, user_);
  EXPECT_EQ(again.LastLogin, "mary");
  EXPECT_EQ(again.IPAddr, "10.0.0.2");
  EXPECT_FALSE(again.ShowTips);
  EXPECT_EQ(again.StartingTip, 4);
  EXPECT_EQ(again.LastTable, -2);
}

TEST_F(ConfigTest, SavingCreatesTheUserFolder) {
  std::string fresh = root_.File("home/.config/Norbeck/");
  // The user folder and its parents are missing, so saving must create them.
  TConfig c(app_, fresh);
  c.SaveUserSettings();
  EXPECT_EQ(TIniFile(fresh + "Hourglide.ini").ReadString("Options", "IPAddr", ""), "127.0.0.1");
}

TEST_F(ConfigTest, LoadSharedOptionsRefreshesFromThePushedFile) {
  std::string data = root_.File("shared/");
  mkdir(data.c_str(), 0700);
  WriteUser("[Options]\nDataPath=" + data + "\n");
  TConfig c(app_, user_);
  EXPECT_EQ(c.EmployeeTerm, "Employee");
  TempDir::Write(data + "Hourglide.ini", "[Options]\nEmployeeTerm=Consultant\nReportsPath=\n");
  // Rereads the shared file on demand; an empty ReportsPath there falls back to the Reports folder
  // beside the program.
  c.LoadSharedOptions();
  EXPECT_EQ(c.EmployeeTerm, "Consultant");
  EXPECT_EQ(c.ReportsPath, app_ + "Reports/");
}

TEST(ConfigGlobals, DefaultFoldersAndHooks) {
  TConfig c;
  // Compares the last eight characters with the fixture's user folder name; a shorter path
  // compares "" and fails.
  EXPECT_EQ(c.UserDir.size() > 8 ? c.UserDir.substr(c.UserDir.size() - 8) : "", "Norbeck/");
  // The program folder is the folder of the running test binary.
  EXPECT_EQ(c.AppPath, std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/");
  // Without any hook LocalizeText returns its input, and constructing a config does not set the
  // global Config.
  EXPECT_EQ(LocalizeText("is not a valid"), "is not a valid");
  EXPECT_EQ(Config, nullptr);
}

}  // namespace
}  // namespace hourglide
