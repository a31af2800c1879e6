/*
 * Converts C++ values to and from JSON by walking TypeCodec tables, which give each type's kind,
 * size and field offsets, so one set of functions serves every described type. Encoding writes
 * text directly or builds a Json tree. Decoding text first tries a strict reader that fills the
 * value from the bytes; when it declines, the text is parsed into a tree and read again, and that
 * reading settles the result and words the errors. Codecs point to one another, so an element's
 * codec must outlive those built on it, and a record needs finishRecord after its last addField.
 */
#include "core/foundation/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "core/foundation/no_destructor.h"

namespace larkwell {
namespace {

// Supplies the "found" half of a type mismatch message. The three number kinds share one phrase,
// since the reader of the message cares only that a number stood there.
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

// Below 2^53 in magnitude a whole double converts to int64_t exactly, so it can be written as an
// integer without changing its value.
constexpr double kTwoTo53 = 9007199254740992.0;

}  // namespace

// Parts are joined by dots, an index in brackets being a part of its own: posts, 3, title gives
// "posts.[3].title". An empty path, meaning the top-level value, gives an empty text.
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

// The base class is initialised before the members, so the message is formatted from path and
// description before either is moved from. Moving them earlier would leave the message empty.
DecodeError::DecodeError(DecodeErrorKind kind, CodingPath path, std::string expectedType,
                         std::string description)
    : std::runtime_error(fmt::format("{} at '{}'", description, codingPathText(path))),
      kind_(kind),
      path_(std::move(path)),
      expectedType_(std::move(expectedType)),
      description_(std::move(description)) {}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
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
  // One or two bytes are left over. The missing ones count as zero bits and their characters
  // become '='. For "M" (77) the digits are 77 >> 2 = 19 and (77 & 3) << 4 = 16, which gives
  // "TQ==".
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
  // Unpadded text is refused here, as is text with line breaks that upset the count. Empty text
  // passes and decodes to an empty string.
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
    // Padding counts only in the final group; anywhere else '=' has no digit value and is refused.
    // In "ab=c" pad comes out as 1, so the third character is still looked up as a digit and
    // fails.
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
      // A padding character shifts in six zero bits, so the real bytes stay in their places and
      // the pad count below decides how many of them are kept.
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    out += static_cast<char>((n >> 16) & 0xff);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(n & 0xff);
  }
  return out;
}

namespace coding {
namespace {

// Where a tree decode is: the path from the top-level value to the current one.
class DecodeContext {
 public:
  // Each push is matched by a pop once the nested read returns. A throw skips the pop, which does
  // no harm because the error holds its own copy of the path and the context ends with that
  // decode.
  void push(CodingKey k) { path_.push_back(std::move(k)); }
  void pop() { path_.pop_back(); }

  [[noreturn]] void typeMismatch(std::string_view expected, const Json& found) const {
    throw DecodeError(
        DecodeErrorKind::typeMismatch, path_, std::string(expected),
        fmt::format("Expected to decode {} but found {} instead.", expected, kindPhrase(found)));
  }
  // The key is given when the caller has not pushed it yet, as for record fields. List elements
  // and dictionary values are already on the path, so they pass an empty key and nothing is added
  // twice.
  [[noreturn]] void valueNotFound(std::string_view expected, std::string_view key) const {
    CodingPath p = path_;
    if (!key.empty()) p.push_back(CodingKey::named(std::string(key)));
    throw DecodeError(DecodeErrorKind::valueNotFound, std::move(p), std::string(expected),
                      fmt::format("Expected {} value but found null instead.", expected));
  }
  // The missing key is added to a copy of the path, so the error points at the place where the
  // value should have been.
  [[noreturn]] void keyNotFound(std::string_view key) const {
    CodingPath p = path_;
    p.push_back(CodingKey::named(std::string(key)));
    throw DecodeError(DecodeErrorKind::keyNotFound, std::move(p), {},
                      fmt::format("No value associated with key {}.", key));
  }
  [[noreturn]] void dataCorrupted(std::string description) const {
    throw DecodeError(DecodeErrorKind::dataCorrupted, path_, {}, std::move(description));
  }

 private:
  CodingPath path_;
};

// Plain byte arithmetic: the offset must belong to the type that really lies at base, since
// nothing here can check it.
const char* at(const void* base, size_t offset) {
  return static_cast<const char*>(base) + offset;
}
char* at(void* base, size_t offset) {
  return static_cast<char*>(base) + offset;
}

// An enumeration's case value, stored in an integer of `size` bytes.
size_t enumIndex(const void* p, size_t size) {
  // Copying into an unsigned integer of the same width avoids sign extension: a one-byte 200 reads
  // as 200, not -56. The default branch copies eight bytes, so a size must be 1, 2, 4 or 8.
  switch (size) {
    case 1: {
      uint8_t v;
      std::memcpy(&v, p, 1);
      return v;
    }
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: {
      uint64_t v;
      std::memcpy(&v, p, 8);
      return static_cast<size_t>(v);
    }
  }
}

// The counterpart of enumIndex. The index is a position in the enum's table, so the enumerators
// must number 0, 1, 2 and so on in table order.
void setEnumIndex(void* p, size_t size, size_t index) {
  switch (size) {
    case 1: {
      const auto v = static_cast<uint8_t>(index);
      std::memcpy(p, &v, 1);
      return;
    }
    case 2: {
      const auto v = static_cast<uint16_t>(index);
      std::memcpy(p, &v, 2);
      return;
    }
    case 4: {
      const auto v = static_cast<uint32_t>(index);
      std::memcpy(p, &v, 4);
      return;
    }
    default: {
      const auto v = static_cast<uint64_t>(index);
      std::memcpy(p, &v, 8);
      return;
    }
  }
}

// An unchecked cast. It holds only while the codec's kind matches the object behind the pointer,
// which is why each use sits under the matching case.
template <class T>
const T& as(const void* p) {
  return *static_cast<const T*>(p);
}
template <class T>
T& as(void* p) {
  return *static_cast<T*>(p);
}

// The length of the well-formed UTF-8 sequence starting at s[i] (whose first
// byte is 0x80 or above), or 0 when it is not well formed.
size_t utf8SequenceLength(const unsigned char* s, size_t i, size_t n) {
  const unsigned char b = s[i];
  // The bound is tested before the byte is read, so a sequence cut off by the end of the text
  // counts as malformed and nothing past the end is touched.
  auto cont = [&](size_t k, unsigned char lo, unsigned char hi) {
    return i + k < n && s[i + k] >= lo && s[i + k] <= hi;
  };
  // Lead bytes 0xC0 and 0xC1 are left out because they could only encode characters that fit in
  // one byte.
  if (b >= 0xC2 && b <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
  // After 0xE0 a second byte below 0xA0 would be an overlong form of a two-byte character.
  if (b == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
    return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
  // After 0xED a second byte above 0x9F would encode a surrogate: ED A0 80 would be U+D800, which
  // is not valid in UTF-8.
  if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
  if (b == 0xF0) return cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3)
    return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  // After 0xF4 a second byte above 0x8F would pass U+10FFFF, the last code point. Lead bytes from
  // 0xF5 up fall through to 0 for the same reason.
  if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

// ---- Writing text ----

// Appends the JSON string literal of the text: '"' and '\' escaped, control
// characters as \b \t \n \f \r or \u00xx, everything else as is. Text that is
// not valid UTF-8 is handed whole to nlohmann's writer, whose repair (each
// invalid sequence becomes U+FFFD) is the documented form.
void appendQuoted(std::string& out, std::string_view text) {
  // Remembers where this literal starts, so it can be taken back if invalid UTF-8 turns up
  // partway.
  const size_t mark = out.size();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  out.push_back('"');
  // Start of the bytes that need no escape and are not copied yet. They go out in one append when
  // an escape or the end is reached.
  size_t run = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b >= 0x20 && b != '"' && b != '\\') {
      if (b < 0x80) {
        ++i;
        continue;
      }
      const size_t len = utf8SequenceLength(s, i, n);
      if (len == 0) {
        // The opening quote and the runs copied so far are dropped, since the library's writer
        // produces the complete literal with its own quotes.
        out.resize(mark);
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
      }
      i += len;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (b) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
    }
    ++i;
    run = i;
  }
  out.append(text.data() + run, n - run);
  out.push_back('"');
}

// Whole doubles below 2^53 as integers, others in nlohmann's shortest form.
void appendDouble(std::string& out, double v) {
  // JSON has no form for infinity or NaN. The test also has to precede the integer cast below,
  // which is undefined for them.
  if (!std::isfinite(v)) throw EncodeError("Unable to encode a non-finite number in JSON.");
  char buf[64];
  char* end;
  // So 3.0 is written as 3 and 0.5 stays 0.5. Negative zero takes the integer branch too and is
  // written as 0.
  if (std::trunc(v) == v && std::fabs(v) < kTwoTo53)
    end = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v)).ptr;
  else
    end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(end - buf));
}

template <class I>
void appendInteger(std::string& out, I v) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion cannot
  // run out of room.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, static_cast<size_t>(end - buf));
}

void writeText(const TypeCodec& c, const void* v, std::string& out);

// State for the callback below. The lambda given to forEach captures nothing, so what it needs
// travels through the untyped context pointer.
struct DictionaryWriter {
  const TypeCodec* element;
  std::string* out;
  bool first = true;
};

// Appends one value by its codec's kind and calls itself for nested ones. On an EncodeError the
// text written so far stays in out, so a caller must drop it. Its value rules have to match those
// of writeTree, or the two encodings of one value would differ.
void writeText(const TypeCodec& c, const void* v, std::string& out) {
  switch (c.kind) {
    case CodecKind::string:
      appendQuoted(out, as<std::string>(v));
      return;
    case CodecKind::boolean:
      out += as<bool>(v) ? "true" : "false";
      return;
    case CodecKind::int64:
      appendInteger(out, as<int64_t>(v));
      return;
    case CodecKind::int32:
      appendInteger(out, as<int>(v));
      return;
    case CodecKind::float64:
      appendDouble(out, as<double>(v));
      return;
    case CodecKind::timestamp:
      out += '"';
      appendTimestamp(out, as<Timestamp>(v));
      out += '"';
      return;
    case CodecKind::bytes:
      out += '"';
      // The Base64 alphabet holds no character that JSON escapes, so the text goes between plain
      // quotes without appendQuoted.
      out += base64Encode(as<Bytes>(v).data);
      out += '"';
      return;
    case CodecKind::json:
      out += JSONCoding::dump(as<Json>(v));
      return;
    case CodecKind::enumeration:
      appendQuoted(out, c.enumTable->wire(enumIndex(v, c.size)));
      return;
    case CodecKind::record: {
      out += '{';
      bool first = true;
      // Fields go out in sorted key order, whatever order they were added in. TextReader guesses
      // the next key by this same order, so changing it here would cost that reader its shortcut.
      for (const uint32_t i : c.fieldsByKey) {
        const FieldRow& f = c.fields[i];
        const void* member = at(v, f.offset);
        const TypeCodec* codec = f.codec;
        // An optional field is unwrapped here and not left to the optional case below, because an
        // empty one must drop its key as well, while that case writes null.
        if (codec->kind == CodecKind::optional) {
          member = codec->value(member);
          if (!member) continue;
          codec = codec->element;
        }
        // The comma comes after the empty-field test, so fields left out at the start or in the
        // middle leave no stray comma behind.
        if (!first) out += ',';
        first = false;
        out += f.quotedKey;
        writeText(*codec, member, out);
      }
      out += '}';
      return;
    }
    case CodecKind::list: {
      out += '[';
      const size_t n = c.count(v);
      const char* data = static_cast<const char*>(c.data(v));
      // Elements are taken to lie one after another, so the element codec's size must be the true
      // distance between them.
      const size_t stride = c.element->size;
      for (size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        writeText(*c.element, data + i * stride, out);
      }
      out += ']';
      return;
    }
    case CodecKind::optional: {
      // Reached for optionals that are list elements, dictionary values or the top-level value.
      // Those have no key to leave out, so emptiness is written as null.
      const void* inner = c.value(v);
      if (inner)
        writeText(*c.element, inner, out);
      else
        out += "null";
      return;
    }
    case CodecKind::dictionary: {
      out += '{';
      DictionaryWriter w{c.element, &out};
      c.forEach(v, &w, [](void* context, const std::string& key, const void* value) {
        auto& writer = *static_cast<DictionaryWriter*>(context);
        if (!writer.first) *writer.out += ',';
        writer.first = false;
        appendQuoted(*writer.out, key);
        *writer.out += ':';
        writeText(*writer.element, value, *writer.out);
      });
      out += '}';
      return;
    }
  }
}

// ---- Writing trees ----

void writeTree(const TypeCodec& c, const void* v, Json& out);

struct DictionaryTreeWriter {
  const TypeCodec* element;
  Json* out;
};

// Fills out with the tree form of a value under the same rules as writeText: empty optional fields
// are left out, elsewhere they become null, and a number that is not finite throws.
void writeTree(const TypeCodec& c, const void* v, Json& out) {
  switch (c.kind) {
    case CodecKind::string:
      out = as<std::string>(v);
      return;
    case CodecKind::boolean:
      out = as<bool>(v);
      return;
    case CodecKind::int64:
      out = as<int64_t>(v);
      return;
    case CodecKind::int32:
      out = as<int>(v);
      return;
    case CodecKind::float64: {
      const double d = as<double>(v);
      if (!std::isfinite(d)) throw EncodeError("Unable to encode a non-finite number in JSON.");
      // The same bound as in the text form, so a whole double becomes an integer node and dumps
      // without a fraction.
      if (std::trunc(d) == d && std::fabs(d) < kTwoTo53)
        out = static_cast<int64_t>(d);
      else
        out = d;
      return;
    }
    case CodecKind::timestamp:
      out = formatTimestamp(as<Timestamp>(v));
      return;
    case CodecKind::bytes:
      out = base64Encode(as<Bytes>(v).data);
      return;
    case CodecKind::json:
      out = as<Json>(v);
      return;
    case CodecKind::enumeration:
      out = c.enumTable->wire(enumIndex(v, c.size));
      return;
    case CodecKind::record:
      out = Json::object();
      for (const FieldRow& f : c.fields) {
        const void* member = at(v, f.offset);
        const TypeCodec* codec = f.codec;
        if (codec->kind == CodecKind::optional) {
          member = codec->value(member);
          if (!member) continue;
          codec = codec->element;
        }
        // Indexing creates the member as null, and the nested call then fills it in place, so no
        // finished subtree is copied.
        writeTree(*codec, member, out[std::string(f.key)]);
      }
      return;
    case CodecKind::list: {
      out = Json::array();
      // The array is reached directly to reserve its room once. The reference from emplace_back is
      // used up by the nested call before the next element is added.
      auto& arr = out.get_ref<Json::array_t&>();
      const size_t n = c.count(v);
      arr.reserve(n);
      const char* data = static_cast<const char*>(c.data(v));
      for (size_t i = 0; i < n; ++i)
        writeTree(*c.element, data + i * c.element->size, arr.emplace_back());
      return;
    }
    case CodecKind::optional: {
      const void* inner = c.value(v);
      if (inner)
        writeTree(*c.element, inner, out);
      else
        out = nullptr;
      return;
    }
    case CodecKind::dictionary: {
      out = Json::object();
      DictionaryTreeWriter w{c.element, &out};
      c.forEach(v, &w, [](void* context, const std::string& key, const void* value) {
        auto& writer = *static_cast<DictionaryTreeWriter*>(context);
        writeTree(*writer.element, value, (*writer.out)[key]);
      });
      return;
    }
  }
}

// ---- Reading trees ----
// The reference reading: every rule and every error text lives here.

void readTree(const TypeCodec& c, const Json& in, void* out, DecodeContext& ctx);

void readInt64(const Json& in, int64_t& out, DecodeContext& ctx) {
  // The library counts unsigned values as integers too, so the second test is needed to keep this
  // branch to signed ones.
  if (in.is_number_integer() && !in.is_number_unsigned()) {
    out = in.get<int64_t>();
    return;
  }
  if (in.is_number_unsigned()) {
    const auto u = in.get<uint64_t>();
    // Values above the signed maximum would turn negative in the cast. 9223372036854775807 passes
    // and 9223372036854775808 is refused.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      ctx.dataCorrupted(fmt::format("Parsed JSON number <{}> does not fit in Int.", u));
    out = static_cast<int64_t>(u);
    return;
  }
  if (in.is_number_float()) {
    // A whole number written with a fraction ("3.0") is still that integer.
    const double d = in.get<double>();
    // The limits are -2^63 and 2^63. The lower one fits and is allowed, while the upper one is one
    // too large, hence >=. A fraction such as 2.5 is reported as not fitting, not as a wrong type.
    if (std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
      ctx.dataCorrupted(fmt::format("Parsed JSON number <{}> does not fit in Int.", d));
    out = static_cast<int64_t>(d);
    return;
  }
  ctx.typeMismatch("Int", in);
}

// Reads one tree node into the object at out, which must already be constructed. Each failure
// throws with the current path, and what was assigned before the throw stays, so a caller must not
// use the value after an error.
void readTree(const TypeCodec& c, const Json& in, void* out, DecodeContext& ctx) {
  switch (c.kind) {
    case CodecKind::string:
      if (!in.is_string()) ctx.typeMismatch(c.typeName, in);
      as<std::string>(out) = in.get_ref<const std::string&>();
      return;
    case CodecKind::boolean:
      if (!in.is_boolean()) ctx.typeMismatch(c.typeName, in);
      as<bool>(out) = in.get<bool>();
      return;
    case CodecKind::int64:
      readInt64(in, as<int64_t>(out), ctx);
      return;
    case CodecKind::int32: {
      int64_t wide = 0;
      // Read at full width first, so that a value such as 3000000000 gets the Int32 message and is
      // not cut down silently.
      readInt64(in, wide, ctx);
      if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        ctx.dataCorrupted(fmt::format("Parsed JSON number <{}> does not fit in Int32.", wide));
      as<int>(out) = static_cast<int>(wide);
      return;
    }
    case CodecKind::float64:
      if (!in.is_number()) ctx.typeMismatch(c.typeName, in);
      as<double>(out) = in.get<double>();
      return;
    case CodecKind::timestamp: {
      if (!in.is_string()) ctx.typeMismatch(c.typeName, in);
      const auto& text = in.get_ref<const std::string&>();
      const auto t = parseTimestamp(text);
      // The node has the right type but unusable content, so this is corrupted data and not a type
      // mismatch.
      if (!t) ctx.dataCorrupted(timestampDecodeMessage(text));
      as<Timestamp>(out) = *t;
      return;
    }
    case CodecKind::bytes: {
      if (!in.is_string()) ctx.typeMismatch(c.typeName, in);
      auto decoded = base64Decode(in.get_ref<const std::string&>());
      if (!decoded) ctx.dataCorrupted("Encountered Data is not valid Base64.");
      as<Bytes>(out).data = std::move(*decoded);
      return;
    }
    case CodecKind::json:
      as<Json>(out) = in;
      return;
    case CodecKind::enumeration: {
      if (!in.is_string()) ctx.typeMismatch(c.typeName, in);
      const auto& s = in.get_ref<const std::string&>();
      const auto found = c.enumTable->find(s);
      if (!found)
        ctx.dataCorrupted("Cannot initialize " + c.typeName + " from invalid String value " + s);
      setEnumIndex(out, c.size, *found);
      return;
    }
    case CodecKind::record:
      // A record without fields takes any node, even one that is not an object, and stores
      // nothing.
      if (c.acceptsAnything) return;
      if (!in.is_object()) ctx.typeMismatch(c.typeName, in);
      // The loop runs over the declared fields and not over the input, so unknown keys in the
      // object are ignored.
      for (const FieldRow& f : c.fields) {
        void* member = at(out, f.offset);
        const auto it = in.find(f.key);
        if (f.codec->kind == CodecKind::optional) {
          // A missing key and an explicit null mean the same for an optional. The reset matters
          // when out already held a value, which would otherwise survive.
          if (it == in.end() || it->is_null()) {
            f.codec->reset(member);
            continue;
          }
          ctx.push(CodingKey::named(std::string(f.key)));
          readTree(*f.codec->element, *it, f.codec->emplace(member), ctx);
          ctx.pop();
        } else {
          // A missing key and a null are separate errors. Both are raised before the push because
          // they add the key to the path themselves.
          if (it == in.end()) ctx.keyNotFound(f.key);
          if (it->is_null()) ctx.valueNotFound(f.codec->typeName, f.key);
          ctx.push(CodingKey::named(std::string(f.key)));
          readTree(*f.codec, *it, member, ctx);
          ctx.pop();
        }
      }
      return;
    case CodecKind::list: {
      if (!in.is_array()) ctx.typeMismatch(c.typeName, in);
      const auto& arr = in.get_ref<const Json::array_t&>();
      // The list gets its final length at once, so the data pointer taken here stays good for the
      // whole loop.
      char* data = static_cast<char*>(c.resize(out, arr.size()));
      const TypeCodec& e = *c.element;
      for (size_t i = 0; i < arr.size(); ++i) {
        ctx.push(CodingKey::position(static_cast<int64_t>(i)));
        // Tested before the nested read, which would report a type mismatch instead. The rule also
        // covers Json elements, though a Json value could hold null.
        if (e.kind != CodecKind::optional && arr[i].is_null()) ctx.valueNotFound(e.typeName, {});
        readTree(e, arr[i], data + i * e.size, ctx);
        ctx.pop();
      }
      return;
    }
    case CodecKind::optional:
      if (in.is_null()) {
        c.reset(out);
        return;
      }
      readTree(*c.element, in, c.emplace(out), ctx);
      return;
    case CodecKind::dictionary: {
      if (!in.is_object()) ctx.typeMismatch(c.typeName, in);
      // Entries from an earlier value are dropped first; otherwise old keys would mix with the new
      // ones.
      c.reset(out);
      for (const auto& [k, e] : in.items()) {
        ctx.push(CodingKey::named(k));
        // Null is refused for every element kind here, optional ones included.
        if (e.is_null()) ctx.valueNotFound(c.element->typeName, {});
        bool added = false;
        // Keys are already unique within a tree object, so whether the entry was new needs no test
        // here, unlike in the text reader.
        readTree(*c.element, e, c.insert(out, std::string(k), added), ctx);
        ctx.pop();
      }
      return;
    }
  }
}

// ---- Reading text ----
// The fast path: reads the bytes straight into the value. It takes only
// documents it reads exactly as the tree reading would, and answers false for
// anything else (malformed text, a wrong type, a missing key, a repeated key,
// unusual numbers); the caller then reads the tree, which also words the error.

class TextReader {
 public:
  // Keeps bare pointers into the text, which must stay alive and unchanged while the reader works.
  explicit TextReader(std::string_view bytes)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // Returns true only when the whole text was used. On false, out may be partly filled, so the
  // caller must read it again or discard it.
  bool document(const TypeCodec& c, void* out) {
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) return false;  // a byte-order mark
    ws();
    if (!value(c, out)) return false;
    ws();
    return p_ == end_;
  }

 private:
  // Bounds the recursion of skip, and with it the stack that unknown or free-form content can use.
  // Deeper text is declined and left to the tree reading.
  static constexpr int kMaxDepth = 200;

  void ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool consume(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  // Does not look at what follows the word. In "trueX" the word matches and the X then fails the
  // caller's test for a comma, a bracket or the end.
  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }
  // One letter is enough to choose the branch, since no other JSON value starts with n. Where null
  // is acceptable, the full word is still checked by literal.
  bool atNull() const { return p_ != end_ && *p_ == 'n'; }
  bool startsWith(std::string_view text) const {
    return static_cast<size_t>(end_ - p_) >= text.size() &&
           std::memcmp(p_, text.data(), text.size()) == 0;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The position moves only after all four digits have proved valid.
  bool hex4(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(p_[i]);
      if (d < 0) return false;
      out = (out << 4) | static_cast<uint32_t>(d);
    }
    p_ += 4;
    return true;
  }
  // Takes a code point that is not a surrogate and is at most U+10FFFF, which the caller's checks
  // ensure. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
  static void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Whether none of the eight bytes in `w` ends a plain run of a string: a
  // quote, a backslash, a byte below 0x20 or one from 0x80 up. Exact: each
  // test below finds such a byte whenever there is one.
  static bool plainBytes(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    // Subtracting one from a zero byte borrows and sets its high bit. The mask ~v drops bytes
    // whose high bit was set to begin with.
    const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    // The same borrow with 0x20: for 0x1f the difference is 0xff and the high bit shows. A borrow
    // can also mark the byte above it, but only when a real match lies below, so the test against
    // zero stays exact.
    const uint64_t below20 = (w - kOnes * 0x20) & ~w & kHigh;
    // XOR with a repeated character turns each matching byte into zero, which brings the quote and
    // backslash tests down to hasZero.
    return ((w & kHigh) | below20 | hasZero(w ^ (kOnes * '"')) | hasZero(w ^ (kOnes * '\\'))) == 0;
  }

  // Reads a string literal. Without escapes the text is a view of the input;
  // with escapes it is decoded into `buffer`.
  bool string(std::string_view& text, std::string& buffer) {
    if (!consume('"')) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const auto* e = reinterpret_cast<const unsigned char*>(end_);
    // First byte not yet copied into the buffer. It matters only once an escape has been met.
    const auto* run = s;
    bool escaped = false;
    while (true) {
      // Eight bytes at a time while none is a quote, a backslash, a control
      // character or part of a multi-byte character.
      while (e - s >= 8) {
        uint64_t w = 0;
        std::memcpy(&w, s, sizeof w);
        // The stopping byte lies somewhere in these eight. The code below takes one character at a
        // time, and the block test is tried again after each.
        if (!plainBytes(w)) break;
        s += 8;
      }
      if (s == e) return false;
      const unsigned char b = *s;
      if (b == '"') break;
      if (b < 0x20) return false;
      if (b < 0x80 && b != '\\') {
        ++s;
        continue;
      }
      if (b >= 0x80) {
        // Malformed UTF-8 makes the reader decline, so that the tree reading decides what happens
        // to it.
        const size_t len = utf8SequenceLength(s, 0, static_cast<size_t>(e - s));
        if (len == 0) return false;
        s += len;
        continue;
      }
      // An escape.
      if (!escaped) {
        // The buffer is cleared at the first escape only, so a string without escapes leaves its
        // earlier content untouched.
        buffer.clear();
        escaped = true;
      }
      buffer.append(reinterpret_cast<const char*>(run), static_cast<size_t>(s - run));
      ++s;
      if (s == e) return false;
      const char k = static_cast<char>(*s++);
      switch (k) {
        case '"':
          buffer += '"';
          break;
        case '\\':
          buffer += '\\';
          break;
        case '/':
          buffer += '/';
          break;
        case 'b':
          buffer += '\b';
          break;
        case 'f':
          buffer += '\f';
          break;
        case 'n':
          buffer += '\n';
          break;
        case 'r':
          buffer += '\r';
          break;
        case 't':
          buffer += '\t';
          break;
        case 'u': {
          // The helpers for hexadecimal digits and single characters work on the member position,
          // so it is lent the local one here and handed back after the code point is complete.
          p_ = reinterpret_cast<const char*>(s);
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          // A low surrogate with no high one before it is not a character. The check after the
          // pair is read declines the opposite case.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (!consume('\\') || !consume('u') || !hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(buffer, cp);
          s = reinterpret_cast<const unsigned char*>(p_);
          break;
        }
        default:
          return false;
      }
      run = s;
    }
    if (escaped) {
      buffer.append(reinterpret_cast<const char*>(run), static_cast<size_t>(s - run));
      // This view ends with the next change to the buffer, so a caller must use or copy the text
      // before reading another string into it.
      text = buffer;
    } else {
      text = std::string_view(p_, static_cast<size_t>(reinterpret_cast<const char*>(s) - p_));
    }
    p_ = reinterpret_cast<const char*>(s) + 1;
    return true;
  }

  // Copies the text, since the view may point into the scratch buffer that the next string reuses.
  bool stringInto(std::string& out) {
    std::string_view text;
    if (!string(text, scratch_)) return false;
    out.assign(text.data(), text.size());
    return true;
  }

  // Scans a number; `integral` tells whether it has neither fraction nor exponent.
  bool number(std::string_view& token, bool& integral) {
    const char* start = p_;
    consume('-');
    if (p_ == end_) return false;
    // A leading zero ends the whole part. In "01" the scan stops before the 1, and the caller then
    // declines because no separator follows.
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return false;
    }
    integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    token = std::string_view(start, static_cast<size_t>(p_ - start));
    return true;
  }

  bool int64(int64_t& out) {
    std::string_view token;
    bool integral = false;
    // Forms such as 3.0 or 1e2 are declined even when whole; the tree reading accepts them and
    // applies the range rule.
    if (!number(token, integral) || !integral) return false;
    // A number too large for 64 bits gives an error code, so it is declined and reported by the
    // tree reading with its own message.
    const auto r = std::from_chars(token.data(), token.data() + token.size(), out);
    return r.ec == std::errc{} && r.ptr == token.data() + token.size();
  }

  bool float64(double& out) {
    std::string_view token;
    bool integral = false;
    if (!number(token, integral)) return false;
    // A whole number is read as an integer and then converted, as a tree's integer node would be.
    // Read directly as a double, "-0" would become negative zero, while here it is 0.
    if (integral) {
      int64_t whole = 0;
      const auto r = std::from_chars(token.data(), token.data() + token.size(), whole);
      if (r.ec != std::errc{} || r.ptr != token.data() + token.size()) return false;
      out = static_cast<double>(whole);
      return true;
    }
    const auto r = std::from_chars(token.data(), token.data() + token.size(), out);
    return r.ec == std::errc{} && r.ptr == token.data() + token.size() && std::isfinite(out);
  }

  // Skips any value, checking that it is well formed.
  bool skip(int depth) {
    // The depth counts levels from where the skip began, not from the top of the document.
    if (depth > kMaxDepth || p_ == end_) return false;
    switch (*p_) {
      case '{': {
        ++p_;
        ws();
        if (consume('}')) return true;
        while (true) {
          std::string_view key;
          // The key is checked but not kept, so it can share the scratch buffer with every other
          // string skipped.
          if (!string(key, scratch_)) return false;
          ws();
          if (!consume(':')) return false;
          ws();
          if (!skip(depth + 1)) return false;
          ws();
          if (consume('}')) return true;
          if (!consume(',')) return false;
          ws();
        }
      }
      case '[': {
        ++p_;
        ws();
        if (consume(']')) return true;
        while (true) {
          if (!skip(depth + 1)) return false;
          ws();
          if (consume(']')) return true;
          if (!consume(',')) return false;
          ws();
        }
      }
      case '"': {
        std::string_view text;
        return string(text, scratch_);
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default: {
        std::string_view token;
        bool integral = false;
        return number(token, integral);
      }
    }
  }

  bool record(const TypeCodec& c, void* out) {
    // Any well-formed value will do for a record without fields; it is stepped over and nothing is
    // stored.
    if (c.acceptsAnything) return skip(0);
    const size_t n = c.fields.size();
    // The marks below are a fixed array on the stack, so larger records are left to the tree
    // reading.
    if (n > 256) return false;
    bool seen[256];
    std::fill_n(seen, n, false);
    if (!consume('{')) return false;
    ws();
    if (!consume('}')) {
      // Place in sorted key order of the field expected next. It only speeds up the search; a
      // wrong guess falls back to the full lookup.
      size_t hint = 0;
      std::string keyBuffer;
      while (true) {
        // Keys usually come in sorted order, as this coder writes them: the
        // next one is first looked for as this coder writes it, quotes and
        // colon included, in place of reading it.
        size_t found = n;
        // The stored text already ends in the colon, so a match takes key and colon in one step. A
        // blank before the colon or an escape within the key leads to the slower branch.
        if (hint < n && startsWith(c.fields[c.fieldsByKey[hint]].quotedKey)) {
          p_ += c.fields[c.fieldsByKey[hint]].quotedKey.size();
          found = c.fieldsByKey[hint++];
        } else {
          std::string_view key;
          if (!string(key, keyBuffer)) return false;
          ws();
          if (!consume(':')) return false;
          if (hint < n && c.fields[c.fieldsByKey[hint]].key == key) {
            found = c.fieldsByKey[hint++];
          } else {
            // Needed when keys come out of order or optional ones were left out. With sorted
            // fields a, b, c and text holding a and c, the guess after a is b; the search finds c
            // at place 2 and the guess moves to 3.
            const auto it = std::lower_bound(
                c.fieldsByKey.begin(), c.fieldsByKey.end(), key,
                [&](uint32_t i, std::string_view k) { return c.fields[i].key < k; });
            if (it != c.fieldsByKey.end() && c.fields[*it].key == key) {
              found = *it;
              hint = static_cast<size_t>(it - c.fieldsByKey.begin()) + 1;
            }
          }
        }
        ws();
        // Here n means the key belongs to no field. Its value must still be well formed to be
        // stepped over.
        if (found == n) {
          if (!skip(1)) return false;
        } else {
          // A repeated key is declined before the second value overwrites the first, so the
          // parser's rule for duplicates decides.
          if (seen[found]) return false;
          seen[found] = true;
          const FieldRow& f = c.fields[found];
          void* member = at(out, f.offset);
          if (f.codec->kind == CodecKind::optional) {
            // Handled here because the nested read is given the inner codec, for which null would
            // be a wrong value.
            if (atNull()) {
              if (!literal("null")) return false;
              f.codec->reset(member);
            } else if (!value(*f.codec->element, f.codec->emplace(member))) {
              return false;
            }
          } else if (atNull() || !value(*f.codec, member)) {
            return false;
          }
        }
        ws();
        if (consume('}')) break;
        if (!consume(',')) return false;
        ws();
      }
    }
    // Settles the fields that did not appear. A missing required one declines the document, and a
    // missing optional one is emptied so that no earlier content stays.
    for (size_t i = 0; i < n; ++i) {
      if (seen[i]) continue;
      const FieldRow& f = c.fields[i];
      if (f.codec->kind != CodecKind::optional) return false;
      f.codec->reset(at(out, f.offset));
    }
    return true;
  }

  // Reads one value at the current position, with leading blanks already skipped by the caller.
  // After a false return both the position and the target are left wherever the failure came.
  bool value(const TypeCodec& c, void* out) {
    if (p_ == end_) return false;
    switch (c.kind) {
      case CodecKind::string:
        return stringInto(as<std::string>(out));
      case CodecKind::boolean:
        if (*p_ == 't' && literal("true")) {
          as<bool>(out) = true;
          return true;
        }
        if (*p_ == 'f' && literal("false")) {
          as<bool>(out) = false;
          return true;
        }
        return false;
      case CodecKind::int64:
        return int64(as<int64_t>(out));
      case CodecKind::int32: {
        int64_t wide = 0;
        // Range is checked before the cast, so a value too large for int declines and is not cut
        // down.
        if (!int64(wide) || wide < std::numeric_limits<int>::min() ||
            wide > std::numeric_limits<int>::max())
          return false;
        as<int>(out) = static_cast<int>(wide);
        return true;
      }
      case CodecKind::float64:
        return float64(as<double>(out));
      case CodecKind::timestamp: {
        std::string_view text;
        if (!string(text, scratch_)) return false;
        const auto t = parseTimestamp(text);
        if (!t) return false;
        as<Timestamp>(out) = *t;
        return true;
      }
      case CodecKind::bytes: {
        std::string_view text;
        if (!string(text, scratch_)) return false;
        auto decoded = base64Decode(text);
        if (!decoded) return false;
        as<Bytes>(out).data = std::move(*decoded);
        return true;
      }
      case CodecKind::json: {
        const char* start = p_;
        // Finds where the value ends and limits its depth, so that the library then parses exactly
        // this stretch of the text.
        if (!skip(1)) return false;
        try {
          as<Json>(out) = Json::parse(start, p_);
        } catch (const Json::parse_error&) {
          return false;
        }
        return true;
      }
      case CodecKind::enumeration: {
        std::string_view text;
        if (!string(text, scratch_)) return false;
        const auto found = c.enumTable->find(text);
        if (!found) return false;
        setEnumIndex(out, c.size, *found);
        return true;
      }
      case CodecKind::record:
        return record(c, out);
      case CodecKind::list: {
        if (!consume('[')) return false;
        // The length is not known ahead in text, so the list starts empty and grows by one element
        // at a time.
        c.resize(out, 0);
        ws();
        if (consume(']')) return true;
        const TypeCodec& e = *c.element;
        while (true) {
          if (atNull()) {
            if (e.kind != CodecKind::optional || !literal("null")) return false;
            // A null adds an element and reads nothing into it, leaving the optional as append
            // made it.
            c.append(out);
          } else if (!value(e, c.append(out))) {
            return false;
          }
          ws();
          if (consume(']')) return true;
          if (!consume(',')) return false;
          ws();
        }
      }
      case CodecKind::optional:
        if (atNull()) {
          if (!literal("null")) return false;
          c.reset(out);
          return true;
        }
        return value(*c.element, c.emplace(out));
      case CodecKind::dictionary: {
        if (!consume('{')) return false;
        c.reset(out);
        ws();
        if (consume('}')) return true;
        while (true) {
          std::string_view keyText;
          if (!string(keyText, scratch_)) return false;
          // A copy is needed, because the view may point into the scratch buffer and reading the
          // value can overwrite that.
          std::string key(keyText);
          ws();
          if (!consume(':')) return false;
          ws();
          if (atNull()) return false;
          bool added = false;
          void* slot = c.insert(out, std::move(key), added);
          // An entry that was already there means a repeated key. The reader declines before
          // touching its value.
          if (!added || !value(*c.element, slot)) return false;
          ws();
          if (consume('}')) return true;
          if (!consume(',')) return false;
          ws();
        }
      }
    }
    return false;
  }

  // The next byte to read; it stays at or before end_, and each read compares the two first.
  const char* p_;
  const char* end_;
  // Shared by the string reads of this reader and holds one decoded text at a time. A view into it
  // must not be kept across another read.
  std::string scratch_;
};

// ---- Hashing ----

struct DictionaryHasher {
  const TypeCodec* element;
  size_t* seed;
};

}  // namespace

// Folds a value into the seed in the same order as its parts are laid out in the codec. Equal
// values must produce equal hashes, so anything that equality treats as the same has to be brought
// to one form first.
void hashInto(const TypeCodec& c, const void* v, size_t& seed) {
  switch (c.kind) {
    case CodecKind::string:
      hashCombine(seed, std::hash<std::string>{}(as<std::string>(v)));
      return;
    case CodecKind::boolean:
      hashCombine(seed, as<bool>(v) ? 1 : 0);
      return;
    case CodecKind::int64:
      hashCombine(seed, std::hash<int64_t>{}(as<int64_t>(v)));
      return;
    case CodecKind::int32:
      hashCombine(seed, std::hash<int>{}(as<int>(v)));
      return;
    case CodecKind::float64: {
      const double d = as<double>(v);
      // Negative and positive zero compare equal, so both are hashed as 0.0.
      hashCombine(seed, std::hash<double>{}(d == 0.0 ? 0.0 : d));
      return;
    }
    case CodecKind::timestamp:
      hashCombine(seed, std::hash<int64_t>{}(as<Timestamp>(v).ms));
      return;
    case CodecKind::bytes:
      hashCombine(seed, std::hash<std::string>{}(as<Bytes>(v).data));
      return;
    case CodecKind::json:
      hashCombine(seed, std::hash<Json>{}(as<Json>(v)));
      return;
    case CodecKind::enumeration:
      hashCombine(seed, std::hash<std::string>{}(c.enumTable->wire(enumIndex(v, c.size))));
      return;
    case CodecKind::record:
      for (const FieldRow& f : c.fields) hashInto(*f.codec, at(v, f.offset), seed);
      return;
    case CodecKind::list: {
      const size_t n = c.count(v);
      // The length goes in first, so lists nested with the same elements but split differently,
      // such as [[1],[2]] and [[1,2],[]], feed different sequences.
      hashCombine(seed, n);
      const char* data = static_cast<const char*>(c.data(v));
      for (size_t i = 0; i < n; ++i) hashInto(*c.element, data + i * c.element->size, seed);
      return;
    }
    case CodecKind::optional: {
      const void* inner = c.value(v);
      // The flag records presence by itself. Without it, two neighbouring optionals holding (none,
      // 5) and (5, none) would feed the same sequence.
      hashCombine(seed, inner ? 1 : 0);
      if (inner) hashInto(*c.element, inner, seed);
      return;
    }
    case CodecKind::dictionary: {
      hashCombine(seed, c.count(v));
      DictionaryHasher h{c.element, &seed};
      // Entries are mixed in as they are visited, so equal dictionaries hash alike only if forEach
      // visits them in the same order.
      c.forEach(v, &h, [](void* context, const std::string& key, const void* value) {
        auto& hasher = *static_cast<DictionaryHasher*>(context);
        hashCombine(*hasher.seed, std::hash<std::string>{}(key));
        hashInto(*hasher.element, value, *hasher.seed);
      });
      return;
    }
  }
}

// If a number cannot be encoded, the exception passes through and the partial text goes with the
// local string.
std::string encodeText(const TypeCodec& codec, const void* value) {
  std::string out;
  out.reserve(256);
  writeText(codec, value, out);
  return out;
}

void encodeTree(const TypeCodec& codec, const void* value, Json& out) {
  writeTree(codec, value, out);
}

void decodeTree(const TypeCodec& codec, const Json& in, void* out) {
  // A fresh context for each decode, so error paths start at the value given here.
  DecodeContext ctx;
  readTree(codec, in, out, ctx);
}

void decodeText(const TypeCodec& codec, std::string_view bytes, void* out) {
  {
    // The inner block ends the reader, and its buffer, before the tree is built.
    TextReader reader(bytes);
    if (reader.document(codec, out)) return;
  }
  // The tree reading assigns every part of the value it reads (records set each
  // field or reset it, containers start empty), so what the fast path left
  // behind does not show.
  const Json tree = JSONCoding::parse(bytes);
  decodeTree(codec, tree, out);
}

// ---- Tables ----

EnumTable::EnumTable(std::string_view typeName, std::initializer_list<std::string_view> wires)
    : typeName_(typeName), wires_(wires.begin(), wires.end()) {
  // Has to run after the wires are in place, since it sorts positions by their text.
  index();
}

EnumTable::EnumTable(std::string_view typeName, CaseList cases) : typeName_(typeName) {
  // Each name becomes its snake case wire text, and its place in the list becomes the case's
  // value. Reordering the list would change which enumerator a text decodes to.
  for (const auto& name : splitCaseList(cases.text)) wires_.push_back(snakeCase(name));
  index();
}

// Sorts positions and leaves the wires where they are, because a wire's position is the case value
// that enumIndex and setEnumIndex use.
void EnumTable::index() {
  sorted_.resize(wires_.size());
  for (size_t i = 0; i < wires_.size(); ++i) sorted_[i] = static_cast<uint32_t>(i);
  std::sort(sorted_.begin(), sorted_.end(),
            [&](uint32_t a, uint32_t b) { return wires_[a] < wires_[b]; });
}

std::optional<size_t> EnumTable::find(std::string_view text) const {
  // A short table is looked through, which mostly compares lengths alone.
  constexpr size_t kLookedThrough = 16;
  if (wires_.size() <= kLookedThrough) {
    for (size_t i = 0; i < wires_.size(); ++i)
      if (wires_[i].size() == text.size() && wires_[i] == text) return i;
    return std::nullopt;
  }
  // Finds the first wire not less than the text, which may be a different one or the end, so both
  // are tested before the position is returned.
  const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), text,
                                   [&](uint32_t i, std::string_view t) { return wires_[i] < t; });
  if (it == sorted_.end() || wires_[*it] != text) return std::nullopt;
  return *it;
}

// Starts a record with no fields. Fields are added next, and finishRecord must come last, because
// writing and text reading rely on the sorted index it builds.
TypeCodec makeRecordCodec(std::string_view typeName, size_t size) {
  TypeCodec c;
  c.kind = CodecKind::record;
  c.typeName = std::string(typeName);
  c.size = size;
  return c;
}

void addField(TypeCodec& record, std::string_view key, size_t offset, const TypeCodec& codec) {
  // The key is escaped once, here, in the form it has in the output: id becomes "id": with the
  // quotes and colon. Writing a record then only appends it, and the text reader compares against
  // it.
  std::string quoted;
  appendQuoted(quoted, key);
  quoted += ':';
  // The field keeps the address of its codec, so that codec must live as long as the record's.
  record.fields.push_back(FieldRow{key, offset, &codec, std::move(quoted), {}});
}

// Finds the field by its offset in the record, so it has to come after the addField for that
// member. A wrong offset or a second note throws.
void describeField(TypeCodec& record, size_t offset, std::string_view description) {
  const auto field = std::find_if(record.fields.begin(), record.fields.end(),
                                  [&](const FieldRow& f) { return f.offset == offset; });
  if (field == record.fields.end())
    throw std::logic_error(record.typeName + ": a note on a member that is not a field");
  if (!field->description.empty())
    throw std::logic_error(record.typeName + "." + std::string(field->key) + " has two notes");
  field->description = description;
}

void finishRecord(TypeCodec& record) {
  // An empty field list switches the record to taking any value, which both readers test before
  // anything else.
  record.acceptsAnything = record.fields.empty();
  record.fieldsByKey.resize(record.fields.size());
  for (size_t i = 0; i < record.fields.size(); ++i)
    record.fieldsByKey[i] = static_cast<uint32_t>(i);
  // The order must be the plain comparison of keys that the text reader's binary search uses, or
  // fields would be missed there.
  std::sort(record.fieldsByKey.begin(), record.fieldsByKey.end(),
            [&](uint32_t a, uint32_t b) { return record.fields[a].key < record.fields[b].key; });
  // After sorting, equal keys stand next to each other, so comparing neighbours finds a duplicate.
  // Left in, only one of the two fields could be matched by the text reader.
  for (size_t i = 1; i < record.fieldsByKey.size(); ++i) {
    const auto& key = record.fields[record.fieldsByKey[i]].key;
    if (key == record.fields[record.fieldsByKey[i - 1]].key)
      throw std::logic_error(
          fmt::format("Record {} declares the key {} twice.", record.typeName, key));
  }
}

// Keeps the table's address, so the table must outlive the codec. Resetting does nothing, so an
// enumeration keeps the value it has.
TypeCodec makeEnumCodec(const EnumTable& table, size_t size) {
  TypeCodec c;
  c.kind = CodecKind::enumeration;
  c.typeName = table.typeName();
  c.size = size;
  c.enumTable = &table;
  c.reset = [](void*) {};
  return c;
}

// Sets only what is common to all lists. The functions for count, data, resize and append depend
// on the container's type and must be filled in before the codec is used.
TypeCodec makeListCodec(const TypeCodec& element, size_t size) {
  TypeCodec c;
  c.kind = CodecKind::list;
  // An optional's codec carries the name of its inner type alone, so the wrapper is spelled out
  // here: optional integers give Array<Optional<Int>>.
  c.typeName = element.kind == CodecKind::optional
                   ? "Array<Optional<" + element.element->typeName + ">>"
                   : "Array<" + element.typeName + ">";
  c.size = size;
  c.element = &element;
  return c;
}

// Takes over the inner type's name, so an error about an optional field names the type that was
// expected in it. The value, reset and emplace functions are still to be set.
TypeCodec makeOptionalCodec(const TypeCodec& element, size_t size) {
  TypeCodec c;
  c.kind = CodecKind::optional;
  c.typeName = element.typeName;
  c.size = size;
  c.element = &element;
  return c;
}

// Leaves the functions that visit, insert, count and reset to be set for the real container, as
// makeListCodec does for lists.
TypeCodec makeDictionaryCodec(const TypeCodec& element, size_t size) {
  TypeCodec c;
  c.kind = CodecKind::dictionary;
  c.typeName = "Dictionary<String, " + element.typeName + ">";
  c.size = size;
  c.element = &element;
  return c;
}

namespace {

// The size is that of the C++ type, since lists use it as the distance between elements.
template <class T>
TypeCodec scalarCodec(CodecKind kind, std::string_view typeName) {
  TypeCodec c;
  c.kind = kind;
  c.typeName = std::string(typeName);
  c.size = sizeof(T);
  c.reset = &resetValue<T>;
  return c;
}

}  // namespace

// The codec is built on the first call and then shared. Others may keep its address because a
// function's static object stays in one place.
template <>
const TypeCodec& codecOf<std::string>() {
  static const NoDestructor<TypeCodec> c(scalarCodec<std::string>(CodecKind::string, "String"));
  return *c;
}
template <>
const TypeCodec& codecOf<bool>() {
  static const NoDestructor<TypeCodec> c(scalarCodec<bool>(CodecKind::boolean, "Bool"));
  return *c;
}
template <>
const TypeCodec& codecOf<int64_t>() {
  static const NoDestructor<TypeCodec> c(scalarCodec<int64_t>(CodecKind::int64, "Int"));
  return *c;
}
// Named Int like the 64-bit codec, so type mismatches read alike; only the range error in readTree
// mentions Int32.
template <>
const TypeCodec& codecOf<int>() {
  static const NoDestructor<TypeCodec> c(scalarCodec<int>(CodecKind::int32, "Int"));
  return *c;
}
template <>
const TypeCodec& codecOf<double>() {
  static const NoDestructor<TypeCodec> c(scalarCodec<double>(CodecKind::float64, "Double"));
  return *c;
}
template <>
const TypeCodec& codecOf<Timestamp>() {
  static const NoDestructor<TypeCodec> c(scalarCodec<Timestamp>(CodecKind::timestamp, "Date"));
  return *c;
}
template <>
const TypeCodec& codecOf<Bytes>() {
  static const NoDestructor<TypeCodec> c(scalarCodec<Bytes>(CodecKind::bytes, "Data"));
  return *c;
}
template <>
const TypeCodec& codecOf<Json>() {
  static const NoDestructor<TypeCodec> c(scalarCodec<Json>(CodecKind::json, "JSON"));
  return *c;
}

// Every capital gets its own underscore: inReview becomes in_review, but idURL becomes id_u_r_l. A
// capital at the start gives a leading underscore.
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

// Trims spaces and line feeds only; other blanks would stay in the name.
std::vector<std::string> splitCaseList(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  // The start can equal the length after a trailing comma or for an empty list. That last pass
  // sees an empty item, which is dropped, and moves the start past the end.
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

}  // namespace coding

namespace JSONCoding {

// Compact output. With the replace handler, invalid UTF-8 becomes U+FFFD, where the library's
// default would throw.
std::string dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpPretty(const Json& j, int indent) {
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Counts brackets outside strings without checking the text otherwise: [[1],{}] gives 2. Once the
// limit is passed the scan stops, so the result is then limit + 1 and not the true depth.
int nestingDepth(std::string_view text, int limit) {
  const char* p = text.data();
  const char* const end = p + text.size();
  int depth = 0;
  int deepest = 0;
  while (p != end) {
    switch (*p++) {
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        // A surplus closing bracket is ignored here, so the depth cannot go negative and hide
        // later nesting. Rejecting such text is the parser's work.
        if (depth > 0) --depth;
        break;
      case '"':
        // A quote closes the string unless an odd run of backslashes escapes it;
        // the opening quote stops the run, so it never reaches outside the string.
        for (;;) {
          const auto* quote =
              static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
          // An unclosed string runs to the end, so no bracket after it can count.
          if (!quote) return deepest;
          const char* q = quote;
          while (q != p && q[-1] == '\\') --q;
          p = quote + 1;
          // One backslash before the quote is odd, so the quote is escaped and the search goes on.
          // Two form an escaped backslash, and the quote closes the string.
          if ((quote - q) % 2 == 0) break;
        }
        break;
      default:
        break;
    }
  }
  return deepest;
}

Json parse(std::string_view bytes) {
  // Comes before the parse, so text nested too deeply is refused without building any of its tree.
  if (nestingDepth(bytes) > kMaxDepth) {
    throw DecodeError(DecodeErrorKind::dataCorrupted, {}, {},
                      fmt::format("The given data was nested deeper than {} levels.", kMaxDepth));
  }
  try {
    return Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::parse_error& e) {
    // The library's error is replaced by one with an empty path, so callers meet the same error
    // type for bad text as for bad values.
    throw DecodeError(DecodeErrorKind::dataCorrupted, {}, {}, "The given data was not valid JSON.");
  }
}

std::optional<Json> tryParse(std::string_view bytes) {
  if (nestingDepth(bytes) > kMaxDepth) return std::nullopt;
  // With exceptions off the library reports a failure as a discarded value. The text null is
  // different: it parses well and comes back as a Json null, not as none.
  Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace JSONCoding
}  // namespace larkwell
