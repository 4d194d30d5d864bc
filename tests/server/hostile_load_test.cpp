// hourglide-server under hostile load: statements cut off at their time
// limits, requests and replies refused within the memory budget, connections
// refused beyond their limits, half-sent frames and idle logins dropped, and
// cursors that let go of their snapshot. Each test gives the server small
// limits so that it stays fast.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "common/process_status.h"
#include "server/link_client.h"
#include "server/server_process.h"

namespace hourglide::test {
namespace {

constexpr const char* kForever = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c";
constexpr int kSqlError = 6;

std::vector<std::string> withDemo(std::vector<std::string> extra) {
  extra.insert(extra.begin(), "--demo");
  return extra;
}

std::unique_ptr<LinkClient> admin(uint16_t port, const char* source = nullptr) {
  auto client = std::make_unique<LinkClient>(port, source);
  EXPECT_EQ(client->login("Administrator", "admin"), 1);
  return client;
}

void sendSelect(LinkClient& client, const std::string& sql, int32_t rows = -1, int32_t id = 1) {
  TLinkStringLine line;
  line.SetToken(3);
  line.SetRequestId(id);
  line.AddField(sql);
  line.AddField(rows);
  line.AddField(int32_t{0});
  line.AddField(std::string_view());
  client.send(line);
}

void sendExecute(LinkClient& client, const std::string& sql, int32_t id = 1) {
  TLinkStringLine line;
  line.SetToken(29);
  line.SetRequestId(id);
  line.AddField(sql);
  line.AddField(std::string_view());
  line.AddField(std::string_view());
  line.AddField(std::string_view());
  client.send(line);
}

// The text of the next SQL error reply ("" when rows or a release came first).
std::string nextOutcome(LinkClient& client, int timeout_ms = 60000) {
  for (;;) {
    TLinkStringLine reply = client.receive(timeout_ms);
    const int token = reply.Token() & 0x7F;
    if (token == kSqlError) return reply.NextString();
    if (token == 4 || token == 5 || token == 11) return {};
  }
}

// A field of the server's /proc/PID/status in bytes ("VmRSS", "VmHWM"); 0 when missing.
uint64_t procStatus(pid_t pid, const std::string& field) {
  return static_cast<uint64_t>(std::max<int64_t>(ProcStatusBytes(field, pid), 0));
}

int64_t countRows(LinkClient& client, const std::string& sql) {
  const auto result = client.select("SELECT count(*) FROM (" + sql + ")");
  EXPECT_EQ(result.error, "");
  const auto rows = DecodeRows(result.rows);
  return rows.empty() ? -1 : static_cast<int64_t>(rows[0][0].isFloat ? rows[0][0].number : std::stod(rows[0][0].text));
}

TEST(HostileLoad, NeverEndingSelectsAreStoppedAtTheLimitWhileOthersReadAndSave) {
  TempDir data;
  ServerProcess server(data.path(), withDemo({"--query-timeout", "3", "--workers", "8"}));
  // Fewer never-ending selects than turns at the threads, and then more: in
  // both cases another client's save goes through while they run.
  std::vector<std::unique_ptr<LinkClient>> runaways;
  for (int i = 0; i < 4; ++i) {
    runaways.push_back(admin(server.port()));
    sendSelect(*runaways.back(), kForever);
  }
  auto other = admin(server.port());
  const auto read = other->select("SELECT ClientID FROM Clients");
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(other->execute("INSERT INTO Clients (ClientID, Name) VALUES ('HL1', 'Saved meanwhile')"), "");
  for (int i = 0; i < 6; ++i) {
    runaways.push_back(admin(server.port()));
    sendSelect(*runaways.back(), kForever);
  }
  EXPECT_EQ(other->execute("INSERT INTO Clients (ClientID, Name) VALUES ('HL2', 'Saved meanwhile')"), "");
  for (auto& runaway : runaways) {
    const std::string error = nextOutcome(*runaway);
    EXPECT_NE(error.find("time limit of 3 seconds (--query-timeout)"), std::string::npos) << error;
  }
  // Once stopped, the same connections go on working.
  EXPECT_EQ(runaways.front()->select("SELECT ClientID FROM Clients WHERE ClientID = 'HL2'").error, "");
  EXPECT_EQ(server.stop(), 0) << server.log();
}

TEST(HostileLoad, ARunawayChangeIsStoppedAtTheChangeLimitAndAppliesNothing) {
  TempDir data;
  ServerProcess server(data.path(), withDemo({"--change-timeout", "1"}));
  auto runaway = admin(server.port());
  auto other = admin(server.port());
  sendExecute(*runaway,
              "INSERT INTO Clients (ClientID, Name) VALUES ('HL3', 'first statement')\n"
              "UPDATE Clients SET Name = 'never' WHERE (" + std::string(kForever) + ") > 0");
  // Queued behind the runaway at the writer: it waits, then goes through.
  EXPECT_EQ(other->execute("INSERT INTO Clients (ClientID, Name) VALUES ('HL4', 'other client')"), "");
  const std::string error = nextOutcome(*runaway);
  EXPECT_NE(error.find("time limit of 1 second (--change-timeout)"), std::string::npos) << error;
  EXPECT_NE(error.find("nothing of it was applied"), std::string::npos) << error;
  EXPECT_EQ(countRows(*other, "SELECT * FROM Clients WHERE ClientID = 'HL3'"), 0);
  EXPECT_EQ(countRows(*other, "SELECT * FROM Clients WHERE ClientID = 'HL4'"), 1);
  EXPECT_EQ(runaway->execute("INSERT INTO Clients (ClientID, Name) VALUES ('HL5', 'after')"), "");
  EXPECT_EQ(server.stop(), 0) << server.log();
}

// A frame whose message inflates to `inflated` bytes of blanks behind a
// select header: 256 MiB travel in about 250 KB.
std::string zlibBomb(size_t inflated) {
  TLinkStringLine line;
  line.SetToken(3);
  line.SetRequestId(77);
  line.AddField(std::string("SELECT 1"));
  line.AddField(int32_t{-1});
  line.AddField(int32_t{0});
  const std::string head = line.BuildMessage();
  z_stream s{};
  deflateInit(&s, 9);
  std::string out;
  const std::string blanks(1 << 20, ' ');
  auto pump = [&](const std::string& in, int flush) {
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    do {
      char buf[65536];
      s.next_out = reinterpret_cast<Bytef*>(buf);
      s.avail_out = sizeof buf;
      deflate(&s, flush);
      out.append(buf, sizeof buf - s.avail_out);
    } while (s.avail_out == 0);
  };
  pump(head, Z_NO_FLUSH);
  for (size_t done = 0; done < inflated; done += blanks.size()) pump(blanks, Z_NO_FLUSH);
  pump(std::string(), Z_FINISH);
  deflateEnd(&s);
  std::string frame(4, '\0');
  const auto size = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) frame[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return frame + out;
}

TEST(HostileLoad, OversizedRequestsAndRepliesAreRefusedWithinTheMemoryBudget) {
  constexpr uint64_t kBudget = 64u << 20;
  // What the server may hold beyond the budget: thread stacks and arenas,
  // SQLite's page caches, compressors, the counted buffers' slack.
  constexpr uint64_t kSlack = 64u << 20;
  // Buffers of many sizes, taken and freed in any order by 18 connections,
  // can leave holes in the allocator's heap that a larger buffer cannot
  // reuse: with every block below 32 MiB kept in one arena the peak here
  // ranged from 1x to 2x the budget over the size before; with blocks from
  // 1 MiB mapped apart, 0.8x to 1x. Without the budget it was gigabytes.
  constexpr uint64_t kHeapHoles = kBudget;
  TempDir data;
  ServerProcess server(data.path(), withDemo({"--memory-budget", "64M"}));
  auto other = admin(server.port());
  EXPECT_EQ(other->select("SELECT * FROM EmployeeTime").error, "");
  const uint64_t before = procStatus(server.pid(), "VmRSS");
  ASSERT_GT(before, 0u);

  const std::string bomb = zlibBomb(250u << 20);
  const std::string huge = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 3000000) "
                           "SELECT x, hex(zeroblob(100)) FROM c";
  std::atomic<int> refused{0}, budgetMessages{0};
  std::vector<std::thread> attackers;
  for (int i = 0; i < 18; ++i) {
    attackers.emplace_back([&, i] {
      auto client = admin(server.port());
      std::string error;
      try {
        if (i % 3 == 0) {
          client->sendRaw(bomb);
          error = nextOutcome(*client);
        } else if (i % 3 == 1) {
          sendSelect(*client, huge);
          error = nextOutcome(*client);
        } else {
          // A frame of 90 MiB, sent as fast as the server takes it.
          std::string head(4, '\0');
          const uint32_t size = 90u << 20;
          for (int b = 0; b < 4; ++b) head[static_cast<size_t>(b)] = static_cast<char>((size >> (8 * b)) & 0xFF);
          client->sendRaw(head);
          const std::string chunk(1 << 20, 'x');
          for (int m = 0; m < 90; ++m) client->sendRaw(chunk);
          error = nextOutcome(*client);
        }
      } catch (const std::exception&) {
        error = "(closed)";  // refused and closed while still sending
      }
      if (!error.empty()) ++refused;
      if (error.find("memory budget") != std::string::npos) ++budgetMessages;
    });
  }
  // Meanwhile another client reads and saves.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(other->select("SELECT * FROM Clients").error, "");
    EXPECT_EQ(other->execute("INSERT INTO Clients (ClientID, Name) VALUES ('HB" + std::to_string(i) + "', 'x')"), "");
  }
  for (auto& t : attackers) t.join();
  EXPECT_EQ(refused.load(), 18);
  EXPECT_GE(budgetMessages.load(), 12);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine and adds shadow memory:
  // the server's size says nothing about the budget there.
  GTEST_SKIP() << "resident memory is not measured under AddressSanitizer";
#endif
  const uint64_t peak = procStatus(server.pid(), "VmHWM");
  EXPECT_LT(peak, before + kBudget + kHeapHoles + kSlack) << "resident before " << (before >> 20) << " MiB, peak " << (peak >> 20)
                                             << " MiB";
  EXPECT_EQ(countRows(*other, "SELECT * FROM Clients WHERE ClientID LIKE 'HB%'"), 5);
  // Once the load is over the memory goes back (after a few quiet seconds): what
  // stays is the idle readers' page caches and the mapped database.
  uint64_t now = procStatus(server.pid(), "VmRSS");
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (now > before + kBudget && std::chrono::steady_clock::now() < giveUp) {
    other->select("SELECT 1");  // a round trip, not a sleep: the server runs meanwhile
    now = procStatus(server.pid(), "VmRSS");
  }
  EXPECT_LE(now, before + kBudget) << "resident before " << (before >> 20) << " MiB, after the load "
                                       << (now >> 20) << " MiB";
  EXPECT_EQ(server.stop(), 0) << server.log();
}

TEST(HostileLoad, ConnectionsBeyondTheLimitsAreRefusedWithAReason) {
  TempDir data;
  ServerProcess server(data.path(),
                       withDemo({"--max-connections", "4", "--max-connections-per-address", "2"}));
  LinkClient a1(server.port(), "127.0.0.1"), a2(server.port(), "127.0.0.1");
  LinkClient a3(server.port(), "127.0.0.1");
  const std::string perAddress = nextOutcome(a3);
  EXPECT_NE(perAddress.find("too many connections from 127.0.0.1 (limit 2)"), std::string::npos) << perAddress;
  EXPECT_TRUE(a3.closedByServer());

  auto b1 = std::make_unique<LinkClient>(server.port(), "127.0.0.2");
  LinkClient c1(server.port(), "127.0.0.3");
  EXPECT_EQ(b1->select("SELECT ClientID FROM Clients").error, "");  // all four are in
  LinkClient d1(server.port(), "127.0.0.4");
  const std::string total = nextOutcome(d1);
  EXPECT_NE(total.find("too many connections to the server (limit 4)"), std::string::npos) << total;
  EXPECT_TRUE(d1.closedByServer());
  EXPECT_EQ(a1.select("SELECT ClientID FROM Clients").error, "");

  // A closed connection makes room again, once the server has seen it go.
  std::optional<LinkClient> b2;
  b2.emplace(server.port(), "127.0.0.2");
  EXPECT_NE(nextOutcome(*b2).find("(limit 4)"), std::string::npos);
  b2.reset();
  b1.reset();
  bool admitted = false;
  for (int i = 0; i < 200 && !admitted; ++i) {
    LinkClient next(server.port(), "127.0.0.6");
    admitted = next.select("SELECT ClientID FROM Clients").error.empty();
  }
  EXPECT_TRUE(admitted);
  EXPECT_NE(server.log().find("refused: too many connections"), std::string::npos) << server.log();
  EXPECT_EQ(server.stop(), 0) << server.log();
}

TEST(HostileLoad, ATricklingFrameIsDroppedAtItsLimitAndSilentConnectionsWithoutLogin) {
  TempDir data;
  ServerProcess server(data.path(), withDemo({"--frame-timeout", "1", "--login-timeout", "2"}));
  auto loggedIn = admin(server.port());
  LinkClient trickler(server.port());
  LinkClient silent(server.port());
  // Announces 100 bytes, then sends one every 100 ms: progress all the
  // time, but the frame never completes within its second.
  trickler.sendRaw(std::string("\x64\0\0\0", 4));
  std::string reply;
  for (int i = 0; i < 100; ++i) {
    try {
      trickler.sendRaw("x");
    } catch (const std::exception&) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the client's pace, not a wait for the server
    try {
      reply = nextOutcome(trickler, 0);
      break;
    } catch (const std::exception&) {
    }
  }
  EXPECT_NE(reply.find("did not arrive whole within 1"), std::string::npos) << reply;
  EXPECT_TRUE(trickler.closedByServer());

  const std::string idle = nextOutcome(silent);
  EXPECT_NE(idle.find("no login within 2 seconds"), std::string::npos) << idle;
  EXPECT_TRUE(silent.closedByServer());
  // A logged-in connection may stay idle.
  EXPECT_EQ(loggedIn->select("SELECT ClientID FROM Clients").error, "");
  EXPECT_EQ(server.stop(), 0) << server.log();
}

// PRAGMA wal_checkpoint(PASSIVE) from a connection of the test: true when
// everything in the log could be copied back.
bool checkpointCompletes(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  int log = -1, copied = -1;
  // A fresh connection finds the log when it first reads.
  sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
  sqlite3_close(db);
  return rc == SQLITE_OK && log >= 0 && log == copied;
}

TEST(HostileLoad, ACursorLeftOpenLetsGoOfItsSnapshotAfterItsLimit) {
  TempDir data;
  ServerProcess server(data.path(), withDemo({"--cursor-timeout", "1"}));
  auto reader = admin(server.port());
  auto writer = admin(server.port());
  const std::string many =
      "SELECT e.EmployeeID, c.x FROM EmployeeTime e, "
      "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 50) SELECT x FROM c) c";
  const int64_t total = countRows(*reader, many);
  ASSERT_GT(total, 200);
  auto result = reader->select(many, 100);
  ASSERT_EQ(result.error, "");
  ASSERT_GT(result.markers.at(0), 0);  // a cursor stays open
  const int32_t cursor = result.markers.at(0);

  // Saves while the cursor holds its snapshot, until a checkpoint completes.
  const std::string db = data.file("hourglide.db");
  bool completed = false;
  for (int i = 0; i < 3000 && !completed; ++i) {
    ASSERT_EQ(writer->execute("INSERT INTO Clients (ClientID, Name) VALUES ('HC" + std::to_string(i) + "', 'x')"), "");
    completed = checkpointCompletes(db);
  }
  EXPECT_TRUE(completed) << server.log();
  // The rest of the result is still there, read out of the old snapshot.
  size_t got = DecodeRows(result.rows).size();
  for (int i = 0; i < 100 && result.markers.back() != -2 && result.error.empty(); ++i) {
    LinkClient::Result packet;
    reader->nextPacket(packet, cursor, 100);
    ASSERT_EQ(packet.error, "");
    got += DecodeRows(packet.rows).size();
    result.markers.push_back(packet.markers.back());
  }
  EXPECT_EQ(static_cast<int64_t>(got), total);
  EXPECT_EQ(server.stop(), 0) << server.log();
}

}  // namespace
}  // namespace hourglide::test
