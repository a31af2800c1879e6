#pragma once
// The session protocol of the agent socket: what one line from an agent means.
// Each line is one JSON-RPC 2.0 message. "session.hello" proves that the client
// knows the install token and may subscribe it to change events; every other
// method is refused until then, and afterwards handed to the RequestHandler.
// Every malformed line gets an error reply; no request closes the connection.
//
// Replies and pushes are written compact with sorted keys and every "/" escaped
// as "\/", one message per line (the transport adds the line feed).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/contract/core_error.h"
#include "core/contract/events.h"
#include "core/foundation/executors.h"
#include "core/foundation/json.h"
#include "core/foundation/locked.h"

namespace larkwell {

// One authenticated request, as the session hands it on.
struct AgentRequest {
  std::string method;
  // The JSON text of "params" when it is an object or an array; none when
  // "params" is absent, null or any other kind of value.
  std::optional<std::string> params;
  // The client name the connection greeted with.
  std::string client;
  // The connection's share of the memory the core lets agents hold, taken for
  // this request's line: held until the request is done with.
  std::shared_ptr<const void> hold = nullptr;
};

// A failure that is not a CoreError; it reaches the agent as internalError.
struct InternalFailure {
  std::string message;
};

// A result that the shared JSON coder wrote (compact, the keys of every object
// sorted, "/" unescaped): the reply takes it as it stands and only escapes its
// slashes, instead of reading and writing it once more.
struct EncodedResult {
  std::string json;
};

// How a request ended: the result as JSON text (an object, an array or a bare
// value, in any form), the shared coder's text of it, a CoreError, or any other
// failure.
using RequestOutcome = std::variant<std::string, CoreError, InternalFailure, EncodedResult>;

// Runs `body` and keeps what it returned or threw.
RequestOutcome captureOutcome(const std::function<std::string()>& body);

// The thing that answers requests (the dispatcher). handle is called on the
// connection's reader thread and must not wait for anything but the work of a
// quick call (one that neither waits on the engine, the network or the main
// thread nor queues behind other calls): `reply` is called exactly once, on any
// thread, before handle returns or later. Requests of one connection may run
// concurrently; a reply that arrives after the connection closed is dropped.
// The handler must outlive the server that calls it.
class RequestHandler {
 public:
  using Reply = std::function<void(RequestOutcome)>;
  virtual ~RequestHandler() = default;
  virtual void handle(AgentRequest request, Reply reply) = 0;
};

// A handler that runs a synchronous call, which answers the result's JSON text or
// throws, as one task on an executor.
class ExecutorRequestHandler final : public RequestHandler {
 public:
  using Call = std::function<std::string(const AgentRequest&)>;
  ExecutorRequestHandler(Executor& executor, Call call)
      : executor_(executor), call_(std::move(call)) {}
  void handle(AgentRequest request, Reply reply) override;

 private:
  Executor& executor_;
  Call call_;
};

// Where a session writes its lines: the connection. send queues one whole line
// (without its line feed) and never blocks.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void send(std::string line) = 0;
};

// What every session of one server shares. All of it outlives the sessions.
struct SessionSettings {
  std::string token;
  std::string appVersion;
  RequestHandler* handler = nullptr;
  EventHub* events = nullptr;  // none: subscriptions are accepted but nothing is pushed
  // The most a line's "params", and the rest of its members together, may cost
  // once read into values (as estimated before any is built); past it the line
  // is refused unread. Values take many times the bytes of their text (an
  // array of zeros about sixteen), so the line limit alone does not bound them.
  size_t maxTreeBytes = size_t{32} << 20;
};

// The protocol state of one connection. handle and end run on the connection's
// reader thread only.
class AgentSession {
 public:
  AgentSession(const SessionSettings& settings, std::weak_ptr<LineSink> sink)
      : settings_(settings), sink_(std::move(sink)) {}
  AgentSession(const AgentSession&) = delete;
  AgentSession& operator=(const AgentSession&) = delete;

  // Answers one non-blank line, or hands it to the request handler and returns.
  // `hold` goes with the request the line makes. A line whose memory cannot be
  // had is answered with internalError; no allocation failure escapes.
  void handle(std::string_view line, std::shared_ptr<const void> hold = {});
  // Ends the session: removes its event subscription. Called once the
  // connection closes.
  void end();

  bool authenticated() const;
  std::string client() const;

 private:
  struct Flags {
    bool authenticated = false;
    std::string client;
    std::optional<std::string> subscription;
  };

  // Sets `id` as soon as the line's id is read.
  void handleLine(std::string_view line, std::shared_ptr<const void> hold, Json& id);
  void handleHello(const Json& id, const Json* params);
  void send(std::string line) const;

  const SessionSettings& settings_;
  std::weak_ptr<LineSink> sink_;
  Locked<Flags> flags_;
};

namespace AgentLines {

// {"id":…,"jsonrpc":"2.0","result":…}. The result text is read again (a bare
// value is allowed; text that is not JSON becomes null) and written in the
// socket's form.
std::string success(const Json& id, std::string_view resultJson);
// {"error":{"code":…,"data":{"hint":…,"rateCheck":…},"message":…},"id":…,"jsonrpc":"2.0"}.
// Without a hint the code's fixed hint is used; "data" only when it has a member.
std::string error(const Json& id, RpcErrorCode code, std::string_view message,
                  std::optional<std::string> hint = std::nullopt,
                  const PostRateCheck* rateCheck = nullptr);
// {"id":…,"jsonrpc":"2.0","result":…} around a result the shared coder wrote,
// which only has its slashes escaped.
std::string encodedSuccess(const Json& id, std::string_view encodedJson);
// The reply for a finished request.
std::string outcome(const Json& id, const RequestOutcome& outcome);
// {"jsonrpc":"2.0","method":"event","params":<the event>}.
std::string event(const CoreEvent& event);
// The reply to a request the core had no memory for, with the request's id
// when known. Never throws.
std::string outOfMemory(const Json& id) noexcept;
// The line sent to a peer that failed the peer check.
std::string peerRejected();
// The line sent to a peer refused because the server holds all the
// connections it serves at once: a peer rejection whose hint is to close other
// agent sessions and try again.
std::string tooManyConnections();

}  // namespace AgentLines

// The id of the request whose line is `held`, whole or only its start, found
// without reading the rest: a number or a string standing whole as a member of
// the top-level object. Null when there is none, when it is of another kind or
// not yet whole, when a second "id" member follows in what is held, or when the
// text is not the start of one object. Never throws but for want of memory.
Json requestIdIn(std::string_view held);

// Compares two texts in a time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace larkwell
