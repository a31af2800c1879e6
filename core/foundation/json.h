#pragma once
// The one JSON coding of the framework. Every wire record, stored document and
// JSON file goes through it, so its rules are part of every external format:
//
// - Object keys come out sorted in byte order, so the same value always gives the
//   same bytes. Output is compact UTF-8, "/" is never escaped and non-ASCII text
//   is written as is.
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
//
// How it is built: each codable type has one TypeCodec, a table built once on
// first use. A record's table lists its fields (key, offset of the member, codec
// of the member's type); an enumeration's table holds its wire strings. The
// encoder, decoders and hasher are ordinary functions in json.cpp that walk these
// tables, so a file that encodes or decodes a record compiles only a call.
// Encoding writes text directly; decoding reads text directly and, for any
// document it does not take on that fast path, parses the document and walks the
// tree, which gives every error its exact kind, path and text.
//
// Declaring records (the pattern every record family follows):
//
//   // core/contract/post.h
//   struct Post { std::string id; std::optional<Timestamp> scheduledAt;
//                 LW_RECORD(Post, id, scheduledAt); };
//   LW_ENUM(PostStatus, draft, needsApproval, scheduled);
//   LW_CODING_EXTERN(Post, PostStatus);   // after the declarations, in the header
//
//   // core/contract/post_coding.cpp (one per family; it includes post.h)
//   LW_CODING_DEFINE(Post, PostStatus);
//
// Both at namespace scope. LW_CODING_EXTERN: the listed types' tables are built
// in one source file, which LW_CODING_DEFINE marks. List the types that other
// files encode, decode or hash (top-level documents, parameters and results);
// member types are built with them. A type left out still works: its table is
// then built in each file that uses it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/no_destructor.h"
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

inline void hashCombine(size_t& seed, size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// ---- Enumeration tables ----

// A stringified case list, "a, bC, d".
struct CaseList {
  std::string_view text;
};

// The wire strings of one enumeration, by case value (cases are numbered from 0
// in declaration order). Built once per enumeration.
class EnumTable {
 public:
  // Wire strings given one by one.
  EnumTable(std::string_view typeName, std::initializer_list<std::string_view> wires);
  // Wire strings derived from the case names: "a", "b_c", "d".
  EnumTable(std::string_view typeName, CaseList cases);

  const std::string& typeName() const { return typeName_; }
  size_t size() const { return wires_.size(); }
  const std::string& wire(size_t index) const { return wires_.at(index); }
  // The case whose wire string equals the text exactly, or none.
  std::optional<size_t> find(std::string_view text) const;

 private:
  void index();

  std::string typeName_;
  std::vector<std::string> wires_;
  std::vector<uint32_t> sorted_;  // positions in wires_, sorted by wire string
};

// Turns "needsApproval" into "needs_approval".
std::string snakeCase(std::string_view camel);
// Splits the stringified case list "a, bC, d" into trimmed names.
std::vector<std::string> splitCaseList(std::string_view list);

// Compile-time checks of declared wire strings: none empty, none repeated.
constexpr bool wiresAreDistinct(std::initializer_list<std::string_view> wires) {
  for (auto a = wires.begin(); a != wires.end(); ++a) {
    if (a->empty()) return false;
    for (auto b = a + 1; b != wires.end(); ++b)
      if (*a == *b) return false;
  }
  return true;
}

// The same for the snake-case wire strings of a stringified case list.
constexpr bool caseListIsDistinct(std::string_view list) {
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
    return s;
  };
  // Compares the snake-case forms character by character; no std::string, which
  // not every compiler can build in a constant expression with this library.
  auto sameSnake = [](std::string_view a, std::string_view b) {
    struct Cursor {
      std::string_view text;
      size_t at = 0;
      bool lowerNext = false;  // "_" was given for the capital at `at`
      constexpr bool next(char& out) {
        if (at >= text.size()) return false;
        const char c = text[at];
        if (c >= 'A' && c <= 'Z' && !lowerNext) {
          lowerNext = true;
          out = '_';
          return true;
        }
        out = lowerNext ? static_cast<char>(c - 'A' + 'a') : c;
        lowerNext = false;
        ++at;
        return true;
      }
    };
    Cursor x{a, 0, false}, y{b, 0, false};
    for (;;) {
      char cx = 0, cy = 0;
      const bool hx = x.next(cx), hy = y.next(cy);
      if (hx != hy || cx != cy) return false;
      if (!hx) return true;
    }
  };
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    const auto name = trimmed(list.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    for (const auto& other : names)
      if (sameSnake(name, other)) return false;
    names.push_back(name);
  }
  return !names.empty();
}

template <class E>
concept WireEnum = std::is_enum_v<E> && requires(E e) {
  { lwEnumTable(e) } -> std::same_as<const EnumTable&>;
};

// ---- Type tables ----

enum class CodecKind : uint8_t {
  string,
  boolean,
  int64,
  int32,
  float64,
  timestamp,
  bytes,
  json,
  enumeration,
  record,
  list,
  optional,
  dictionary,
};

struct TypeCodec;

// One record field: its key, where the member sits and how its type is coded.
struct FieldRow {
  std::string_view key;
  size_t offset = 0;
  const TypeCodec* codec = nullptr;  // an optional's codec for std::optional members
  std::string quotedKey;             // the key as written in JSON text, with its ':'
  // What the field means to whoever fills it in (LW_FIELD_NOTES); empty when
  // the record gives no note.
  std::string_view description;
};

// How one type is written, read and hashed. The function pointers are the few
// operations that depend on the C++ type (containers' storage); everything else
// is data.
struct TypeCodec {
  CodecKind kind = CodecKind::string;
  std::string typeName;
  size_t size = 0;
  const TypeCodec* element = nullptr;           // list, optional and dictionary
  const EnumTable* enumTable = nullptr;         // enumeration
  std::vector<FieldRow> fields;                 // record, in declaration order
  std::vector<uint32_t> fieldsByKey;            // record, positions in fields sorted by key
  bool acceptsAnything = false;                 // record without fields
  void (*reset)(void*) = nullptr;               // assigns a default-constructed value
  size_t (*count)(const void*) = nullptr;       // list, dictionary
  const void* (*data)(const void*) = nullptr;   // list
  void* (*resize)(void*, size_t) = nullptr;     // list: clears, resizes, gives data
  void* (*append)(void*) = nullptr;             // list
  const void* (*value)(const void*) = nullptr;  // optional: the value or null
  void* (*emplace)(void*) = nullptr;            // optional
  void (*forEach)(const void*, void* context,
                  void (*visit)(void* context, const std::string& key,
                                const void* value)) = nullptr;       // dictionary, in key order
  void* (*insert)(void*, std::string&& key, bool& added) = nullptr;  // dictionary
};

// The table of T, built once. Tables of the scalar types are defined in json.cpp;
// records, enumerations and containers are built by CodecBuilder.
template <class T>
const TypeCodec& codecOf();

template <>
const TypeCodec& codecOf<std::string>();
template <>
const TypeCodec& codecOf<bool>();
template <>
const TypeCodec& codecOf<int64_t>();
template <>
const TypeCodec& codecOf<int>();
template <>
const TypeCodec& codecOf<double>();
template <>
const TypeCodec& codecOf<Timestamp>();
template <>
const TypeCodec& codecOf<Bytes>();
template <>
const TypeCodec& codecOf<Json>();

// Building tables (non-template parts in json.cpp).
TypeCodec makeRecordCodec(std::string_view typeName, size_t size);
void addField(TypeCodec& record, std::string_view key, size_t offset, const TypeCodec& codec);
void describeField(TypeCodec& record, size_t offset, std::string_view description);
void finishRecord(TypeCodec& record);
TypeCodec makeEnumCodec(const EnumTable& table, size_t size);
TypeCodec makeListCodec(const TypeCodec& element, size_t size);
TypeCodec makeOptionalCodec(const TypeCodec& element, size_t size);
TypeCodec makeDictionaryCodec(const TypeCodec& element, size_t size);

// Walking tables (json.cpp).
std::string encodeText(const TypeCodec& codec, const void* value);
void encodeTree(const TypeCodec& codec, const void* value, Json& out);
void decodeText(const TypeCodec& codec, std::string_view bytes, void* out);
void decodeTree(const TypeCodec& codec, const Json& in, void* out);
void hashInto(const TypeCodec& codec, const void* value, size_t& seed);

// ---- Records ----

// Collects a record's fields into its table: a record's field list (see
// LW_RECORD) calls add once per field. A member's offset is measured on
// storage that is never constructed or read.
class FieldSink {
 public:
  FieldSink(TypeCodec& record, const void* storage)
      : record_(record), base_(static_cast<const char*>(storage)) {}

  template <class R, class M, class C>
  void add(std::string_view key, M C::*member) {
    const R& probe = *static_cast<const R*>(static_cast<const void*>(base_));
    const char* at = reinterpret_cast<const char*>(&(probe.*member));
    addField(record_, key, static_cast<size_t>(at - base_), codecOf<M>());
  }

 private:
  TypeCodec& record_;
  const char* base_;
};

// Collects a record's field notes (LW_FIELD_NOTES) into its table. A note names
// its member, so it follows the member's key whatever LW_RECORD_KEYS calls it;
// a note on a member the record does not code, or a second note on one, is a
// programming error (std::logic_error when the table is built).
class NoteSink {
 public:
  NoteSink(TypeCodec& record, const void* storage)
      : record_(record), base_(static_cast<const char*>(storage)) {}

  template <class R, class M, class C>
  void note(M C::*member, std::string_view text) {
    const R& probe = *static_cast<const R*>(static_cast<const void*>(base_));
    const char* at = reinterpret_cast<const char*>(&(probe.*member));
    describeField(record_, static_cast<size_t>(at - base_), text);
  }

 private:
  TypeCodec& record_;
  const char* base_;
};

// A record declares its fields with LW_RECORD and friends. The concept asks only
// for the marker: checking it must not instantiate the field list, which is
// instantiated only where the record's table is built.
template <class T>
concept Record = requires {
  { T::lwTypeName } -> std::convertible_to<std::string_view>;
  requires T::lwIsRecord;
};

template <class T>
void resetValue(void* p) {
  *static_cast<T*>(p) = T{};
}

template <class T>
struct CodecBuilder;

template <Record T>
struct CodecBuilder<T> {
  static TypeCodec build() {
    TypeCodec c = makeRecordCodec(T::lwTypeName, sizeof(T));
    union Storage {
      Storage() {}
      ~Storage() {}
      char raw;
      T value;
    } storage;
    FieldSink sink(c, &storage.value);
    T::template lwFields<T>(sink);
    if constexpr (requires(NoteSink & notes) { T::template lwFieldNotes<T>(notes); }) {
      NoteSink notes(c, &storage.value);
      T::template lwFieldNotes<T>(notes);
    }
    finishRecord(c);
    return c;
  }
};

template <WireEnum E>
struct CodecBuilder<E> {
  static TypeCodec build() { return makeEnumCodec(lwEnumTable(E{}), sizeof(E)); }
};

template <class E>
struct CodecBuilder<std::vector<E>> {
  static_assert(!std::is_same_v<E, bool>, "std::vector<bool> has no JSON coding");
  using V = std::vector<E>;
  static TypeCodec build() {
    TypeCodec c = makeListCodec(codecOf<E>(), sizeof(V));
    c.reset = &resetValue<V>;
    c.count = [](const void* v) { return static_cast<const V*>(v)->size(); };
    c.data = [](const void* v) -> const void* { return static_cast<const V*>(v)->data(); };
    c.resize = [](void* v, size_t n) -> void* {
      auto& list = *static_cast<V*>(v);
      list.clear();
      list.resize(n);
      return list.data();
    };
    c.append = [](void* v) -> void* { return &static_cast<V*>(v)->emplace_back(); };
    return c;
  }
};

// Optional-like types: std::optional, and any type that specialises IsOptional
// and offers value_type, operator bool, operator*, emplace() and reset() like it.
// As a record field such a type is left out when empty.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class O>
requires IsOptional<O>::value struct CodecBuilder<O> {
  static TypeCodec build() {
    TypeCodec c = makeOptionalCodec(codecOf<typename O::value_type>(), sizeof(O));
    c.reset = &resetValue<O>;
    c.value = [](const void* v) -> const void* {
      auto& o = *const_cast<O*>(static_cast<const O*>(v));
      return o ? &*o : nullptr;
    };
    c.emplace = [](void* v) -> void* { return &static_cast<O*>(v)->emplace(); };
    return c;
  }
};

template <class E>
struct CodecBuilder<std::map<std::string, E>> {
  using D = std::map<std::string, E>;
  static TypeCodec build() {
    TypeCodec c = makeDictionaryCodec(codecOf<E>(), sizeof(D));
    c.reset = &resetValue<D>;
    c.count = [](const void* v) { return static_cast<const D*>(v)->size(); };
    c.forEach = [](const void* v, void* context,
                   void (*visit)(void*, const std::string&, const void*)) {
      for (const auto& [k, e] : *static_cast<const D*>(v)) visit(context, k, &e);
    };
    c.insert = [](void* v, std::string&& key, bool& added) -> void* {
      auto [it, inserted] = static_cast<D*>(v)->try_emplace(std::move(key));
      added = inserted;
      return &it->second;
    };
    return c;
  }
};

template <class T>
const TypeCodec& codecOf() {
  static const NoDestructor<TypeCodec> codec(CodecBuilder<T>::build());
  return *codec;
}

}  // namespace coding

// ---- Enumeration helpers ----

// The wire string of a case.
template <coding::WireEnum E>
const std::string& wireString(E e) {
  return lwEnumTable(e).wire(static_cast<size_t>(e));
}
// The case whose wire string equals the text exactly, or none.
template <coding::WireEnum E>
std::optional<E> enumFromWire(std::string_view text) {
  const auto found = lwEnumTable(E{}).find(text);
  if (!found) return std::nullopt;
  return static_cast<E>(*found);
}
// Every case, in declaration order.
template <coding::WireEnum E>
std::vector<E> allCases() {
  std::vector<E> out;
  const auto n = lwEnumTable(E{}).size();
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
// The deepest nesting of arrays and objects a parsed text may have, counting the
// outermost as level 1. The library writes, copies and compares a value by
// recursing once per level, so a text from outside nested without bound would
// exhaust the stack; every parse here refuses it before a tree is built. The
// system's own formats nest about a dozen levels (tool schemas, post records,
// engine messages), far below this.
inline constexpr int kMaxDepth = 512;

// How deep arrays and objects nest in JSON text; brackets inside strings do not
// count. Counting stops at the first level past `limit`, so the answer is at most
// limit + 1. Exact for valid JSON; for other text it is only an estimate, which
// the parser then refuses anyway.
int nestingDepth(std::string_view text, int limit = kMaxDepth);

// Parses JSON text; a document that is not JSON, or nests deeper than kMaxDepth,
// fails as dataCorrupted at the top.
Json parse(std::string_view bytes);
// The same without an exception: none when the text is not JSON or nests too
// deep.
std::optional<Json> tryParse(std::string_view bytes);

template <class T>
Json toJson(const T& value) {
  Json out;
  coding::encodeTree(coding::codecOf<T>(), &value, out);
  return out;
}

template <class T>
std::string encode(const T& value) {
  return coding::encodeText(coding::codecOf<T>(), &value);
}

template <class T>
T fromJson(const Json& j) {
  T out{};
  coding::decodeTree(coding::codecOf<T>(), j, &out);
  return out;
}

template <class T>
T decode(std::string_view bytes) {
  T out{};
  coding::decodeText(coding::codecOf<T>(), bytes, &out);
  return out;
}

}  // namespace JSONCoding

// Hashes any codable value field by field; consistent with equality.
template <class T>
size_t hashValue(const T& v) {
  size_t seed = 0;
  coding::hashInto(coding::codecOf<T>(), &v, seed);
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
// The same without commas between the expansions.
#define LW_PP_FOR_EACH_PLAIN(macro, ...) \
  __VA_OPT__(LW_PP_EXPAND(LW_PP_FOR_EACH_PLAIN_HELPER(macro, __VA_ARGS__)))
#define LW_PP_FOR_EACH_PLAIN_HELPER(macro, a1, ...) \
  macro(a1) __VA_OPT__(LW_PP_FOR_EACH_PLAIN_AGAIN LW_PP_PARENS(macro, __VA_ARGS__))
#define LW_PP_FOR_EACH_PLAIN_AGAIN() LW_PP_FOR_EACH_PLAIN_HELPER

#define LW_ADD_FIELD(name) sink.add<LwSelfT>(#name, &LwSelfT::name);

// The field list is a member template, instantiated only where the record's
// coding table is built (once, in its family's source file), and it hands each
// field straight to the table: no tuple of fields is ever built, which kept the
// compiler busy in every file that included a record.

// Inside a record struct: declares its fields once, keys equal to the field names.
//   struct Post { std::string id; std::optional<Timestamp> scheduledAt;
//                 LW_RECORD(Post, id, scheduledAt) };
#define LW_RECORD(Type, ...)                                  \
  static constexpr std::string_view lwTypeName = #Type;       \
  static constexpr bool lwIsRecord = true;                    \
  template <class LwSelfT = Type>                             \
  static void lwFields(::larkwell::coding::FieldSink& sink) { \
    LW_PP_FOR_EACH_PLAIN(LW_ADD_FIELD, __VA_ARGS__)           \
  }                                                           \
  friend bool operator==(const Type&, const Type&) = default

// Like LW_RECORD for records whose keys differ from the field names; each entry
// is LW_KEY(field, "key").
#define LW_KEY(name, key) sink.add<LwSelfT>(key, &LwSelfT::name)
#define LW_RECORD_KEYS(Type, ...)                             \
  static constexpr std::string_view lwTypeName = #Type;       \
  static constexpr bool lwIsRecord = true;                    \
  template <class LwSelfT = Type>                             \
  static void lwFields(::larkwell::coding::FieldSink& sink) { \
    (__VA_ARGS__);                                            \
  }                                                           \
  friend bool operator==(const Type&, const Type&) = default

// Inside a record struct, after its field list: what each field means to whoever
// fills it in (the agent bridge's tool schemas read these). One LW_NOTE a field;
// fields without a note are allowed.
//   LW_FIELD_NOTES(LW_NOTE(id, "The post's identifier."),
//                  LW_NOTE(scheduledAt, "When it publishes, in UTC."));
#define LW_NOTE(name, text) sink.note<LwSelfT>(&LwSelfT::name, text)
#define LW_FIELD_NOTES(...)                                      \
  template <class LwSelfT>                                       \
  static void lwFieldNotes(::larkwell::coding::NoteSink& sink) { \
    (__VA_ARGS__);                                               \
  }                                                              \
  static_assert(true)

// A record without fields: encodes as {} and decodes from any JSON value.
#define LW_EMPTY_RECORD(Type)                             \
  static constexpr std::string_view lwTypeName = #Type;   \
  static constexpr bool lwIsRecord = true;                \
  template <class LwSelfT = Type>                         \
  static void lwFields(::larkwell::coding::FieldSink&) {} \
  friend bool operator==(const Type&, const Type&) = default

// At namespace scope: an enum whose wire strings are its case names in snake case.
//   LW_ENUM(PostStatus, draft, needsApproval, scheduled);
// A byte wide: records held by the hundred thousand (posts and their targets)
// carry several.
#define LW_ENUM(Type, ...)                                                      \
  enum class Type : uint8_t { __VA_ARGS__ };                                    \
  static_assert(::larkwell::coding::caseListIsDistinct(#__VA_ARGS__),           \
                #Type ": every case needs its own wire string");                \
  inline const ::larkwell::coding::EnumTable& lwEnumTable(Type) {               \
    static const ::larkwell::NoDestructor<::larkwell::coding::EnumTable> table( \
        #Type, ::larkwell::coding::CaseList{#__VA_ARGS__});                     \
    return *table;                                                              \
  }                                                                             \
  static_assert(true)

// At namespace scope, after `enum class Type { ... };`: the wire strings of its
// cases in declaration order, for vocabularies not derived from case names.
#define LW_ENUM_STRINGS(Type, ...)                                              \
  static_assert(::larkwell::coding::wiresAreDistinct({__VA_ARGS__}),            \
                #Type ": wire strings must be non-empty and distinct");         \
  inline const ::larkwell::coding::EnumTable& lwEnumTable(Type) {               \
    static const ::larkwell::NoDestructor<::larkwell::coding::EnumTable> table( \
        #Type, std::initializer_list<std::string_view>{__VA_ARGS__});           \
    return *table;                                                              \
  }                                                                             \
  static_assert(true)

// In a record family's header, after its declarations: the listed records and
// enumerations have their coding tables built in the family's source file.
#define LW_CODING_EXTERN_ONE(Type) \
  extern template const ::larkwell::coding::TypeCodec& ::larkwell::coding::codecOf<Type>();
#define LW_CODING_EXTERN(...)                             \
  LW_PP_FOR_EACH_PLAIN(LW_CODING_EXTERN_ONE, __VA_ARGS__) \
  static_assert(true)

// In the family's source file: builds the tables LW_CODING_EXTERN announced.
#define LW_CODING_DEFINE_ONE(Type) \
  template const ::larkwell::coding::TypeCodec& ::larkwell::coding::codecOf<Type>();
#define LW_CODING_DEFINE(...)                             \
  LW_PP_FOR_EACH_PLAIN(LW_CODING_DEFINE_ONE, __VA_ARGS__) \
  static_assert(true)
