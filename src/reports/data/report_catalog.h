#pragma once
// The report templates a reports folder offers: every regular file whose name
// ends in ".hgr" (in any case), listed by name, the name being the file name
// cut at the first occurrence of its extension ("Weekly.hgr" is "Weekly").
// The window's report list and the command-line report tool both read it.
//
// Names are sorted without regard to case, as the folder listing of the
// system the reports were first made on gave them, rather than in the
// arbitrary order of a Linux directory. Each name keeps the file it came from,
// so that "Weekly.HGR" opens as listed.
#include <string>
#include <vector>

namespace hourglide {

struct ReportFile {
  std::string Name;
  std::string FileName;  // full path
};

// Empty when the folder does not exist or holds no template.
std::vector<ReportFile> ListReports(const std::string& reportsPath);

// The template file of a listed name; for a name not listed, the folder
// followed by the name and ".hgr" (which then does not exist).
std::string ReportFileName(const std::string& reportsPath, const std::string& name);

// A template's "Timesheet" value marks a timesheet report when it is exactly
// "true".
inline bool IsTimesheetValue(const std::string& value) { return value == "true"; }

}  // namespace hourglide
