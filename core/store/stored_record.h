#pragma once
// How a record type is stored as a document: its table and the fields copied
// into that table's index columns. Each stored type registers once, with one
// declaration at namespace `larkwell` scope, in its area's header
// core/store/stored_<area>.h:
//
//   #include "core/store/stored_record.h"
//   LW_STORED_RECORD(Post, "posts", status, scheduledAt, updatedAt);
//
// Each listed field becomes the index column of the same name. The value a
// column takes follows from the field's type:
//   Timestamp                    seconds since 1970 as a double (fractions kept)
//   an enum with wire strings    its wire string, the same text its JSON carries
//   std::string                  the text unchanged
//   double                       the number
//   std::optional of any of them null when absent
//
// A column whose value is not simply a field is declared with an extractor in an
// explicit specialisation (still one declaration):
//
//   template <>
//   struct StoredRecord<Widget> {
//     static constexpr std::string_view table = "widgets";
//     static constexpr auto columns = std::make_tuple(
//         indexColumn("kind", &Widget::kind),
//         indexColumn("firstSeen", +[](const Widget& w) -> IndexValue { return ...; }));
//   };
//
// The record must have a `std::string id` and a JSON coding (LW_RECORD). The
// table and its columns must exist in the schema (app_database.cpp); the
// document operations are in docs.h.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/foundation/json.h"
#include "core/foundation/timestamp.h"
#include "core/store/sqlite.h"

namespace larkwell {

// The noun of a stored type in errors, given with LW_STORED_NOUN.
template <class T>
struct StoredNoun;

// The value of one index column: null, text or a double.
using IndexValue = std::variant<std::nullptr_t, std::string, double>;

namespace store_detail {

template <class M>
struct IndexValueOf;

template <>
struct IndexValueOf<Timestamp> {
  static IndexValue get(const Timestamp& t) { return t.secondsSince1970(); }
};
template <>
struct IndexValueOf<std::string> {
  static IndexValue get(const std::string& s) { return s; }
};
template <>
struct IndexValueOf<double> {
  static IndexValue get(double d) { return d; }
};
template <coding::WireEnum E>
struct IndexValueOf<E> {
  static IndexValue get(E e) { return wireString(e); }
};
template <class M>
struct IndexValueOf<std::optional<M>> {
  static IndexValue get(const std::optional<M>& v) {
    if (!v) return nullptr;
    return IndexValueOf<M>::get(*v);
  }
};

template <class T, class Get>
struct IndexColumnSpec {
  std::string_view name;
  Get get;
};

}  // namespace store_detail

// A column filled from a field of the record.
template <class T, class M>
constexpr auto indexColumn(std::string_view name, M T::*member) {
  return store_detail::IndexColumnSpec<T, M T::*>{name, member};
}
// A column filled by a function of the record.
template <class T>
constexpr auto indexColumn(std::string_view name, IndexValue (*get)(const T&)) {
  return store_detail::IndexColumnSpec<T, IndexValue (*)(const T&)>{name, get};
}

// Specialised once per stored record type (see above).
template <class T>
struct StoredRecord;

template <class T>
concept StoredDocument = requires(const T& record) {
  { StoredRecord<T>::table } -> std::convertible_to<std::string_view>;
  StoredRecord<T>::columns;
  { record.id } -> std::convertible_to<const std::string&>;
}
&&coding::Record<T>;

namespace store_detail {

template <class T, class Get>
IndexValue columnValue(const IndexColumnSpec<T, Get>& column, const T& record) {
  if constexpr (std::is_member_object_pointer_v<Get>) {
    using M = std::remove_cvref_t<decltype(record.*(column.get))>;
    return IndexValueOf<M>::get(record.*(column.get));
  } else {
    return column.get(record);
  }
}

template <class T>
constexpr size_t columnCount() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(StoredRecord<T>::columns)>>;
}

}  // namespace store_detail

// The table's index column names in declared order.
template <StoredDocument T>
std::array<std::string_view, store_detail::columnCount<T>()> indexColumnNames() {
  return std::apply(
      [](const auto&... c) { return std::array<std::string_view, sizeof...(c)>{c.name...}; },
      StoredRecord<T>::columns);
}

// The index column values of a record, in declared order.
template <StoredDocument T>
std::array<IndexValue, store_detail::columnCount<T>()> indexColumnValues(const T& record) {
  return std::apply(
      [&](const auto&... c) {
        return std::array<IndexValue, sizeof...(c)>{store_detail::columnValue(c, record)...};
      },
      StoredRecord<T>::columns);
}

// The index columns of a record by name.
template <StoredDocument T>
std::vector<std::pair<std::string, IndexValue>> indexColumns(const T& record) {
  const auto names = indexColumnNames<T>();
  auto values = indexColumnValues(record);
  std::vector<std::pair<std::string, IndexValue>> out;
  out.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    out.emplace_back(std::string(names[i]), std::move(values[i]));
  return out;
}

}  // namespace larkwell

// At namespace `larkwell` scope, beside a stored type's registration: the noun
// that names a record of the type in "<noun> <id> was not found." (Docs::require).
#define LW_STORED_NOUN(Type, text)                  \
  template <>                                       \
  struct StoredNoun<Type> {                         \
    static constexpr std::string_view value = text; \
  };                                                \
  static_assert(true)

#define LW_STORED_COLUMN(field) ::larkwell::indexColumn(#field, &LwStored::field)

// At namespace `larkwell` scope: stores Type in `table`, copying each listed field
// into the index column of the same name.
#define LW_STORED_RECORD(Type, tableName, ...)                          \
  template <>                                                           \
  struct StoredRecord<Type> {                                           \
    using LwStored = Type;                                              \
    static constexpr std::string_view table = tableName;                \
    static constexpr auto columns =                                     \
        std::make_tuple(LW_PP_FOR_EACH(LW_STORED_COLUMN, __VA_ARGS__)); \
  };                                                                    \
  static_assert(true)
