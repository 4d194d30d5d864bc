/*
 * Checks how folders and temp files are found. SpecialFolderPath reads the XDG variables and HOME,
 * ProgramFolder and ProgramFile locate the running test binary, TempFileName creates files under
 * TMPDIR, and FileNamesWithoutExtension lists a folder by mask. ScopedEnv lets each test set
 * variables and restores them on scope exit, so each setting holds only while its guard lives.
 */
#include "common/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>

#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::TempDir;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Remembers whether the variable existed and what it held; a null value unsets the variable for
  // the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Puts the earlier value back, or unsets a variable that did not exist before.
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(Paths, SpecialFolderFollowsXdgAndHome) {
  ScopedEnv home("HOME", "/home/tester");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/custom/config");
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::ApplicationData), "/custom/config/");
  }
  // A missing, empty or relative XDG_CONFIG_HOME is ignored and HOME/.config/ is used; with no
  // argument SpecialFolderPath gives that same folder.
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", unusable);
    EXPECT_EQ(SpecialFolderPath(), "/home/tester/.config/");
  }
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::LocalApplicationData), "/home/tester/.local/share/");
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::Personal), "/home/tester/");
}

TEST(Paths, ProgramFolderHoldsThisTest) {
  std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  struct stat st {};
  // The binary must be named common_tests; the folder already ends in a slash, so the name joins
  // on directly.
  EXPECT_EQ(stat((folder + "common_tests").c_str(), &st), 0) << folder;
  EXPECT_EQ(ProgramFile(), folder + "common_tests");
}

TEST(Paths, TempFileNamesAreNewEmptyAndUnique) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().c_str());
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name = TempFileName();
    // Each name starts with the TMPDIR folder plus '_TC', names an existing empty regular file,
    // and is new among the twenty.
    ASSERT_EQ(name.rfind(dir.Path() + "_TC", 0), 0u) << name;
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  {
    // A TMPDIR that does not exist falls back to /tmp/.
    ScopedEnv missing("TMPDIR", (dir.Path() + "missing").c_str());
    EXPECT_EQ(TempFolder(), "/tmp/");
  }
}

TEST(Paths, FileNamesWithoutExtension) {
  TempDir dir;
  for (const char* f : {"Weekly.hgr", "report.hgr.hgr", "Upper.HGR", "notes.txt", "a.hgrx", ".hgr", "plain"})
    TempDir::Write(dir.File(f), "x");
  mkdir(dir.File("Folder.hgr").c_str(), 0700);

  // Splits the CRLF-joined result into names; empty text gives an empty set, and a trailing CRLF
  // would add an empty name.
  auto names = [](const std::string& joined) {
    std::multiset<std::string> out;
    size_t start = 0;
    while (start <= joined.size() && !joined.empty()) {
      size_t end = joined.find("\r\n", start);
      if (end == std::string::npos) end = joined.size();
      out.insert(joined.substr(start, end - start));
      start = end + 2;
    }
    return out;
  };
  // Matching ignores case and includes folders. Names are cut at the first dot, so report.hgr.hgr
  // gives report. Neither a.hgrx nor .hgr appears.
  EXPECT_EQ(names(FileNamesWithoutExtension(dir.Path(), "*.hgr")),
            (std::multiset<std::string>{"Weekly", "report", "Upper", "Folder"}));
  EXPECT_EQ(names(FileNamesWithoutExtension(dir.Path(), "*.txt")), (std::multiset<std::string>{"notes"}));
  EXPECT_EQ(names(FileNamesWithoutExtension(dir.Path(), "*.*")).count("plain"), 1u);
  EXPECT_EQ(FileNamesWithoutExtension(dir.Path(), "*.none"), "");
  // A folder that does not exist yields empty text rather than an error.
  EXPECT_EQ(FileNamesWithoutExtension(dir.Path() + "absent/", "*.hgr"), "");
  std::string two = FileNamesWithoutExtension(dir.Path(), "*.txt");
  // A single name carries no trailing line break.
  EXPECT_EQ(two.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace hourglide
