/*
 * Runs the server binary as a child process for tests and reads back what it reports. TempDir
 * creates a unique folder under TMPDIR, or /tmp, and removes it on destruction. RunServerCommand
 * runs the binary to completion, with its standard streams redirected to files in such a folder.
 * ServerProcess spawns a long-running server with standard output on a pipe and standard error in
 * a log file. It waits for the "listening on" line to learn the port, and stop sends SIGTERM.
 * log() and adminPassword() reread files on each call, so they show what the server has written so
 * far.
 */
#include "server/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Passed to posix_spawn so the child gets the test's environment.
extern char** environ;

namespace hourglide::test {

namespace {

// Generous: sanitizer builds start slowly on a busy machine.
constexpr int kStartTimeoutMs = 60000;

// The pointers point into the strings of args, so args must outlive the result unchanged; the
// trailing null is what exec-style calls require.
std::vector<char*> argv(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (std::string& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp replaces the XXXXXX in place.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/hourglide-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string, which adminPassword relies on once the
  // file is gone.
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

CommandResult RunServerCommand(const std::vector<std::string>& args, const std::string& input) {
  TempDir dir;
  const std::string out_path = dir.file("out");
  const std::string err_path = dir.file("err");
  const std::string in_path = dir.file("in");
  // The input file is written even when empty, so standard input is a file at end rather than a
  // terminal.
  if (FILE* f = std::fopen(in_path.c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  std::vector<std::string> all = {HOURGLIDE_SERVER_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  auto args_v = argv(all);
  const int rc = posix_spawn(&pid, args_v[0], &actions, nullptr, args_v.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
  int status = 0;
  // Blocks with no time limit until the command exits.
  waitpid(pid, &status, 0);
  CommandResult result;
  // A death by signal is negative: killed by signal 9 gives -9.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

ServerProcess::ServerProcess(const std::string& data_dir, const std::vector<std::string>& extra) {
  log_path_ = log_dir_.file("server.log");
  data_dir_ = data_dir;
  // Cheap password hashes keep the logins of the tests fast.
  std::vector<std::string> all = {HOURGLIDE_SERVER_BINARY, "--data", data_dir, "--port", "0", "--password-cost",
                                  "minimal"};
  all.insert(all.end(), extra.begin(), extra.end());
  int pipe_fds[2];
  // Close-on-exec keeps the read end out of the child; the copy dup2 makes onto fd 1 does not
  // carry the flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto args_v = argv(all);
  const int rc = posix_spawn(&pid_, args_v[0], &actions, nullptr, args_v.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the write end closed here, read returns 0 once the server exits, which ends the start-up
  // wait instead of blocking.
  close(pipe_fds[1]);
  out_fd_ = pipe_fds[0];
  if (rc != 0) throw std::runtime_error("cannot start " + all[0]);

  // Wait for "listening on ADDR:PORT".
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  // (A new database announces its Administrator password first.)
  const std::string prefix = "listening on ";
  // The wait goes on until a newline follows the prefix, so the port digits are complete.
  while (seen.find(prefix) == std::string::npos || seen.find('\n', seen.find(prefix)) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_fd_, POLLIN, 0};
    // A timeout or poll error ends the wait; the checks below then report the failure.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  const size_t at = seen.find(prefix);
  const size_t colon = at == std::string::npos ? std::string::npos : seen.rfind(':', seen.find('\n', at));
  if (at == std::string::npos || colon == std::string::npos) {
    // A throwing constructor gets no destructor call, so the child is stopped here; log() is read
    // while log_dir_ still exists.
    stop();
    throw std::runtime_error("hourglide-server did not start; stdout: " + seen + " log: " + log());
  }
  port_ = static_cast<uint16_t>(std::stoi(seen.substr(colon + 1)));
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) stop();
  if (out_fd_ >= 0) close(out_fd_);
}

int ServerProcess::stop() {
  // Later calls return the cached exit code without signalling.
  if (pid_ <= 0) return exitCode_;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return exitCode_;
}

std::string ServerProcess::log() const { return ReadFile(log_path_); }

std::string ServerProcess::adminPassword() const {
  std::string text = ReadFile(data_dir_ + "/initial-admin-password");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace hourglide::test
