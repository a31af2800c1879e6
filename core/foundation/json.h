#pragma once
// The one JSON coding of the framework. Every wire record, stored document and
// JSON file goes through it, so its rules are part of every external format:
//
// - Objects are nlohmann::json's sorted maps, so keys come out in byte order and
//   the same value always gives the same bytes. Output is compact UTF-8, "/" is
//   never escaped and non-ASCII text is written as is.
// - A record declares its fields once (LW_RECORD); that list drives encoding,
//   decoding, equality and hashing.
// - An absent std::optional field is left out, never written as null; a missing
//   or null key reads as absent. A required field must be present and not null.
// - Keys a record does not declare are ignored.
// - Enumerations travel as their wire strings, declared once per enum (LW_ENUM,
//   LW_ENUM_STRINGS); an unknown string is a decoding error.
// - A finite whole-number double below 2^53 is written without a fraction; a
//   non-finite double is an encoding error.
// - Times are Timestamp, written as "2026-11-24T09:30:00.000Z".
// - Invalid UTF-8: the reader refuses it (the document is not valid JSON), and the
//   writer replaces each invalid byte with U+FFFD, so text that came from outside
//   (for example a child process's output) can always be written.
//
// Decoding errors carry their kind, the coding path and the expected type name so
// callers can build exact messages.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/timestamp.h"

namespace larkwell {

using Json = nlohmann::json;

// One step of a coding path: an object key, or a position in a list.
struct CodingKey {
  std::string key;
  std::optional<int64_t> index;

  static CodingKey named(std::string k) { return CodingKey{std::move(k), std::nullopt}; }
  static CodingKey position(int64_t i) { return CodingKey{std::to_string(i), i}; }
  bool operator==(const CodingKey&) const = default;
};
using CodingPath = std::vector<CodingKey>;

// "targets.[1].accountId"; empty for the top level.
std::string codingPathText(const CodingPath& path);

enum class DecodeErrorKind {
  typeMismatch,   // the JSON value has the wrong kind
  valueNotFound,  // null where a value is required
  keyNotFound,    // a required key is missing; the path ends with the missing key
  dataCorrupted,  // not JSON, an unknown enumeration string, a malformed timestamp
};

class DecodeError : public std::runtime_error {
 public:
  DecodeError(DecodeErrorKind kind, CodingPath path, std::string expectedType,
              std::string description);

  DecodeErrorKind kind() const { return kind_; }
  const CodingPath& path() const { return path_; }
  const std::string& expectedType() const { return expectedType_; }
  const std::string& description() const { return description_; }

 private:
  DecodeErrorKind kind_;
  CodingPath path_;
  std::string expectedType_;
  std::string description_;
};

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Base64 bytes, written as Base64 text.
struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

namespace coding {

// Where a decode is: the path from the top-level value to the current one.
class DecodeContext {
 public:
  void push(CodingKey k) { path_.push_back(std::move(k)); }
  void pop() { path_.pop_back(); }
  const CodingPath& path() const { return path_; }

  [[noreturn]] void typeMismatch(std::string_view expected, const Json& found) const;
  [[noreturn]] void valueNotFound(std::string_view expected, std::string_view key) const;
  [[noreturn]] void keyNotFound(std::string_view key) const;
  [[noreturn]] void dataCorrupted(std::string description) const;

 private:
  CodingPath path_;
};

// Coding<T> knows how to write, read, name and hash one type:
//   static void encode(const T&, Json& out);
//   static void decode(const Json& in, T& out, DecodeContext&);
//   static std::string typeName();
//   static void hash(const T&, size_t& seed);
template <class T, class = void>
struct Coding;

inline void hashCombine(size_t& seed, size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// ---- Records ----

template <class T, class M>
struct FieldSpec {
  std::string_view key;
  M T::*member;
};
template <class T, class M>
constexpr FieldSpec<T, M> field(std::string_view key, M T::*member) {
  return FieldSpec<T, M>{key, member};
}

template <class T>
concept Record = requires {
  { T::lwTypeName } -> std::convertible_to<std::string_view>;
  T::lwFields();
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// True for records that declare no fields: they read nothing and accept any JSON.
template <class T>
constexpr bool acceptsAnything() {
  return std::tuple_size_v<decltype(T::lwFields())> == 0;
}

template <Record T>
struct Coding<T> {
  static std::string typeName() { return std::string(T::lwTypeName); }

  static void encode(const T& value, Json& out) {
    out = Json::object();
    std::apply([&](const auto&... f) { (encodeField(value.*(f.member), f.key, out), ...); },
               T::lwFields());
  }

  static void decode(const Json& in, T& out, DecodeContext& ctx) {
    if constexpr (acceptsAnything<T>()) {
      return;
    } else {
      if (!in.is_object()) ctx.typeMismatch(typeName(), in);
      std::apply([&](const auto&... f) { (decodeField(in, out.*(f.member), f.key, ctx), ...); },
                 T::lwFields());
    }
  }

  static void hash(const T& value, size_t& seed) {
    std::apply([&](const auto&... f) { (hashField(value.*(f.member), seed), ...); }, T::lwFields());
  }

 private:
  template <class M>
  static void encodeField(const M& v, std::string_view key, Json& out) {
    if constexpr (IsOptional<M>::value) {
      if (!v) return;
      Coding<typename M::value_type>::encode(*v, out[std::string(key)]);
    } else {
      Coding<M>::encode(v, out[std::string(key)]);
    }
  }

  template <class M>
  static void decodeField(const Json& in, M& v, std::string_view key, DecodeContext& ctx) {
    const auto it = in.find(key);
    if constexpr (IsOptional<M>::value) {
      if (it == in.end() || it->is_null()) {
        v.reset();
        return;
      }
      ctx.push(CodingKey::named(std::string(key)));
      v.emplace();
      Coding<typename M::value_type>::decode(*it, *v, ctx);
      ctx.pop();
    } else {
      if (it == in.end()) ctx.keyNotFound(key);
      if (it->is_null()) ctx.valueNotFound(Coding<M>::typeName(), key);
      ctx.push(CodingKey::named(std::string(key)));
      Coding<M>::decode(*it, v, ctx);
      ctx.pop();
    }
  }

  template <class M>
  static void hashField(const M& v, size_t& seed) {
    if constexpr (IsOptional<M>::value) {
      hashCombine(seed, v ? 1 : 0);
      if (v) Coding<typename M::value_type>::hash(*v, seed);
    } else {
      Coding<M>::hash(v, seed);
    }
  }
};

// ---- Enumerations ----

template <class E>
struct EnumTable {
  std::string typeName;
  std::vector<std::string> wires;  // by case value, in declaration order
  std::unordered_map<std::string, E> byWire;

  const std::string& wire(E e) const { return wires.at(static_cast<size_t>(e)); }
};

// Turns "needsApproval" into "needs_approval".
std::string snakeCase(std::string_view camel);
// Splits the stringified case list "a, bC, d" into trimmed names.
std::vector<std::string> splitCaseList(std::string_view list);

template <class E>
EnumTable<E> makeEnumTable(std::string_view typeName, std::vector<std::string> wires) {
  EnumTable<E> t;
  t.typeName = std::string(typeName);
  t.wires = std::move(wires);
  for (size_t i = 0; i < t.wires.size(); ++i) t.byWire.emplace(t.wires[i], static_cast<E>(i));
  return t;
}

template <class E>
concept WireEnum = std::is_enum_v<E> && requires(E e) {
  { lwEnumTable(e) } -> std::same_as<const EnumTable<E>&>;
};

template <WireEnum E>
struct Coding<E> {
  static std::string typeName() { return lwEnumTable(E{}).typeName; }
  static void encode(const E& v, Json& out) { out = lwEnumTable(E{}).wire(v); }
  static void decode(const Json& in, E& out, DecodeContext& ctx) {
    if (!in.is_string()) ctx.typeMismatch(typeName(), in);
    const auto& table = lwEnumTable(E{});
    const auto& s = in.get_ref<const std::string&>();
    const auto it = table.byWire.find(s);
    if (it == table.byWire.end())
      ctx.dataCorrupted("Cannot initialize " + table.typeName + " from invalid String value " + s);
    out = it->second;
  }
  static void hash(const E& v, size_t& seed) {
    hashCombine(seed, std::hash<std::string>{}(lwEnumTable(E{}).wire(v)));
  }
};

// ---- Scalars and containers ----

template <>
struct Coding<std::string> {
  static std::string typeName() { return "String"; }
  static void encode(const std::string& v, Json& out) { out = v; }
  static void decode(const Json& in, std::string& out, DecodeContext& ctx);
  static void hash(const std::string& v, size_t& seed) {
    hashCombine(seed, std::hash<std::string>{}(v));
  }
};

template <>
struct Coding<bool> {
  static std::string typeName() { return "Bool"; }
  static void encode(const bool& v, Json& out) { out = v; }
  static void decode(const Json& in, bool& out, DecodeContext& ctx);
  static void hash(const bool& v, size_t& seed) { hashCombine(seed, v ? 1 : 0); }
};

template <>
struct Coding<int64_t> {
  static std::string typeName() { return "Int"; }
  static void encode(const int64_t& v, Json& out) { out = v; }
  static void decode(const Json& in, int64_t& out, DecodeContext& ctx);
  static void hash(const int64_t& v, size_t& seed) { hashCombine(seed, std::hash<int64_t>{}(v)); }
};

template <>
struct Coding<int> {
  static std::string typeName() { return "Int"; }
  static void encode(const int& v, Json& out) { out = v; }
  static void decode(const Json& in, int& out, DecodeContext& ctx);
  static void hash(const int& v, size_t& seed) { hashCombine(seed, std::hash<int>{}(v)); }
};

template <>
struct Coding<double> {
  static std::string typeName() { return "Double"; }
  static void encode(const double& v, Json& out);
  static void decode(const Json& in, double& out, DecodeContext& ctx);
  static void hash(const double& v, size_t& seed) {
    hashCombine(seed, std::hash<double>{}(v == 0.0 ? 0.0 : v));
  }
};

template <>
struct Coding<Timestamp> {
  static std::string typeName() { return "Date"; }
  static void encode(const Timestamp& v, Json& out) { out = formatTimestamp(v); }
  static void decode(const Json& in, Timestamp& out, DecodeContext& ctx);
  static void hash(const Timestamp& v, size_t& seed) {
    hashCombine(seed, std::hash<int64_t>{}(v.ms));
  }
};

template <>
struct Coding<Bytes> {
  static std::string typeName() { return "Data"; }
  static void encode(const Bytes& v, Json& out) { out = base64Encode(v.data); }
  static void decode(const Json& in, Bytes& out, DecodeContext& ctx);
  static void hash(const Bytes& v, size_t& seed) {
    hashCombine(seed, std::hash<std::string>{}(v.data));
  }
};

// Any JSON value, kept as it is.
template <>
struct Coding<Json> {
  static std::string typeName() { return "JSON"; }
  static void encode(const Json& v, Json& out) { out = v; }
  static void decode(const Json& in, Json& out, DecodeContext&) { out = in; }
  static void hash(const Json& v, size_t& seed) { hashCombine(seed, std::hash<Json>{}(v)); }
};

template <class T>
struct Coding<std::vector<T>> {
  static std::string typeName() { return "Array<" + Coding<T>::typeName() + ">"; }
  static void encode(const std::vector<T>& v, Json& out) {
    out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(v.size());
    for (const auto& e : v) Coding<T>::encode(e, arr.emplace_back());
  }
  static void decode(const Json& in, std::vector<T>& out, DecodeContext& ctx) {
    if (!in.is_array()) ctx.typeMismatch(typeName(), in);
    const auto& arr = in.get_ref<const Json::array_t&>();
    out.clear();
    out.resize(arr.size());
    for (size_t i = 0; i < arr.size(); ++i) {
      ctx.push(CodingKey::position(static_cast<int64_t>(i)));
      if (arr[i].is_null()) ctx.valueNotFound(Coding<T>::typeName(), {});
      Coding<T>::decode(arr[i], out[i], ctx);
      ctx.pop();
    }
  }
  static void hash(const std::vector<T>& v, size_t& seed) {
    hashCombine(seed, v.size());
    for (const auto& e : v) Coding<T>::hash(e, seed);
  }
};

// A list whose elements may be null.
template <class T>
struct Coding<std::optional<T>> {
  static std::string typeName() { return Coding<T>::typeName(); }
  static void encode(const std::optional<T>& v, Json& out) {
    if (v)
      Coding<T>::encode(*v, out);
    else
      out = nullptr;
  }
  static void decode(const Json& in, std::optional<T>& out, DecodeContext& ctx) {
    if (in.is_null()) {
      out.reset();
      return;
    }
    out.emplace();
    Coding<T>::decode(in, *out, ctx);
  }
  static void hash(const std::optional<T>& v, size_t& seed) {
    hashCombine(seed, v ? 1 : 0);
    if (v) Coding<T>::hash(*v, seed);
  }
};

template <class T>
struct Coding<std::vector<std::optional<T>>> {
  static std::string typeName() { return "Array<Optional<" + Coding<T>::typeName() + ">>"; }
  static void encode(const std::vector<std::optional<T>>& v, Json& out) {
    out = Json::array();
    for (const auto& e : v) Coding<std::optional<T>>::encode(e, out.emplace_back());
  }
  static void decode(const Json& in, std::vector<std::optional<T>>& out, DecodeContext& ctx) {
    if (!in.is_array()) ctx.typeMismatch(typeName(), in);
    out.clear();
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      ctx.push(CodingKey::position(static_cast<int64_t>(i)));
      Coding<std::optional<T>>::decode(in[i], out[i], ctx);
      ctx.pop();
    }
  }
  static void hash(const std::vector<std::optional<T>>& v, size_t& seed) {
    hashCombine(seed, v.size());
    for (const auto& e : v) Coding<std::optional<T>>::hash(e, seed);
  }
};

template <class T>
struct Coding<std::map<std::string, T>> {
  static std::string typeName() { return "Dictionary<String, " + Coding<T>::typeName() + ">"; }
  static void encode(const std::map<std::string, T>& v, Json& out) {
    out = Json::object();
    for (const auto& [k, e] : v) Coding<T>::encode(e, out[k]);
  }
  static void decode(const Json& in, std::map<std::string, T>& out, DecodeContext& ctx) {
    if (!in.is_object()) ctx.typeMismatch(typeName(), in);
    out.clear();
    for (const auto& [k, e] : in.items()) {
      ctx.push(CodingKey::named(k));
      if (e.is_null()) ctx.valueNotFound(Coding<T>::typeName(), {});
      Coding<T>::decode(e, out[k], ctx);
      ctx.pop();
    }
  }
  static void hash(const std::map<std::string, T>& v, size_t& seed) {
    hashCombine(seed, v.size());
    for (const auto& [k, e] : v) {
      hashCombine(seed, std::hash<std::string>{}(k));
      Coding<T>::hash(e, seed);
    }
  }
};

}  // namespace coding

// ---- Enumeration helpers ----

// The wire string of a case.
template <coding::WireEnum E>
const std::string& wireString(E e) {
  return lwEnumTable(e).wire(e);
}
// The case whose wire string equals the text exactly, or none.
template <coding::WireEnum E>
std::optional<E> enumFromWire(std::string_view text) {
  const auto& t = lwEnumTable(E{});
  const auto it = t.byWire.find(std::string(text));
  if (it == t.byWire.end()) return std::nullopt;
  return it->second;
}
// Every case, in declaration order.
template <coding::WireEnum E>
std::vector<E> allCases() {
  std::vector<E> out;
  const auto n = lwEnumTable(E{}).wires.size();
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<E>(i));
  return out;
}

// ---- Entry points ----

namespace JSONCoding {

// Compact UTF-8 with sorted keys; invalid UTF-8 becomes U+FFFD.
std::string dump(const Json& j);
// The same, indented for files people read (for example settings files).
std::string dumpPretty(const Json& j, int indent = 2);
// Parses JSON text; a document that is not JSON fails as dataCorrupted at the top.
Json parse(std::string_view bytes);

template <class T>
Json toJson(const T& value) {
  Json out;
  coding::Coding<T>::encode(value, out);
  return out;
}

template <class T>
std::string encode(const T& value) {
  return dump(toJson(value));
}

template <class T>
T fromJson(const Json& j) {
  coding::DecodeContext ctx;
  T out{};
  coding::Coding<T>::decode(j, out, ctx);
  return out;
}

template <class T>
T decode(std::string_view bytes) {
  return fromJson<T>(parse(bytes));
}

}  // namespace JSONCoding

// Hashes any codable value field by field; consistent with equality.
template <class T>
size_t hashValue(const T& v) {
  size_t seed = 0;
  coding::Coding<T>::hash(v, seed);
  return seed;
}

// A hasher for unordered containers of codable values.
struct CodableHash {
  template <class T>
  size_t operator()(const T& v) const {
    return hashValue(v);
  }
};

}  // namespace larkwell

// ---- Declaration macros ----

#define LW_PP_PARENS ()
#define LW_PP_EXPAND(...) LW_PP_EXPAND4(LW_PP_EXPAND4(LW_PP_EXPAND4(LW_PP_EXPAND4(__VA_ARGS__))))
#define LW_PP_EXPAND4(...) LW_PP_EXPAND3(LW_PP_EXPAND3(LW_PP_EXPAND3(LW_PP_EXPAND3(__VA_ARGS__))))
#define LW_PP_EXPAND3(...) LW_PP_EXPAND2(LW_PP_EXPAND2(LW_PP_EXPAND2(LW_PP_EXPAND2(__VA_ARGS__))))
#define LW_PP_EXPAND2(...) LW_PP_EXPAND1(LW_PP_EXPAND1(LW_PP_EXPAND1(LW_PP_EXPAND1(__VA_ARGS__))))
#define LW_PP_EXPAND1(...) __VA_ARGS__
#define LW_PP_FOR_EACH(macro, ...) \
  __VA_OPT__(LW_PP_EXPAND(LW_PP_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define LW_PP_FOR_EACH_HELPER(macro, a1, ...) \
  macro(a1) __VA_OPT__(, LW_PP_FOR_EACH_AGAIN LW_PP_PARENS(macro, __VA_ARGS__))
#define LW_PP_FOR_EACH_AGAIN() LW_PP_FOR_EACH_HELPER

#define LW_FIELD_SPEC(name) ::larkwell::coding::field(#name, &LwSelf::name)

// Inside a record struct: declares its fields once, keys equal to the field names.
//   struct Post { std::string id; std::optional<Timestamp> scheduledAt;
//                 LW_RECORD(Post, id, scheduledAt) };
#define LW_RECORD(Type, ...)                                            \
  using LwSelf = Type;                                                  \
  static constexpr std::string_view lwTypeName = #Type;                 \
  static constexpr auto lwFields() {                                    \
    return std::make_tuple(LW_PP_FOR_EACH(LW_FIELD_SPEC, __VA_ARGS__)); \
  }                                                                     \
  friend bool operator==(const Type&, const Type&) = default

// Like LW_RECORD for records whose keys differ from the field names; each entry
// is LW_KEY(field, "key").
#define LW_KEY(name, key) ::larkwell::coding::field(key, &LwSelf::name)
#define LW_RECORD_KEYS(Type, ...)                       \
  using LwSelf = Type;                                  \
  static constexpr std::string_view lwTypeName = #Type; \
  static constexpr auto lwFields() {                    \
    return std::make_tuple(__VA_ARGS__);                \
  }                                                     \
  friend bool operator==(const Type&, const Type&) = default

// A record without fields: encodes as {} and decodes from any JSON value.
#define LW_EMPTY_RECORD(Type)                           \
  static constexpr std::string_view lwTypeName = #Type; \
  static constexpr auto lwFields() {                    \
    return std::tuple<>{};                              \
  }                                                     \
  friend bool operator==(const Type&, const Type&) = default

// At namespace scope: an enum whose wire strings are its case names in snake case.
//   LW_ENUM(PostStatus, draft, needsApproval, scheduled);
#define LW_ENUM(Type, ...)                                                     \
  enum class Type { __VA_ARGS__ };                                             \
  inline const ::larkwell::coding::EnumTable<Type>& lwEnumTable(Type) {        \
    static const auto table = [] {                                             \
      std::vector<std::string> wires;                                          \
      for (const auto& n : ::larkwell::coding::splitCaseList(#__VA_ARGS__))    \
        wires.push_back(::larkwell::coding::snakeCase(n));                     \
      return ::larkwell::coding::makeEnumTable<Type>(#Type, std::move(wires)); \
    }();                                                                       \
    return table;                                                              \
  }                                                                            \
  static_assert(true)

// At namespace scope, after `enum class Type { ... };`: the wire strings of its
// cases in declaration order, for vocabularies not derived from case names.
#define LW_ENUM_STRINGS(Type, ...)                                                             \
  inline const ::larkwell::coding::EnumTable<Type>& lwEnumTable(Type) {                        \
    static const auto table =                                                                  \
        ::larkwell::coding::makeEnumTable<Type>(#Type, std::vector<std::string>{__VA_ARGS__}); \
    return table;                                                                              \
  }                                                                                            \
  static_assert(true)
