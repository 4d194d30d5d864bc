/*
 * Tests TIniFile, a reader and writer of sectioned key=value files, on real files in a TempDir
 * that each fixture creates. Reads match sections and keys without regard to case. They fall back
 * to the default given when the file, section or key is missing or the text doesn't convert. A
 * write that changes a value is in the file right after the call, with only the affected line
 * changed or new lines appended, and comments, line ends and leading bytes kept. Further tests
 * cover permissions, symbolic links, read-only folders and writes that change nothing.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/exceptions.h"
#include "common/format_settings.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::TempDir;

class IniFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Members are built in declaration order, so dir_ exists before this path is formed.
  std::string file_ = dir_.File("Hourglide.ini");
};

TEST_F(IniFileTest, MissingFileGivesDefaults) {
  TIniFile ini(dir_.File("absent.ini"));
  EXPECT_EQ(ini.ReadString("Options", "IPAddr", "127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(ini.ReadInteger("Options", "TimesheetRows", 10), 10);
  EXPECT_TRUE(ini.ReadBool("Defaults", "ShowTips", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Options", "Round", 0.001), 0.001);
  EXPECT_FALSE(ini.SectionExists("Options"));
  EXPECT_TRUE(ini.ReadSections().empty());
}

TEST_F(IniFileTest, ReadsValuesWithoutRegardToCase) {
  // Lines before any section are ignored, blanks around names and values are trimmed, and only the
  // first '=' splits a line.
  TempDir::Write(file_,
                 "; settings\r\n"
                 "stray=before any section\r\n"
                 "[Options]\r\n"
                 "IPAddr = 10.0.0.7 \r\n"
                 "Empty=\r\n"
                 "Equation=a=b\r\n"
                 "[ defaults ]\r\n"
                 "ShowTips=0\r\n"
                 "ShowTips=1\r\n");
  TIniFile ini(file_);
  EXPECT_EQ(ini.ReadString("OPTIONS", "ipaddr", "x"), "10.0.0.7");
  EXPECT_EQ(ini.ReadString("Options", "Empty", "x"), "");
  EXPECT_EQ(ini.ReadString("Options", "Equation", "x"), "a=b");
  EXPECT_EQ(ini.ReadString("Options", "stray", "x"), "x");
  EXPECT_FALSE(ini.ReadBool("Defaults", "showtips", true));  // the first occurrence counts
  EXPECT_TRUE(ini.ValueExists("defaults", "SHOWTIPS"));
  EXPECT_FALSE(ini.ValueExists("Defaults", "IPAddr"));
  // Section names come back as written in the file, trimmed, in file order.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Options", "defaults"}));
  EXPECT_EQ(ini.ReadSection("options"), (std::vector<std::string>{"IPAddr", "Empty", "Equation"}));
}

TEST_F(IniFileTest, TypedReadsFallBackWhenTheValueDoesNotConvert) {
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  ScopedFormatSettings scope(comma);
  // ReadBool takes any integer, non-zero as true, and falls back on other text. ReadInteger
  // accepts 0x and $ hexadecimal. ReadFloat uses the global decimal separator, so 7.5 falls back
  // under the comma notation.
  TempDir::Write(file_,
                 "[S]\n"
                 "One=1\nZero=0\nTwo=2\nMinus=-1\nWord=true\nHex=0x10\nDollar=$10\n"
                 "Float=7,5\nDotFloat=7.5\nBlank=\n");
  TIniFile ini(file_);
  struct BoolCase {
    const char* key;
    bool fallback, expected;
  } bools[] = {{"One", false, true}, {"Zero", true, false}, {"Two", false, true}, {"Minus", false, true},
               {"Word", false, false}, {"Word", true, true}, {"Blank", true, true}, {"Missing", true, true}};
  for (const BoolCase& c : bools) EXPECT_EQ(ini.ReadBool("S", c.key, c.fallback), c.expected) << c.key;
  EXPECT_EQ(ini.ReadInteger("S", "Hex", 0), 16);
  EXPECT_EQ(ini.ReadInteger("S", "Dollar", 0), 16);
  EXPECT_EQ(ini.ReadInteger("S", "Float", 9), 9);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Float", 0), 7.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "DotFloat", 1.25), 1.25);  // not the system notation
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Blank", 1.25), 1.25);
}

TEST_F(IniFileTest, WritingKeepsEverythingElseInPlace) {
  const std::string original =
      "; kept comment\n"
      "[Options]\n"
      "DataPath=/srv/data/\n"
      "Custom=keep me\n"
      "\n"
      "[frmReports]\n"
      "Height=300\n"
      "\n"
      "[Unknown]\n"
      "x=1\n";
  TempDir::Write(file_, original);
  TIniFile ini(file_);
  // The existing key keeps its spelling DataPath. A new key goes after the last key of its section
  // and before the blank line, and a new section goes at the end of the file.
  ini.WriteString("options", "datapath", "/new/");  // existing key, other case
  ini.WriteString("Options", "IPAddr", "10.0.0.1");  // new key in existing section
  ini.WriteBool("Defaults", "ShowTips", false);      // new section
  ini.WriteInteger("Defaults", "StartingTip", 3);
  EXPECT_EQ(TempDir::Read(file_),
            "; kept comment\n"
            "[Options]\n"
            "DataPath=/new/\n"
            "Custom=keep me\n"
            "IPAddr=10.0.0.1\n"
            "\n"
            "[frmReports]\n"
            "Height=300\n"
            "\n"
            "[Unknown]\n"
            "x=1\n"
            "[Defaults]\n"
            "ShowTips=0\n"
            "StartingTip=3\n");
  TIniFile reread(file_);
  EXPECT_FALSE(reread.ReadBool("defaults", "showtips", true));
  EXPECT_EQ(reread.ReadString("Options", "DataPath", ""), "/new/");
}

TEST_F(IniFileTest, WritingKeepsLineEndsAndByteOrderMark) {
  // The CRLF line ends and the leading bytes must survive the rewrite unchanged.
  TempDir::Write(file_, "\xEF\xBB\xBF[A]\r\nk=1\r\n");
  TIniFile ini(file_);
  EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
  ini.WriteInteger("A", "k", 2);
  EXPECT_EQ(TempDir::Read(file_), "\xEF\xBB\xBF[A]\r\nk=2\r\n");
}

TEST_F(IniFileTest, FloatsAndFlagsAreWrittenInTheSystemNotation) {
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  ScopedFormatSettings scope(comma);
  TIniFile ini(file_);
  // WriteFloat uses the global decimal separator and WriteBool writes 1 or 0. A line break in a
  // string becomes a space, so the value stays on one line.
  ini.WriteFloat("Options", "Round", 0.25);
  ini.WriteBool("Options", "RoundUp", true);
  ini.WriteString("Options", "Multi", "two\nlines");
  EXPECT_EQ(TempDir::Read(file_), "[Options]\nRound=0,25\nRoundUp=1\nMulti=two lines\n");
  EXPECT_DOUBLE_EQ(TIniFile(file_).ReadFloat("Options", "Round", 0), 0.25);
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
  TempDir::Write(file_, "[A]\na=1\nb=2\n[B]\nc=3\n[C]\nd=4\n");
  TIniFile ini(file_);
  // Matching ignores case, so these lower-case names hit [A] and [B]; erasing removes the header
  // and every line of the section.
  ini.DeleteKey("a", "A");
  ini.EraseSection("b");
  ini.DeleteKey("Z", "z");  // absent: no change
  EXPECT_EQ(TempDir::Read(file_), "[A]\nb=2\n[C]\nd=4\n");
}

TEST_F(IniFileTest, UnwritableFileRaises) {
  // The parent folders don't exist, so the write raises an Exception naming the path.
  TIniFile ini(dir_.File("no/such/folder/x.ini"));
  try {
    ini.WriteString("A", "k", "v");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + dir_.File("no/such/folder/x.ini"));
  }
}

TEST_F(IniFileTest, WritingKeepsPermissionsAndSymbolicLinks) {
  std::string real = dir_.File("real.ini");
  TempDir::Write(real, "[A]\nk=1\n");
  chmod(real.c_str(), 0600);
  // The write must go through the link: the link stays a link and the target keeps its 0600 mode.
  ASSERT_EQ(symlink(real.c_str(), file_.c_str()), 0);
  TIniFile ini(file_);
  ini.WriteInteger("A", "k", 2);
  struct stat st {};
  ASSERT_EQ(lstat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TempDir::Read(real), "[A]\nk=2\n");
}

TEST_F(IniFileTest, WritableFileInAReadOnlyFolderIsWrittenInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  std::string sub = dir_.File("locked/");
  mkdir(sub.c_str(), 0700);
  TempDir::Write(sub + "x.ini", "[A]\nk=1\n");
  // Mode 0500 forbids creating files in the folder, yet the existing file is updated in place,
  // while creating new.ini there throws.
  chmod(sub.c_str(), 0500);
  TIniFile ini(sub + "x.ini");
  ini.WriteInteger("A", "k", 2);
  EXPECT_THROW(TIniFile(sub + "new.ini").WriteInteger("A", "k", 1), Exception);
  chmod(sub.c_str(), 0700);
  EXPECT_EQ(TempDir::Read(sub + "x.ini"), "[A]\nk=2\n");
}

TEST_F(IniFileTest, UnchangedValuesDoNotRewriteTheFile) {
  TempDir::Write(file_, "[A]\nk=1\nname = old\n");
  TIniFile ini(file_);
  // Changed behind the object's back: a write that changes nothing keeps it.
  TempDir::Write(file_, "[A]\nk=1\nname = old\n; edited elsewhere\n");
  ini.WriteInteger("A", "k", 1);
  // A write that matches section, key and value without regard to case, inside BeginUpdate and
  // EndUpdate, also leaves the file alone.
  ini.BeginUpdate();
  ini.WriteString("a", "K", "1");
  ini.EndUpdate();
  EXPECT_EQ(TempDir::Read(file_), "[A]\nk=1\nname = old\n; edited elsewhere\n");
  // The same value in other spelling is written out in ours.
  ini.WriteString("A", "name", "old");
  // The rewrite starts from the content loaded at construction, so the line added elsewhere is
  // lost.
  EXPECT_EQ(TempDir::Read(file_), "[A]\nk=1\nname=old\n");
  ini.WriteInteger("A", "k", 2);
  EXPECT_EQ(TempDir::Read(file_), "[A]\nk=2\nname=old\n");
}

TEST_F(IniFileTest, TextRoundTrip) {
  TIniFile ini(file_);
  // SetText replaces the content, and Text gives it back with LF line ends.
  ini.SetText("[A]\r\nk=v\n[B]\n");
  EXPECT_EQ(ini.Text(), "[A]\nk=v\n[B]\n");
  EXPECT_EQ(ini.ReadString("a", "K", ""), "v");
}

}  // namespace
}  // namespace hourglide
