#pragma once
// A small believable company for trying the system out: an administrator, a
// manager and a few employees with passwords, clients, projects with tasks,
// and the last four weeks of time entries, the older two approved.
#include <string>

namespace hourglide {

// Logins of the demo data, for the README and the --help text.
constexpr const char* kDemoLogins =
    "Administrator/admin (administrator), jsmith/jane (manager), "
    "bjones/bob, cdavis/carol, dmiller/dan (employees)";

// True when the database has no employees, clients or time entries yet.
bool DatabaseIsEmpty(const std::string& data_dir);

// Writes the demo data in one transaction.
void SeedDemoData(const std::string& data_dir);

}  // namespace hourglide
