#include "core/engine/engine_client.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/engine/engine_test_support.h"
#include "core/foundation/app_paths.h"

namespace larkwell {
namespace {

using testing::Recorder;
using testing::standinEnvironment;
using testing::standinPath;
using Kind = EngineClient::ClientError::Kind;

using namespace std::chrono_literals;

using testing::kClock;
using testing::kPatience;

// The client as a test holds it. Its handlers write into a recorder declared
// before it, and the exit is reported on the process's waiter thread, which
// may still be at work when the test lets go: letting go therefore stops the
// engine and waits until its exit has been reported, so no handler runs into a
// recorder that is gone.
class TestClient {
 public:
  explicit TestClient(std::shared_ptr<EngineClient> client) : client_(std::move(client)) {}
  ~TestClient() {
    client_->stop(0ms);
    client_->waitForExit(kClock.monotonic() + kPatience);
  }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;
  EngineClient* operator->() const { return client_.get(); }

 private:
  std::shared_ptr<EngineClient> client_;
};

TestClient makeClient(Recorder& recorder, const Json& script) {
  return TestClient(EngineClient::create(standinPath(), {}, standinEnvironment(script),
                                         recorder.handlers(), kClock));
}

// Runs a call and returns the client error it raised.
template <class F>
EngineClient::ClientError callError(F&& f) {
  try {
    f();
  } catch (const EngineClient::ClientError& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not fail";
  return EngineClient::ClientError::notRunning();
}

// A reply that names its own request identifier, to see the numbering.
const Json kEchoId = {
    {"methods", {{"engine.ping", {{"raw", {"{\"id\":{id},\"result\":{\"seen\":{id}}}\n"}}}}}}};

TEST(EngineClientFraming, LinesTable) {
  struct Row {
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    std::string rest;
  };
  const std::vector<Row> rows = {
      {{"a\nb\n"}, {"a", "b"}, ""},  // two lines in one read
      {{"ab", "c\n"}, {"abc"}, ""},  // one line over two reads
      {{"a\r\n"}, {"a\r"}, ""},      // carriage return stays
      {{"\n\n a \n"}, {" a "}, ""},  // empty lines give nothing
      {{"x\ny"}, {"x"}, "y"},        // unfinished line waits
      {{"", "tail"}, {}, "tail"},
  };
  for (const auto& row : rows) {
    Locked<std::string> buffer;
    std::vector<std::string> got;
    for (const auto& r : row.reads)
      for (auto& l : EngineClient::lines(r, buffer)) got.push_back(l);
    EXPECT_EQ(got, row.lines);
    EXPECT_EQ(buffer.current(), row.rest);
  }
}

TEST(EngineClientFraming, TailKeepsLastBytes) {
  Locked<std::string> tail;
  EngineClient::keepTail(std::string(3000, 'a'), tail, 4096);
  EngineClient::keepTail(std::string(2000, 'b'), tail, 4096);
  const auto t = tail.current();
  ASSERT_EQ(t.size(), 4096u);
  EXPECT_EQ(t.substr(0, 2096), std::string(2096, 'a'));
}

TEST(EngineClientCalls, NumbersFromOneAndANotRunningCallUsesAnId) {
  Recorder rec;
  auto client = makeClient(rec, kEchoId);
  const auto e = callError([&] { client->callRaw("engine.ping", "{}", 5s); });
  EXPECT_EQ(e.kind(), Kind::notRunning);
  EXPECT_EQ(e.description(), "The engine is not running.");
  client->start();
  EXPECT_EQ(client->callRaw("engine.ping", "{}", 20s), R"({"seen":2})");
  EXPECT_EQ(client->callRaw("engine.ping", "{}", 20s), R"({"seen":3})");
  // A new client numbers from 1 again.
  auto second = makeClient(rec, kEchoId);
  second->start();
  EXPECT_EQ(second->callRaw("engine.ping", "{}", 20s), R"({"seen":1})");
  client->stop(0ms);
  second->stop(0ms);
  // Both engines have gone before the clients are released, so neither client
  // is destroyed on its own exit thread while the test program ends.
  EXPECT_TRUE(client->waitForExit(kClock.monotonic() + 20s));
  EXPECT_TRUE(second->waitForExit(kClock.monotonic() + 20s));
}

TEST(EngineClientCalls, ReplyShapes) {
  struct Row {
    std::string reply;
    std::optional<std::string> result;
    std::optional<int64_t> code;
    std::string description;
  };
  const std::vector<Row> rows = {
      {R"({"id":{id},"error":{}})", {}, -32603, "Engine error"},
      {R"({"id":{id},"error":{"code":7,"message":"no"},"result":1})", {}, 7, "no"},
      {R"({"id":{id},"error":"text","result":2})", "2", {}, ""},
      {R"({"id":{id}})", "null", {}, ""},
      {R"({"id":{id},"result":"hi"})", "\"hi\"", {}, ""},
      {R"({"id":{id}.0,"result":5})", "5", {}, ""},
  };
  for (const auto& row : rows) {
    Recorder rec;
    auto client =
        makeClient(rec, Json{{"methods", {{"engine.ping", {{"raw", {row.reply + "\n"}}}}}}});
    client->start();
    if (row.result) {
      EXPECT_EQ(client->callRaw("engine.ping", "{}", 20s), *row.result) << row.reply;
    } else {
      const auto e = callError([&] { client->callRaw("engine.ping", "{}", 20s); });
      EXPECT_EQ(e.kind(), Kind::remote) << row.reply;
      EXPECT_EQ(e.code(), *row.code);
      EXPECT_EQ(e.description(), row.description);
    }
    client->stop(0ms);
  }
}

TEST(EngineClientCalls, OutputLinesBecomeLogsEventsOrAreIgnored) {
  Recorder rec;
  const Json script = {
      {"stdout",
       {"not json\n", "\n", "[1,2]\n",
        R"({"method":"engine.event","params":{"kind":"log","at":"2026-01-01T00:00:00.000Z",)",
        R"("message":"split"}})"
        "\n",
        R"({"method":"other","id":1})"
        "\n",
        R"({"method":"engine.event"})"
        "\n",
        "line\r\n"}},
      {"chunkDelayMs", 20},
      {"stderr", "first\r\nsecond\n"},
      {"methods",
       {{"engine.ping",
         {{"raw",
           {R"({"id":999,"result":1})"
            "\n",
            R"({"id":{id},"result":2})"
            "\n"}}}}}}};
  auto client = makeClient(rec, script);
  client->start();
  // An unknown identifier is ignored; the call takes its own reply.
  EXPECT_EQ(client->callRaw("engine.ping", "{}", 20s), "2");
  ASSERT_TRUE(rec.waitForLogs(5));
  ASSERT_TRUE(rec.waitForNotifications(1));
  const auto logs = rec.logs();
  const std::multiset<std::string> got(logs.begin(), logs.end());
  // Standard output keeps the carriage return only where JSON parsing does not
  // need it gone: "line\r" is not JSON, so the whole line is logged.
  EXPECT_EQ(got, (std::multiset<std::string>{"not json", "[1,2]", "line\r", "first\r", "second"}));
  const auto events = rec.notifications();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["message"], "split");
  client->stop(0ms);
}

// Output lines nested far deeper than the client reads are malformed lines:
// logged whole, never taken for events or replies, and the engine's next reply
// is still taken.
TEST(EngineClientCalls, DeeplyNestedLinesAreLoggedAsMalformedAndCallsGoOn) {
  using testing::nestedJson;
  using testing::Nesting;
  testing::TempDir dir;
  std::vector<std::string> deepLines;
  for (const auto nesting : {Nesting::arrays, Nesting::objects, Nesting::mixed})
    for (const size_t levels : {10000, 100000, 1000000}) {
      const std::string deep = nestedJson(nesting, levels);
      deepLines.push_back(R"({"jsonrpc":"2.0","method":"engine.event","params":)" + deep + "}");
      deepLines.push_back(R"({"jsonrpc":"2.0","id":)" + deep + R"(,"result":1})");
      deepLines.push_back(R"({"jsonrpc":"2.0","id":999,"result":)" + deep + "}");
      deepLines.push_back(deep);
    }
  {
    std::ofstream out(dir / "stdout", std::ios::binary);
    for (const auto& line : deepLines) out << line << '\n';
  }
  Recorder rec;
  auto client = makeClient(rec, Json{{"stdoutFile", (dir / "stdout").string()},
                                     {"methods", {{"engine.ping", {{"result", "alive"}}}}}});
  client->start();
  // Some 50 MB of output: read with patience to spare on a loaded machine.
  ASSERT_TRUE(rec.waitForLogs(deepLines.size(), 6 * kPatience));
  EXPECT_EQ(client->callRaw("engine.ping", "{}", 20s), R"("alive")");
  const auto logs = rec.logs();
  EXPECT_EQ(std::multiset<std::string>(logs.begin(), logs.end()),
            std::multiset<std::string>(deepLines.begin(), deepLines.end()));
  EXPECT_TRUE(rec.notifications().empty());
  client->stop(0ms);
}

TEST(EngineClientCalls, MergedAndSplitRepliesAreEachHandledOnce) {
  Recorder rec;
  auto client =
      makeClient(rec, Json{{"batch", 2}, {"methods", {{"engine.hello", {{"split", true}}}}}});
  client->start();
  auto a =
      std::async(std::launch::async, [&] { return client->callRaw("engine.ping", "{}", 20s); });
  auto b =
      std::async(std::launch::async, [&] { return client->callRaw("engine.ping", "{}", 20s); });
  EXPECT_NE(a.get().find("uptimeSeconds"), std::string::npos);
  EXPECT_NE(b.get().find("uptimeSeconds"), std::string::npos);
  client->stop(0ms);

  Recorder rec2;
  auto split = makeClient(rec2, Json{{"methods", {{"engine.ping", {{"split", true}}}}}});
  split->start();
  EXPECT_NE(split->callRaw("engine.ping", "{}", 20s).find("openBrowsers"), std::string::npos);
  split->stop(0ms);
}

TEST(EngineClientCalls, TimeoutNamesTheMethodAndALateReplyIsIgnored) {
  Recorder rec;
  auto client = makeClient(
      rec, Json{{"methods", {{"op.publish", {{"delayMs", 1500}, {"result", {{"late", true}}}}}}}});
  client->start();
  const auto e = callError([&] { client->callRaw("op.publish", "{}", 200ms); });
  EXPECT_EQ(e.kind(), Kind::timeout);
  EXPECT_EQ(e.description(), "The engine did not answer op.publish in time.");
  // A call with no time at all still ends.
  EXPECT_EQ(callError([&] { client->callRaw("op.publish", "{}", 0ms); }).kind(), Kind::timeout);
  // The late replies find nothing waiting; the client goes on working.
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  EXPECT_NE(client->callRaw("engine.ping", "{}", 20s).find("uptimeSeconds"), std::string::npos);
  client->stop(0ms);
}

TEST(EngineClientExit, KilledBySignalFailsEveryWaitingCall) {
  Recorder rec;
  auto client = makeClient(rec, Json{{"methods", {{"op.publish", {{"noReply", true}}}}},
                                     {"exitAtStart", {{"signal", "SIGKILL"}, {"afterMs", 400}}}});
  client->start();
  auto a = std::async(std::launch::async,
                      [&] { return callError([&] { client->callRaw("op.publish", "{}", 60s); }); });
  auto b = std::async(std::launch::async,
                      [&] { return callError([&] { client->callRaw("op.publish", "{}", 60s); }); });
  for (auto* f : {&a, &b}) {
    const auto e = f->get();
    EXPECT_EQ(e.kind(), Kind::exited);
    EXPECT_EQ(e.status(), SIGKILL);
    EXPECT_EQ(e.description(), fmt::format("The engine exited (status {}).", SIGKILL));
  }
  ASSERT_TRUE(rec.waitForExit());
  const auto exit = rec.exits().at(0);
  EXPECT_EQ(exit.status, SIGKILL);
  EXPECT_TRUE(exit.signaled);
  EXPECT_GE(exit.uptime, 0ms);
  EXPECT_FALSE(client->isRunning());
  EXPECT_EQ(callError([&] { client->callRaw("engine.ping", "{}", 5s); }).kind(), Kind::notRunning);
}

TEST(EngineClientExit, StderrTailIsTheLast4096BytesAndACutCharacterIsReplaced) {
  Recorder rec;
  // "é" then 4095 bytes: the tail begins inside the character.
  std::string text = "start\n\xC3\xA9";
  text += std::string(4094, 'z') + "\n";
  auto client =
      makeClient(rec, Json{{"stderr", text}, {"exitAtStart", {{"code", 3}, {"afterMs", 100}}}});
  client->start();
  ASSERT_TRUE(rec.waitForExit());
  const auto exit = rec.exits().at(0);
  EXPECT_EQ(exit.status, 3);
  EXPECT_FALSE(exit.signaled);
  EXPECT_EQ(exit.stderrTail, "\xEF\xBF\xBD" + std::string(4094, 'z') + "\n");

  Recorder big;
  auto many = makeClient(
      big, Json{{"stderrBytes", 5000}, {"exitAtStart", {{"code", 0}, {"afterMs", 100}}}});
  many->start();
  ASSERT_TRUE(big.waitForExit());
  const auto tail = big.exits().at(0).stderrTail;
  ASSERT_EQ(tail.size(), 4096u);
  EXPECT_EQ(tail.substr(0, 4), "4567");  // byte 904 of the "0123456789" pattern
}

TEST(EngineClientStop, ClosedInputEndsACooperativeEngineWithoutASignal) {
  Recorder rec;
  auto client = makeClient(rec, Json::object());
  client->start();
  // The grace only has to outlast a slow start on a busy machine: the engine
  // ends as soon as it reads the end of its input.
  client->stop(15s);
  ASSERT_TRUE(rec.waitForExit());
  EXPECT_FALSE(rec.exits()[0].signaled);
  EXPECT_EQ(rec.exits()[0].status, 0);
  client->stop(3s);  // again: nothing more happens
  auto never = makeClient(rec, Json::object());
  never->stop(1s);  // never started: harmless
  EXPECT_FALSE(never->isRunning());
}

TEST(EngineClientStop, AnEngineThatStaysIsTerminatedAndOneThatIgnoresSigtermIsKilled) {
  struct Row {
    Json script;
    int signal;
  };
  for (const auto& row : {Row{Json{{"stayOnEof", true}}, SIGTERM},
                          Row{Json{{"stayOnEof", true}, {"ignoreSigterm", true}}, SIGKILL}}) {
    Recorder rec;
    auto client = makeClient(rec, row.script);
    client->start();
    EXPECT_NE(client->callRaw("engine.ping", "{}", 20s).find("uptimeSeconds"), std::string::npos);
    client->stop(100ms);
    ASSERT_TRUE(rec.waitForExit());
    EXPECT_TRUE(rec.exits()[0].signaled);
    EXPECT_EQ(rec.exits()[0].status, row.signal);
  }
}

TEST(EngineClientProcess, OnlyTheThreePipesReachTheEngine) {
  // A descriptor the test leaves inheritable on purpose.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  Recorder rec;
  auto client = makeClient(rec, Json{{"stayOnEof", true}});
  client->start();
  EXPECT_NE(client->callRaw("engine.ping", "{}", 20s).find("uptimeSeconds"), std::string::npos);
  const auto pid = client->processIdentifier();
  ASSERT_TRUE(pid.has_value());
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", *pid))) {
    names.insert(entry.path().filename().string());
    EXPECT_EQ(std::filesystem::read_symlink(entry.path()).string().rfind("pipe:", 0), 0u)
        << entry.path();
  }
  EXPECT_EQ(names, (std::set<std::string>{"0", "1", "2"}));
  ::close(leaky);
  client->stop(0ms);
}

TEST(EngineClientProcess, AFullInputPipeFailsTheCallInsteadOfBlockingLaterOnes) {
  Recorder rec;
  auto client = makeClient(rec, Json{{"noRead", true}});
  client->start();
  const Json huge = {{"text", std::string(4 << 20, 'x')}};
  EXPECT_EQ(callError([&] { client->callRaw("op.publish", JSONCoding::dump(huge), 500ms); }).kind(),
            Kind::timeout);
  // The half-written request ended the input stream; later calls fail at once.
  EXPECT_EQ(callError([&] { client->callRaw("engine.ping", "{}", 60s); }).kind(), Kind::notRunning);
  client->stop(0ms);
  ASSERT_TRUE(rec.waitForExit());
}

TEST(EngineClientProcess, AMissingExecutableThrowsAndReportsNoExit) {
  Recorder rec;
  auto client = EngineClient::create("/nonexistent/larkwell-engine", {}, std::nullopt,
                                     rec.handlers(), kClock);
  EXPECT_THROW(client->start(), std::system_error);
  EXPECT_FALSE(client->isRunning());
  EXPECT_EQ(callError([&] { client->callRaw("engine.ping", "{}", 5s); }).kind(), Kind::notRunning);
  EXPECT_TRUE(rec.exits().empty());
}

}  // namespace
}  // namespace larkwell
