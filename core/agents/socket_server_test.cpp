#include "core/agents/socket_server.h"

#include "core/contract/rate.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "core/agents/agent_setup_test_support.h"
#include "core/agents/socket_test_support.h"
#include "core/foundation/executors.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TempHome;
using testing::TestClient;

constexpr std::string_view kToken = testing::kTestToken;
constexpr std::string_view kHello =
    R"({"jsonrpc":"2.0","id":"h","method":"session.hello","params":{"token":"0123456789abcdef","client":"test"}})";
constexpr std::string_view kHelloReply =
    R"({"id":"h","jsonrpc":"2.0","result":{"apiVersion":1,"appVersion":"1.2.3"}})";
constexpr std::string_view kSubscribe =
    R"({"jsonrpc":"2.0","id":"h","method":"session.hello","params":{"token":"0123456789abcdef","client":"test","subscribe":true}})";

// Holds "wait.gate" calls until let through, one permit each.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  int permits = 0;

  void pass() {
    std::unique_lock lock(mutex);
    ++arrived;
    cv.notify_all();
    cv.wait(lock, [&] { return permits > 0; });
    --permits;
  }
  void let(int n) {
    std::lock_guard lock(mutex);
    permits += n;
    cv.notify_all();
  }
  int arrivals() {
    std::lock_guard lock(mutex);
    return arrived;
  }
};
Gate gate;

// Stands in for the dispatcher: a few methods with fixed answers.
std::string fakeCall(const AgentRequest& request) {
  const auto& m = request.method;
  if (m == "wait.gate") {
    gate.pass();
    return "true";
  }
  if (m == "system.status")
    return R"({"version":"1.2.3","url":"https://larkwell.app/a","ok":true})";
  if (m == "echo.params") return request.params.value_or(R"("none")");
  if (m == "echo.client") return JSONCoding::dump(Json(request.client));
  if (m == "bare.string") return R"("a/b")";
  if (m == "not.json") return "{oops";
  if (m == "big") return JSONCoding::dump(Json(std::string(16 * 1024, 'x')));
  if (m == "fail.core") {
    PostRateCheck check;
    check.level = RateCheckLevel::blocked;
    check.at = Timestamp::fromMillis(0);
    throw CoreError(RpcErrorCode::rateCapped, "Capped.", std::nullopt, check);
  }
  if (m == "fail.hinted")
    throw CoreError(RpcErrorCode::notFound, "Post p/1 was not found.", "See /x");
  if (m == "fail.other") throw std::runtime_error("Disk on fire.");
  throw CoreError(RpcErrorCode::methodNotFound, "Unknown method " + m + ".");
}

class SocketServerTest : public ::testing::Test {
 protected:
  CoreSocketServer::Settings settings() const {
    CoreSocketServer::Settings s;
    s.socketPath = home.path() / "lw.sock";
    s.token = std::string(kToken);
    s.appVersion = "1.2.3";
    return s;
  }
  CoreSocketServer& start(CoreSocketServer::Settings s) {
    server = std::make_unique<CoreSocketServer>(std::move(s), handler, events);
    server->start();
    return *server;
  }
  CoreSocketServer& start() { return start(settings()); }

  std::unique_ptr<TestClient> greeted(std::string_view hello = kHello) {
    auto client = std::make_unique<TestClient>(server->socketPath());
    client->sendLine(hello);
    EXPECT_EQ(client->readLine(), std::string(kHelloReply));
    return client;
  }

  TempHome home;
  WorkerPool pool{4, 100ms};
  EventHub events;
  ExecutorRequestHandler handler{pool, fakeCall};
  std::unique_ptr<CoreSocketServer> server;
};

// Each line is sent on a fresh connection that has not greeted, or, with
// `greet`, on one that has; the reply must match byte for byte.
TEST_F(SocketServerTest, RepliesByteForByte) {
  start();
  struct Case {
    const char* name;
    bool greet;
    std::string line;
    std::string reply;
  };
  const std::string unauthorizedHint =
      R"("data":{"hint":"The connection is not authenticated. Restart the MCP server from your agent."})";
  const std::vector<Case> cases = {
      {"not JSON", false, "hello",
       R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})"},
      {"array", false, "[1,2]",
       R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})"},
      {"number", false, "42",
       R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})"},
      {"invalid UTF-8", false, "{\"a\":\"\xff\"}",
       R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})"},
      {"old version", false, R"({"jsonrpc":"1.0","id":7,"method":"x"})",
       R"({"error":{"code":-32600,"message":"Not a JSON-RPC 2.0 request."},"id":7,"jsonrpc":"2.0"})"},
      {"old version, notification", false, R"({"jsonrpc":"1.0","method":"x"})",
       R"({"error":{"code":-32600,"message":"Not a JSON-RPC 2.0 request."},"id":null,"jsonrpc":"2.0"})"},
      {"method not a string", false, R"({"jsonrpc":"2.0","id":[1],"method":3})",
       R"({"error":{"code":-32600,"message":"Not a JSON-RPC 2.0 request."},"id":[1],"jsonrpc":"2.0"})"},
      {"before greeting", false, R"({"jsonrpc":"2.0","id":1,"method":"system.status"})",
       R"({"error":{"code":1001,)" + unauthorizedHint +
           R"(,"message":"Call session.hello with the install token first."},"id":1,"jsonrpc":"2.0"})"},
      {"greeting without client", false,
       R"({"jsonrpc":"2.0","id":2,"method":"session.hello","params":{"token":"0123456789abcdef"}})",
       R"({"error":{"code":-32602,"message":"session.hello needs token and client."},"id":2,"jsonrpc":"2.0"})"},
      {"greeting with string params", false,
       R"({"jsonrpc":"2.0","id":2,"method":"session.hello","params":"x"})",
       R"({"error":{"code":-32602,"message":"session.hello needs token and client."},"id":2,"jsonrpc":"2.0"})"},
      {"wrong token", false,
       R"({"jsonrpc":"2.0","id":3,"method":"session.hello","params":{"token":"0123456789abcdeF","client":"c"}})",
       R"({"error":{"code":1001,)" + unauthorizedHint +
           R"(,"message":"Invalid token."},"id":3,"jsonrpc":"2.0"})"},
      {"empty token", false,
       R"({"jsonrpc":"2.0","id":3,"method":"session.hello","params":{"token":"","client":"c"}})",
       R"({"error":{"code":1001,)" + unauthorizedHint +
           R"(,"message":"Invalid token."},"id":3,"jsonrpc":"2.0"})"},
      {"greeting as notification", false,
       R"({"jsonrpc":"2.0","method":"session.hello","params":{"token":"0123456789abcdef","client":"c"}})",
       R"({"id":null,"jsonrpc":"2.0","result":{"apiVersion":1,"appVersion":"1.2.3"}})"},
      {"result re-sorted, slashes escaped", true,
       R"({"jsonrpc":"2.0","id":"a/b","method":"system.status"})",
       R"({"id":"a\/b","jsonrpc":"2.0","result":{"ok":true,"url":"https:\/\/larkwell.app\/a","version":"1.2.3"}})"},
      {"null id", true, R"({"jsonrpc":"2.0","id":null,"method":"system.status"})",
       R"({"id":null,"jsonrpc":"2.0","result":{"ok":true,"url":"https:\/\/larkwell.app\/a","version":"1.2.3"}})"},
      {"object params passed on", true,
       R"({"jsonrpc":"2.0","id":1,"method":"echo.params","params":{"b":1,"a":[2]}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"a":[2],"b":1}})"},
      {"string params count as none", true,
       R"({"jsonrpc":"2.0","id":1,"method":"echo.params","params":"s"})",
       R"({"id":1,"jsonrpc":"2.0","result":"none"})"},
      {"null params count as none", true,
       R"({"jsonrpc":"2.0","id":1,"method":"echo.params","params":null})",
       R"({"id":1,"jsonrpc":"2.0","result":"none"})"},
      {"client name from greeting", true, R"({"jsonrpc":"2.0","id":1,"method":"echo.client"})",
       R"({"id":1,"jsonrpc":"2.0","result":"test"})"},
      {"bare string result", true, R"({"jsonrpc":"2.0","id":1,"method":"bare.string"})",
       R"({"id":1,"jsonrpc":"2.0","result":"a\/b"})"},
      {"result not JSON", true, R"({"jsonrpc":"2.0","id":1,"method":"not.json"})",
       R"({"id":1,"jsonrpc":"2.0","result":null})"},
      {"core error with rate check", true, R"({"jsonrpc":"2.0","id":1,"method":"fail.core"})",
       R"({"error":{"code":1007,"data":{"hint":"The account reached its rate cap. Try again later.","rateCheck":{"at":"1970-01-01T00:00:00.000Z","items":[],"level":"blocked"}},"message":"Capped."},"id":1,"jsonrpc":"2.0"})"},
      {"core error with its own hint", true, R"({"jsonrpc":"2.0","id":1,"method":"fail.hinted"})",
       R"({"error":{"code":1002,"data":{"hint":"See \/x"},"message":"Post p\/1 was not found."},"id":1,"jsonrpc":"2.0"})"},
      {"other error", true, R"({"jsonrpc":"2.0","id":1,"method":"fail.other"})",
       R"({"error":{"code":-32603,"message":"Disk on fire."},"id":1,"jsonrpc":"2.0"})"},
      {"unknown method", true, R"({"jsonrpc":"2.0","id":1,"method":"nope"})",
       R"({"error":{"code":-32601,"message":"Unknown method nope."},"id":1,"jsonrpc":"2.0"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = c.greet ? greeted() : std::make_unique<TestClient>(server->socketPath());
    client->sendLine(c.line);
    EXPECT_EQ(client->readLine(), c.reply);
  }
}

// Lines nested far deeper than the coder reads, on connections that have or
// have not greeted: each gets its error line, and the same connection then
// answers an ordinary request. A deep "params" reaches neither the handler nor
// anything that walks it (echo.params would write it back). A line that is no
// object is not JSON-RPC at all, however deep; before the greeting a line
// longer than a greeting is refused unread.
TEST_F(SocketServerTest, DeeplyNestedLinesAreRefusedAndTheConnectionGoesOn) {
  using testing::nestedJson;
  using testing::Nesting;
  start();
  const std::string tooDeep = R"("message":"The request is nested deeper than 512 levels."})";
  enum class Place { params, id, line, greetingParams };
  const auto lineWith = [](Place place, const std::string& deep) {
    switch (place) {
      case Place::params:
        return R"({"jsonrpc":"2.0","id":1,"method":"echo.params","params":)" + deep + "}";
      case Place::id:
        return R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"echo.params"})";
      case Place::line:
        return deep;
      case Place::greetingParams:
        return R"({"jsonrpc":"2.0","id":1,"method":"session.hello","params":)" + deep + "}";
    }
    return std::string();
  };
  const std::string greetingTooLong =
      R"({"error":{"code":1001,"data":{"hint":"The connection is not authenticated. Restart the MCP server from your agent."},"message":"Call session.hello with the install token first. A line before it may be at most 65536 bytes."},"id":null,"jsonrpc":"2.0"})";
  const auto expected = [&](Place place, bool greeted, Nesting nesting) -> std::string {
    switch (place) {
      case Place::params:
        return greeted
                   ? R"({"error":{"code":-32602,"message":"Invalid params for echo.params: params is nested deeper than 512 levels."},"id":1,"jsonrpc":"2.0"})"
                   : R"({"error":{"code":1001,"data":{"hint":"The connection is not authenticated. Restart the MCP server from your agent."},"message":"Call session.hello with the install token first."},"id":1,"jsonrpc":"2.0"})";
      case Place::line:
        if (nesting != Nesting::objects)
          return R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})";
        [[fallthrough]];
      case Place::id:
        return R"({"error":{"code":-32600,)" + tooDeep + R"(,"id":null,"jsonrpc":"2.0"})";
      case Place::greetingParams:
        return R"({"error":{"code":-32602,"message":"session.hello needs token and client."},"id":1,"jsonrpc":"2.0"})";
    }
    return {};
  };
  const std::string status = R"({"jsonrpc":"2.0","id":"next","method":"system.status"})";
  const std::string statusReply =
      R"({"id":"next","jsonrpc":"2.0","result":{"ok":true,"url":"https:\/\/larkwell.app\/a","version":"1.2.3"}})";
  const std::string statusRefused =
      R"({"error":{"code":1001,"data":{"hint":"The connection is not authenticated. Restart the MCP server from your agent."},"message":"Call session.hello with the install token first."},"id":"next","jsonrpc":"2.0"})";

  for (const bool greet : {false, true}) {
    auto client = greet ? greeted() : std::make_unique<TestClient>(server->socketPath());
    for (const auto nesting : {Nesting::arrays, Nesting::objects, Nesting::mixed})
      for (const size_t levels : {10000, 100000, 1000000})
        for (const auto place : {Place::params, Place::id, Place::line, Place::greetingParams}) {
          SCOPED_TRACE(::testing::Message()
                       << "greeted " << greet << ", nesting " << static_cast<int>(nesting)
                       << ", levels " << levels << ", place " << static_cast<int>(place));
          const std::string line = lineWith(place, nestedJson(nesting, levels));
          client->sendLine(line);
          const bool unread = !greet && line.size() + 1 > server->limits().maxGreetingLine;
          ASSERT_EQ(client->readLine(30s),
                    unread ? greetingTooLong : expected(place, greet, nesting));
          client->sendLine(status);
          ASSERT_EQ(client->readLine(30s), greet ? statusReply : statusRefused);
        }
  }

  // "params" may itself nest as deep as any value: at the limit it is read and
  // passed on, one level more is not. Every other member counts the request
  // around it.
  auto client = greeted();
  const auto echo = [](const std::string& params) {
    return R"({"jsonrpc":"2.0","id":1,"method":"echo.params","params":)" + params + "}";
  };
  for (const auto nesting : {Nesting::arrays, Nesting::mixed}) {
    const std::string atLimit = nestedJson(nesting, JSONCoding::kMaxDepth);
    client->sendLine(echo(atLimit));
    EXPECT_EQ(client->readLine(), R"({"id":1,"jsonrpc":"2.0","result":)" + atLimit + "}");
    client->sendLine(echo(nestedJson(nesting, JSONCoding::kMaxDepth + 1)));
    EXPECT_EQ(client->readLine(), expected(Place::params, true, nesting));
  }
  const std::string idAtLimit = nestedJson(Nesting::arrays, JSONCoding::kMaxDepth - 1);
  client->sendLine(R"({"jsonrpc":"2.0","id":)" + idAtLimit + R"(,"method":"echo.client"})");
  EXPECT_EQ(client->readLine(), R"({"id":)" + idAtLimit + R"(,"jsonrpc":"2.0","result":"test"})");
  client->sendLine(R"({"jsonrpc":"2.0","id":)" +
                   nestedJson(Nesting::arrays, JSONCoding::kMaxDepth) +
                   R"(,"method":"echo.client"})");
  EXPECT_EQ(client->readLine(), expected(Place::id, true, Nesting::arrays));
  // A line that is no object is not a request, at any depth.
  for (const size_t levels :
       {size_t{1}, size_t{JSONCoding::kMaxDepth}, size_t{JSONCoding::kMaxDepth + 1}}) {
    client->sendLine(nestedJson(Nesting::arrays, levels));
    EXPECT_EQ(client->readLine(), expected(Place::line, true, Nesting::arrays)) << levels;
  }
}

// Lines of one client whose requests still run are bounded: past the room for
// them the next line waits (is not even read) until a request ends, while small
// requests run side by side.
TEST_F(SocketServerTest, OneClientsRunningRequestsAreBounded) {
  start();
  auto client = greeted();
  const auto gated = [](int id, size_t pad) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"wait.gate","params":{"pad":")" + std::string(pad, 'p') + "\"}}";
  };
  const int before = gate.arrivals();
  for (int id = 1; id <= 3; ++id) client->sendLine(gated(id, 100));
  EXPECT_TRUE(eventually([&] { return gate.arrivals() == before + 3; }));
  gate.let(3);
  std::set<std::string> replies;
  for (int i = 0; i < 3; ++i) replies.insert(client->readLine().value_or(""));
  EXPECT_EQ(replies.size(), 3u);

  // Each of these takes more than half the room: one runs at a time.
  const size_t pad = server->limits().maxBytesInFlight * 2 / 3;
  for (int id = 4; id <= 6; ++id) client->sendLine(gated(id, pad));
  for (int id = 4; id <= 6; ++id) {
    EXPECT_TRUE(eventually([&] { return gate.arrivals() == before + id; }));
    EXPECT_TRUE(client->silentFor(300ms));
    EXPECT_EQ(gate.arrivals(), before + id) << "a second large request ran beside the first";
    gate.let(1);
    EXPECT_EQ(client->readLine(),
              R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":true})");
  }
}

TEST_F(SocketServerTest, NotificationsGetNoReply) {
  start();
  TestClient client(server->socketPath());
  // Before the greeting a notification is dropped silently.
  client.sendLine(R"({"jsonrpc":"2.0","method":"system.status"})");
  client.sendLine(kHello);
  EXPECT_EQ(client.readLine(), std::string(kHelloReply));
  client.sendLine(R"({"jsonrpc":"2.0","method":"system.status"})");
  EXPECT_TRUE(client.silentFor(200ms));
}

TEST_F(SocketServerTest, WrongTokenAfterGoodGreetingStaysAuthenticated) {
  start();
  auto client = greeted();
  client->sendLine(
      R"({"jsonrpc":"2.0","id":3,"method":"session.hello","params":{"token":"bad","client":"c"}})");
  EXPECT_NE(client->readLine()->find("Invalid token."), std::string::npos);
  client->sendLine(R"({"jsonrpc":"2.0","id":4,"method":"echo.client"})");
  EXPECT_EQ(client->readLine(), R"({"id":4,"jsonrpc":"2.0","result":"test"})");
}

TEST_F(SocketServerTest, FramingOfSplitAndMergedWrites) {
  start();
  TestClient client(server->socketPath());
  // One greeting byte by byte, then a blank line, a whitespace line and two
  // requests in a single write, the second ending in CR LF.
  const std::string hello = std::string(kHello) + "\n";
  for (const char c : hello) client.write(std::string(1, c));
  EXPECT_EQ(client.readLine(), std::string(kHelloReply));
  client.write(
      "\n \t\r\n"
      R"({"jsonrpc":"2.0","id":1,"method":"echo.client"})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"echo.client"})"
      "\r\n");
  std::set<std::string> replies{*client.readLine(), *client.readLine()};
  EXPECT_EQ(replies, (std::set<std::string>{R"({"id":1,"jsonrpc":"2.0","result":"test"})",
                                            R"({"id":2,"jsonrpc":"2.0","result":"test"})"}));
  EXPECT_TRUE(client.silentFor(100ms));
  // A request split across writes, the greeting's reply arriving only once its
  // line feed does.
  client.write(R"({"jsonrpc":"2.0","id":3,)");
  EXPECT_TRUE(client.silentFor(50ms));
  client.write(R"("method":"echo.client"})");
  client.write("\n");
  EXPECT_EQ(client.readLine(), R"({"id":3,"jsonrpc":"2.0","result":"test"})");
}

TEST_F(SocketServerTest, PendingLineOverLimitDropsClientWithoutReply) {
  auto s = settings();
  s.limits.maxPendingLine = 4096;
  start(s);
  auto client = greeted();
  client->write(std::string(4096, 'x'));
  EXPECT_TRUE(client->silentFor(100ms));
  client->write("x");
  EXPECT_TRUE(client->waitForEof());
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
}

// A refused line's rest is read and dropped, but only up to the line limit: a
// line that never ends drops the client, before the greeting too. A finished
// line over a greeting's size is refused and the connection goes on.
TEST_F(SocketServerTest, ARefusedLineThatNeverEndsDropsTheClientAtTheLineLimit) {
  const std::string greetingTooLong =
      R"({"error":{"code":1001,"data":{"hint":"The connection is not authenticated. Restart the MCP server from your agent."},"message":"Call session.hello with the install token first. A line before it may be at most 65536 bytes."},"id":null,"jsonrpc":"2.0"})";
  const std::string busy =
      R"({"error":{"code":-32603,"message":"The core is busy reading other large requests. Send this one again in a moment."},"id":1,"jsonrpc":"2.0"})";
  const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"echo.client","params":")";
  auto s = settings();
  s.limits.maxPendingLine = 512 * 1024;
  // No room for any large line: each is refused at once.
  s.limits.largeLines = 0;
  s.limits.largeLineWait = 0ms;
  start(s);
  struct Row {
    const char* name;
    bool greet;
    std::string refusal;
  };
  for (const auto& row :
       {Row{"before the greeting", false, greetingTooLong}, Row{"refused as busy", true, busy}}) {
    SCOPED_TRACE(row.name);
    auto client = row.greet ? greeted() : std::make_unique<TestClient>(server->socketPath());
    client->sendLine(request + std::string(100 * 1024, 'x') + "\"}");
    EXPECT_EQ(client->readLine(30s), row.refusal);
    // One byte past the limit, without a line feed.
    client->write(request + std::string(s.limits.maxPendingLine - request.size() + 1, 'x'));
    EXPECT_EQ(client->readLine(30s), row.refusal);
    EXPECT_TRUE(client->waitForEof(60s));
  }
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
}

// Each line is held to the limit alone: the start of the next line, read
// together with the end of a line at the limit, drops no one.
TEST_F(SocketServerTest, ALineAtTheLimitIsAnsweredWhateverFollowsItInTheSameRead) {
  auto s = settings();
  s.limits.maxPendingLine = 4096;
  start(s);
  auto client = greeted();
  const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"echo.client"})";
  const std::string longest = request + std::string(4095 - request.size(), ' ');
  client->write(longest.substr(0, 4000));
  // The server has the first part by itself; the rest comes with the next line.
  EXPECT_TRUE(client->silentFor(100ms));
  client->write(longest.substr(4000) + "\n" + R"({"jsonrpc":"2.0","id":2,"method":"echo.client"})" +
                "\n");
  // Requests run side by side, so the replies come in either order.
  std::set<std::string> replies;
  for (int i = 0; i < 2; ++i) replies.insert(client->readLine().value_or("(no reply)"));
  EXPECT_EQ(replies, (std::set<std::string>{R"({"id":1,"jsonrpc":"2.0","result":"test"})",
                                            R"({"id":2,"jsonrpc":"2.0","result":"test"})"}));
  // Still connected: a further request is answered.
  client->sendLine(R"({"jsonrpc":"2.0","id":3,"method":"echo.client"})");
  EXPECT_EQ(client->readLine(), R"({"id":3,"jsonrpc":"2.0","result":"test"})");
}

// The limit counts a line together with its line feed.
TEST_F(SocketServerTest, LongestLineIsAnsweredAndOneByteMoreDropsTheClient) {
  start();
  const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"echo.client"})";
  constexpr size_t kLimit = 16 * 1024 * 1024;
  struct Row {
    size_t length;  // without the line feed
    bool answered;
  };
  for (const auto& row : {Row{kLimit - 1, true}, Row{kLimit, false}}) {
    SCOPED_TRACE(row.length);
    auto client = greeted();
    // Trailing spaces keep the line one valid request.
    client->sendLine(request + std::string(row.length - request.size(), ' '));
    // Reading and parsing 16 MiB takes seconds under the sanitizers on a busy
    // machine.
    constexpr auto kPatient = std::chrono::minutes(2);
    if (row.answered) {
      EXPECT_EQ(client->readLine(kPatient), R"({"id":1,"jsonrpc":"2.0","result":"test"})");
    } else {
      EXPECT_EQ(client->readLine(kPatient), std::nullopt);
      EXPECT_TRUE(client->waitForEof());
    }
  }
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
}

TEST_F(SocketServerTest, ConnectionsPastTheCapAreRefusedAndLeaveNothingBehind) {
  start();
  // The request pool keeps its threads; those are not the server's.
  const auto serverThreads = [&] { return testing::threadCount() - pool.threadCount(); };
  const size_t threadsBefore = serverThreads();
  const size_t fdsBefore = testing::fdCount();
  {
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 64; ++i) clients.push_back(greeted());
    ASSERT_EQ(server->connectionCount(), 64u);

    TestClient refused(server->socketPath());
    EXPECT_EQ(
        refused.readLine(),
        R"({"error":{"code":1010,"data":{"hint":"Close other agent sessions and try again."},"message":"Too many agent connections are open."},"id":null,"jsonrpc":"2.0"})");
    EXPECT_TRUE(refused.waitForEof());
    EXPECT_EQ(server->connectionCount(), 64u);

    // A place that comes free is taken again.
    clients.pop_back();
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == 63; }));
    clients.push_back(greeted());
    clients.back()->sendLine(R"({"jsonrpc":"2.0","id":1,"method":"echo.client"})");
    EXPECT_EQ(clients.back()->readLine(), R"({"id":1,"jsonrpc":"2.0","result":"test"})");
  }
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
  // Nothing left open; the count before may hold a descriptor the server's
  // start had open for a moment.
  EXPECT_TRUE(eventually([&] { return testing::fdCount() <= fdsBefore; }))
      << testing::fdCount() << " " << fdsBefore;
  EXPECT_TRUE(eventually([&] { return serverThreads() == threadsBefore; }))
      << serverThreads() << " " << threadsBefore;
}

TEST_F(SocketServerTest, SubscribedConnectionsReceiveEvents) {
  start();
  auto subscribed = greeted(kSubscribe);
  auto quiet = greeted();
  // A second subscribing greeting does not subscribe twice.
  subscribed->sendLine(kSubscribe);
  EXPECT_EQ(subscribed->readLine(), std::string(kHelloReply));
  EXPECT_EQ(events.listenerCount(), 1u);

  events.emit(CoreEventKind::postsChanged, {"p/1", "p2"}, Timestamp::fromMillis(1500));
  events.emit(CoreEventKind::engineChanged, {}, Timestamp::fromMillis(0));
  EXPECT_EQ(
      subscribed->readLine(),
      R"({"jsonrpc":"2.0","method":"event","params":{"at":"1970-01-01T00:00:01.500Z","ids":["p\/1","p2"],"kind":"posts.changed"}})");
  EXPECT_EQ(
      subscribed->readLine(),
      R"({"jsonrpc":"2.0","method":"event","params":{"at":"1970-01-01T00:00:00.000Z","ids":[],"kind":"engine.changed"}})");
  EXPECT_TRUE(subscribed->silentFor(100ms));
  EXPECT_TRUE(quiet->silentFor(10ms));

  subscribed->close();
  EXPECT_TRUE(eventually([&] { return events.listenerCount() == 0; }));
}

TEST_F(SocketServerTest, ClientThatStopsReadingIsDroppedWithoutBlockingTheEmitter) {
  auto s = settings();
  s.limits.maxQueuedBytes = 256 * 1024;
  start(s);
  auto stuck = greeted(kSubscribe);
  auto reader = greeted(kSubscribe);

  // Far more than the socket buffer and the queue hold together; every emit
  // returns at once however full the stuck client's queue is. The reading
  // client takes each batch before the next is emitted: however slowly its
  // side runs, it never has more than a batch waiting, well under the queue's
  // limit, so only the stuck client can overflow.
  const std::string id(1000, 'i');
  constexpr size_t kEvents = 3000;
  constexpr size_t kBatch = 100;
  size_t received = 0;
  for (size_t sent = 0; sent < kEvents; sent += kBatch) {
    for (size_t i = 0; i < kBatch; ++i) {
      events.emit(CoreEventKind::postsChanged, {id}, Timestamp::fromMillis(0));
    }
    for (size_t i = 0; i < kBatch && reader->readLine(testing::kPatience); ++i) ++received;
    ASSERT_EQ(received, sent + kBatch);
  }
  EXPECT_TRUE(stuck->waitForEof());
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == 1; }));
  EXPECT_TRUE(eventually([&] { return events.listenerCount() == 1; }));
}

TEST_F(SocketServerTest, WritesThatStallPastTheLimitDropTheClient) {
  auto s = settings();
  s.limits.writeStall = 200ms;
  start(s);
  auto stuck = greeted();
  // Replies fill the socket buffer; the queue would take them all, but the
  // writer makes no progress, so the client goes.
  for (int i = 0; i < 100; ++i) stuck->sendLine(R"({"jsonrpc":"2.0","id":1,"method":"big"})");
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
}

// A large line holds room that other clients' large lines wait for; once its
// sender stalls, the room goes back, the sender is told by the line's id, and
// the rest of that line is dropped while the connection goes on.
TEST_F(SocketServerTest, ALargeLineThatStallsGivesItsRoomBack) {
  auto s = settings();
  s.limits.largeLines = 1;
  s.limits.largeLineStall = 2s;
  // Far past the stall: only the stalled line's room coming back lets the
  // other line in.
  s.limits.largeLineWait = 10min;
  start(s);
  const auto echo = [](int id, size_t padding) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"echo.client","params":{"pad":")" + std::string(padding, 'x') + "\"}}";
  };
  auto stalled = greeted();
  auto other = greeted();
  const std::string line = echo(7, 150 * 1024);
  stalled->write(line.substr(0, line.size() / 2));
  other->sendLine(echo(2, 150 * 1024));
  EXPECT_EQ(
      stalled->readLine(120s),
      R"({"error":{"code":-32603,"message":"The rest of this request did not come for 2 seconds, so the core dropped it. Send it again whole."},"id":7,"jsonrpc":"2.0"})");
  EXPECT_EQ(other->readLine(120s), R"({"id":2,"jsonrpc":"2.0","result":"test"})");
  stalled->sendLine(line.substr(line.size() / 2));
  stalled->sendLine(echo(8, 10));
  EXPECT_EQ(stalled->readLine(120s), R"({"id":8,"jsonrpc":"2.0","result":"test"})");
}

// Senders that never stall but trickle their large lines a byte at a time do
// not keep every place in the budget: each line must come whole by its
// deadline, so a line waiting behind them gets in, and each trickler is told by
// its line's id while its connection goes on.
TEST_F(SocketServerTest, LargeLinesThatTrickleGiveTheirRoomBackAtTheirDeadline) {
  auto s = settings();
  s.limits.largeLineDeadline = 1s;
  // Far past the deadline: only the deadline gives the room back.
  s.limits.largeLineStall = 10min;
  s.limits.largeLineWait = 10min;
  start(s);
  const size_t places = server->limits().largeLines;
  const auto echo = [](int id, size_t padding) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"echo.client","params":{"pad":")" + std::string(padding, 'x') + "\"}}";
  };
  struct Trickler {
    std::unique_ptr<TestClient> client;
    int id = 0;
    std::string line;
    size_t sent = 0;
    std::optional<std::string> reply;
  };
  std::vector<Trickler> tricklers;
  for (size_t i = 0; i < places; ++i) {
    Trickler t;
    t.client = greeted();
    t.id = static_cast<int>(10 + i);
    t.line = echo(t.id, 150 * 1024);
    t.sent = 100 * 1024;
    t.client->write(std::string_view(t.line).substr(0, t.sent));
    tricklers.push_back(std::move(t));
  }
  ASSERT_TRUE(eventually([&] { return server->TEST_largeLinesHeld() == places; }));
  auto waiting = greeted();
  waiting->sendLine(echo(5, 150 * 1024));

  // One byte from each trickler in turn, each far inside the stall limit,
  // until every one is refused.
  const auto giveUp = std::chrono::steady_clock::now() + 120s;
  for (size_t open = places; open > 0 && std::chrono::steady_clock::now() < giveUp;) {
    for (auto& t : tricklers) {
      if (t.reply) continue;
      t.client->write(std::string_view(t.line).substr(t.sent++, 1));
      if ((t.reply = t.client->readLine(20ms))) --open;
    }
  }
  for (auto& t : tricklers) {
    SCOPED_TRACE(t.id);
    EXPECT_EQ(t.reply, R"({"error":{"code":-32603,"message":"This request did not come whole )"
                       R"(within 1 second, so the core dropped it. Send it again whole."},"id":)" +
                           std::to_string(t.id) + R"(,"jsonrpc":"2.0"})");
  }
  EXPECT_EQ(waiting->readLine(120s), R"({"id":5,"jsonrpc":"2.0","result":"test"})");
  for (auto& t : tricklers) {
    t.client->sendLine(std::string_view(t.line).substr(t.sent));
    t.client->sendLine(echo(t.id + 10, 10));
    EXPECT_EQ(t.client->readLine(120s),
              R"({"id":)" + std::to_string(t.id + 10) + R"(,"jsonrpc":"2.0","result":"test"})");
  }
}

// A connection whose threads cannot be started is told so in one line and
// closed; the server goes on serving.
TEST_F(SocketServerTest, AConnectionThatCannotBeServedIsToldSo) {
  auto s = settings();
  std::atomic<int> calls = 0;
  std::atomic<int> failAt = 0;  // the call that fails; 0 for none
  s.startThread = [&](std::function<void()> body) {
    if (++calls == failAt.load())
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  start(s);
  // A connection starts its writer, then its reader.
  for (const int thread : {1, 2}) {
    SCOPED_TRACE(thread);
    calls = 0;
    failAt = thread;
    TestClient refused(server->socketPath());
    EXPECT_EQ(
        refused.readLine(),
        R"({"error":{"code":-32603,"message":"The core cannot serve another connection now. Try again in a moment."},"id":null,"jsonrpc":"2.0"})");
    EXPECT_TRUE(refused.waitForEof());
    EXPECT_EQ(calls.load(), thread);
  }
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
  failAt = 0;
  auto client = greeted();
  client->sendLine(R"({"jsonrpc":"2.0","id":1,"method":"echo.client"})");
  EXPECT_EQ(client->readLine(), R"({"id":1,"jsonrpc":"2.0","result":"test"})");
}

TEST_F(SocketServerTest, RefusedPeerGetsOneLineAndTheServerGoesOn) {
  auto s = settings();
  std::atomic<bool> allow = false;
  std::atomic<int> rejected = 0;
  s.peerCheck = [&](int) { return allow.load(); };
  s.onPeerRejected = [&] { ++rejected; };
  start(s);
  TestClient refused(server->socketPath());
  EXPECT_EQ(
      refused.readLine(),
      R"({"error":{"code":1010,"data":{"hint":"This program is not a correctly signed part of Larkwell. Ask the user to reinstall the app from larkwell.app."},"message":"This program is not allowed to talk to Larkwell."},"id":null,"jsonrpc":"2.0"})");
  EXPECT_TRUE(refused.waitForEof());
  EXPECT_TRUE(eventually([&] { return rejected.load() == 1; }));
  allow = true;
  greeted();
  EXPECT_EQ(rejected.load(), 1);
}

// Needs root to run a client as another user; the decision itself is covered
// with fake credentials in peer_check_test.cpp.
TEST_F(SocketServerTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  std::atomic<int> rejected = 0;
  auto s = settings();
  s.onPeerRejected = [&] { ++rejected; };
  start(s);
  // Opened up only so that the other user reaches the peer check at all.
  std::filesystem::permissions(home.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(server->socketPath(), std::filesystem::perms(0666));

  const PipeFds pipe = makePipe();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls here: the parent has threads.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, server->socketPath().c_str(),
                server->socketPath().string().size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
      ::_exit(3);
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
      if (::write(pipe.write.get(), chunk, static_cast<size_t>(n)) != n) ::_exit(4);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string received(8192, '\0');
  const ssize_t n = ::read(pipe.read.get(), received.data(), received.size());
  received.resize(n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(received, AgentLines::peerRejected() + "\n");
  EXPECT_TRUE(eventually([&] { return rejected.load() == 1; }));
  EXPECT_EQ(server->connectionCount(), 0u);
}

// Without a free descriptor the server cannot take a client; it takes it once
// descriptors are free again instead of giving up accepting.
//
// A thread blocked in accept already holds the number of the descriptor it will
// return, whatever the limit becomes meanwhile. So the limit drops while the
// accepting thread is held inside the peer check of a second refused client,
// to the number that client was given: once it is closed, no free number lies
// below the limit, and the next accept finds none. The first refused client
// runs the refusal once beforehand, so nothing on that path is done for the
// first time (the sanitizer's first check of a type opens a pipe) without
// descriptors.
TEST_F(SocketServerTest, AcceptingOutlastsRunningOutOfDescriptors) {
  auto s = settings();
  std::atomic<int> checks = 0;
  std::atomic<int> heldFd = -1;
  std::atomic<bool> release = false;
  std::atomic<int> rejected = 0;
  s.peerCheck = [&](int fd) {
    const int n = ++checks;
    if (n == 2) {
      heldFd = fd;
      // Bounded, so a test that fails before the release still stops.
      eventually([&] { return release.load(); });
    }
    return n > 2;
  };
  s.onPeerRejected = [&] { ++rejected; };
  start(s);
  TestClient warmUp(server->socketPath());
  ASSERT_TRUE(eventually([&] { return rejected == 1; }));
  TestClient held(server->socketPath());
  ASSERT_TRUE(eventually([&] { return heldFd >= 0; }));
  // The client's socket exists before the limit drops; connecting takes no
  // further descriptor.
  UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(client);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, server->socketPath().c_str(), server->socketPath().string().size());
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit exhausted = original;
  exhausted.rlim_cur = static_cast<rlim_t>(heldFd.load());
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
  release = true;
  const int connected =
      ::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  std::this_thread::sleep_for(200ms);
  const size_t acceptedMeanwhile = server->connectionCount();
  const int rejectedMeanwhile = rejected;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
  ASSERT_EQ(connected, 0);
  EXPECT_EQ(rejectedMeanwhile, 2);
  EXPECT_EQ(acceptedMeanwhile, 0u);

  const std::string hello = std::string(kHello) + "\n";
  ASSERT_EQ(::send(client.get(), hello.data(), hello.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(hello.size()));
  pollfd p{client.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(testing::kPatience).count())),
            1);
  std::string reply(kHelloReply.size() + 1, '\0');
  EXPECT_EQ(::read(client.get(), reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  EXPECT_EQ(reply, std::string(kHelloReply) + "\n");
  greeted();
}

TEST_F(SocketServerTest, PinnedExecutableAcceptsThisProcess) {
  auto s = settings();
  s.peerPolicy = PeerPolicy::codeRequirement(Integrity::processExecutable(::getpid())->string());
  start(s);
  greeted();
}

TEST_F(SocketServerTest, SocketFileIsOwnerOnlyAndReplacesALeftover) {
  { std::ofstream(home / "lw.sock") << "left over"; }
  start();
  struct stat st {};
  ASSERT_EQ(::lstat((home / "lw.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  greeted();
}

TEST_F(SocketServerTest, SocketPathLimit) {
  // The folder's own path plus "/" and a name: 103 bytes start, 104 do not.
  const size_t base = home.path().string().size() + 1;
  auto s = settings();
  s.socketPath = home.path() / std::string(103 - base, 's');
  start(s);
  greeted();
  server->stop();

  s.socketPath = home.path() / std::string(104 - base, 's');
  CoreSocketServer tooLong(s, handler, events);
  try {
    tooLong.start();
    FAIL() << "started";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::pathTooLong);
    EXPECT_EQ(std::string(e.what()), "The socket path is too long: " + s.socketPath.string());
  }
  EXPECT_FALSE(tooLong.listening());
}

TEST_F(SocketServerTest, StopEndsEveryConnectionAndIsIdempotent) {
  start();
  auto a = greeted(kSubscribe);
  auto b = greeted();
  server->stop();
  EXPECT_FALSE(std::filesystem::exists(home / "lw.sock"));
  EXPECT_TRUE(a->waitForEof());
  EXPECT_TRUE(b->waitForEof());
  EXPECT_EQ(server->connectionCount(), 0u);
  EXPECT_EQ(events.listenerCount(), 0u);
  server->stop();
  // Pushes after the stop go nowhere.
  events.emit(CoreEventKind::postsChanged, {}, Timestamp::fromMillis(0));
}

TEST_F(SocketServerTest, SecondInstanceOnTheSameFolderIsRefused) {
  start();
  auto first = greeted();
  CoreSocketServer second(settings(), handler, events);
  try {
    second.start();
    FAIL() << "second instance started";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::alreadyRunning);
    EXPECT_EQ(std::string(e.what()), "Larkwell is already running with the data folder " +
                                         home.path().string() +
                                         ". Quit it before starting another copy.");
  }
  // The first instance keeps its socket and its clients.
  first->sendLine(R"({"jsonrpc":"2.0","id":1,"method":"echo.client"})");
  EXPECT_EQ(first->readLine(), R"({"id":1,"jsonrpc":"2.0","result":"test"})");
  greeted();

  server->stop();
  second.start();
  auto client = std::make_unique<TestClient>(second.socketPath());
  client->sendLine(kHello);
  EXPECT_EQ(client->readLine(), std::string(kHelloReply));
}

// What the start of a line says of its id: only an id that stands whole as a
// member of the top-level object, and only one.
TEST(RequestIdIn, FindsOnlyAWholeTopLevelId) {
  struct Row {
    std::string held;
    Json id;
  };
  const std::vector<Row> rows = {
      {R"({"jsonrpc":"2.0","id":12,"method":"posts.get","params":{"postId":"p)", 12},
      {R"({"id":"a\"b","method":"x"})", "a\"b"},
      {R"( {"id" : -1.5e3 , "params":[)", -1500.0},
      {"\xEF\xBB\xBF{\"id\":3}", 3},
      {R"({"\u0069d":4,"params":{)", 4},
      {R"({"method":"x","params":{"id":5,"text":"x"},"id":6,"more":")", 6},
      {R"({"text":"\"id\":7","id":8})", 8},
      // Not whole yet: the number or the string may go on.
      {R"({"jsonrpc":"2.0","id":12)", nullptr},
      {R"({"jsonrpc":"2.0","id":"ab)", nullptr},
      // Still inside another member; or only nested.
      {R"({"params":{"id":5,"text":"x)", nullptr},
      {R"({"params":[{"id":5}],"x":")", nullptr},
      // Of another kind, or named twice.
      {R"({"id":null,"method":"x"})", nullptr},
      {R"({"id":true,"method":"x"})", nullptr},
      {R"({"id":[1],"method":"x"})", nullptr},
      {R"({"id":1,"id":2})", nullptr},
      // Not the start of one object.
      {R"([{"id":1}])", nullptr},
      {R"({"id":1}{"id":2})", nullptr},
      {R"({"id":1 "method":"x"})", nullptr},
      {R"({"id":01})", nullptr},
      {"", nullptr},
  };
  for (const auto& [held, id] : rows) EXPECT_EQ(requestIdIn(held), id) << held;
}

TEST(ConstantTimeEquals, ComparesWholeTexts) {
  EXPECT_TRUE(constantTimeEquals("", ""));
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(constantTimeEquals("", "a"));
}

}  // namespace
}  // namespace larkwell
