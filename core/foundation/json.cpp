#include "core/foundation/json.h"

#include <limits>

#include <fmt/format.h>

namespace larkwell {
namespace {

std::string kindPhrase(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "a dictionary";
    default:
      return "an unsupported value";
  }
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr double kTwoTo53 = 9007199254740992.0;

}  // namespace

std::string codingPathText(const CodingPath& path) {
  std::string out;
  for (const auto& k : path) {
    if (!out.empty()) out += '.';
    if (k.index)
      out += fmt::format("[{}]", *k.index);
    else
      out += k.key;
  }
  return out;
}

DecodeError::DecodeError(DecodeErrorKind kind, CodingPath path, std::string expectedType,
                         std::string description)
    : std::runtime_error(fmt::format("{} at '{}'", description, codingPathText(path))),
      kind_(kind),
      path_(std::move(path)),
      expectedType_(std::move(expectedType)),
      description_(std::move(description)) {}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n =
        (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += kBase64[(n >> 6) & 63];
    out += kBase64[n & 63];
  }
  if (i < bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    uint32_t n = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int v = 0;
      if (k >= 4 - pad) {
        if (c != '=') return std::nullopt;
      } else {
        v = value(c);
        if (v < 0) return std::nullopt;
      }
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    out += static_cast<char>((n >> 16) & 0xff);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(n & 0xff);
  }
  return out;
}

namespace coding {

void DecodeContext::typeMismatch(std::string_view expected, const Json& found) const {
  throw DecodeError(
      DecodeErrorKind::typeMismatch, path_, std::string(expected),
      fmt::format("Expected to decode {} but found {} instead.", expected, kindPhrase(found)));
}

void DecodeContext::valueNotFound(std::string_view expected, std::string_view key) const {
  CodingPath p = path_;
  if (!key.empty()) p.push_back(CodingKey::named(std::string(key)));
  throw DecodeError(DecodeErrorKind::valueNotFound, std::move(p), std::string(expected),
                    fmt::format("Expected {} value but found null instead.", expected));
}

void DecodeContext::keyNotFound(std::string_view key) const {
  CodingPath p = path_;
  p.push_back(CodingKey::named(std::string(key)));
  throw DecodeError(DecodeErrorKind::keyNotFound, std::move(p), {},
                    fmt::format("No value associated with key {}.", key));
}

void DecodeContext::dataCorrupted(std::string description) const {
  throw DecodeError(DecodeErrorKind::dataCorrupted, path_, {}, std::move(description));
}

std::string snakeCase(std::string_view camel) {
  std::string out;
  out.reserve(camel.size() + 4);
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> splitCaseList(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(start, end - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\n')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\n')) item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
    start = end + 1;
  }
  return out;
}

void Coding<std::string>::decode(const Json& in, std::string& out, DecodeContext& ctx) {
  if (!in.is_string()) ctx.typeMismatch(typeName(), in);
  out = in.get_ref<const std::string&>();
}

void Coding<bool>::decode(const Json& in, bool& out, DecodeContext& ctx) {
  if (!in.is_boolean()) ctx.typeMismatch(typeName(), in);
  out = in.get<bool>();
}

void Coding<int64_t>::decode(const Json& in, int64_t& out, DecodeContext& ctx) {
  if (in.is_number_integer() && !in.is_number_unsigned()) {
    out = in.get<int64_t>();
    return;
  }
  if (in.is_number_unsigned()) {
    const auto u = in.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      ctx.dataCorrupted(fmt::format("Parsed JSON number <{}> does not fit in Int.", u));
    out = static_cast<int64_t>(u);
    return;
  }
  if (in.is_number_float()) {
    // A whole number written with a fraction ("3.0") is still that integer.
    const double d = in.get<double>();
    if (std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
      ctx.dataCorrupted(fmt::format("Parsed JSON number <{}> does not fit in Int.", d));
    out = static_cast<int64_t>(d);
    return;
  }
  ctx.typeMismatch(typeName(), in);
}

void Coding<int>::decode(const Json& in, int& out, DecodeContext& ctx) {
  int64_t wide = 0;
  Coding<int64_t>::decode(in, wide, ctx);
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
    ctx.dataCorrupted(fmt::format("Parsed JSON number <{}> does not fit in Int32.", wide));
  out = static_cast<int>(wide);
}

void Coding<double>::encode(const double& v, Json& out) {
  if (!std::isfinite(v)) throw EncodeError("Unable to encode a non-finite number in JSON.");
  if (std::trunc(v) == v && std::fabs(v) < kTwoTo53)
    out = static_cast<int64_t>(v);
  else
    out = v;
}

void Coding<double>::decode(const Json& in, double& out, DecodeContext& ctx) {
  if (!in.is_number()) ctx.typeMismatch(typeName(), in);
  out = in.get<double>();
}

void Coding<Timestamp>::decode(const Json& in, Timestamp& out, DecodeContext& ctx) {
  if (!in.is_string()) ctx.typeMismatch(typeName(), in);
  const auto& text = in.get_ref<const std::string&>();
  const auto t = parseTimestamp(text);
  if (!t) ctx.dataCorrupted(timestampDecodeMessage(text));
  out = *t;
}

void Coding<Bytes>::decode(const Json& in, Bytes& out, DecodeContext& ctx) {
  if (!in.is_string()) ctx.typeMismatch(typeName(), in);
  auto decoded = base64Decode(in.get_ref<const std::string&>());
  if (!decoded) ctx.dataCorrupted("Encountered Data is not valid Base64.");
  out.data = std::move(*decoded);
}

}  // namespace coding

namespace JSONCoding {

std::string dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpPretty(const Json& j, int indent) {
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json parse(std::string_view bytes) {
  try {
    return Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::parse_error& e) {
    throw DecodeError(DecodeErrorKind::dataCorrupted, {}, {}, "The given data was not valid JSON.");
  }
}

}  // namespace JSONCoding
}  // namespace larkwell
