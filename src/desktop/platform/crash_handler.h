#pragma once
// Crash reports. InstallCrashHandler makes a fatal signal (a crash) write a
// report with a stack trace, function names and source lines into a folder
// of the user's; the next start finds it with PendingCrashReports and shows it
// (crash_report_dialog.h). Usage in main(), right after the application object:
//
//   const std::string folder = hourglide::CrashReportFolder(user_dir);
//   hourglide::InstallCrashHandler(folder);
//   ... once the main window shows:
//   hourglide::ShowPendingCrashReports(mainWindow, folder);
//
// The signal handler itself only writes the raw addresses and the memory map
// (what is safe there); a copy of the process made at that moment then names
// the functions with libdw and rewrites the report. Should that copy fail, the
// raw report stays and is shown all the same.
#include <string>
#include <vector>

namespace hourglide {

// The crash report folder below the per-user folder ("<user_dir>CrashReports/").
std::string CrashReportFolder(const std::string& user_dir);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT; creates
// the folder when needed. `program` names the program in the report.
void InstallCrashHandler(const std::string& folder, const std::string& program = "Hourglide");

// The reports not shown yet, oldest first (full file names).
std::vector<std::string> PendingCrashReports(const std::string& folder);
// Marks a report as shown; the 20 newest shown reports are kept.
void MarkCrashReportSeen(const std::string& file);

// The calling thread's stack, one frame a line, as a report shows it.
std::string CurrentStackTrace();

}  // namespace hourglide
