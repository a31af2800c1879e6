/*
 * Feeds one fuzz input to a fresh AgentSession, line by line, and checks what it writes back. The
 * session's replies land in a Collector, whose lines are judged and cleared after each line, so a
 * broken promise is tied to the line that caused it. The first one found ends the run and is
 * returned as text.
 */
#include "core/agents/session_fuzz_test_support.h"

#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/agents/agent_session.h"
#include "core/agents/socket_test_support.h"

namespace larkwell::testing {
namespace {

struct Collector final : LineSink {
  void send(std::string line) override { lines.push_back(std::move(line)); }
  std::vector<std::string> lines;
};

// Answers on the calling thread, so every reply is written before handle returns.
struct EchoHandler final : RequestHandler {
  void handle(AgentRequest request, Reply reply) override {
    reply(captureOutcome([&] { return request.params.value_or("null"); }));
  }
};

// An error member decides the outcome: when present, only its shape is checked, and a line that is
// too deep passes only this way.
std::optional<std::string> brokenReply(std::string_view line, bool deep) {
  const auto reply = JSONCoding::tryParse(line);
  if (!reply || !reply->is_object()) return fmt::format("a reply that is not an object: {}", line);
  if (reply->value("jsonrpc", Json()) != "2.0") return fmt::format("a reply without 2.0: {}", line);
  const auto error = reply->find("error");
  if (error == reply->end()) {
    if (!reply->contains("result")) return fmt::format("a reply without result: {}", line);
    if (deep) return "a line nested too deep was answered with a result";
    return std::nullopt;
  }
  // The object test comes first, so that value is asked of objects only; a missing code or message
  // falls back to null and fails its type test.
  if (!error->is_object() || !error->value("code", Json()).is_number_integer() ||
      !error->value("message", Json()).is_string())
    return fmt::format("a malformed error: {}", line);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> sessionFuzzInput(const uint8_t* data, size_t size) {
  if (size == 0) return std::nullopt;
  EchoHandler handler;
  SessionSettings settings{std::string(kTestToken), "1.2.3", &handler, nullptr};
  auto sink = std::make_shared<Collector>();
  AgentSession session(settings, sink);
  if (data[0] & 1) session.handle(helloLine());
  // The reply to the greeting is dropped unjudged; kept, it would count against the first line of
  // the input.
  sink->lines.clear();

  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    const size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    // Without a line feed the rest is the last line. Adding 1 to npos would wrap to 0, remove
    // nothing and loop forever.
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    session.handle(line);
    // No reply at all is allowed; only a second one breaks the promise.
    if (sink->lines.size() > 1) return fmt::format("{} replies to one line", sink->lines.size());
    const bool deep = JSONCoding::nestingDepth(line) > JSONCoding::kMaxDepth;
    for (const auto& reply : sink->lines)
      if (auto broken = brokenReply(reply, deep)) return broken;
    sink->lines.clear();
  }
  session.end();
  return std::nullopt;
}

}  // namespace larkwell::testing
