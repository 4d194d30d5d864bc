#pragma once
// Command-line reading shared by the comparison tools: a command word
// followed by --name value pairs; and their common cycle command.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "compare_data.h"
#include "week_cycle.h"

namespace hourglide::bench {

struct CommandLine {
  std::string command;
  std::map<std::string, std::string> values;

  std::string text(const std::string& name, const std::string& fallback = "") const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  double number(const std::string& name, double fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : std::strtod(it->second.c_str(), nullptr);
  }
  // The login of a tool's own connections: --user (default Administrator)
  // with the password in --password-file (default none: the empty password).
  std::string user() const { return text("user", "Administrator"); }
  std::string password() const {
    const std::string file = text("password-file");
    if (file.empty()) return {};
    std::string content;
    if (FILE* f = std::fopen(file.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, f)) content += buffer;
      std::fclose(f);
    } else {
      throw std::runtime_error("cannot read " + file);
    }
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
    return content;
  }
  DataShape shape() const {
    DataShape s;
    s.employees = int(number("employees", s.employees));
    s.weeks = int(number("weeks", s.weeks));
    return s;
  }
  CycleOptions cycleOptions() const {
    CycleOptions options;
    options.shape = shape();
    options.clients = int(number("clients", options.clients));
    options.seconds = number("seconds", options.seconds);
    options.warmup = number("warmup", options.warmup);
    return options;
  }
};

inline CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
      line.values[arg.substr(2)] = argv[++i];
    } else if (line.command.empty()) {
      line.command = arg;
    } else {
      throw std::runtime_error("unexpected argument " + arg);
    }
  }
  return line;
}

// The cycle command: runs the week cycle over the sessions connect makes,
// prints the figures and keeps the acknowledged saves in --state for verify.
inline void runCycleCommand(const CommandLine& line, const SessionFactory& connect) {
  const CycleResult result = runCycles(line.cycleOptions(), connect);
  printCycleResult(result);
  if (!line.text("state").empty()) writeAcked(line.text("state"), result.acked);
}

}  // namespace hourglide::bench
