#pragma once
// The command-line options of the server's limits (server_limits.h), for the
// server's CLI11 command line.
namespace CLI {
class App;
}

namespace hourglide {

struct ServerLimits;

void AddLimitOptions(CLI::App& app, ServerLimits& limits);

}  // namespace hourglide
