#include "core/foundation/jsonrpc.h"

#include <algorithm>

namespace larkwell::JsonRpc {

namespace {

// In compact JSON a "/" can only stand inside a string, so escaping every one in
// the finished text escapes exactly the slashes of the strings.
std::string styled(std::string text, WriteStyle style) {
  if (!style.escapeSlashes || text.find('/') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '/') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string jsonString(std::string_view text) {
  return JSONCoding::dump(Json(std::string(text)));
}

// A whole number that fits a 64-bit integer, from an integer or a double.
std::optional<int64_t> wholeNumber(const Json& value, bool requireWhole) {
  if (!value.is_number()) return std::nullopt;
  if (value.is_number_integer()) return value.get<int64_t>();
  const double d = value.get<double>();
  if (!(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;
  if (requireWhole && d != static_cast<double>(static_cast<int64_t>(d))) return std::nullopt;
  return static_cast<int64_t>(d);
}

}  // namespace

std::string request(const Json& id, std::string_view method, std::string_view paramsJson,
                    WriteStyle style) {
  std::string out = R"({"id":)";
  out += JSONCoding::dump(id);
  out += R"(,"jsonrpc":"2.0","method":)";
  out += jsonString(method);
  if (!paramsJson.empty()) {
    out += R"(,"params":)";
    out += paramsJson;
  }
  out += '}';
  return styled(std::move(out), style);
}

std::string notification(std::string_view method, std::string_view paramsJson, WriteStyle style) {
  std::string out = R"({"jsonrpc":"2.0","method":)";
  out += jsonString(method);
  if (!paramsJson.empty()) {
    out += R"(,"params":)";
    out += paramsJson;
  }
  out += '}';
  return styled(std::move(out), style);
}

std::string success(const Json& id, std::string_view resultJson, WriteStyle style) {
  std::string head = R"({"id":)";
  head += JSONCoding::dump(id);
  head += R"(,"jsonrpc":"2.0","result":)";
  // A result can be large: the line is allocated once, with room for the line
  // feed a socket adds, and escaped as it is copied.
  const auto slashes = [&](std::string_view text) {
    return style.escapeSlashes ? static_cast<size_t>(std::count(text.begin(), text.end(), '/')) : 0;
  };
  std::string out;
  out.reserve(head.size() + slashes(head) + resultJson.size() + slashes(resultJson) + 2);
  const auto append = [&](std::string_view text) {
    if (!style.escapeSlashes) {
      out += text;
      return;
    }
    for (size_t start = 0;;) {
      const size_t slash = text.find('/', start);
      out.append(text.substr(start, slash - start));
      if (slash == std::string_view::npos) break;
      out += "\\/";
      start = slash + 1;
    }
  };
  append(head);
  append(resultJson);
  out += '}';
  return out;
}

std::string failure(const Json& id, const ErrorObject& error, WriteStyle style) {
  std::string out = R"({"error":{"code":)";
  out += std::to_string(error.code);
  if (error.data) {
    out += R"(,"data":)";
    out += JSONCoding::dump(*error.data);
  }
  out += R"(,"message":)";
  out += jsonString(error.message);
  out += R"(},"id":)";
  out += JSONCoding::dump(id);
  out += R"(,"jsonrpc":"2.0"})";
  return styled(std::move(out), style);
}

std::optional<Received> Received::parse(std::string_view text) {
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  return Received(std::move(message));
}

const Json* Received::member(const char* key) const {
  const auto it = message_.find(key);
  return it == message_.end() ? nullptr : &*it;
}

bool Received::isVersion2() const {
  const Json* v = member("jsonrpc");
  return v && v->is_string() && v->get_ref<const std::string&>() == kVersion;
}

const std::string* Received::method() const {
  const Json* m = member("method");
  return m && m->is_string() ? &m->get_ref<const std::string&>() : nullptr;
}

bool Received::hasId() const {
  return member("id") != nullptr;
}

Json Received::id() const {
  const Json* i = member("id");
  return i ? *i : Json(nullptr);
}

std::optional<int64_t> Received::integerId() const {
  const Json* i = member("id");
  return i ? wholeNumber(*i, /*requireWhole=*/true) : std::nullopt;
}

const Json* Received::params() const {
  const Json* p = member("params");
  return p && !p->is_null() ? p : nullptr;
}

const Json* Received::result() const {
  return member("result");
}

std::optional<ReceivedError> Received::error() const {
  const Json* e = member("error");
  if (!e || !e->is_object()) return std::nullopt;
  ReceivedError out;
  if (const auto c = e->find("code"); c != e->end())
    out.code = wholeNumber(*c, /*requireWhole=*/false);
  if (const auto m = e->find("message"); m != e->end() && m->is_string())
    out.message = m->get<std::string>();
  return out;
}

}  // namespace larkwell::JsonRpc
