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
  auto message = JSONCoding::tryParse(text);
  if (!message || !message->is_object()) return std::nullopt;
  return Received(std::move(*message));
}

std::optional<Received> Received::parseLeavingOutDeepMembers(std::string_view text) {
  if (JSONCoding::nestingDepth(text) <= JSONCoding::kMaxDepth) return parse(text);
  // One pass over the text finds the top-level members whose values nest too
  // deep; the text is then parsed with each such value read as null, and the
  // member left out. Nothing deep is built or walked.
  struct Cut {
    size_t begin;
    size_t end;
  };
  std::vector<Cut> cuts;
  std::vector<std::string> deep;
  const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  size_t at = 0;
  while (at < text.size() && isSpace(text[at])) ++at;
  if (at == text.size() || text[at] != '{') return std::nullopt;
  int depth = 0;
  std::string key;        // of the member being read
  size_t valueBegin = 0;  // of the member being read
  bool memberTooDeep = false;
  // The start of the last string at depth 1; npos while there is none.
  size_t lastString = std::string_view::npos;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      const size_t start = at;
      for (++at; at < text.size() && text[at] != '"'; ++at)
        if (text[at] == '\\') ++at;
      if (at >= text.size()) return std::nullopt;
      if (depth == 1) lastString = start;
      continue;
    }
    if (depth == 1 && c == ':' && lastString != std::string_view::npos) {
      const auto name = JSONCoding::tryParse(text.substr(lastString, at - lastString));
      if (!name || !name->is_string()) return std::nullopt;
      key = name->get<std::string>();
      valueBegin = at + 1;
      memberTooDeep = false;
      lastString = std::string_view::npos;
      continue;
    }
    if (c == '[' || c == '{') {
      if (++depth > JSONCoding::kMaxDepth) memberTooDeep = true;
    } else if (c == ']' || c == '}') {
      if (--depth < 0) return std::nullopt;
    } else if (c != ',' || depth != 1) {
      continue;
    }
    // The end of a top-level member's value: a comma at depth 1 or the closing brace.
    const bool ends = (c == ',' && depth == 1) || (c == '}' && depth == 0);
    if (ends && memberTooDeep) {
      cuts.push_back({valueBegin, at});
      if (std::find(deep.begin(), deep.end(), key) == deep.end()) deep.push_back(key);
      memberTooDeep = false;
    }
    if (depth == 0) break;
  }
  if (deep.empty()) return std::nullopt;
  std::string shallow;
  size_t copied = 0;
  for (const auto& cut : cuts) {
    shallow.append(text.substr(copied, cut.begin - copied));
    shallow += "null";
    copied = cut.end;
  }
  shallow.append(text.substr(copied));
  auto message = JSONCoding::tryParse(shallow);
  if (!message || !message->is_object()) return std::nullopt;
  for (const auto& k : deep) message->erase(k);
  return Received(std::move(*message), std::move(deep));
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
