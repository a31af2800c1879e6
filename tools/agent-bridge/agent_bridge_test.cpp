#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "core/agents/discovery_file.h"
#include "core/foundation/unique_fd.h"
#include "tools/agent-bridge/bridge_tools.h"
#include "tools/agent-bridge/core_link.h"
#include "tools/agent-bridge/mcp_server.h"

namespace larkwell {

LW_ENUM(SampleMood, calm, veryHappy);

struct SampleItem {
  std::string label;
  LW_RECORD(SampleItem, label);
};

struct SampleParams {
  std::string name;
  int64_t count = 0;
  double ratio = 0;
  bool enabled = false;
  Timestamp at;
  std::optional<SampleMood> mood;
  std::optional<std::vector<SampleItem>> items;
  std::map<std::string, int> tallies;
  Json extra;
  LW_RECORD(SampleParams, name, count, ratio, enabled, at, mood, items, tallies, extra);
};

struct SampleEmpty {
  LW_EMPTY_RECORD(SampleEmpty);
};

namespace {

namespace fs = std::filesystem;

TEST(BridgeTools, OneToolPerMethodOpenToAgents) {
  size_t open = 0;
  for (const auto& row : kCoreMethods) {
    const auto tool = bridgeTool(agentToolName(row.wireName));
    EXPECT_EQ(tool.has_value(), row.agentExposed) << row.wireName;
    if (tool) {
      EXPECT_EQ(tool->method, row.method);
    }
    open += row.agentExposed;
  }
  EXPECT_EQ(bridgeTools().size(), open);
  EXPECT_EQ(toolsListResult()["tools"].size(), open);

  EXPECT_EQ(bridgeTool("drafts_create")->method, CoreMethodName::draftsCreate);
  EXPECT_EQ(bridgeTool("research_briefs_addFinding")->method,
            CoreMethodName::researchBriefsAddFinding);
  EXPECT_EQ(bridgeTool("drafts.create"), std::nullopt);
  EXPECT_EQ(bridgeTool("posts_create"), std::nullopt) << "closed to agents";
}

TEST(BridgeTools, SchemaFollowsTheRecordsFields) {
  EXPECT_EQ(jsonSchema(coding::codecOf<SampleParams>()), JSONCoding::parse(R"({
    "type": "object",
    "properties": {
      "name": {"type": "string"},
      "count": {"type": "integer"},
      "ratio": {"type": "number"},
      "enabled": {"type": "boolean"},
      "at": {"type": "string", "format": "date-time"},
      "mood": {"type": "string", "enum": ["calm", "very_happy"]},
      "items": {"type": "array", "items": {"type": "object",
                "properties": {"label": {"type": "string"}}, "required": ["label"]}},
      "tallies": {"type": "object", "additionalProperties": {"type": "integer"}},
      "extra": {}
    },
    "required": ["name", "count", "ratio", "enabled", "at", "tallies", "extra"]
  })"));
  EXPECT_EQ(jsonSchema(coding::codecOf<SampleEmpty>()), JSONCoding::parse(R"({"type":"object"})"));
}

TEST(BridgeTools, ListedToolsCarryTheirParamsSchema) {
  const auto& tools = toolsListResult()["tools"];
  const auto get = std::find_if(tools.begin(), tools.end(),
                                [](const Json& t) { return t["name"] == "drafts_get"; });
  ASSERT_NE(get, tools.end());
  EXPECT_EQ((*get)["inputSchema"], JSONCoding::parse(R"({"type":"object",
      "properties":{"postId":{"type":"string"}},"required":["postId"]})"));
  EXPECT_EQ((*get)["description"], "Calls drafts.get in Larkwell.");
  for (const auto& tool : tools) EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool["name"];
}

// ---- The protocol, against a scripted core ----

class ScriptedCore final : public CoreCaller {
 public:
  CoreCallOutcome answer = Json::object();
  std::vector<std::pair<std::string, std::optional<Json>>> calls;

  CoreCallOutcome call(std::string_view method, const std::optional<Json>& params) override {
    std::lock_guard lock(mutex_);
    calls.emplace_back(std::string(method), params);
    return answer;
  }

 private:
  std::mutex mutex_;
};

struct McpServerTest : ::testing::Test {
  ScriptedCore core;
  std::mutex mutex;
  std::vector<std::string> written;
  McpServer server{core,
                   [this](const std::string& m) {
                     std::lock_guard lock(mutex);
                     written.push_back(m);
                   },
                   "1.2.3"};

  // Every message written for the line, parsed.
  std::vector<Json> exchange(std::string_view line) {
    written.clear();
    server.handleLine(line);
    server.waitForCalls();
    std::vector<Json> out;
    for (const auto& m : written) out.push_back(JSONCoding::parse(m));
    return out;
  }
  Json only(std::string_view line) {
    const auto replies = exchange(line);
    EXPECT_EQ(replies.size(), 1u) << line;
    return replies.empty() ? Json() : replies[0];
  }
};

TEST_F(McpServerTest, AnswersTheProtocolsOwnMethods) {
  struct Case {
    const char* line;
    const char* reply;
  };
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",
          "capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18",
          "capabilities":{"tools":{"listChanged":false}},
          "serverInfo":{"name":"larkwell-mcp","version":"1.2.3"}}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
       R"({"jsonrpc":"2.0","id":"a","result":{"protocolVersion":"2025-11-25",
          "capabilities":{"tools":{"listChanged":false}},
          "serverInfo":{"name":"larkwell-mcp","version":"1.2.3"}}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"ping"})", R"({"jsonrpc":"2.0","id":2,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: resources/list"}})"},
      {"not json",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {R"([{"jsonrpc":"2.0","id":4,"method":"ping"}])",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"1.0","id":4,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"posts_create"}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Unknown tool: posts_create"}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"arguments":{}}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"tools/call needs the name of a tool."}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"drafts_get","arguments":[1]}})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"The arguments of drafts_get must be an object."}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(only(c.line), JSONCoding::parse(c.reply)) << c.line;
  EXPECT_EQ(only(R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})")["result"], toolsListResult());
  EXPECT_TRUE(core.calls.empty());
}

TEST_F(McpServerTest, NotificationsAndRepliesGetNoAnswer) {
  EXPECT_TRUE(exchange(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").empty());
  EXPECT_TRUE(exchange(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"drafts_list"}})")
                  .empty());
  EXPECT_TRUE(exchange(R"({"jsonrpc":"2.0","id":9,"result":{}})").empty());
  EXPECT_TRUE(core.calls.empty());
}

TEST_F(McpServerTest, ToolCallRelaysTheMethodAndItsOutcome) {
  core.answer = JSONCoding::parse(R"({"id":"post/1","text":"Hi"})");
  auto reply = only(R"({"jsonrpc":"2.0","id":10,"method":"tools/call",
      "params":{"name":"drafts_get","arguments":{"postId":"post/1"}}})");
  EXPECT_EQ(reply["id"], 10);
  EXPECT_EQ(reply["result"], JSONCoding::parse(R"({"isError":false,
      "content":[{"type":"text","text":"{\"id\":\"post/1\",\"text\":\"Hi\"}"}]})"));
  ASSERT_EQ(core.calls.size(), 1u);
  EXPECT_EQ(core.calls[0].first, "drafts.get");
  EXPECT_EQ(core.calls[0].second, JSONCoding::parse(R"({"postId":"post/1"})"));

  core.answer = CoreCallFailure{"Post post_1 was not found.", "List the objects first."};
  reply =
      only(R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"drafts_list"}})");
  EXPECT_EQ(reply["result"], JSONCoding::parse(R"({"isError":true,
      "content":[{"type":"text","text":"Post post_1 was not found.\nList the objects first."}]})"));
  EXPECT_EQ(core.calls[1], std::make_pair(std::string("drafts.list"), std::optional<Json>()));
}

TEST(ToolCallResult, FailureWithoutHintIsItsMessage) {
  EXPECT_EQ(
      toolCallResult(CoreCallFailure{"Unknown method x.", std::nullopt})["content"][0]["text"],
      "Unknown method x.");
  EXPECT_EQ(toolCallResult(Json("text"))["content"][0]["text"], "\"text\"");
}

// ---- Reaching the core ----

struct CoreLinkTest : ::testing::Test {
  fs::path dir;
  CoreLinkTest() {
    std::string pattern = (fs::temp_directory_path() / "lw-bridge-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
  }
  ~CoreLinkTest() override { fs::remove_all(dir); }

  CoreLink link(std::chrono::milliseconds patience = std::chrono::milliseconds(300)) {
    return CoreLink(dir / "core-api.json", "test", {patience, patience, patience});
  }
};

TEST_F(CoreLinkTest, CoreThatIsNotRunningFailsEveryCallWithWhatToDo) {
  auto core = link();
  // No discovery file; then one left behind by a core that ended.
  EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(CoreLink::notRunning()));
  CoreAPIInfo{(dir / "lw.sock").string(), "token", 1, "1"}.write(dir / "core-api.json");
  EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(CoreLink::notRunning()));
  EXPECT_EQ(CoreLink::notRunning().hint, "Open Larkwell, then try again.");
}

TEST_F(CoreLinkTest, CoreThatNeverGreetsBackIsGivenUp) {
  // A socket that accepts (through its backlog) and never answers.
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = (dir / "lw.sock").string();
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  CoreAPIInfo{path, "token", 1, "1"}.write(dir / "core-api.json");

  auto core = link();
  EXPECT_EQ(core.call("drafts.list", std::nullopt), CoreCallOutcome(CoreLink::notAnswering()));
}

// A core socket that serves connections one after another, each by its own
// script, and keeps every line it received.
class ScriptedSocket {
 public:
  // One accepted connection, read and written line by line.
  class Channel {
   public:
    explicit Channel(UniqueFd fd) : fd_(std::move(fd)) {}
    // The next line; none at the end or after ten seconds.
    std::optional<Json> read() {
      for (;;) {
        if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
          const auto line = buffer_.substr(0, lf);
          buffer_.erase(0, lf + 1);
          return JSONCoding::parse(line);
        }
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<size_t>(n));
      }
    }
    void write(const Json& message) {
      const auto line = JSONCoding::dump(message) + "\n";
      ASSERT_EQ(::send(fd_.get(), line.data(), line.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(line.size()));
    }
    // Reads the greeting and answers it with the result or the error.
    void greet(const Json& answer) {
      const auto hello = read();
      ASSERT_TRUE(hello);
      EXPECT_EQ((*hello)["method"], "session.hello");
      EXPECT_EQ((*hello)["params"], JSONCoding::parse(R"({"token":"secret","client":"test"})"));
      write({{"jsonrpc", "2.0"},
             {"id", (*hello)["id"]},
             {answer.begin().key(), answer.begin().value()}});
    }

   private:
    UniqueFd fd_;
    std::string buffer_;
  };
  using Script = std::function<void(Channel&)>;

  ScriptedSocket(const fs::path& path, std::vector<Script> scripts)
      : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.string().size());
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 4) != 0)
      throw std::runtime_error("cannot listen");
    thread_ = std::thread([this, scripts = std::move(scripts)] {
      for (const auto& script : scripts) {
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        Channel channel{UniqueFd(fd)};
        script(channel);
      }
    });
  }
  ~ScriptedSocket() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }

 private:
  UniqueFd listener_;
  std::thread thread_;
};

TEST_F(CoreLinkTest, RefusedGreetingLostConnectionAndReconnection) {
  const auto socketPath = dir / "lw.sock";
  CoreAPIInfo{socketPath.string(), "secret", 1, "1"}.write(dir / "core-api.json");
  std::vector<Json> requests;
  {
    ScriptedSocket socket(
        socketPath,
        {
            [](auto& c) {
              c.greet({{"error",
                        {{"code", 1001},
                         {"message", "Invalid token."},
                         {"data", {{"hint", "Restart the MCP server from your agent."}}}}}});
            },
            // Takes the request, then the core goes away without answering.
            [&](auto& c) {
              c.greet({{"result", {{"apiVersion", 1}}}});
              requests.push_back(c.read().value_or(Json()));
            },
            [&](auto& c) {
              c.greet({{"result", {{"apiVersion", 1}}}});
              const auto request = c.read().value_or(Json());
              requests.push_back(request);
              c.write({{"jsonrpc", "2.0"},
                       {"id", request["id"]},
                       {"result", {{"items", Json::array()}}}});
            },
        });
    auto core = link(std::chrono::seconds(10));

    EXPECT_EQ(core.call("drafts.list", std::nullopt),
              CoreCallOutcome(
                  CoreCallFailure{"Invalid token.", "Restart the MCP server from your agent."}));
    EXPECT_EQ(core.call("drafts.create", JSONCoding::parse(R"({"text":"Hi"})")),
              CoreCallOutcome(CoreLink::connectionLost("drafts.create")));
    EXPECT_EQ(core.call("drafts.list", std::nullopt),
              CoreCallOutcome(JSONCoding::parse(R"({"items":[]})")));
  }
  // The call the core may have carried out was not sent again.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "drafts.create");
  EXPECT_EQ(requests[0]["params"], JSONCoding::parse(R"({"text":"Hi"})"));
  EXPECT_EQ(requests[1]["method"], "drafts.list");
  EXPECT_FALSE(requests[1].contains("params"));
}

}  // namespace
}  // namespace larkwell
