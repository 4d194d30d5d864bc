#pragma once
// The shared options file "Hourglide.ini" in the server's data folder: every
// client reads the same settings from it (the server sends it with coded
// message 1700). The one list of its keys and their defaults, for the server
// that writes a new file and for the client that reads one.
#include <cstdint>
#include <string>

namespace hourglide {

class TIniFile;

constexpr const char* kSharedOptionsFileName = "Hourglide.ini";
constexpr const char* kSharedOptionsSection = "Options";

struct SharedOptions {
  std::string Language = "English";
  std::string EmployeeTerm = "Employee";
  std::string ProjectTerm = "Project";
  std::string ClientTerm = "Client";
  std::string TaskTerm = "Task";
  bool DefaultPrevWeek = false;
  int32_t TimesheetRows = 10;
  int32_t DayOfWeek = 1;  // first day of the week, 0 = Sunday ... 6 = Saturday
  double MinBill = 0;
  double Round = 0.001;
  bool Rounding = true;
  bool RoundUp = false;
  // Empty: each client uses the Reports folder beside its own program.
  std::string ReportsPath;
};

// The [Options] values of the file; a missing key, or a value that does not
// convert (an integer past 32 bits among them), gives its default.
SharedOptions ReadSharedOptions(const TIniFile& ini);

// The file as a new data folder gets it: every key with its value, in order.
std::string SharedOptionsText(const SharedOptions& options = {});

}  // namespace hourglide
