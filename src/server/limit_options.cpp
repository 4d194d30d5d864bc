/*
 * Registers the server's limit options on a CLI11 app, each parsing straight into a field of the
 * given ServerLimits, and puts them all in one help group. Their help texts quote defaults taken
 * from a freshly built ServerLimits. The five timeouts share one helper that accepts seconds; the
 * memory budget takes a size with a unit suffix, and the two connection counts take plain integers
 * in a fixed range.
 */
#include "server/limit_options.h"

#include <CLI/CLI.hpp>

#include "server/server_limits.h"

namespace hourglide {

namespace {

// Accepts 0.001 up to 31 × 86400 = 2,678,400 seconds (31 days). The validator's own description is
// emptied, so the help shows only the text passed in.
CLI::Option* seconds(CLI::App& app, const char* name, double& into, const std::string& what) {
  return app.add_option(name, into, what)->type_name("S")->check(CLI::Range(0.001, 31.0 * 86400).description(""));
}

}  // namespace

void AddLimitOptions(CLI::App& app, ServerLimits& limits) {
  // A fresh ServerLimits, not `limits`, so the help quotes the built-in defaults even when the
  // caller has already changed `limits`.
  const ServerLimits defaults;
  // std::to_string prints six decimals; trailing zeros and then a bare point are cut. For example,
  // 30.0 gives "30.000000", then "30.", then "30", and 0.5 gives "0.5".
  auto number = [](double v) {
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  };
  const std::string group = "Limits (a client that reaches one gets an error; others go on)";
  seconds(app, "--query-timeout", limits.queryTimeout,
          "a select (or one packet of it) running longer is interrupted\n(default " +
              number(defaults.queryTimeout) + ")")
      ->group(group);
  seconds(app, "--change-timeout", limits.changeTimeout,
          "an execute request running longer is interrupted and nothing\nof it is applied; other clients' saves wait "
          "at most this long\n(default " +
              number(defaults.changeTimeout) + ")")
      ->group(group);
  seconds(app, "--cursor-timeout", limits.cursorTimeout,
          "a result fetched in packets and left open longer lets go of\nits snapshot: its remaining rows are read "
          "into memory, or\nit expires (default " +
              number(defaults.cursorTimeout) + ")")
      ->group(group);
  seconds(app, "--frame-timeout", limits.frameTimeout,
          "a request must arrive whole within S seconds of its first\nbyte (default " +
              number(defaults.frameTimeout) + ")")
      ->group(group);
  seconds(app, "--login-timeout", limits.loginTimeout,
          "close a connection that has not logged in after S seconds;\nlogged-in connections may stay idle (default " +
              number(defaults.loginTimeout) + ")")
      ->group(group);
  // AsSizeValue(false) reads suffixes in powers of 1024, so "512M" gives 512 × 2^20 bytes. The
  // range then allows 1 MiB (2^20) up to 2^50 bytes.
  app.add_option("--memory-budget", limits.memoryBudget,
                 "memory for requests and replies of all clients together,\nsuch as 512M or 1G (default a quarter of "
                 "the machine's\nmemory, at most 1G)")
      ->type_name("SIZE")
      ->transform(CLI::AsSizeValue(false).description(""))
      ->check(CLI::Range(uint64_t{1} << 20, uint64_t{1} << 50).description(""))
      ->group(group);
  // Both connection counts accept 1 to 1,000,000 and show their defaults as integers.
  app.add_option("--max-connections", limits.maxConnections,
                 "connections at once, in all (default " + std::to_string(defaults.maxConnections) + ")")
      ->type_name("N")
      ->check(CLI::Range(1, 1000000).description(""))
      ->group(group);
  app.add_option("--max-connections-per-address", limits.maxConnectionsPerAddress,
                 "connections at once from one address (default " +
                     std::to_string(defaults.maxConnectionsPerAddress) + ")")
      ->type_name("N")
      ->check(CLI::Range(1, 1000000).description(""))
      ->group(group);
}

}  // namespace hourglide
