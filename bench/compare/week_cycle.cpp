/*
 * Runs the timed week cycle with one thread and one session per simulated client, then checks
 * saves read back and prints the figures as key=value lines. runCycles parks every thread until
 * all have tried to connect and releases them together. Each client keeps its timings and its last
 * acknowledged save per week in its own ClientOutcome, and these are merged after the join.
 * verifySaves compares each acknowledged save with the stored week; writeAcked and readAcked carry
 * that list from a cycle run to a later verify run.
 */
#include "week_cycle.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

namespace hourglide::bench {

namespace {

using Clock = std::chrono::steady_clock;

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t rank = size_t(std::ceil(p * double(sorted.size())));
  if (rank > 0) --rank;
  return sorted[std::min(rank, sorted.size() - 1)];
}

double msSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Written only by its own client's thread, so no locking is needed before the join.
struct ClientOutcome {
  std::vector<double> cycleMs, saveMs;
  int64_t errors = 0;
  int64_t completed = 0;
  std::string firstError;
  // Maps a week start to the seq of this client's last acknowledged save of that week.
  std::map<int32_t, int64_t> lastAckedByWeek;
};

}  // namespace

double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User plus system time, with each timeval turned into milliseconds.
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double>& values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return percentile(values, 0.5);
}

double msSince(std::chrono::steady_clock::time_point start) { return msSince(start, Clock::now()); }

void printFetchResult(long long rows, long long checksum, std::vector<double>& ms) {
  std::printf("rows=%lld\nchecksum=%lld\nfetch_ms=%.2f\nclient_cpu_ms=%.0f\n", rows, checksum, median(ms),
              processCpuMs());
}

CycleResult runCycles(const CycleOptions& options, const SessionFactory& connect) {
  std::vector<ClientOutcome> outcomes(options.clients);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  // These are set by this thread before go turns true, and clients read them only after seeing go,
  // so the atomic store orders the writes.
  Clock::time_point start, measureFrom, stopAt;

  auto body = [&](int client) {
    ClientOutcome& out = outcomes[client];
    std::unique_ptr<CycleSession> session;
    try {
      session = connect(client);
    } catch (const std::exception& e) {
      out.errors++;
      out.firstError = std::string("connect: ") + e.what();
    }
    // The start time is taken only after every thread has tried to connect, so connect time never
    // falls into warm-up or the measure.
    ready++;
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A client whose connect or reconnect failed has no session and stops.
    for (int64_t seq = 0; session; ++seq) {
      const Clock::time_point t0 = Clock::now();
      if (t0 >= stopAt) break;
      const WeekSave save = weekSave(options.shape, client, seq);
      try {
        std::vector<WeekRow> rows = session->loadWeek(weekSelect(save.employee, save.weekStart));
        // More than 100 rows counts as a failed cycle, like any other thrown error.
        if (rows.size() > 100) throw std::runtime_error("week load returned too many rows");
        const Clock::time_point t1 = Clock::now();
        session->save(saveStatements(save));
        const Clock::time_point t2 = Clock::now();
        // This is recorded only after save returns, which is the acknowledgement.
        out.lastAckedByWeek[save.weekStart] = seq;
        out.completed++;
        // Only cycles begun after warm-up and finished before stopAt are timed, while completed
        // counts every cycle.
        if (t0 >= measureFrom && t2 <= stopAt) {
          out.cycleMs.push_back(msSince(t0, t2));
          out.saveMs.push_back(msSince(t1, t2));
        }
      } catch (const std::exception& e) {
        out.errors++;
        if (out.firstError.empty()) out.firstError = e.what();
        // The outcome of a failed save is unknown: drop what this client
        // knows about that week, and start on a fresh connection.
        out.lastAckedByWeek.erase(save.weekStart);
        try {
          session = connect(client);
        } catch (const std::exception&) {
          session.reset();
        }
      }
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(options.clients);
  for (int c = 0; c < options.clients; ++c) threads.emplace_back(body, c);
  while (ready.load() < options.clients) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  start = Clock::now();
  measureFrom = start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(options.warmup));
  stopAt = measureFrom + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(options.seconds));
  go = true;
  for (std::thread& t : threads) t.join();

  CycleResult result;
  std::vector<double> cycleMs, saveMs;
  for (int c = 0; c < options.clients; ++c) {
    ClientOutcome& out = outcomes[c];
    cycleMs.insert(cycleMs.end(), out.cycleMs.begin(), out.cycleMs.end());
    saveMs.insert(saveMs.end(), out.saveMs.begin(), out.saveMs.end());
    result.errors += out.errors;
    result.allCycles += out.completed;
    if (result.firstError.empty() && !out.firstError.empty()) result.firstError = out.firstError;
    // Each client contributes one AckedSave per week it still holds.
    for (const auto& [week, seq] : out.lastAckedByWeek) result.acked.push_back({c, seq});
  }
  std::sort(cycleMs.begin(), cycleMs.end());
  std::sort(saveMs.begin(), saveMs.end());
  result.cycles = int64_t(cycleMs.size());
  result.seconds = options.seconds;
  // This is cycles per second of measured time: 5000 timed cycles in 20 s give 250.
  result.throughput = double(result.cycles) / options.seconds;
  result.p50Ms = percentile(cycleMs, 0.50);
  result.p99Ms = percentile(cycleMs, 0.99);
  result.maxMs = cycleMs.empty() ? 0 : cycleMs.back();
  result.saveP50Ms = percentile(saveMs, 0.50);
  result.saveP99Ms = percentile(saveMs, 0.99);
  return result;
}

VerifyResult verifySaves(const DataShape& shape, const std::vector<AckedSave>& acked,
                         CycleSession& session) {
  VerifyResult result;
  for (const AckedSave& a : acked) {
    // The expected week is rebuilt from client and seq with weekSave.
    const WeekSave save = weekSave(shape, a.client, a.seq);
    std::vector<WeekRow> rows = session.loadWeek(weekSelect(save.employee, save.weekStart));
    // Rows are sorted by day so that row i lines up with entries[i].
    std::sort(rows.begin(), rows.end(),
              [](const WeekRow& x, const WeekRow& y) { return x.day < y.day; });
    std::string difference;
    if (rows.size() != save.entries.size()) {
      difference = std::to_string(rows.size()) + " rows instead of " +
                   std::to_string(save.entries.size());
    } else {
      for (size_t i = 0; i < rows.size() && difference.empty(); ++i) {
        const WeekRow& r = rows[i];
        const WeekEntry& e = save.entries[i];
        // Hours are compared exactly, and only the first differing row of a week is described.
        if (r.day != e.day || r.hours != e.hours || r.comments != e.comments ||
            r.clientId != save.clientIdText || r.projectId != save.projectIdText ||
            r.taskId != save.taskIdText)
          difference = "day " + isoDate(e.day) + " holds " + isoDate(r.day) + " " +
                       std::to_string(r.hours) + " '" + r.comments + "'";
      }
    }
    result.checked++;
    if (!difference.empty()) {
      // lost counts weeks, not rows.
      result.lost++;
      if (result.firstDifference.empty())
        result.firstDifference = save.employee + " week " + isoDate(save.weekStart) + ": " +
                                 difference;
    }
  }
  return result;
}

void writeAcked(const std::string& path, const std::vector<AckedSave>& acked) {
  std::ofstream out(path);
  // Each save becomes one "client seq" line, the format readAcked reads back.
  for (const AckedSave& a : acked) out << a.client << ' ' << a.seq << '\n';
  // The stream state also reflects a failed open, so an unwritable path throws here.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<AckedSave> readAcked(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<AckedSave> acked;
  // Reading stops at the end of the file or at the first pair that fails to parse.
  AckedSave a;
  while (in >> a.client >> a.seq) acked.push_back(a);
  return acked;
}

void printCycleResult(const CycleResult& r) {
  std::printf("cycles=%lld\nseconds=%.1f\nthroughput=%.1f\np50_ms=%.2f\np99_ms=%.2f\nmax_ms=%.2f\n"
              "save_p50_ms=%.2f\nsave_p99_ms=%.2f\nerrors=%lld\nacked_weeks=%zu\nall_cycles=%lld\n"
              "client_cpu_ms=%.0f\n",
              (long long)r.cycles, r.seconds, r.throughput, r.p50Ms, r.p99Ms, r.maxMs,
              r.saveP50Ms, r.saveP99Ms, (long long)r.errors, r.acked.size(),
              (long long)r.allCycles, processCpuMs());
  if (!r.firstError.empty()) std::printf("first_error=%s\n", r.firstError.c_str());
  std::fflush(stdout);
}

void printVerifyResult(const VerifyResult& r) {
  std::printf("checked=%lld\nlost=%lld\n", (long long)r.checked, (long long)r.lost);
  if (!r.firstDifference.empty()) std::printf("first_difference=%s\n", r.firstDifference.c_str());
  std::fflush(stdout);
}

}  // namespace hourglide::bench
