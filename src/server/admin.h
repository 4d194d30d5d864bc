#pragma once
// "hourglide-server admin": the administrator's command line for the data
// the desktop client only reads: employees, clients, projects and tasks (list,
// add, change, deactivate, import from CSV), the shared options, and backups
// of the live database. It works beside a running server.
#include <iosfwd>
#include <string>
#include <vector>

namespace hourglide {

// The usage text of the admin commands.
std::string AdminUsage();

// Runs one admin command (the arguments after "admin"). Output goes to out,
// errors to err. Returns the process exit code: 0 done, 1 failed, 2 usage error.
int RunAdmin(const std::vector<std::string>& args, const std::string& default_data_dir, std::ostream& out,
             std::ostream& err);

// Splits CSV text into records of fields (commas, double-quoted fields with
// doubled quotes inside, CR LF or LF line ends; blank lines skipped).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace hourglide
