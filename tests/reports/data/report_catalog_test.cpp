// The report list of a reports folder.
#include "reports/data/report_catalog.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::TempDir;

// The test expects only regular files ending in ".hgr", in any case, to be listed. One extension
// is stripped from the name, and ".hgr" alone, which would leave an empty name, is skipped. The
// expected order ignores case. ReportFileName returns the existing file for a name and falls back
// to name plus ".hgr" when none exists.
TEST(ReportCatalogTest, ListsTemplateFilesByName) {
  TempDir dir;
  for (const char* f : {"weekly.hgr", "Hours by Project.hgr", "Client.HGR", "a.hgr.hgr", "notes.txt", ".hgr", "x.hgrx"})
    TempDir::Write(dir.File(f), "x");
  // A directory whose name looks like a template must not be listed.
  mkdir(dir.File("Folder.hgr").c_str(), 0700);

  std::vector<std::string> names, files;
  for (const ReportFile& r : ListReports(dir.Path())) {
    names.push_back(r.Name);
    files.push_back(r.FileName);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "Client", "Hours by Project", "weekly"}));
  EXPECT_EQ(files[1], dir.File("Client.HGR"));
  EXPECT_EQ(ReportFileName(dir.Path(), "Client"), dir.File("Client.HGR"));
  EXPECT_EQ(ReportFileName(dir.Path(), "a"), dir.File("a.hgr.hgr"));
  EXPECT_EQ(ReportFileName(dir.Path(), "Gone"), dir.File("Gone.hgr"));
}

// A missing folder is treated like an empty one rather than raising.
TEST(ReportCatalogTest, MissingOrEmptyFolderListsNothing) {
  TempDir dir;
  EXPECT_TRUE(ListReports(dir.Path()).empty());
  EXPECT_TRUE(ListReports(dir.File("absent/")).empty());
}

// Only the exact lowercase "true" counts. Other casings, "1", the empty string and "true " with a
// trailing space are all rejected.
TEST(ReportCatalogTest, TimesheetValueIsExactlyTrue) {
  EXPECT_TRUE(IsTimesheetValue("true"));
  for (const char* v : {"True", "TRUE", "1", "", "true "}) EXPECT_FALSE(IsTimesheetValue(v)) << v;
}

}  // namespace
}  // namespace hourglide
