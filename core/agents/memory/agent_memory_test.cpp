// What agents can make the core hold, measured by the program's own allocator:
// every allocation is counted while it lives, and allocations fail on demand.
// A program of its own, since replacing the allocator is program-wide.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/socket_test_support.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};
// Allocations of at least failFrom bytes fail once failAfter such allocations
// have succeeded; threads marked exempt (the test's own) never fail.
std::atomic<size_t> failFrom{~size_t{0}};
std::atomic<long> failAfter{-1};
std::atomic<size_t> failures{0};
thread_local bool exempt = false;

void* allocate(size_t n) {
  if (!exempt && n >= failFrom.load(std::memory_order_relaxed)) {
    if (failAfter.fetch_sub(1) <= 0) {
      failures.fetch_add(1);
      throw std::bad_alloc();
    }
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const size_t now = liveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void release(void* p) noexcept {
  if (!p) return;
  liveBytes.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) {
  return allocate(n);
}
void* operator new[](size_t n) {
  return allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, size_t) noexcept {
  release(p);
}
void operator delete[](void* p, size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::TestClient;

constexpr size_t kMiB = size_t{1} << 20;

// A line that is nearly all values: a post read whose id is an array of zeros,
// `bytes` long with its line feed.
std::string zerosLine(size_t bytes, int id = 1) {
  std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                     R"(,"method":"posts.get","params":{"postId":[0)";
  const std::string_view tail = "]}}\n";
  line.reserve(bytes);
  while (line.size() + 2 + tail.size() <= bytes) line += ",0";
  if (line.size() + tail.size() < bytes) line += ' ';
  line += tail;
  return line;
}

// A post read whose id is one string, `bytes` long with its line feed.
std::string stringLine(size_t bytes, int id = 1) {
  const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                           R"(,"method":"posts.get","params":{"postId":")";
  const std::string_view tail = "\"}}\n";
  return head + std::string(bytes - head.size() - tail.size(), 'p') + std::string(tail);
}

int replyCode(const std::string& reply) {
  const auto parsed = JSONCoding::tryParse(reply);
  if (!parsed || !parsed->contains("error")) return 0;
  return (*parsed)["error"]["code"].get<int>();
}

struct AgentMemoryTest : ::testing::Test, testing::ServedService {
  AgentMemoryTest() { exempt = true; }
  ~AgentMemoryTest() override {
    failFrom = ~size_t{0};
    failAfter = -1;
  }

  // The most the process held above what it held before `work`, in bytes.
  template <class Work>
  size_t peakAbove(Work&& work) {
    const size_t before = liveBytes.load();
    peakBytes = before;
    work();
    return peakBytes.load() - std::min(before, peakBytes.load());
  }

  // Sends every line from one thread while another reads as many replies.
  static std::vector<std::string> exchange(TestClient& client,
                                           const std::vector<std::string>& lines) {
    std::thread writer([&] {
      exempt = true;
      for (const auto& line : lines) client.write(line);
    });
    std::vector<std::string> replies;
    for (size_t i = 0; i < lines.size(); ++i) {
      auto reply = client.readLine(600s);
      if (!reply) break;
      replies.push_back(std::move(*reply));
    }
    writer.join();
    return replies;
  }
};

// A zeros line at the full line limit is refused as before, and one client
// sending such lines back to back makes the core hold a small multiple of the
// limit (their values were built twice, at some 26 times the line).
TEST_F(AgentMemoryTest, OneClientHoldsASmallMultipleOfTheLineLimit) {
  startServer();
  const size_t limit = settings.limits.maxPendingLine;
  auto client = greetedClient();
  ASSERT_TRUE(client);
  // Lines as long as they can be while the next line's first bytes may share
  // their last read.
  const size_t longest = limit - 64 * 1024;
  const std::vector<std::string> lines = {zerosLine(16'777'083, 1), zerosLine(longest, 2),
                                          stringLine(longest, 3), zerosLine(longest, 4)};
  std::vector<std::string> replies;
  const size_t held = peakAbove([&] {
    // A zeros line at the limit leaves too little below it for the next line's
    // first read: it goes alone.
    replies = exchange(*client, {lines[0]});
    for (auto& reply : exchange(*client, {lines.begin() + 1, lines.end()}))
      replies.push_back(std::move(reply));
  });
  ASSERT_EQ(replies.size(), lines.size());
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply.substr(0, 200));
    const int code = replyCode(reply);
    EXPECT_TRUE(code == -32602 || code == 1002);
  }
  EXPECT_EQ(
      replies[0],
      R"({"error":{"code":-32602,"message":"Invalid params for posts.get: params are too large to read."},"id":1,"jsonrpc":"2.0"})");
  // The line itself, its "params" as text, and reading that text once into
  // values (the reader's buffers for a long string take about twice its size):
  // about eight lines.
  EXPECT_LE(held, 10 * limit) << held / kMiB << " MiB";
  client->sendLine(R"({"jsonrpc":"2.0","id":9,"method":"posts.list"})");
  EXPECT_EQ(replyCode(client->readLine().value_or("")), 0);
}

// Many clients sending large lines at once: the core holds the room of its
// budget's lines and little for each waiting client, and every line is
// answered in turn. A line that cannot get room within the wait is refused
// with an error and its connection goes on.
TEST_F(AgentMemoryTest, AllClientsTogetherStayWithinTheBudget) {
  settings.limits.maxPendingLine = 2 * kMiB;
  settings.limits.largeLines = 2;
  // Every line waits its turn, however loaded the machine.
  settings.limits.largeLineWait = 10min;
  startServer();
  const size_t limit = settings.limits.maxPendingLine;
  constexpr int kClients = 16;
  std::vector<std::unique_ptr<TestClient>> clients;
  std::vector<std::vector<std::string>> lines;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(greetedClient());
    ASSERT_TRUE(clients.back());
    lines.push_back(
        {zerosLine(limit - 64 * 1024, 2 * i), stringLine(limit - 64 * 1024, 2 * i + 1)});
  }
  std::vector<std::vector<std::string>> replies(kClients);
  const size_t held = peakAbove([&] {
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
      threads.emplace_back([&, i] {
        exempt = true;
        replies[i] = exchange(*clients[i], lines[i]);
      });
    for (auto& t : threads) t.join();
  });
  for (int i = 0; i < kClients; ++i) {
    ASSERT_EQ(replies[i].size(), 2u) << i;
    EXPECT_EQ(replyCode(replies[i][0]), -32602) << replies[i][0].substr(0, 200);
    EXPECT_EQ(replyCode(replies[i][1]), 1002) << replies[i][1].substr(0, 200);
  }
  // Without the budget each client would hold its lines at once: 16 times one
  // client's share.
  EXPECT_LE(held, settings.limits.largeLines * 10 * limit + kClients * 512 * 1024)
      << held / kMiB << " MiB";
}

TEST_F(AgentMemoryTest, ALineThatFindsNoRoomInTimeIsRefusedAndTheConnectionGoesOn) {
  settings.limits.maxPendingLine = 1 * kMiB;
  settings.limits.largeLines = 1;
  settings.limits.largeLineWait = 500ms;
  startServer();
  auto holder = greetedClient();
  auto waiter = greetedClient();
  ASSERT_TRUE(holder && waiter);
  // Half a large line that never ends holds the only room.
  const std::string line = stringLine(settings.limits.maxPendingLine, 1);
  const size_t before = liveBytes.load();
  holder->write(std::string_view(line).substr(0, line.size() / 2));
  // The holder's reader has taken the room once it holds most of what was sent.
  ASSERT_TRUE(
      testing::eventually([&] { return liveBytes.load() > before + line.size() / 3; }, 60s));
  waiter->write(line);
  // Refused unread, by the id its start names.
  EXPECT_EQ(
      waiter->readLine(30s),
      R"({"error":{"code":-32603,"message":"The core is busy reading other large requests. Send this one again in a moment."},"id":1,"jsonrpc":"2.0"})");
  waiter->sendLine(R"({"jsonrpc":"2.0","id":2,"method":"posts.list"})");
  EXPECT_EQ(replyCode(waiter->readLine(30s).value_or("")), 0);
  // Once the holder's line ends, the room is free again.
  holder->write(std::string_view(line).substr(line.size() / 2));
  EXPECT_EQ(replyCode(holder->readLine(30s).value_or("")), 1002);
  waiter->write(line);
  EXPECT_EQ(replyCode(waiter->readLine(30s).value_or("")), 1002);
}

// Every large allocation of a request failing in turn, the first, the second
// and so on until the request goes through: each time the request gets its
// reply or an error reply (or, when not even the reply could be queued, its
// connection ends) and the core answers the next request.
TEST_F(AgentMemoryTest, AnAllocationFailureInARequestIsAnsweredAndTheCoreGoesOn) {
  startServer();
  const Account account = addAccount(Network::x, "maker");
  const auto draft = [&](size_t characters) {
    return R"({"jsonrpc":"2.0","id":1,"method":"drafts.create","params":{"text":")" +
           std::string(characters, 'x') + R"(","targets":[{"accountId":")" + account.id +
           "\"}]}}\n";
  };
  struct Request {
    std::string line;
    int answer;       // the reply's code when nothing failed
    size_t failFrom;  // the allocations that fail in turn: this size and larger
  };
  const std::vector<Request> requests = {
      {stringLine(600 * 1024, 1), 1002, 64 * 1024},
      {draft(300 * 1024), -32602, 64 * 1024},
      {draft(4000), 0, 2 * 1024},
  };
  for (const auto& [line, answer, failSize] : requests) {
    bool wentThrough = false;
    for (long allowed = 0; !wentThrough && allowed < 400; ++allowed) {
      SCOPED_TRACE(::testing::Message() << line.substr(40, 30) << ", allowed " << allowed);
      auto client = greetedClient();
      ASSERT_TRUE(client);
      const size_t failed = failures.load();
      failFrom = failSize;
      failAfter = allowed;
      client->write(line);
      const auto reply = client->readLine(60s);
      failFrom = ~size_t{0};
      wentThrough = failures.load() == failed;
      if (reply) {
        const int code = replyCode(*reply);
        EXPECT_TRUE(code == answer || (!wentThrough && code == -32603)) << reply->substr(0, 200);
        // Every answer, the one for want of memory too, goes to the request.
        EXPECT_EQ(JSONCoding::tryParse(*reply).value_or(Json())["id"], 1) << reply->substr(0, 200);
        client->sendLine(R"({"jsonrpc":"2.0","id":2,"method":"system.status"})");
        EXPECT_EQ(replyCode(client->readLine(60s).value_or("")), 0);
      } else {
        // Only a reply that could not be queued ends the connection.
        EXPECT_FALSE(wentThrough);
        auto next = greetedClient();
        ASSERT_TRUE(next);
        next->sendLine(R"({"jsonrpc":"2.0","id":3,"method":"system.status"})");
        EXPECT_EQ(replyCode(next->readLine(60s).value_or("")), 0);
      }
    }
    EXPECT_TRUE(wentThrough);
  }
}

}  // namespace
}  // namespace larkwell
