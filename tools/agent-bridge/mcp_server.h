#pragma once
// The agent bridge's side of the Model Context Protocol: one JSON-RPC 2.0
// message per line from the agent, answered on the agent's output. It answers
// "initialize", "ping", "tools/list" and "tools/call"; notifications (such as
// "notifications/initialized") get no answer, and replies from the agent are
// ignored (the bridge asks the agent nothing).
//
// A tool call becomes one call of the core method behind the tool. Its answer
// is the method's JSON result as text; a failure (the core's error, or a core
// that cannot be reached) is a tool error that carries the message, the hint and
// the error's other details (a rate verdict, say), so the agent can act on it. Tool calls run on
// threads of their own, so a slow call holds up neither the agent's other calls nor its pings.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/foundation/json.h"
#include "core/foundation/locked.h"

namespace larkwell {

// Why a call of the core failed: the core's error, or the bridge's own when the
// core could not be reached or did not answer.
struct CoreCallFailure {
  std::string message;
  std::optional<std::string> hint;
  // The error's "data" member as the core sent it (its hint included); none
  // for the bridge's own failures.
  std::optional<Json> data;
  bool operator==(const CoreCallFailure&) const = default;
};

// Shows a failure by its texts (GoogleTest finds it when a check fails).
void PrintTo(const CoreCallFailure& failure, std::ostream* out);

// The method's result, or why there is none.
using CoreCallOutcome = std::variant<Json, CoreCallFailure>;

// The core as the bridge calls it.
class CoreCaller {
 public:
  virtual ~CoreCaller() = default;
  // Calls the method with the parameters (none: the request carries none).
  // Never throws; returns within a bounded time.
  virtual CoreCallOutcome call(std::string_view method, const std::optional<Json>& params) = 0;
};

// The "tools/call" result for an outcome: the result as compact JSON text, or,
// with "isError" true, the failure's message, its hint on the next line, and
// then its data as compact JSON text when that holds more than the hint.
Json toolCallResult(const CoreCallOutcome& outcome);

class McpServer {
 public:
  // Writes one message (without its line feed); called from several threads,
  // one message at a time.
  using Writer = std::function<void(const std::string& message)>;

  // The protocol versions the bridge speaks, newest first.
  static const std::vector<std::string>& protocolVersions();

  // `core` must outlive the server.
  McpServer(CoreCaller& core, Writer writer, std::string version);
  // Waits for the tool calls still running.
  ~McpServer();
  McpServer(const McpServer&) = delete;
  McpServer& operator=(const McpServer&) = delete;

  // Handles one line from the agent; a tool call is handed to a thread and
  // answered when it ends, everything else before this returns.
  void handleLine(std::string_view line);
  // Waits until every tool call has been answered.
  void waitForCalls();

 private:
  struct Call {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void reply(const Json& id, const Json& result);
  void fail(const Json& id, int64_t code, const std::string& message);
  void startCall(Json id, const Json* params);
  void joinFinished(bool all);

  CoreCaller& core_;
  Writer writer_;
  std::string version_;
  Locked<std::vector<Call>> calls_;
};

}  // namespace larkwell
