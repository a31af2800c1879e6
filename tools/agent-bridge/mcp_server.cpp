/*
 * Turns lines of JSON-RPC text into answers handed to a writer callback. handleLine parses a line,
 * refuses malformed or too deeply nested ones, and answers the simple methods on the caller's
 * thread. A tool call is checked there too, then runs on its own thread, which calls the core,
 * shapes the outcome with toolCallResult and replies. Those threads share the server's writer and
 * core reference, and calls_ tracks them until they are joined, so the destructor waits for them
 * before the members go away.
 */
#include "tools/agent-bridge/mcp_server.h"

#include <atomic>
#include <ostream>

#include "core/foundation/jsonrpc.h"
#include "core/foundation/unicode.h"
#include "tools/agent-bridge/bridge_tools.h"

namespace larkwell {

namespace {

// The JSON-RPC codes the bridge answers with itself.
constexpr int64_t kParseError = -32700;
constexpr int64_t kInvalidRequest = -32600;
constexpr int64_t kMethodNotFound = -32601;
constexpr int64_t kInvalidParams = -32602;

std::string tooDeep(const std::string& what) {
  return what + " is nested deeper than " + std::to_string(JSONCoding::kMaxDepth) + " levels.";
}

}  // namespace

// A failed call is still an ordinary result with isError true, not a JSON-RPC error. Message
// "Busy", hint "Wait" and data {"hint":"Wait","rate":3} give three lines of text: Busy, Wait, then
// the data as JSON. With data {"hint":"Wait"} the third line is left out.
Json toolCallResult(const CoreCallOutcome& outcome) {
  std::string text;
  bool isError = false;
  if (const auto* result = std::get_if<Json>(&outcome)) {
    text = JSONCoding::dump(*result);
  } else {
    const auto& failure = std::get<CoreCallFailure>(outcome);
    text = failure.message;
    if (failure.hint && !failure.hint->empty()) text += "\n" + *failure.hint;
    // Details beyond the hint (a refusal's rate verdict) go as JSON, so the
    // agent can read them exactly.
    if (failure.data && !failure.data->is_null()) {
      const Json& data = *failure.data;
      // Data that is not an object, such as an array or a string, never counts as only a hint and
      // is always added.
      const bool onlyHint =
          data.is_object() && (data.empty() || (data.size() == 1 && data.contains("hint")));
      if (!onlyHint) text += "\n" + JSONCoding::dump(data);
    }
    isError = true;
  }
  return {{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})},
          {"isError", isError}};
}

void PrintTo(const CoreCallFailure& failure, std::ostream* out) {
  *out << "CoreCallFailure{message: \"" << failure.message << "\", hint: ";
  if (failure.hint)
    *out << '"' << *failure.hint << '"';
  else
    *out << "none";
  *out << ", data: " << (failure.data ? JSONCoding::dump(*failure.data) : "none") << "}";
}

// The order matters: initialize falls back to the first entry.
const std::vector<std::string>& McpServer::protocolVersions() {
  static const std::vector<std::string> versions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                    "2024-11-05"};
  return versions;
}

McpServer::McpServer(CoreCaller& core, Writer writer, std::string version)
    : core_(core), writer_(std::move(writer)), version_(std::move(version)) {}

McpServer::~McpServer() {
  waitForCalls();
}

// Runs on the handleLine thread and on call threads, and takes no lock, so keeping messages whole
// is the writer's job.
void McpServer::reply(const Json& id, const Json& result) {
  writer_(JsonRpc::success(id, JSONCoding::dump(result)));
}

void McpServer::fail(const Json& id, int64_t code, const std::string& message) {
  writer_(JsonRpc::failure(id, {code, message, std::nullopt}));
}

void McpServer::handleLine(std::string_view line) {
  // A message nested too deep is answered without building its deep parts;
  // where only "params" nests too deep the request is answered by its id.
  const auto message = JsonRpc::Received::parseLeavingOutDeepMembers(line);
  // Without a parsed message there is no id to answer to, so these three answers carry a null one.
  if (!message) {
    // JSON that is not one object (a batch, say) is a request the bridge does
    // not take, not a parse error.
    if (JSONCoding::nestingDepth(line) > JSONCoding::kMaxDepth)
      fail(nullptr, kInvalidRequest, tooDeep("Invalid Request: the message"));
    else if (Json::accept(line))
      fail(nullptr, kInvalidRequest, "Invalid Request");
    else
      fail(nullptr, kParseError, "Parse error");
    return;
  }
  const auto& deep = message->deepMembers();
  const bool deepParams = std::find(deep.begin(), deep.end(), "params") != deep.end();
  // One deep member is tolerated if it is "params": {"params"} gives 1 > 1 and goes on, while
  // {"params", "x"} gives 2 > 1 and {"x"} gives 1 > 0, both refused.
  if (deep.size() > (deepParams ? 1 : 0)) {
    fail(message->id(), kInvalidRequest, tooDeep("Invalid Request: the message"));
    return;
  }
  const std::string* method = message->method();
  if (!message->isVersion2() || !method) {
    // A reply from the agent has no method; the bridge sent it no request.
    const bool isReply = message->result() || message->error();
    if (message->hasId() && !isReply) fail(message->id(), kInvalidRequest, "Invalid Request");
    return;
  }
  // This comes before the method is looked at, so even a tools/call without an id starts nothing.
  if (!message->hasId()) return;  // a notification
  const Json id = message->id();
  if (deepParams) {
    fail(id, kInvalidParams, "Invalid params for " + *method + ": " + tooDeep("params"));
    return;
  }
  const Json* params = message->params();

  if (*method == "initialize") {
    const auto& versions = protocolVersions();
    // A client asking for "2025-03-26" gets it back; an unlisted, missing or non-string version
    // gets the newest.
    std::string version = versions.front();
    if (params && params->is_object()) {
      const auto asked = params->find("protocolVersion");
      if (asked != params->end() && asked->is_string() &&
          std::find(versions.begin(), versions.end(), asked->get<std::string>()) != versions.end())
        version = asked->get<std::string>();
    }
    reply(id, {{"protocolVersion", version},
               {"capabilities", {{"tools", {{"listChanged", false}}}}},
               {"serverInfo", {{"name", "larkwell-mcp"}, {"version", version_}}}});
  } else if (*method == "ping") {
    reply(id, Json::object());
  } else if (*method == "tools/list") {
    reply(id, toolsListResult());
  } else if (*method == "tools/call") {
    startCall(id, params);
  } else {
    fail(id, kMethodNotFound, "Method not found: " + Unicode::clip(*method));
  }
}

void McpServer::startCall(Json id, const Json* params) {
  // The order of these tests matters, as at() throws when the name is missing.
  if (!params || !params->is_object() || !params->contains("name") ||
      !params->at("name").is_string()) {
    fail(id, kInvalidParams, "tools/call needs the name of a tool.");
    return;
  }
  const auto name = params->at("name").get<std::string>();
  const auto tool = bridgeTool(name);
  if (!tool) {
    fail(id, kInvalidParams, "Unknown tool: " + Unicode::clip(name));
    return;
  }
  std::optional<Json> arguments;
  // Null arguments count as left out, while an empty object is passed on as it is.
  if (const auto it = params->find("arguments"); it != params->end() && !it->is_null()) {
    if (!it->is_object()) {
      fail(id, kInvalidParams, "The arguments of " + name + " must be an object.");
      return;
    }
    arguments = *it;
  }

  // Clears out threads that have ended, so the list does not keep one for every call ever made.
  joinFinished(false);
  // Shared by the thread and its list entry, so the flag stays put when the entry moves.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The thread owns its id, method and arguments, because params points into a message that is
  // gone once handleLine returns.
  std::thread thread(
      [this, id = std::move(id), method = tool->method, arguments = std::move(arguments), done] {
        reply(id, toolCallResult(core_.call(methodWireName(method), arguments)));
        // Set after the reply is written, so joining a flagged thread waits for almost nothing.
        done->store(true);
      });
  calls_.withLock([&](auto& calls) { calls.push_back({std::move(thread), std::move(done)}); });
}

// Entries are moved out under the lock but joined after it is released, so a slow call does not
// keep the list locked.
void McpServer::joinFinished(bool all) {
  std::vector<Call> ending;
  calls_.withLock([&](auto& calls) {
    for (auto it = calls.begin(); it != calls.end();) {
      if (all || it->done->load()) {
        ending.push_back(std::move(*it));
        it = calls.erase(it);
      } else {
        ++it;
      }
    }
  });
  for (auto& call : ending) call.thread.join();
}

void McpServer::waitForCalls() {
  joinFinished(true);
}

}  // namespace larkwell
