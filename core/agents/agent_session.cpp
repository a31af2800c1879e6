#include "core/agents/agent_session.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "core/contract/rate.h"
#include "core/contract/session_greeting.h"
#include "core/contract/vocabulary.h"
#include "core/foundation/jsonrpc.h"
#include "core/foundation/unicode.h"

namespace larkwell {

namespace {

constexpr JsonRpc::WriteStyle kSocketStyle{.escapeSlashes = true};
constexpr std::string_view kHelloMethod = "session.hello";

std::string tooDeep(std::string_view what) {
  return fmt::format("{} is nested deeper than {} levels.", what, JSONCoding::kMaxDepth);
}

}  // namespace

RequestOutcome captureOutcome(const std::function<std::string()>& body) {
  try {
    return body();
  } catch (const CoreError& error) {
    return error;
  } catch (const std::exception& error) {
    // Any exception's text may quote what it was given; a CoreError's is bounded.
    return InternalFailure{Unicode::clip(error.what(), CoreError::kMaxMessageCharacters)};
  } catch (...) {
    return InternalFailure{"Unknown error."};
  }
}

void ExecutorRequestHandler::handle(AgentRequest request, Reply reply) {
  executor_.post([call = call_, request = std::move(request), reply = std::move(reply)] {
    reply(captureOutcome([&] { return call(request); }));
  });
}

// ---- Lines ----

namespace AgentLines {

std::string success(const Json& id, std::string_view resultJson) {
  const auto result = JSONCoding::tryParse(resultJson);
  return JsonRpc::success(id, result ? JSONCoding::dump(*result) : "null", kSocketStyle);
}

std::string encodedSuccess(const Json& id, std::string_view encodedJson) {
  return JsonRpc::success(id, encodedJson, kSocketStyle);
}

std::string error(const Json& id, RpcErrorCode code, std::string_view message,
                  std::optional<std::string> hint, const PostRateCheck* rateCheck) {
  Json data = Json::object();
  if (!hint) hint = CoreError::hintFor(code);
  if (hint) data["hint"] = *hint;
  if (rateCheck) {
    // A rate check that cannot be written costs only its own member.
    try {
      data["rateCheck"] = JSONCoding::toJson(*rateCheck);
    } catch (const std::exception&) {
    }
  }
  JsonRpc::ErrorObject object{rpcErrorCodeValue(code), std::string(message), std::nullopt};
  if (!data.empty()) object.data = std::move(data);
  return JsonRpc::failure(id, object, kSocketStyle);
}

std::string outcome(const Json& id, const RequestOutcome& outcome) {
  if (const auto* result = std::get_if<std::string>(&outcome)) return success(id, *result);
  if (const auto* encoded = std::get_if<EncodedResult>(&outcome)) {
    return encodedSuccess(id, encoded->json);
  }
  if (const auto* failure = std::get_if<CoreError>(&outcome)) {
    return error(id, failure->code(), failure->message(), failure->hint(), failure->rateCheck());
  }
  // Other failures carry no hint, whatever the code's fixed hint would be.
  const auto& internal = std::get<InternalFailure>(outcome);
  JsonRpc::ErrorObject object{rpcErrorCodeValue(RpcErrorCode::internalError), internal.message,
                              std::nullopt};
  return JsonRpc::failure(id, object, kSocketStyle);
}

std::string event(const CoreEvent& event) {
  return JsonRpc::notification("event", JSONCoding::encode(event), kSocketStyle);
}

std::string peerRejected() {
  return error(nullptr, RpcErrorCode::peerRejected,
               "This program is not allowed to talk to Larkwell.");
}

std::string tooManyConnections() {
  // The code's fixed hint (reinstall the app) would send the user the wrong way;
  // what frees a place is ending another session.
  JsonRpc::ErrorObject object{rpcErrorCodeValue(RpcErrorCode::peerRejected),
                              "Too many agent connections are open.",
                              Json{{"hint", "Close other agent sessions and try again."}}};
  return JsonRpc::failure(nullptr, object, kSocketStyle);
}

}  // namespace AgentLines

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  }
  return difference == 0;
}

// ---- Session ----

void AgentSession::send(std::string line) const {
  if (auto sink = sink_.lock()) sink->send(std::move(line));
}

void AgentSession::handle(std::string_view line) {
  // A line nested too deep is answered without building its deep parts: where
  // only "params" nests too deep the request is still answered by its id.
  const auto message = JsonRpc::Received::parseLeavingOutDeepMembers(line);
  if (!message) {
    if (JSONCoding::nestingDepth(line) > JSONCoding::kMaxDepth) {
      send(AgentLines::error(nullptr, RpcErrorCode::invalidRequest, tooDeep("The request")));
    } else {
      send(AgentLines::error(nullptr, RpcErrorCode::parseError, "Invalid JSON."));
    }
    return;
  }
  const auto& deep = message->deepMembers();
  const bool deepParams = std::find(deep.begin(), deep.end(), "params") != deep.end();
  if (deep.size() > (deepParams ? 1 : 0)) {
    // The id, when it was not the deep part, still addresses the answer.
    send(AgentLines::error(message->id(), RpcErrorCode::invalidRequest, tooDeep("The request")));
    return;
  }
  const Json id = message->id();
  const bool notification = !message->hasId();
  const std::string* method = message->method();
  if (!method || !message->isVersion2()) {
    // Answered even for a notification: the sender could not mean to be ignored.
    send(AgentLines::error(id, RpcErrorCode::invalidRequest, "Not a JSON-RPC 2.0 request."));
    return;
  }
  const Json* params = message->params();
  if (*method == kHelloMethod) {
    handleHello(id, params);
    return;
  }

  const auto [authenticated, client] =
      flags_.withLock([](const Flags& f) { return std::make_pair(f.authenticated, f.client); });
  if (!authenticated) {
    if (!notification) {
      send(AgentLines::error(id, RpcErrorCode::unauthorized,
                             "Call session.hello with the install token first."));
    }
    return;
  }

  if (deepParams) {
    if (!notification) {
      send(AgentLines::error(id, RpcErrorCode::invalidParams,
                             fmt::format("Invalid params for {}: {}", *method, tooDeep("params"))));
    }
    return;
  }

  AgentRequest request{*method, std::nullopt, client};
  if (params && (params->is_object() || params->is_array())) {
    request.params = JSONCoding::dump(*params);
  }
  // The reply holds the connection weakly: a connection closed meanwhile drops it.
  RequestHandler::Reply reply = [sink = sink_, id, notification](RequestOutcome outcome) {
    if (notification) return;
    std::string line = AgentLines::outcome(id, outcome);
    // A large result is not kept beside its line while that goes out.
    outcome = InternalFailure{};
    if (auto s = sink.lock()) s->send(std::move(line));
  };
  try {
    settings_.handler->handle(std::move(request), reply);
  } catch (const std::exception& error) {
    reply(InternalFailure{error.what()});
  }
}

void AgentSession::handleHello(const Json& id, const Json* params) {
  std::optional<SessionHelloParams> hello;
  if (params && (params->is_object() || params->is_array())) {
    try {
      hello = JSONCoding::fromJson<SessionHelloParams>(*params);
    } catch (const DecodeError&) {
    }
  }
  if (!hello) {
    send(AgentLines::error(id, RpcErrorCode::invalidParams,
                           "session.hello needs token and client."));
    return;
  }
  if (!constantTimeEquals(hello->token, settings_.token)) {
    send(AgentLines::error(id, RpcErrorCode::unauthorized, "Invalid token."));
    return;
  }
  const bool subscribe = flags_.withLock([&](Flags& f) {
    f.authenticated = true;
    f.client = hello->client;
    return hello->subscribe.value_or(false) && !f.subscription;
  });
  if (subscribe && settings_.events) {
    // Pushes run on the emitting thread; the connection only queues the line.
    auto id = settings_.events->subscribe([sink = sink_](const CoreEvent& event) {
      auto s = sink.lock();
      if (!s) return;
      std::string line;
      try {
        line = AgentLines::event(event);
      } catch (const std::exception&) {
        return;
      }
      s->send(std::move(line));
    });
    flags_.withLock([&](Flags& f) { f.subscription = std::move(id); });
  }
  std::string result = "{}";
  try {
    result = JSONCoding::encode(SessionHelloResult{settings_.appVersion, ContractVersion::coreAPI});
  } catch (const std::exception&) {
  }
  send(AgentLines::success(id, result));
}

void AgentSession::end() {
  const auto subscription =
      flags_.withLock([](Flags& f) { return std::exchange(f.subscription, {}); });
  if (subscription && settings_.events) settings_.events->unsubscribe(*subscription);
}

bool AgentSession::authenticated() const {
  return flags_.withLock([](const Flags& f) { return f.authenticated; });
}

std::string AgentSession::client() const {
  return flags_.withLock([](const Flags& f) { return f.client; });
}

}  // namespace larkwell
