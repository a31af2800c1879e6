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

constexpr std::string_view kOutOfMemory = "The core has no memory for this request now.";

std::string tooDeep(std::string_view what) {
  return fmt::format("{} is nested deeper than {} levels.", what, JSONCoding::kMaxDepth);
}

// What reading a JSON value into a tree would cost, found by reading its text
// without building anything. The estimate follows the library's layout: every
// value a slot (with the room a growing array keeps spare), a string its own
// object and bytes, an object member a map node and its key.
class ShapeReader {
 public:
  static constexpr size_t kValue = 32;
  static constexpr size_t kString = 32;
  static constexpr size_t kMember = 96;

  ShapeReader(int depthLimit, size_t byteLimit) : depthLimit_(depthLimit), byteLimit_(byteLimit) {}

  bool null() { return add(kValue); }
  bool boolean(bool) { return add(kValue); }
  bool number_integer(Json::number_integer_t) { return add(kValue); }
  bool number_unsigned(Json::number_unsigned_t) { return add(kValue); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return add(kValue); }
  bool string(Json::string_t& text) { return add(kValue + kString + text.size()); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(); }
  bool key(Json::string_t& text) { return add(kMember + text.size()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  bool tooLarge() const { return tooLarge_; }
  size_t bytes() const { return bytes_; }

 private:
  bool add(size_t bytes) {
    bytes_ += bytes;
    if (bytes_ > byteLimit_) tooLarge_ = true;
    return !tooLarge_;
  }
  bool open() {
    if (++depth_ > depthLimit_) tooDeep_ = true;
    return !tooDeep_ && add(kValue);
  }
  bool close() {
    --depth_;
    return true;
  }

  const int depthLimit_;
  const size_t byteLimit_;
  int depth_ = 0;
  size_t bytes_ = 0;
  bool tooDeep_ = false;
  bool tooLarge_ = false;
};

enum class Shape { fine, invalid, tooDeep, tooLarge };

// Reads `text` as exactly one JSON value, nesting at most `depthLimit` levels
// and costing at most `byteLimit` as a tree; `bytes` grows by its cost.
Shape shapeOf(std::string_view text, int depthLimit, size_t byteLimit, size_t& bytes) {
  ShapeReader reader(depthLimit, byteLimit);
  const bool read = Json::sax_parse(text.begin(), text.end(), &reader);
  bytes += reader.bytes();
  if (reader.tooDeep()) return Shape::tooDeep;
  if (reader.tooLarge()) return Shape::tooLarge;
  return read ? Shape::fine : Shape::invalid;
}

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct MemberText {
  std::string key;
  std::string_view value;
};

// The members of a top-level object, each value's text as it stands; none when
// the text is not one object. Only the object's own punctuation and keys are
// checked here: the values are read, or left out, one by one afterwards.
std::optional<std::vector<MemberText>> splitObject(std::string_view text) {
  size_t at = 0;
  const auto skipSpace = [&] {
    while (at < text.size() && isJsonSpace(text[at])) ++at;
  };
  // The end of the string that starts at `from`, just past its closing quote.
  const auto stringEnd = [&](size_t from) -> std::optional<size_t> {
    for (size_t i = from + 1; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '"') {
        return i + 1;
      }
    }
    return std::nullopt;
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  skipSpace();
  if (at == text.size() || text[at] != '{') return std::nullopt;
  ++at;
  std::vector<MemberText> members;
  skipSpace();
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    for (;;) {
      if (at == text.size() || text[at] != '"') return std::nullopt;
      const auto keyEnd = stringEnd(at);
      if (!keyEnd) return std::nullopt;
      auto key = JSONCoding::tryParse(text.substr(at, *keyEnd - at));
      if (!key || !key->is_string()) return std::nullopt;
      at = *keyEnd;
      skipSpace();
      if (at == text.size() || text[at] != ':') return std::nullopt;
      ++at;
      const size_t begin = at;
      int depth = 0;
      for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
          const auto end = stringEnd(at);
          if (!end) return std::nullopt;
          at = *end - 1;
        } else if (c == '[' || c == '{') {
          ++depth;
        } else if (c == ']' || (c == '}' && depth > 0)) {
          --depth;
        } else if ((c == ',' || c == '}') && depth == 0) {
          break;
        }
      }
      if (at == text.size()) return std::nullopt;
      std::string_view value = text.substr(begin, at - begin);
      while (!value.empty() && isJsonSpace(value.front())) value.remove_prefix(1);
      while (!value.empty() && isJsonSpace(value.back())) value.remove_suffix(1);
      if (value.empty()) return std::nullopt;
      members.push_back({key->get<std::string>(), value});
      if (text[at++] == '}') break;
      skipSpace();
    }
  }
  skipSpace();
  if (at != text.size()) return std::nullopt;
  return members;
}

// A request line read member by member. "params" is not built: its text goes
// on as it stands (it is valid JSON, which the handler reads itself), so a
// large request is held as a tree only once. Members that nest too deep or
// would cost too much are left out and named.
struct SplitRequest {
  Json envelope = Json::object();
  std::optional<std::string_view> params;  // the text of "params", unless left out
  std::vector<std::string> deep;
  std::vector<std::string> large;
};

std::optional<SplitRequest> splitRequest(std::string_view line, size_t maxTreeBytes) {
  auto members = splitObject(line);
  if (!members) return std::nullopt;
  SplitRequest out;
  const auto leaveOut = [](std::vector<std::string>& list, const std::string& key) {
    if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
  };
  size_t envelopeBytes = 0;
  for (const auto& member : *members) {
    const bool isParams = member.key == "params";
    // "params" is a value of its own that may nest as deep as any; every other
    // member counts the request object around it.
    const int depthLimit = isParams ? JSONCoding::kMaxDepth : JSONCoding::kMaxDepth - 1;
    size_t paramsBytes = 0;
    size_t& bytes = isParams ? paramsBytes : envelopeBytes;
    const size_t byteLimit = maxTreeBytes - std::min(maxTreeBytes, bytes);
    switch (shapeOf(member.value, depthLimit, byteLimit, bytes)) {
      case Shape::invalid:
        return std::nullopt;
      case Shape::tooDeep:
        leaveOut(out.deep, member.key);
        if (isParams) out.params.reset();
        out.envelope.erase(member.key);
        continue;
      case Shape::tooLarge:
        leaveOut(out.large, member.key);
        if (isParams) out.params.reset();
        out.envelope.erase(member.key);
        continue;
      case Shape::fine:
        break;
    }
    // A later member of the same name replaces an earlier one, as in a tree.
    std::erase(out.deep, member.key);
    std::erase(out.large, member.key);
    if (isParams) {
      out.params = member.value;
      out.envelope.erase(member.key);
    } else {
      auto value = JSONCoding::tryParse(member.value);
      if (!value) return std::nullopt;
      out.envelope[member.key] = std::move(*value);
    }
  }
  return out;
}

const Json* memberOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

RequestOutcome captureOutcome(const std::function<std::string()>& body) {
  try {
    return body();
  } catch (const CoreError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    try {
      return InternalFailure{std::string(kOutOfMemory)};
    } catch (const std::bad_alloc&) {
      return InternalFailure{};
    }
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

std::string outOfMemory(const Json& id) noexcept {
  try {
    return error(id, RpcErrorCode::internalError, kOutOfMemory);
  } catch (const std::exception&) {
  }
  // An id too large to copy now still leaves the bare answer.
  try {
    return error(nullptr, RpcErrorCode::internalError, kOutOfMemory);
  } catch (const std::exception&) {
  }
  return {};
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

Json requestIdIn(std::string_view held) {
  size_t at = 0;
  const auto skipSpace = [&] {
    while (at < held.size() && isJsonSpace(held[at])) ++at;
  };
  // Just past the closing quote of the string that starts at `from`; none when
  // it does not end within what is held.
  const auto stringEnd = [&](size_t from) -> std::optional<size_t> {
    for (size_t i = from + 1; i < held.size(); ++i) {
      if (held[i] == '\\') {
        ++i;
      } else if (held[i] == '"') {
        return i + 1;
      }
    }
    return std::nullopt;
  };
  if (held.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  skipSpace();
  if (at == held.size() || held[at] != '{') return nullptr;
  ++at;
  skipSpace();
  if (at < held.size() && held[at] == '}') return nullptr;
  Json id;
  bool found = false;
  // Member by member until what is held ends, the object ends, or the text
  // turns out to be something else.
  while (at < held.size()) {
    if (held[at] != '"') return nullptr;
    const auto keyEnd = stringEnd(at);
    if (!keyEnd) break;
    const std::string_view key = held.substr(at, *keyEnd - at);
    bool isId = key == "\"id\"";
    // A key spelled with escapes may still be "id"; a long one cannot.
    if (!isId && key.size() <= 32 && key.find('\\') != std::string_view::npos) {
      const auto text = JSONCoding::tryParse(key);
      isId = text && text->is_string() && text->get_ref<const std::string&>() == "id";
    }
    at = *keyEnd;
    skipSpace();
    if (at == held.size()) break;
    if (held[at] != ':') return nullptr;
    ++at;
    skipSpace();
    const size_t begin = at;
    if (at < held.size() && held[at] == '"') {
      const auto end = stringEnd(at);
      if (!end) break;
      at = *end;
    } else {
      for (int depth = 0; at < held.size(); ++at) {
        const char c = held[at];
        if (c == '"') {
          const auto end = stringEnd(at);
          if (!end) {
            at = held.size();
            break;
          }
          at = *end - 1;
        } else if (c == '[' || c == '{') {
          ++depth;
        } else if (c == ']' || c == '}') {
          if (depth == 0) break;
          --depth;
        } else if (c == ',' && depth == 0) {
          break;
        }
      }
      // A value that runs to the end of what is held may go on past it.
      if (at == held.size()) break;
    }
    std::string_view value = held.substr(begin, at - begin);
    while (!value.empty() && isJsonSpace(value.back())) value.remove_suffix(1);
    if (value.empty()) return nullptr;
    if (isId) {
      // Of two ids the session answers the later: the one held may not be it.
      if (found) return nullptr;
      found = true;
      const char c = value.front();
      if (c == '"' || c == '-' || (c >= '0' && c <= '9')) {
        auto parsed = JSONCoding::tryParse(value);
        if (!parsed || !(parsed->is_string() || parsed->is_number())) return nullptr;
        id = std::move(*parsed);
      }
    }
    skipSpace();
    if (at == held.size()) break;
    if (held[at] == '}') {
      ++at;
      skipSpace();
      return at == held.size() ? id : Json(nullptr);
    }
    if (held[at] != ',') return nullptr;
    ++at;
    skipSpace();
  }
  return id;
}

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

void AgentSession::handle(std::string_view line, std::shared_ptr<const void> hold) {
  Json id;
  try {
    handleLine(line, std::move(hold), id);
  } catch (const std::bad_alloc&) {
    // The request's own memory is gone by now; the short reply needs little.
    // Its id, when not read yet, may still be found at the line's start.
    if (id.is_null()) {
      try {
        id = requestIdIn(line);
      } catch (const std::bad_alloc&) {
      }
    }
    if (std::string reply = AgentLines::outOfMemory(id); !reply.empty()) {
      try {
        send(std::move(reply));
      } catch (const std::bad_alloc&) {
      }
    }
  }
}

void AgentSession::handleLine(std::string_view line, std::shared_ptr<const void> hold,
                              Json& readId) {
  // The line is read without building "params" or anything nested too deep or
  // too costly: such a request is still answered by its id.
  const auto message = splitRequest(line, settings_.maxTreeBytes);
  if (!message) {
    send(AgentLines::error(nullptr, RpcErrorCode::parseError, "Invalid JSON."));
    return;
  }
  const Json& object = message->envelope;
  const bool idLeftOut =
      std::find(message->deep.begin(), message->deep.end(), "id") != message->deep.end() ||
      std::find(message->large.begin(), message->large.end(), "id") != message->large.end();
  const Json* idMember = memberOf(object, "id");
  const Json id = idMember ? *idMember : Json(nullptr);
  readId = id;
  const auto leftOut = [](const std::vector<std::string>& keys) {
    return std::any_of(keys.begin(), keys.end(), [](const auto& k) { return k != "params"; });
  };
  if (leftOut(message->deep)) {
    // The id, when it was not the deep part, still addresses the answer.
    send(AgentLines::error(id, RpcErrorCode::invalidRequest, tooDeep("The request")));
    return;
  }
  if (leftOut(message->large)) {
    send(AgentLines::error(id, RpcErrorCode::invalidRequest, "The request is too large to read."));
    return;
  }
  const bool deepParams = !message->deep.empty();
  const bool largeParams = !message->large.empty();
  const bool notification = !idMember && !idLeftOut;
  const Json* methodMember = memberOf(object, "method");
  const Json* version = memberOf(object, "jsonrpc");
  if (!methodMember || !methodMember->is_string() || !version || !version->is_string() ||
      version->get_ref<const std::string&>() != JsonRpc::kVersion) {
    // Answered even for a notification: the sender could not mean to be ignored.
    send(AgentLines::error(id, RpcErrorCode::invalidRequest, "Not a JSON-RPC 2.0 request."));
    return;
  }
  const std::string& method = methodMember->get_ref<const std::string&>();
  // "params" absent or null means none; a scalar counts as none too.
  std::optional<std::string_view> params = message->params;
  if (params && params->front() != '{' && params->front() != '[') params.reset();
  if (method == kHelloMethod) {
    std::optional<Json> helloParams;
    if (params) helloParams = JSONCoding::tryParse(*params);
    handleHello(id, helloParams ? &*helloParams : nullptr);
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

  if (deepParams || largeParams) {
    if (!notification) {
      const std::string why = deepParams ? tooDeep("params") : "params are too large to read.";
      send(AgentLines::error(id, RpcErrorCode::invalidParams,
                             fmt::format("Invalid params for {}: {}", method, why)));
    }
    return;
  }

  AgentRequest request{method, std::nullopt, client, std::move(hold)};
  if (params) request.params = std::string(*params);
  // The reply holds the connection weakly: a connection closed meanwhile drops it.
  RequestHandler::Reply reply = [sink = sink_, id, notification](RequestOutcome outcome) {
    if (notification) return;
    std::string line;
    try {
      line = AgentLines::outcome(id, outcome);
    } catch (const std::bad_alloc&) {
      line = AgentLines::outOfMemory(id);
    }
    // A large result is not kept beside its line while that goes out.
    outcome = InternalFailure{};
    if (line.empty()) return;
    if (auto s = sink.lock()) s->send(std::move(line));
  };
  try {
    settings_.handler->handle(std::move(request), reply);
  } catch (const std::bad_alloc&) {
    reply(InternalFailure{std::string(kOutOfMemory)});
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
