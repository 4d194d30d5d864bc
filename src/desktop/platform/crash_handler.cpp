/*
 * Catches fatal signals and uncaught exceptions and writes a crash report file, then lists and
 * retires the reports for display. InstallCrashHandler copies the folder, the program name and the
 * executable path into fixed buffers, warms up backtrace, and sets an alternate signal stack, a
 * terminate handler and the signal actions. OnFatalSignal writes a raw report using only system
 * calls that do not allocate. It then forks a copy that loads libdw to name the frames and
 * replaces the raw report with the readable one. A file named "crash-….txt" is pending,
 * "….seen.txt" has been shown, and only the newest 20 shown reports are kept.
 */
#include "desktop/platform/crash_handler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <type_traits>

#include "common/text.h"

namespace hourglide {

namespace {

constexpr int kMaxFrames = 128;
// SIGABRT covers the abort() that OnTerminate calls, so uncaught exceptions are reported through
// the same handler.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kKeepSeen = 20;
constexpr char kSeenSuffix[] = ".seen.txt";

// Everything the handler needs is prepared here at installation: it may not
// allocate.
char gFolder[4096];
char gProgram[256];
char gExecutable[4096];
char gTerminateReason[1024];  // set when an exception ended the program
// Set on the first entry; a fatal signal raised while the handler is already running takes the
// default action at once instead of recursing.
volatile sig_atomic_t gInHandler = 0;
// The handler runs on a stack of its own (a stack overflow leaves none), and
// so does the copy that names the frames; libdw takes a good deal of it.
constexpr size_t kAltStackSize = size_t{4} << 20;

// ---- async-signal-safe writing ---------------------------------------------

struct Out {
  int fd;
  void Text(const char* s) { Bytes(s, strlen(s)); }
  // Loops over partial writes and stops silently on an error or a zero-byte write, since the
  // handler has nowhere to report one.
  void Bytes(const char* s, size_t n) {
    while (n > 0) {
      ssize_t w = write(fd, s, n);
      if (w <= 0) return;
      s += w;
      n -= static_cast<size_t>(w);
    }
  }
  // Digits are collected least significant first, padded with zeros to `width`, then reversed:
  // Unsigned(0x1f, 16, 4) writes "001f". At most 31 digits are written.
  void Unsigned(unsigned long long v, int base = 10, int width = 0) {
    char buf[32];
    int i = 0;
    do {
      buf[i++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v != 0 && i < 31);
    while (i < width && i < 31) buf[i++] = '0';
    char out[32];
    for (int k = 0; k < i; ++k) out[k] = buf[i - 1 - k];
    Bytes(out, static_cast<size_t>(i));
  }
  void Hex(const void* p) {
    Text("0x");
    // Padding to 12 hex digits lines the addresses up in columns.
    Unsigned(reinterpret_cast<uintptr_t>(p), 16, 12);
  }
};

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
  }
  return "fatal signal";
}

// "<folder>crash-<seconds>-<pid>.txt" into `name`.
void ReportName(char* name, size_t size, time_t now, pid_t pid, const char* suffix) {
  // Stops at size-1 and always terminates the name; folder "/r/", time 1000 and pid 42 give
  // "/r/crash-1000-42.txt".
  size_t n = 0;
  auto put = [&](const char* s) {
    while (*s != '\0' && n + 1 < size) name[n++] = *s++;
  };
  auto putNumber = [&](unsigned long long v) {
    char digits[24];
    int i = 0;
    do {
      digits[i++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (i > 0 && n + 1 < size) name[n++] = digits[--i];
  };
  put(gFolder);
  put("crash-");
  putNumber(static_cast<unsigned long long>(now));
  put("-");
  putNumber(static_cast<unsigned long long>(pid));
  put(suffix);
  name[n] = '\0';
}

void WriteHeader(Out& out, int sig, const siginfo_t* info, time_t now, pid_t pid) {
  out.Text(gProgram);
  out.Text(" crash report\n\nProgram: ");
  out.Text(gExecutable);
  out.Text("\nProcess: ");
  out.Unsigned(static_cast<unsigned long long>(pid));
  out.Text("\nTime: ");
  out.Unsigned(static_cast<unsigned long long>(now));
  out.Text(" (seconds since 1970, UTC)\nSignal: ");
  out.Unsigned(static_cast<unsigned long long>(sig));
  out.Text(" ");
  out.Text(SignalName(sig));
  // The faulting address is printed only for memory faults, the signals for which si_addr names
  // the bad access.
  if (info != nullptr && (sig == SIGSEGV || sig == SIGBUS)) {
    out.Text(" at address ");
    out.Hex(info->si_addr);
  }
  // Set only by OnTerminate before it aborts.
  if (gTerminateReason[0] != '\0') {
    out.Text("\nReason: ");
    out.Text(gTerminateReason);
  }
  out.Text("\n\n");
}

void CopyMemoryMap(Out& out) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.Bytes(buf, static_cast<size_t>(n));
  close(fd);
}

// ---- naming the frames (not in the handler: it allocates) ------------------

// libdw is opened only in the copy that names the frames: linked into the
// program it would cost every start its loading (it brings libelf and three
// decompressors along), for the rare crash.
struct DwLibrary {
  void* handle = nullptr;
  decltype(&dwfl_begin) begin = nullptr;
  decltype(&dwfl_report_begin) report_begin = nullptr;
  decltype(&dwfl_linux_proc_report) linux_proc_report = nullptr;
  decltype(&dwfl_report_end) report_end = nullptr;
  decltype(&dwfl_end) end = nullptr;
  decltype(&dwfl_addrmodule) addrmodule = nullptr;
  decltype(&dwfl_module_info) module_info = nullptr;
  decltype(&dwfl_module_addrinfo) module_addrinfo = nullptr;
  decltype(&dwfl_module_getsrc) module_getsrc = nullptr;
  decltype(&dwfl_lineinfo) lineinfo = nullptr;
  decltype(&dwfl_linux_proc_find_elf) linux_proc_find_elf = nullptr;
  decltype(&dwfl_standard_find_debuginfo) standard_find_debuginfo = nullptr;

  // False when the library or one of its functions is missing.
  bool Open() {
    // RTLD_LOCAL keeps libdw's symbols out of the global namespace; RTLD_NOW makes every missing
    // symbol fail here rather than at a later call.
    handle = dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    auto get = [this](auto& fn, const char* name) {
      // Casts the untyped dlsym result to the exact pointer type of the field being filled.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      return fn != nullptr;
    };
    return get(begin, "dwfl_begin") && get(report_begin, "dwfl_report_begin") &&
           get(linux_proc_report, "dwfl_linux_proc_report") && get(report_end, "dwfl_report_end") &&
           get(end, "dwfl_end") && get(addrmodule, "dwfl_addrmodule") && get(module_info, "dwfl_module_info") &&
           get(module_addrinfo, "dwfl_module_addrinfo") && get(module_getsrc, "dwfl_module_getsrc") &&
           get(lineinfo, "dwfl_lineinfo") && get(linux_proc_find_elf, "dwfl_linux_proc_find_elf") &&
           get(standard_find_debuginfo, "dwfl_standard_find_debuginfo");
  }
};

std::string Demangle(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && plain != nullptr ? plain : name;
  free(plain);
  return result;
}

std::string HexText(uintptr_t v) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%012lx", static_cast<unsigned long>(v));
  return buf;
}

// One line per frame: number, address, function, source line, module. With
// the program counter of an interrupted frame, the frames above it (the
// handler's own and the signal trampoline) are left out.
std::string NameFrames(void* const* frames, int count, uintptr_t interrupted_pc) {
  int start = 0;
  // If frames 0 and 1 are the handler and the signal trampoline and the pc equals frames[2],
  // printing starts at frame 2; a pc not found among the frames leaves every frame in.
  if (interrupted_pc != 0) {
    for (int i = 0; i < count; ++i)
      if (reinterpret_cast<uintptr_t>(frames[i]) == interrupted_pc) {
        start = i;
        break;
      }
  }
  frames += start;
  count -= start;
  DwLibrary dw;
  Dwfl* dwfl = nullptr;
  static Dwfl_Callbacks callbacks{};
  if (dw.Open()) {
    callbacks.find_elf = dw.linux_proc_find_elf;
    callbacks.find_debuginfo = dw.standard_find_debuginfo;
    dwfl = dw.begin(&callbacks);
  }
  if (dwfl != nullptr) {
    dw.report_begin(dwfl);
    if (dw.linux_proc_report(dwfl, getpid()) != 0 || dw.report_end(dwfl, nullptr, nullptr) != 0) {
      dw.end(dwfl);
      dwfl = nullptr;
    }
  }
  struct Frame {
    uintptr_t address;
    std::string function, source, module;
  };
  std::vector<Frame> named;
  for (int i = 0; i < count; ++i) {
    Frame f{reinterpret_cast<uintptr_t>(frames[i]), "", "", ""};
    // Return addresses point after the call; the call itself is one before.
    // The first frame's address is where it stopped, exact.
    Dwarf_Addr lookup = f.address - (i > 0 ? 1 : 0);
    Dwfl_Module* module = dwfl != nullptr ? dw.addrmodule(dwfl, lookup) : nullptr;
    if (module != nullptr) {
      const char* mainfile = nullptr;
      const char* name = dw.module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, &mainfile, nullptr);
      // Only the module's file name is printed, without its directories.
      f.module = name != nullptr ? std::filesystem::path(name).filename().string() : "";
      GElf_Off offset = 0;
      GElf_Sym sym;
      const char* symbol = dw.module_addrinfo(module, lookup, &offset, &sym, nullptr, nullptr, nullptr);
      if (symbol != nullptr) f.function = Demangle(symbol);
      if (Dwfl_Line* line = dw.module_getsrc(module, lookup)) {
        int lineno = 0;
        const char* file = dw.lineinfo(line, nullptr, &lineno, nullptr, nullptr, nullptr);
        if (file != nullptr) f.source = std::string(file) + ":" + std::to_string(lineno);
      }
    }
    named.push_back(std::move(f));
  }
  if (dwfl != nullptr) dw.end(dwfl);

  std::string text;
  for (size_t i = 0; i < named.size(); ++i) {
    const Frame& f = named[i];
    // Numbers below 10 get an extra space so the columns line up, e.g. "#3  0x… in f at a.cpp:12
    // (prog)".
    text += "#" + std::to_string(i) + (i < 10 ? "  " : " ") + HexText(f.address) + " in ";
    text += f.function.empty() ? "??" : f.function;
    if (!f.source.empty()) text += " at " + f.source;
    if (!f.module.empty()) text += " (" + f.module + ")";
    text += "\n";
  }
  return text;
}

// Runs in a copy of the crashed process: names the frames and replaces the raw
// report by the readable one.
void WriteNamedReport(const char* report, int sig, const siginfo_t* info, time_t now, pid_t pid,
                      void* const* frames, int count, uintptr_t pc) {
  std::string trace = NameFrames(frames, count, pc);
  // Writes to a side file and renames it over the raw report, so the report is never half-written;
  // if syncing fails, the side file is removed and the raw report remains.
  std::string temporary = std::string(report) + ".part";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  Out out{fd};
  WriteHeader(out, sig, info, now, pid);
  char when[64];
  struct tm local;
  // Local time is added only here: localtime_r can read time-zone data, which the handler itself
  // avoids.
  if (localtime_r(&now, &local) != nullptr && strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local) > 0) {
    out.Text("Local time: ");
    out.Text(when);
    out.Text("\n\n");
  }
  out.Text("Stack trace:\n");
  out.Bytes(trace.data(), trace.size());
  out.Text("\nMemory map:\n");
  CopyMemoryMap(out);
  bool ok = fsync(fd) == 0;
  close(fd);
  if (ok) rename(temporary.c_str(), report);
  else unlink(temporary.c_str());
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  if (gInHandler) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  gInHandler = 1;
  void* frames[kMaxFrames];
  // Safe to call in the handler only because InstallCrashHandler already made backtrace load its
  // unwinder.
  int count = backtrace(frames, kMaxFrames);
  uintptr_t pc = 0;
#if defined(__x86_64__)
  // The interrupted instruction's address is read from the signal context and later used to drop
  // the handler's own frames; on other architectures pc stays 0 and every frame is listed.
  if (context != nullptr) pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (context != nullptr) pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
  time_t now = time(nullptr);
  pid_t pid = getpid();
  char report[4200];
  ReportName(report, sizeof report, now, pid, ".txt");

  int fd = open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    Out out{fd};
    WriteHeader(out, sig, info, now, pid);
    out.Text("Stack trace (addresses only):\n");
    for (int i = 0; i < count; ++i) {
      out.Text("#");
      out.Unsigned(static_cast<unsigned long long>(i));
      out.Text(" ");
      out.Hex(frames[i]);
      out.Text("\n");
    }
    out.Text("\nMemory map:\n");
    CopyMemoryMap(out);
    // The raw report is forced to disk before the riskier naming step in the forked copy.
    fsync(fd);
    close(fd);

    // _Fork skips the fork handlers, so it is safe here. The copy gets a few
    // seconds: if the crash left a lock of the memory allocator taken, the
    // copy hangs on it and the raw report is what remains.
    pid_t child = _Fork();
    if (child == 0) {
      // The default action of SIGALRM ends a copy that is still running after 10 seconds.
      alarm(10);
      WriteNamedReport(report, sig, info, now, pid, frames, count, pc);
      _exit(0);
    }
    if (child > 0) {
      int status = 0;
      // The parent retries on EINTR and waits, so that raise, which ends the process, comes only
      // after the copy has finished or died.
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // SA_RESETHAND restored the default action: the process ends with the
  // signal, as it would have without us.
  raise(sig);
}

void CopyInto(char* target, size_t size, const std::string& text) {
  // Truncates to fit the buffer and always terminates; `size` must be at least 1.
  size_t n = std::min(size - 1, text.size());
  memcpy(target, text.data(), n);
  target[n] = '\0';
}

// An exception that nobody caught ends the program through abort(); the
// report then says which one.
[[noreturn]] void OnTerminate() {
  // Used when terminate is called without an active exception.
  std::string reason = "the program ended without handling an error";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      reason = std::string("uncaught exception: ") + e.what();
    } catch (...) {
      reason = "uncaught exception of an unknown type";
    }
  }
  // Stored where WriteHeader reads it; the abort() then raises SIGABRT, which OnFatalSignal
  // reports with this reason.
  CopyInto(gTerminateReason, sizeof gTerminateReason, reason);
  abort();
}

bool IsPending(const std::filesystem::path& p) {
  const std::string name = p.filename().string();
  // "crash-1000-42.txt" is pending; "crash-1000-42.seen.txt" is not, and neither is the ".part"
  // side file, which does not end in ".txt".
  return name.rfind("crash-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
         !(name.size() > strlen(kSeenSuffix) &&
           name.compare(name.size() - strlen(kSeenSuffix), strlen(kSeenSuffix), kSeenSuffix) == 0);
}

}  // namespace

std::string CrashReportFolder(const std::string& user_dir) {
  return IncludeTrailingPathDelimiter(user_dir) + "CrashReports/";
}

void InstallCrashHandler(const std::string& folder, const std::string& program) {
  std::error_code ec;
  // Errors are ignored; if the folder cannot be made, the handler's open fails and no report is
  // written.
  std::filesystem::create_directories(folder, ec);
  CopyInto(gFolder, sizeof gFolder, IncludeTrailingPathDelimiter(folder));
  CopyInto(gProgram, sizeof gProgram, program);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink does not terminate the path, so its length is used; if it fails, the program name is
  // used instead.
  CopyInto(gExecutable, sizeof gExecutable, n > 0 ? std::string(exe, static_cast<size_t>(n)) : program);

  // backtrace() loads the unwinder on first use, which allocates: do it now.
  void* prime[2];
  backtrace(prime, 2);

  // Static, so calling the installer again reuses the mapping already made.
  static void* altStack = nullptr;
  if (altStack == nullptr) {
    void* p = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                   -1, 0);
    if (p != MAP_FAILED) altStack = p;
  }
  if (altStack != nullptr) {
    stack_t alt{};
    alt.ss_sp = altStack;
    alt.ss_size = kAltStackSize;
    // An alternate signal stack belongs to the calling thread only; other threads' faults run on
    // their own stacks.
    sigaltstack(&alt, nullptr);
  }

  std::set_terminate(OnTerminate);

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // SA_RESETHAND restores the default action on the first delivery, which lets the final raise end
  // the process; SA_ONSTACK runs the handler on the alternate stack.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaction(sig, &action, nullptr);
}

std::vector<std::string> PendingCrashReports(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec) || !IsPending(e.path())) continue;
    found.emplace_back(e.last_write_time(ec), e.path().string());
  }
  // Oldest first, by last write time.
  std::sort(found.begin(), found.end());
  std::vector<std::string> files;
  for (auto& f : found) files.push_back(std::move(f.second));
  return files;
}

void MarkCrashReportSeen(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(file);
  if (!IsPending(p)) return;
  // "crash-1000-42.txt" becomes "crash-1000-42.seen.txt".
  std::string seen = file.substr(0, file.size() - 4) + kSeenSuffix;
  fs::rename(p, seen, ec);

  std::vector<std::pair<fs::file_time_type, fs::path>> shown;
  for (const fs::directory_entry& e : fs::directory_iterator(p.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("crash-", 0) == 0 && name.size() > strlen(kSeenSuffix) &&
        name.compare(name.size() - strlen(kSeenSuffix), strlen(kSeenSuffix), kSeenSuffix) == 0)
      shown.emplace_back(e.last_write_time(ec), e.path());
  }
  // Keeps the newest kKeepSeen shown reports: with 23 of them, the 3 oldest are removed.
  if (shown.size() <= kKeepSeen) return;
  std::sort(shown.begin(), shown.end());
  for (size_t i = 0; i + kKeepSeen < shown.size(); ++i) fs::remove(shown[i].second, ec);
}

std::string CurrentStackTrace() {
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  // A pc of 0 keeps every frame, including this function's own.
  return NameFrames(frames, count, 0);
}

}  // namespace hourglide
