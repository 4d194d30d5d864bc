#pragma once
// Runs the real hourglide-server binary for a test: a fresh temporary data
// folder, a free port (--port 0, read back from its "listening on" line), its
// log kept for failure messages, and a clean stop that reports the exit code.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hourglide::test {

// A temporary folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the server binary with the arguments to completion (admin commands);
// standard input is a file holding input (never a terminal).
CommandResult RunServerCommand(const std::vector<std::string>& args, const std::string& input = {});

class ServerProcess {
 public:
  // Starts the server on the data folder; extra arguments follow --data and --port 0.
  explicit ServerProcess(const std::string& data_dir, const std::vector<std::string>& extra = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Sends SIGTERM and waits; the exit code (or -signal when killed). Later
  // calls return the same code.
  int stop();
  // What the server wrote to standard error so far.
  std::string log() const;
  // The first Administrator password of a database this start created.
  std::string adminPassword() const;

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  int out_fd_ = -1;
  uint16_t port_ = 0;
  std::string log_path_;
  std::string data_dir_;
  TempDir log_dir_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace hourglide::test
