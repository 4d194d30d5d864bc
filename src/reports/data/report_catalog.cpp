/*
 * Lists the report templates of a folder by walking its directory entries and keeping the regular
 * files whose name ends in the extension, in any case, and then sorts them by name. ReportFileName
 * looks a name up in that list and, when the name is not listed, builds a path from the folder,
 * the name and the extension.
 */
#include "reports/data/report_catalog.h"

#include <algorithm>
#include <filesystem>

#include "common/text.h"

namespace hourglide {

namespace {

constexpr std::string_view kExtension = ".hgr";

}  // namespace

std::vector<ReportFile> ListReports(const std::string& reportsPath) {
  std::vector<ReportFile> reports;
  std::error_code ec;
  // An empty path scans the working directory. An error from opening the iterator or stepping it
  // ends the listing with what was gathered so far.
  for (std::filesystem::directory_iterator it(reportsPath.empty() ? "." : reportsPath, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string file = it->path().filename().string();
    if (file.size() <= kExtension.size() || !SameText(file.substr(file.size() - kExtension.size()), kExtension))
      continue;
    // Cut at the first occurrence of the extension as written: "a.hgr.hgr" is "a".
    const std::string name = file.substr(0, file.find(file.substr(file.size() - kExtension.size())));
    if (name.empty()) continue;
    reports.push_back({name, it->path().string()});
  }
  // Case-insensitive order comes first; names equal in that order, such as Weekly and WEEKLY, fall
  // back to byte order so the result does not depend on the directory.
  std::sort(reports.begin(), reports.end(), [](const ReportFile& a, const ReportFile& b) {
    const int byText = CompareText(a.Name, b.Name);
    return byText != 0 ? byText < 0 : a.Name < b.Name;
  });
  return reports;
}

std::string ReportFileName(const std::string& reportsPath, const std::string& name) {
  for (const ReportFile& report : ListReports(reportsPath))
    if (report.Name == name) return report.FileName;
  return IncludeTrailingPathDelimiter(reportsPath) + name + std::string(kExtension);
}

}  // namespace hourglide
