// The agent socket end to end: a real socket in a temporary folder, the real
// dispatcher and the service over a temporary store.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/socket_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TestClient;

struct SocketServiceTest : ::testing::Test, testing::ServedService {
  SocketServiceTest() = default;
  explicit SocketServiceTest(const std::filesystem::path& parent) : ServedService(parent) {}

  int64_t storedPosts() {
    return db.read([](const ReadTx& tx) { return Docs::count<Post>(tx); });
  }
  std::string draftRequest(int id, const Account& account, std::string_view text = "Hi") const {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"drafts.create","params":{"text":")" + std::string(text) +
           R"(","targets":[{"accountId":")" + account.id + R"("}]}})";
  }
};

// The event line a subscribed session receives for a change at the fixture's
// start time.
std::string eventLine(std::string_view kind, const std::string& id) {
  return R"({"jsonrpc":"2.0","method":"event","params":{"at":"2026-11-24T09:30:00.000Z","ids":[")" +
         id + R"("],"kind":")" + std::string(kind) + R"("}})";
}

TEST_F(SocketServiceTest, RepliesByteForByte) {
  startServer();
  const Account account = addAccount(Network::x, "maker");
  const std::string unauthorized =
      R"(,"data":{"hint":"The connection is not authenticated. Restart the MCP server from your agent."},)";
  struct Case {
    const char* name;
    bool greet;
    std::string line;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"call before the greeting", false, draftRequest(1, account),
       R"({"error":{"code":1001)" + unauthorized +
           R"("message":"Call session.hello with the install token first."},"id":1,"jsonrpc":"2.0"})"},
      {"wrong token", false,
       R"({"jsonrpc":"2.0","id":2,"method":"session.hello","params":{"token":"0123456789abcdeX","client":"c"}})",
       R"({"error":{"code":1001)" + unauthorized +
           R"("message":"Invalid token."},"id":2,"jsonrpc":"2.0"})"},
      {"not JSON", true, R"({"jsonrpc":"2.0","id":3,)",
       R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})"},
      {"no method", true, R"({"jsonrpc":"2.0","id":4})",
       R"({"error":{"code":-32600,"message":"Not a JSON-RPC 2.0 request."},"id":4,"jsonrpc":"2.0"})"},
      {"method closed to agents", true,
       R"({"jsonrpc":"2.0","id":5,"method":"posts.create","params":{"text":"Hi","targets":[]}})",
       R"({"error":{"code":-32601,"message":"Unknown method posts.create."},"id":5,"jsonrpc":"2.0"})"},
      {"parameters that do not decode", true,
       R"({"jsonrpc":"2.0","id":6,"method":"drafts.create","params":{"text":"Hi","targets":[{}]}})",
       R"({"error":{"code":-32602,"message":"Invalid params for drafts.create: missing field targets.[0].accountId"},"id":6,"jsonrpc":"2.0"})"},
      {"service error, slashes escaped", true,
       R"({"jsonrpc":"2.0","id":"a/b","method":"posts.get","params":{"postId":"post/x"}})",
       R"({"error":{"code":1002,"data":{"hint":"The object does not exist. List the objects first and use an id from the result."},"message":"Post post\/x was not found."},"id":"a\/b","jsonrpc":"2.0"})"},
      {"success, keys sorted", true, R"({"jsonrpc":"2.0","id":7,"method":"drafts.list"})",
       R"({"id":7,"jsonrpc":"2.0","result":{"items":[]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = c.greet ? greetedClient() : std::make_unique<TestClient>(settings.socketPath);
    ASSERT_TRUE(client);
    client->sendLine(c.line);
    EXPECT_EQ(client->readLine(), c.reply);
    // A refused connection stays refused; nothing reached the store.
    if (!c.greet) {
      client->sendLine(draftRequest(8, account));
      EXPECT_NE(client->readLine()->find("\"code\":1001"), std::string::npos);
    }
  }
  EXPECT_EQ(storedPosts(), 0);
}

TEST_F(SocketServiceTest, SystemStatusReplyByteForByte) {
  startServer();
  auto client = greetedClient();
  ASSERT_TRUE(client);
  client->sendLine(R"({"jsonrpc":"2.0","id":1,"method":"system.status"})");
  EXPECT_EQ(
      client->readLine(),
      R"({"id":1,"jsonrpc":"2.0","result":{"accounts":[],"agents":[],"appVersion":"0.0.0-test","engine":{"restarts":0,"state":"running"},"guideUri":"guide:\/\/index","nextSteps":["No Chromium-family browser was found. Ask the user to install Google Chrome, Brave, Edge or Chromium.","No accounts yet. Ask the user to add one in Larkwell > Settings > Accounts (read skill:\/\/larkwell\/connect-an-account\/SKILL.md).","The marketing profile is empty. Ask the user for the product, audience, goal and voice and save it with context.update (read skill:\/\/larkwell\/marketing-from-zero\/SKILL.md)."],"pendingApprovals":0}})");
}

// Greeting and first request in one write, a request split over three writes,
// and the change events of both drafts pushed to the session that subscribed,
// not to the one that did not.
TEST_F(SocketServiceTest, DraftsCreatedThroughTheSocketArePushedToSubscribers) {
  startServer();
  const Account account = addAccount(Network::x, "maker");
  auto subscriber = greetedClient(/*subscribe=*/true);
  ASSERT_TRUE(subscriber);

  TestClient creator(settings.socketPath);
  creator.write(testing::helloLine() + "\n" + draftRequest(1, account, "One") + "\n");
  EXPECT_EQ(creator.readLine(), testing::helloReply(kAppVersion));
  const std::string second = draftRequest(2, account, "Two") + "\n";
  creator.write(second.substr(0, 10));
  creator.write(second.substr(10, 40));
  creator.write(second.substr(50));

  std::map<int, std::string> postIds;
  for (int i = 0; i < 2; ++i) {
    const auto line = creator.readLine();
    ASSERT_TRUE(line);
    const Json reply = Json::parse(*line);
    ASSERT_TRUE(reply.contains("result")) << *line;
    postIds[reply["id"].get<int>()] = reply["result"]["id"].get<std::string>();
    EXPECT_EQ(reply["result"]["text"], i == 0 ? "One" : "Two");
  }
  ASSERT_EQ(postIds.size(), 2u);
  // Each draft announces itself as a post change and as an approval change.
  std::multiset<std::string> pushed;
  for (int i = 0; i < 4; ++i) pushed.insert(subscriber->readLine().value_or("none"));
  EXPECT_EQ(pushed, (std::multiset<std::string>{eventLine("posts.changed", postIds[1]),
                                                eventLine("approvals.changed", postIds[1]),
                                                eventLine("posts.changed", postIds[2]),
                                                eventLine("approvals.changed", postIds[2])}));
  EXPECT_TRUE(subscriber->silentFor(50ms));
  EXPECT_TRUE(creator.silentFor(100ms));
  EXPECT_EQ(storedPosts(), 2);
}

// Its store sits in memory: ten thousand commits would otherwise wait on the
// disk's syncs for minutes.
struct SocketLoadTest : SocketServiceTest {
  SocketLoadTest() : SocketServiceTest(testing::memoryBackedFolder()) {}
};

// 50 clients make 200 calls each at once while one subscribed client never
// reads: every reply arrives, every draft is stored, the reader that stopped is
// dropped without holding anyone up, and no descriptor or thread outlives its
// connection.
TEST_F(SocketLoadTest, ManyClientsAtOnceGetEveryReplyAndLeakNothing) {
  settings.limits.maxQueuedBytes = 256 * 1024;
  startServer();
  const Account account = addAccount(Network::x, "maker");
  // The dispatch pool keeps its threads for a while; those are not the server's.
  const auto serverThreads = [&] { return testing::threadCount() - handler.threadCount(); };
  const size_t threadsBefore = serverThreads();
  const size_t fdsBefore = testing::fdCount();
  constexpr int kClients = 50;
  constexpr int kCalls = 200;
  {
    auto stuck = greetedClient(/*subscribe=*/true);
    ASSERT_TRUE(stuck);
    for (int i = 0; i < kCalls; ++i) {
      stuck->sendLine(R"({"jsonrpc":"2.0","id":1,"method":"system.status"})");
    }

    std::vector<std::thread> clients;
    std::atomic<int> complete = 0;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        TestClient client(settings.socketPath);
        std::string burst = testing::helloLine() + "\n";
        for (int i = 0; i < kCalls; ++i) {
          burst += draftRequest(i, account, "c" + std::to_string(c)) + "\n";
        }
        client.write(burst);
        if (client.readLine() != testing::helloReply(kAppVersion)) return;
        std::set<int> ids;
        for (int i = 0; i < kCalls; ++i) {
          // The calls of all clients share the dispatcher's quick lane, first
          // come first served, so a client's first reply may wait for most of
          // the others' calls.
          const auto line = client.readLine(std::chrono::minutes(4));
          if (!line) return;
          const Json reply = Json::parse(*line);
          if (!reply.contains("result") || reply["result"]["text"] != "c" + std::to_string(c)) {
            ADD_FAILURE() << *line;
            return;
          }
          ids.insert(reply["id"].get<int>());
        }
        if (ids.size() == kCalls) ++complete;
      });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(complete.load(), kClients);
    // The stuck client is still connected on its side; the server let it go.
    EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
    EXPECT_TRUE(stuck->waitForEof());
  }
  EXPECT_EQ(storedPosts(), kClients * kCalls);
  EXPECT_EQ(hub.listenerCount(), 1u);  // the fixture's recorder
  EXPECT_TRUE(eventually([&] { return testing::fdCount() == fdsBefore; }))
      << testing::fdCount() << " " << fdsBefore;
  EXPECT_TRUE(eventually([&] { return serverThreads() == threadsBefore; }))
      << serverThreads() << " " << threadsBefore;
}

}  // namespace
}  // namespace larkwell
