#pragma once
// The load driver of the week cycle: N simulated clients, each on its own
// connection and thread, repeat what the desktop client does for a week (load
// the week's rows, then save the week as one request: a DELETE and seven
// INSERTs in one transaction). The database side is behind CycleSession, so
// the same driver measures hourglide-server and PostgreSQL.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare_data.h"

namespace hourglide::bench {

// One row of a loaded week, every value read.
struct WeekRow {
  std::string projectId, taskId, clientId;
  int32_t day = 0;
  double hours = 0;
  std::string comments;
};

// One connection of one simulated client. Both calls throw on any error
// (refused statement, lost connection) and return only after the server has
// answered.
class CycleSession {
 public:
  virtual ~CycleSession() = default;
  virtual std::vector<WeekRow> loadWeek(const std::string& select) = 0;
  // Runs the statements as one request in one transaction; returning means
  // the server acknowledged the save.
  virtual void save(const std::vector<std::string>& statements) = 0;
};

using SessionFactory = std::function<std::unique_ptr<CycleSession>(int client)>;

struct CycleOptions {
  DataShape shape;
  int clients = 50;
  double seconds = 20;  // measured time
  double warmup = 2;    // cycles before this are neither timed nor counted
};

// The last acknowledged save of one simulated client for one week.
struct AckedSave {
  int client = 0;
  int64_t seq = 0;
};

struct CycleResult {
  int64_t cycles = 0;  // completed in the measured time
  int64_t errors = 0;  // failed cycles, warm-up included
  int64_t allCycles = 0;  // completed cycles, warm-up included (for CPU per cycle)
  double seconds = 0;
  double throughput = 0;  // cycles per second
  double p50Ms = 0, p99Ms = 0, maxMs = 0;
  double saveP50Ms = 0, saveP99Ms = 0;
  std::string firstError;
  std::vector<AckedSave> acked;
};

CycleResult runCycles(const CycleOptions& options, const SessionFactory& connect);

// Reads every acknowledged save back and compares the week row by row.
struct VerifyResult {
  int64_t checked = 0;
  int64_t lost = 0;  // weeks whose rows differ from the acknowledged save
  std::string firstDifference;
};
VerifyResult verifySaves(const DataShape& shape, const std::vector<AckedSave>& acked,
                         CycleSession& session);

void writeAcked(const std::string& path, const std::vector<AckedSave>& acked);
std::vector<AckedSave> readAcked(const std::string& path);

// Prints the result as key=value lines for bench/run.
void printCycleResult(const CycleResult& result);
void printVerifyResult(const VerifyResult& result);

// CPU time of this process so far, user and system, in milliseconds.
double processCpuMs();

// Median of the values (sorted in place); 0 for none.
double median(std::vector<double>& values);

// Milliseconds from start until now.
double msSince(std::chrono::steady_clock::time_point start);

// What a result fetch read: its rows, and a checksum over every value that
// both sides must agree on.
struct FetchTotals {
  long long rows = 0;
  long long checksum = 0;
};

// Prints a fetch's figures as key=value lines for bench/run: rows and checksum
// of the last run, the median time of a run, and this process's CPU time.
void printFetchResult(long long rows, long long checksum, std::vector<double>& ms);

}  // namespace hourglide::bench
