// The pieces the server's limits stand on: the memory budget and its grants,
// inflating within the budget, the connection gate and the rate-limited
// connection log, fair turns at the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/bounded_inflate.h"
#include "server/connection_gate.h"
#include "server/memory_budget.h"
#include "server/work_slots.h"
#include "serverlink/codec/link_compress.h"

namespace hourglide {
namespace {

TEST(MemoryBudget, GrantsTakeWhatFitsAndKeepAnEighthForSmallHolders) {
  MemoryBudget budget(8u << 20);
  MemoryGrant large(&budget), small(&budget);
  EXPECT_TRUE(large.Cover(6u << 20));
  // A large holder may not reach into the last eighth (1 MiB here) ...
  EXPECT_FALSE(large.Cover(7u << 20 | 1));
  EXPECT_EQ(large.Held(), 6u << 20);
  // ... which stays for the small requests of everybody else.
  EXPECT_TRUE(small.Cover(1u << 20));
  EXPECT_TRUE(small.Cover(1u << 19) );  // never shrinks
  EXPECT_EQ(budget.Used(), 7u << 20);
  // Memory that exists already is counted even beyond the budget.
  small.Set(3u << 20);
  EXPECT_EQ(budget.Used(), 9u << 20);
  EXPECT_FALSE(MemoryGrant(&budget).Cover(1));
  large.Reset();
  {
    MemoryGrant moved(std::move(small));
    EXPECT_EQ(budget.Used(), 3u << 20);
  }
  EXPECT_EQ(budget.Used(), 0u);
  EXPECT_GE(budget.TakePeak(), 9u << 20);
  EXPECT_EQ(budget.TakePeak(), 0u);
}

TEST(InflateWithinBudget, StopsAZlibBombAtTheBudgetAndInflatesWhatFits) {
  const std::string message = "\x03" + std::string(4, '\x07') + std::string(45, '\0') + std::string(40u << 20, ' ');
  const std::string stream = LinkCompress(message);
  struct Case {
    uint64_t budget;
    size_t maxSize;
    const char* outcome;  // "" when inflated whole
  } cases[] = {
      {128u << 20, 256u << 20, ""},  // growing takes old and new storage for a moment
      {16u << 20, 256u << 20, "budget"},
      {64u << 20, 1u << 20, "inflates to more than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    MemoryBudget budget(c.budget);
    MemoryGrant grant(&budget);
    std::string out;
    std::string outcome;
    try {
      InflateWithinBudget(stream, c.maxSize, grant, out);
    } catch (const EMemoryBudget&) {
      outcome = "budget";
      EXPECT_GE(out.size(), 5u);  // the header names the request
      EXPECT_EQ(out.substr(0, 5), message.substr(0, 5));
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    if (*c.outcome) EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
    else EXPECT_EQ(outcome, "");
    if (!*c.outcome) {
      EXPECT_EQ(out.size(), message.size());
      EXPECT_TRUE(out == message) << "first difference at "
                                  << std::mismatch(out.begin(), out.end(), message.begin(), message.end()).first - out.begin();
    }
    EXPECT_LE(budget.Used(), c.budget);
    EXPECT_LE(out.capacity(), grant.Held() + 64);
  }
  MemoryBudget budget(64u << 20);
  MemoryGrant grant(&budget);
  std::string out;
  EXPECT_THROW(InflateWithinBudget(stream.substr(0, stream.size() / 2), 256u << 20, grant, out), Exception);
}

TEST(ConnectionGate, CountsInAllAndPerAddress) {
  ConnectionGate gate(3, 2);
  EXPECT_FALSE(gate.Admit("10.0.0.1"));
  EXPECT_FALSE(gate.Admit("10.0.0.1"));
  EXPECT_EQ(gate.Admit("10.0.0.1").value_or(""), "too many connections from 10.0.0.1 (limit 2)");
  EXPECT_FALSE(gate.Admit("10.0.0.2"));
  EXPECT_EQ(gate.Admit("10.0.0.3").value_or(""), "too many connections to the server (limit 3)");
  gate.Release("10.0.0.1");
  gate.Release("10.0.0.9");  // never counted: no effect
  EXPECT_EQ(gate.Total(), 2);
  EXPECT_FALSE(gate.Admit("10.0.0.3"));
}

TEST(ConnectionLog, WritesTheFirstLinesOfAPeriodAndSummarisesTheRest) {
  std::vector<std::string> lines;
  ConnectionLog log([&](const std::string& line) { lines.push_back(line); }, 2, std::chrono::seconds(10));
  const auto t0 = ConnectionLog::Clock::time_point() + std::chrono::hours(1);
  for (int i = 0; i < 5; ++i) log.Note("closed " + std::to_string(i), "closed: disconnected", t0);
  for (int i = 0; i < 3; ++i) log.Note("refused " + std::to_string(i), "refused: too many connections", t0);
  log.Flush(t0 + std::chrono::seconds(5));  // the period is not over
  ASSERT_EQ(lines.size(), 2u);
  log.Flush(t0 + std::chrono::seconds(10));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2],
            "connections: 6 more line(s) left out in the last 10 s: closed: disconnected 3; "
            "refused: too many connections 3");
  log.Note("closed again", "closed: disconnected", t0 + std::chrono::seconds(11));
  EXPECT_EQ(lines.back(), "closed again");
}

TEST(WorkSlots, HandsTurnsOnInOrderOfArrival) {
  WorkSlots slots(2);
  std::vector<int> resumed;
  EXPECT_TRUE(slots.Enter([] {}));
  EXPECT_TRUE(slots.Enter([] {}));
  EXPECT_FALSE(slots.Enter([&] { resumed.push_back(1); }));
  EXPECT_FALSE(slots.Enter([&] { resumed.push_back(2); }));
  EXPECT_EQ(slots.Waiting(), 2u);
  slots.Leave();
  EXPECT_EQ(resumed, std::vector<int>{1});
  // A newcomer waits behind those already waiting even when a slot is free.
  slots.Leave();
  EXPECT_EQ(resumed, (std::vector<int>{1, 2}));
  EXPECT_FALSE(slots.TryEnter());
  slots.Leave();
  EXPECT_TRUE(slots.TryEnter());
  slots.Leave();
  EXPECT_TRUE(slots.Enter([] {}));
}

}  // namespace
}  // namespace hourglide
