/*
 * Reads and writes the [Options] section of the shared options file. ForEachOption walks every key
 * in one fixed order. The same walk fills a SharedOptions through Reader from an ini file, or
 * appends "key=value" lines through Writer. A const SharedOptions passed to the walk hands const
 * references to Writer, whose overloads accept them.
 */
#include "common/shared_options.h"

#include <charconv>
#include <limits>

#include "common/ini_file.h"

namespace hourglide {

namespace {

// The keys in the order a new file lists them; reading and writing both walk
// this one list.
template <class Options, class Visit>
void ForEachOption(Options& o, Visit&& visit) {
  visit("Language", o.Language);
  visit("EmployeeTerm", o.EmployeeTerm);
  visit("ProjectTerm", o.ProjectTerm);
  visit("ClientTerm", o.ClientTerm);
  visit("TaskTerm", o.TaskTerm);
  visit("DefaultPrevWeek", o.DefaultPrevWeek);
  visit("TimesheetRows", o.TimesheetRows);
  visit("DayOfWeek", o.DayOfWeek);
  visit("MinBill", o.MinBill);
  visit("Round", o.Round);
  visit("Rounding", o.Rounding);
  visit("RoundUp", o.RoundUp);
  visit("ReportsPath", o.ReportsPath);
}

struct Reader {
  const TIniFile& ini;
  void operator()(const char* key, std::string& value) const {
    // The current member value is passed as the fallback, so a missing key keeps the struct's
    // default.
    value = ini.ReadString(kSharedOptionsSection, key, value);
  }
  void operator()(const char* key, bool& value) const { value = ini.ReadBool(kSharedOptionsSection, key, value); }
  void operator()(const char* key, int32_t& value) const {
    const int64_t read = ini.ReadInteger(kSharedOptionsSection, key, value);
    // A value outside the 32-bit range is dropped and the default stays, instead of being
    // narrowed.
    if (read >= std::numeric_limits<int32_t>::min() && read <= std::numeric_limits<int32_t>::max())
      value = static_cast<int32_t>(read);
  }
  void operator()(const char* key, double& value) const { value = ini.ReadFloat(kSharedOptionsSection, key, value); }
};

// Written with a point whatever the machine's notation: the file is shared by
// clients on machines set up differently.
struct Writer {
  std::string& text;
  void line(const char* key, const std::string& value) const { text += std::string(key) + "=" + value + "\n"; }
  void operator()(const char* key, const std::string& value) const { line(key, value); }
  void operator()(const char* key, bool value) const { line(key, value ? "1" : "0"); }
  void operator()(const char* key, int32_t value) const { line(key, std::to_string(value)); }
  void operator()(const char* key, double value) const {
    char buffer[32];
    // to_chars gives the shortest text that reads back to the same double, always with a point:
    // 0.001 is written as "0.001".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    line(key, std::string(buffer, end));
  }
};

}  // namespace

// Each field starts at the default from SharedOptions, and each read key overwrites it.
SharedOptions ReadSharedOptions(const TIniFile& ini) {
  SharedOptions options;
  ForEachOption(options, Reader{ini});
  return options;
}

std::string SharedOptionsText(const SharedOptions& options) {
  std::string text = "[" + std::string(kSharedOptionsSection) + "]\n";
  ForEachOption(options, Writer{text});
  return text;
}

}  // namespace hourglide
