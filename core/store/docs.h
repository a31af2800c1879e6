#pragma once
// Docs: the document and key/value operations of the store.
//
// A stored record (see stored_record.h) lives in its own table as one row: its
// id, its whole JSON in the shared coding (a BLOB) and a few fields copied into
// index columns. Every save rewrites the whole row with INSERT OR REPLACE, so
// the copies never drift from the JSON.
//
// Every operation runs inside the caller's transaction and takes its handle
// first; none opens a transaction or keeps state. Reads take `const ReadTx&`
// (a WriteTx is one too), changes take `WriteTx&`.
//
//   db.write([&](WriteTx& tx) {
//     Docs::save(tx, post);
//     Docs::setValue(tx, blocks, "rate.blocks");
//   });
//   auto due = db.read([&](const ReadTx& tx) {
//     return Docs::fetchAll<Post>(tx, {.where = "status = ? AND scheduledAt <= ?",
//                                      .arguments = {"scheduled", now.secondsSince1970()},
//                                      .orderBy = "scheduledAt"});
//   });
//
// `where` and `orderBy` are constant SQL over the index columns (the Sql type
// only accepts literals); every value goes into `arguments` and is bound to a
// "?". An optional filter is written as "(? IS NULL OR network = ?)" with the
// value (or nullptr) bound twice.
//
// Errors: the coder's EncodeError (nothing written), DatabaseError from SQLite,
// and StoredDecodeError when a stored document or value no longer decodes; a
// list read fails whole at the first bad row. Missing data is no error: fetch
// and getValue give nothing, remove gives false, count gives 0; only require
// turns a missing record into CoreError notFound.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/contract/core_error.h"
#include "core/foundation/json.h"
#include "core/foundation/no_destructor.h"
#include "core/store/sqlite.h"
#include "core/store/stored_record.h"
#include "core/store/transaction.h"

namespace larkwell {

// A stored document or key/value entry that no longer decodes as its type. It is
// the coder's DecodeError (same kind, path and expected type) and names where
// the bad bytes are: the table and id, or "kv" and the key.
class StoredDecodeError : public DecodeError {
 public:
  StoredDecodeError(const DecodeError& cause, std::string table, std::string id);
  const std::string& table() const { return table_; }
  const std::string& id() const { return id_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string table_;
  std::string id_;
  std::string message_;
};

// The filter, order and limit of a list read.
struct DocQuery {
  Sql where = {};                       // condition over index columns; empty: every row
  std::vector<DbValue> arguments = {};  // bound to the "?" of `where` and `orderBy`, in order
  Sql orderBy = {};                     // empty: the database's order, which is undefined
  std::optional<int64_t> limit = {};    // at most this many rows (SQLite: negative means no limit)
};

// A count's filter.
struct DocFilter {
  Sql where = {};
  std::vector<DbValue> arguments = {};
};

namespace docs_detail {

void decodeFailed [[noreturn]] (const DecodeError& e, std::string_view table, std::string_view id);

template <class T>
T decodeStored(std::string_view bytes, std::string_view table, std::string_view id) {
  try {
    return JSONCoding::decode<T>(bytes);
  } catch (const DecodeError& e) {
    decodeFailed(e, table, id);
  }
}

// The INSERT OR REPLACE statement of a table with the given index columns,
// which come sorted by name after id and json; `order` gets the declared
// position of each sorted column.
Sql insertSql(Sql table, std::span<const Sql> columns, std::vector<size_t>& order);
Sql selectOneSql(Sql table);
Sql selectAllSql(Sql table, const DocQuery& query);
// The row ids of the query's rows, in its order.
Sql selectRowsSql(Sql table, const DocQuery& query);
Sql selectByRowSql(Sql table);
Sql deleteSql(Sql table);
Sql countSql(Sql table, Sql where);

// The index column names of a stored type as SQL, in declared order.
template <class T, size_t... I>
std::array<Sql, sizeof...(I)> columnSql(std::index_sequence<I...>) {
  return {Sql(std::get<I>(StoredRecord<T>::columns).name)...};
}

void bindIndexValue(Statement& stmt, int index, const IndexValue& value);
// Binds the query's arguments and, when given, its limit after them.
void bindQuery(Statement& stmt, const DocQuery& query);

// Decodes every row of a "SELECT id, json" statement; the first row that does
// not decode fails the whole read.
template <class T>
std::vector<T> readAll(Statement& stmt, std::string_view table) {
  std::vector<T> out;
  while (stmt.step()) {
    const std::string_view id = stmt.columnBytes(0);
    out.push_back(decodeStored<T>(stmt.columnBytes(1), table, id));
  }
  return out;
}

}  // namespace docs_detail

namespace Docs {

// Inserts the record, or replaces the row that has its id.
template <StoredDocument T>
void save(WriteTx& tx, const T& record) {
  using R = StoredRecord<T>;
  struct Prepared {
    Sql sql;
    std::vector<size_t> order;
  };
  static const NoDestructor<Prepared> prepared([] {
    Prepared p;
    const auto names =
        docs_detail::columnSql<T>(std::make_index_sequence<store_detail::columnCount<T>()>());
    p.sql = docs_detail::insertSql(R::table, names, p.order);
    return p;
  }());
  const std::string json = JSONCoding::encode(record);
  const auto values = indexColumnValues(record);
  auto stmt = tx.statement(prepared->sql);
  stmt->bindText(1, record.id);
  stmt->bindBlob(2, json);
  for (size_t i = 0; i < prepared->order.size(); ++i)
    docs_detail::bindIndexValue(*stmt, static_cast<int>(i) + 3, values[prepared->order[i]]);
  const uint64_t before = tx.tableVersion(R::table);
  stmt->run();
  tx.noteRowChange(R::table, record.id, before);
}

// The record with this id, or nothing.
template <StoredDocument T>
std::optional<T> fetch(const ReadTx& tx, std::string_view id) {
  using R = StoredRecord<T>;
  static const Sql sql = docs_detail::selectOneSql(R::table);
  auto stmt = tx.statement(sql);
  stmt->bindText(1, id);
  if (!stmt->step() || stmt->isNull(0)) return std::nullopt;
  return docs_detail::decodeStored<T>(stmt->columnBytes(0), R::table, id);
}

// The record with this id; notFound "<noun> <id> was not found." (the noun
// given beside the type's registration) when there is none.
template <StoredDocument T>
T require(const ReadTx& tx, std::string_view id) {
  std::optional<T> record = fetch<T>(tx, id);
  if (!record) throw CoreError::notFound(StoredNoun<T>::value, id);
  return std::move(*record);
}

// The records matching the query, in the order the statement returns them.
template <StoredDocument T>
std::vector<T> fetchAll(const ReadTx& tx, const DocQuery& query = {}) {
  using R = StoredRecord<T>;
  auto stmt = tx.statement(docs_detail::selectAllSql(R::table, query));
  docs_detail::bindQuery(*stmt, query);
  return docs_detail::readAll<T>(*stmt, R::table);
}

// Calls visit(T&&) for the record of each row id, in the given order; a row
// that is gone is skipped.
template <StoredDocument T, class Visit>
void forEachRow(const ReadTx& tx, const std::vector<int64_t>& rows, Visit&& visit) {
  using R = StoredRecord<T>;
  static const Sql sql = docs_detail::selectByRowSql(R::table);
  auto stmt = tx.statement(sql);
  for (const int64_t row : rows) {
    stmt->reset();
    stmt->bind(1, row);
    if (!stmt->step()) continue;
    visit(docs_detail::decodeStored<T>(stmt->columnBytes(1), R::table, stmt->columnBytes(0)));
  }
}

// The records of the row ids, in the given order (see forEachRow).
template <StoredDocument T>
std::vector<T> fetchRows(const ReadTx& tx, const std::vector<int64_t>& rows) {
  std::vector<T> out;
  out.reserve(rows.size());
  forEachRow<T>(tx, rows, [&](T&& record) { out.push_back(std::move(record)); });
  return out;
}

// Calls visit(T&&) for each record matching the query, in the query's order,
// decoding one at a time. For an order SQLite can only give by sorting (no
// index serves it): the sort carries the row ids, not the documents, and each
// document is read by its row id afterwards. The rows and their order are
// those fetchAll gives, ties included, as both sort the same scan.
template <StoredDocument T, class Visit>
void forEachSorted(const ReadTx& tx, const DocQuery& query, Visit&& visit) {
  using R = StoredRecord<T>;
  std::vector<int64_t> rows;
  {
    auto keys = tx.statement(docs_detail::selectRowsSql(R::table, query));
    docs_detail::bindQuery(*keys, query);
    while (keys->step()) rows.push_back(keys->columnInt(0));
  }
  forEachRow<T>(tx, rows, std::forward<Visit>(visit));
}

// fetchAll for an order that takes a sort (see forEachSorted).
template <StoredDocument T>
std::vector<T> fetchSorted(const ReadTx& tx, const DocQuery& query) {
  std::vector<T> out;
  forEachSorted<T>(tx, query, [&](T&& record) { out.push_back(std::move(record)); });
  return out;
}

// Removes the row with this id; true when there was one.
template <StoredDocument T>
bool remove(WriteTx& tx, std::string_view id) {
  static const Sql sql = docs_detail::deleteSql(StoredRecord<T>::table);
  auto stmt = tx.statement(sql);
  stmt->bindText(1, id);
  const uint64_t before = tx.tableVersion(StoredRecord<T>::table);
  stmt->run();
  const bool removed = tx.changes() > 0;
  tx.noteRowChange(StoredRecord<T>::table, id, before);
  return removed;
}

// The number of rows matching the filter.
template <StoredDocument T>
int64_t count(const ReadTx& tx, const DocFilter& filter = {}) {
  auto stmt = tx.statement(docs_detail::countSql(StoredRecord<T>::table, filter.where));
  stmt->bindAll(filter.arguments);
  if (!stmt->step() || stmt->isNull(0)) return 0;
  return stmt->columnInt(0);
}

// ---- Key/value entries (table kv) ----

// The JSON bytes stored under the key, or nothing.
std::optional<std::string> getValueBytes(const ReadTx& tx, std::string_view key);

// The value under the key decoded as T, or nothing when the key is absent.
template <class T>
std::optional<T> getValue(const ReadTx& tx, std::string_view key) {
  auto bytes = getValueBytes(tx, key);
  if (!bytes) return std::nullopt;
  return docs_detail::decodeStored<T>(*bytes, "kv", key);
}

void setValueBytes(WriteTx& tx, std::string_view json, std::string_view key);

// Stores the value's JSON under the key, replacing what was there.
template <class T>
void setValue(WriteTx& tx, const T& value, std::string_view key) {
  setValueBytes(tx, JSONCoding::encode(value), key);
}

// Removes the entry; true when there was one.
bool removeValue(WriteTx& tx, std::string_view key);

}  // namespace Docs

}  // namespace larkwell
