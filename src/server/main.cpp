// hourglide-server: the command line of the server program and its admin commands.
#include <malloc.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/paths.h"
#include "server/admin.h"
#include "server/demo_data.h"
#include "server/limit_options.h"
#include "server/server.h"

namespace {

std::string defaultDataDir() {
  const std::string base = hourglide::SpecialFolderPath(hourglide::SpecialFolder::LocalApplicationData);
  return base.empty() ? std::string() : base + "hourglide";
}

int usageError(const std::string& message) {
  std::cerr << "hourglide-server: " << message << "\n(try hourglide-server --help)\n";
  return 2;
}

// Blocks of a megabyte and more (a whole-table reply, a large request, the
// buffers a refused attack took) are mapped for themselves and go back to the
// system when freed. Below that the allocator keeps freed memory for the next
// request, in one arena per thread as glibc makes them.
//
// Measured with a load of refused large requests under a 64 MiB budget
// (HostileLoad test) and the week cycle of bench/run:
//   - keeping blocks up to 32 MiB, one arena: peaks 77 to 134 MiB (holes in
//     the arena that larger buffers could not reuse), and every thread's
//     allocations queued at the arena's lock: 15 per cent more server CPU per
//     week cycle, throughput 1.13 of PostgreSQL's instead of 1.5;
//   - the same with an arena per thread: the sum of the arenas' peaks, three
//     times the budget;
//   - blocks from 1 MiB mapped, an arena per thread: peaks 61 to 74 MiB, the
//     week cycle at 1.24 to 1.29; only the all-rows-in-one-reply fetch pays,
//     faulting its reply's pages in afresh (about 20 per cent; a client
//     fetches large results in packets, each under a megabyte).
// (After a load the server hands the arenas' freed memory back: server.cpp.)
void keepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

// Connections take a file descriptor each: the soft limit (often 1024) is
// raised to the hard one, so that --max-connections and not the system
// refuses them.
void raiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "admin") {
    return hourglide::RunAdmin(std::vector<std::string>(args.begin() + 1, args.end()), defaultDataDir(), std::cout,
                               std::cerr);
  }

  hourglide::ServerOptions options;
  options.dataDir = defaultDataDir();
  CLI::App app("Serves the Hourglide timesheet database to Hourglide clients.\n"
               "Master data, options and backups: hourglide-server admin [--data DIR] COMMAND ...\n"
               "(see: hourglide-server admin --help)",
               "hourglide-server");
  app.get_formatter()->column_width(26);
  app.add_option("--data", options.dataDir,
                 "data folder holding hourglide.db and the shared options file\n"
                 "Hourglide.ini; created when missing\n(default: " + defaultDataDir() + ")")
      ->type_name("DIR");
  app.add_option("--listen", options.listenAddress,
                 "address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)")
      ->type_name("ADDR");
  app.add_option("--port", options.port, "TCP port (default 9000; 0 picks a free port)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535).description(""));
  app.add_flag("--demo", options.demo,
               std::string("fill a new, empty database with a demo company; logins:\n") + hourglide::kDemoLogins);
  app.add_option("--workers", options.workers, "threads running client selects (default: by the machine)")
      ->type_name("N")
      ->check(CLI::Range(1, 1024).description(""));
  app.add_option("--stall-timeout", options.stallSeconds,
                 "end a connection whose frame or reply makes no progress\nfor S seconds (default 60)")
      ->type_name("S")
      ->check(CLI::Range(1, 86400).description(""));
  app.add_option("--compressor", options.compressor, "libdeflate (default) or zlib; both send the zlib format")
      ->type_name("NAME")
      ->check(CLI::IsMember({"libdeflate", "zlib"}).description(""));
  app.add_option("--compression-level", options.compressionLevel,
                 "libdeflate level, 0 (no compression: least CPU, most bytes\n"
                 "on the wire) to 12 (smallest); default 1")
      ->type_name("L")
      ->check(CLI::Range(0, 12).description(""));
  app.add_flag("--compress-local", options.compressLocal,
               "compress replies to clients on this machine too; by default\n"
               "they travel uncompressed (stored zlib blocks): on a connection\n"
               "that never leaves the machine compressing only costs CPU");
  app.add_option("--tls-cert", options.tlsCertificate,
                 "certificate (chain) in PEM form: the server then accepts\n"
                 "only TLS connections (TLS 1.2 or later); a client without\n"
                 "TLS is told so. Goes with --tls-key")
      ->type_name("FILE");
  app.add_option("--tls-key", options.tlsKey, "the certificate's private key in PEM form (not encrypted)")
      ->type_name("FILE");
  app.add_option("--login-delay-ms", options.loginDelayMs,
                 "wait after the third failed login in a row for one ID;\n"
                 "fourfold with each further failure, at most 30 s (default 250)")
      ->type_name("MS")
      ->check(CLI::Range(0, 60000).description(""));
  app.add_option("--password-cost", options.passwordCost,
                 "cost of new password hashes: interactive (default) or\n"
                 "minimal (for tests only)")
      ->type_name("COST")
      ->check(CLI::IsMember({"interactive", "minimal"}).description(""));
  hourglide::AddLimitOptions(app, options.limits);
  app.set_config("--config", "", "read options from an INI file: one \"name = value\" line per\n"
                 "long option, such as \"query-timeout = 60\"; the command line wins")
      ->type_name("FILE");
  app.footer("When ready it prints \"listening on ADDR:PORT\". SIGINT or SIGTERM stop it: requests in\n"
             "flight are answered, then the connections and the database are closed.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }
  if (options.dataDir.empty()) return usageError("no data folder known: give --data DIR");
  if (options.tlsCertificate.empty() != options.tlsKey.empty())
    return usageError("--tls-cert and --tls-key go together");

  try {
    keepFreedMemory();
    raiseFileLimit();
    hourglide::Server server(options);
    const std::string address = server.Listen();
    std::fprintf(stdout, "listening on %s\n", address.c_str());
    std::fflush(stdout);
    server.Run();
  } catch (const std::exception& e) {
    std::cerr << "hourglide-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
