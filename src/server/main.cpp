// hourglide-server: the command line of the server program and its admin commands.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "server/admin.h"
#include "server/demo_data.h"
#include "server/server.h"

namespace {

std::string defaultDataDir() {
  const std::string base = hourglide::SpecialFolderPath(hourglide::SpecialFolder::LocalApplicationData);
  return base.empty() ? std::string() : base + "hourglide";
}

void printHelp() {
  std::cout << "usage: hourglide-server [--data DIR] [--listen ADDR] [--port N] [--demo]\n"
               "       hourglide-server admin [--data DIR] COMMAND ...   (see: hourglide-server admin --help)\n"
               "\n"
               "Serves the Hourglide timesheet database to Hourglide clients.\n"
               "\n"
               "  --data DIR       data folder holding hourglide.db and the shared options file\n"
               "                   Hourglide.ini; created when missing (default: "
            << defaultDataDir()
            << ")\n"
               "  --listen ADDR    address to listen on (default 127.0.0.1; 0.0.0.0 for every interface)\n"
               "  --port N         TCP port (default 9000; 0 picks a free port)\n"
               "  --demo           fill a new, empty database with a demo company; logins:\n"
               "                   "
            << hourglide::kDemoLogins
            << "\n"
               "  --workers N      threads running client selects (default: by the machine)\n"
               "  --stall-timeout S  end a connection whose frame or reply makes no progress for S\n"
               "                   seconds (default 60)\n"
               "  --compressor NAME  libdeflate (default) or zlib; both send the zlib format\n"
               "  --compression-level L  libdeflate level, 0 (no compression: least CPU, most\n"
               "                   bytes on the wire) to 12 (smallest); default 1\n"
               "  --compress-local   compress replies to clients on this machine too; by default\n"
               "                   they travel uncompressed (stored zlib blocks): on a connection\n"
               "                   that never leaves the machine compressing only costs CPU\n"
               "  --login-delay-ms MS  wait after the third failed login in a row for one ID;\n"
               "                   fourfold with each further failure, at most 30 s (default 250)\n"
               "  --password-cost interactive|minimal  cost of new password hashes; minimal is\n"
               "                   for tests only (default interactive)\n"
               "  --help           this text\n"
               "\n"
               "When ready it prints \"listening on ADDR:PORT\". SIGINT or SIGTERM stop it: requests in\n"
               "flight are answered, then the connections and the database are closed.\n";
}

int usageError(const std::string& message) {
  std::cerr << "hourglide-server: " << message << "\n(try hourglide-server --help)\n";
  return 2;
}

bool parseInt(const std::string& text, long min, long max, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && end && *end == '\0' && errno == 0 && value >= min && value <= max;
}

// A large reply (a whole table in one message) is built in buffers of many
// megabytes. By default glibc gives such buffers back to the kernel when they
// are freed, and the next reply faults them in again page by page; on a
// virtual machine that doubled the server's CPU time for a 100,000-row reply.
// The server keeps freed memory for the next reply instead: its size stays
// near its peak.
//
// Each allocator arena keeps its own freed memory, and glibc makes up to eight
// per core: under a load of large requests (refused at the memory budget)
// the server's size grew to the sum of the arenas' peaks, three times the
// budget. One arena per core keeps it near the budget; at most as many
// threads run at once as there are cores, so they hardly wait for each other.
void keepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_ARENA_MAX, static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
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
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    long n = 0;
    if (a == "--help" || a == "-h") {
      printHelp();
      return 0;
    } else if (a == "--data") {
      if (!value(options.dataDir) || options.dataDir.empty()) return usageError("--data needs a folder");
    } else if (a == "--listen") {
      if (!value(options.listenAddress)) return usageError("--listen needs an address");
    } else if (a == "--port") {
      if (!value(v) || !parseInt(v, 0, 65535, n)) return usageError("--port needs a number from 0 to 65535");
      options.port = static_cast<uint16_t>(n);
    } else if (a == "--demo") {
      options.demo = true;
    } else if (a == "--compress-local") {
      options.compressLocal = true;
    } else if (a == "--workers") {
      if (!value(v) || !parseInt(v, 1, 1024, n)) return usageError("--workers needs a number from 1 to 1024");
      options.workers = static_cast<int>(n);
    } else if (a == "--stall-timeout") {
      if (!value(v) || !parseInt(v, 1, 86400, n)) return usageError("--stall-timeout needs seconds (1 to 86400)");
      options.stallSeconds = static_cast<int>(n);
    } else if (a == "--compression-level") {
      if (!value(v) || !parseInt(v, 0, 12, n)) return usageError("--compression-level needs a number from 0 to 12");
      options.compressionLevel = static_cast<int>(n);
    } else if (a == "--login-delay-ms") {
      if (!value(v) || !parseInt(v, 0, 60000, n)) return usageError("--login-delay-ms needs a number from 0 to 60000");
      options.loginDelayMs = static_cast<int>(n);
    } else if (a == "--password-cost") {
      if (!value(options.passwordCost) || (options.passwordCost != "interactive" && options.passwordCost != "minimal"))
        return usageError("--password-cost needs interactive or minimal");
    } else if (a == "--compressor") {
      if (!value(options.compressor)) return usageError("--compressor needs a name");
      if (options.compressor != "libdeflate" && options.compressor != "zlib")
        return usageError("unknown compressor " + options.compressor + " (libdeflate or zlib)");
    } else if (a == "--query-timeout" || a == "--change-timeout" || a == "--cursor-timeout" ||
               a == "--frame-timeout" || a == "--login-timeout") {
      hourglide::ServerLimits& l = options.limits;
      double* into = a == "--query-timeout"    ? &l.queryTimeout
                     : a == "--change-timeout" ? &l.changeTimeout
                     : a == "--cursor-timeout" ? &l.cursorTimeout
                     : a == "--frame-timeout"  ? &l.frameTimeout
                                               : &l.loginTimeout;
      if (!value(v) || (*into = std::strtod(v.c_str(), nullptr)) <= 0) return usageError(a + " needs seconds");
    } else if (a == "--memory-budget") {
      if (!value(v) || v.empty()) return usageError(a + " needs a size");
      const int shift = v.back() == 'G' ? 30 : v.back() == 'M' ? 20 : v.back() == 'K' ? 10 : 0;
      if (shift) v.pop_back();
      if (!parseInt(v, 1, 1L << 40, n)) return usageError(a + " needs a size");
      options.limits.memoryBudget = static_cast<uint64_t>(n) << shift;
    } else if (a == "--max-connections") {
      if (!value(v) || !parseInt(v, 1, 1000000, n)) return usageError(a + " needs a number");
      options.limits.maxConnections = static_cast<int>(n);
    } else if (a == "--max-connections-per-address") {
      if (!value(v) || !parseInt(v, 1, 1000000, n)) return usageError(a + " needs a number");
      options.limits.maxConnectionsPerAddress = static_cast<int>(n);
    } else {
      return usageError("unknown argument " + a);
    }
  }
  if (options.dataDir.empty()) return usageError("no data folder known: give --data DIR");

  try {
    keepFreedMemory();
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
