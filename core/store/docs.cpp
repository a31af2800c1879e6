/*
 * Builds the SQL text for stored documents, binds its parameters, and reads and writes the kv
 * table. The builders join Sql pieces and leave values as placeholders, so text and binding have
 * to agree on their order: id and json come first in an insert, and a limit comes last in a query.
 * Decoding failures are rethrown with the table and row they came from.
 */
#include "core/store/docs.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

namespace larkwell {

// The copied cause keeps its coding path, which is added to the message unless it is empty. For
// kv, id_ holds the key.
StoredDecodeError::StoredDecodeError(const DecodeError& cause, std::string table, std::string id)
    : DecodeError(cause), table_(std::move(table)), id_(std::move(id)) {
  const std::string where = codingPathText(path());
  if (table_ == "kv") {
    message_ = fmt::format("The stored value \"{}\" does not decode", id_);
  } else {
    message_ = fmt::format("The stored document {} in table {} does not decode", id_, table_);
  }
  if (!where.empty()) message_ += fmt::format(" at {}", where);
  message_ += fmt::format(": {}", cause.what());
}

namespace docs_detail {

void decodeFailed(const DecodeError& e, std::string_view table, std::string_view id) {
  throw StoredDecodeError(e, std::string(table), std::string(id));
}

// Fills order with the column index for each placeholder after id and json. For status,
// scheduledAt, updatedAt it becomes {1, 0, 2}, so parameter 3 takes scheduledAt. Values bound in
// the original order would land in the wrong columns.
Sql insertSql(Sql table, std::span<const Sql> columns, std::vector<size_t>& order) {
  order.resize(columns.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Plain byte order of the names, so upper case sorts before lower case.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return columns[a].text() < columns[b].text(); });
  // Replacing deletes the old row, so a document may get another rowid when saved again.
  std::vector<Sql> pieces = {"INSERT OR REPLACE INTO ", table, " (id, json"};
  for (const size_t i : order) {
    pieces.push_back(", ");
    pieces.push_back(columns[i]);
  }
  pieces.push_back(") VALUES (?, ?");
  for (size_t i = 0; i < order.size(); ++i) pieces.push_back(", ?");
  pieces.push_back(")");
  return Sql::join(pieces);
}

Sql selectOneSql(Sql table) {
  return Sql::join({"SELECT json FROM ", table, " WHERE id = ?"});
}

Sql selectAllSql(Sql table, const DocQuery& query) {
  std::vector<Sql> pieces = {"SELECT id, json FROM ", table};
  if (!query.where.empty()) pieces.insert(pieces.end(), {" WHERE ", query.where});
  if (!query.orderBy.empty()) pieces.insert(pieces.end(), {" ORDER BY ", query.orderBy});
  if (query.limit) pieces.push_back(" LIMIT ?");
  return Sql::join(pieces);
}

// Must keep the same clauses and placeholder order as selectAllSql, since bindQuery serves a
// DocQuery without knowing which text it became.
Sql selectRowsSql(Sql table, const DocQuery& query) {
  std::vector<Sql> pieces = {"SELECT rowid FROM ", table};
  if (!query.where.empty()) pieces.insert(pieces.end(), {" WHERE ", query.where});
  if (!query.orderBy.empty()) pieces.insert(pieces.end(), {" ORDER BY ", query.orderBy});
  if (query.limit) pieces.push_back(" LIMIT ?");
  return Sql::join(pieces);
}

Sql selectByRowSql(Sql table) {
  return Sql::join({"SELECT id, json FROM ", table, " WHERE rowid = ?"});
}

Sql deleteSql(Sql table) {
  return Sql::join({"DELETE FROM ", table, " WHERE id = ?"});
}

Sql countSql(Sql table, Sql where) {
  // An empty condition would leave a bare WHERE, which is a syntax error.
  if (where.empty()) return Sql::join({"SELECT COUNT(*) FROM ", table});
  return Sql::join({"SELECT COUNT(*) FROM ", table, " WHERE ", where});
}

void bindIndexValue(Statement& stmt, int index, const IndexValue& value) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>)
          stmt.bindNull(index);
        else if constexpr (std::is_same_v<V, std::string>)
          stmt.bindText(index, v);
        else
          stmt.bind(index, v);
      },
      value);
}

void bindQuery(Statement& stmt, const DocQuery& query) {
  const size_t expected = query.arguments.size() + (query.limit ? 1 : 0);
  // SQLite treats an unbound parameter as NULL, so a missing argument would quietly match nothing.
  // With two placeholders, one argument and a limit, 3 differs from 2 and the error reports 2
  // taken, 1 given.
  if (static_cast<size_t>(stmt.parameterCount()) != expected)
    throw DatabaseError(
        DbCode::range,
        fmt::format("the condition takes {} arguments but {} were given",
                    stmt.parameterCount() - (query.limit ? 1 : 0), query.arguments.size()),
        std::string(stmt.sql()));
  for (size_t i = 0; i < query.arguments.size(); ++i)
    stmt.bind(static_cast<int>(i) + 1, query.arguments[i]);
  // Parameters count from 1, so expected is also the position of the final placeholder, the limit.
  if (query.limit) stmt.bind(static_cast<int>(expected), *query.limit);
}

}  // namespace docs_detail

namespace Docs {

std::optional<std::string> getValueBytes(const ReadTx& tx, std::string_view key) {
  auto stmt = tx.statement("SELECT value FROM kv WHERE key = ?");
  stmt->bindText(1, key);
  if (!stmt->step() || stmt->isNull(0)) return std::nullopt;
  // Copied because SQLite's column memory does not outlast the statement's current row.
  return std::string(stmt->columnBytes(0));
}

void setValueBytes(WriteTx& tx, std::string_view json, std::string_view key) {
  auto stmt = tx.statement("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)");
  stmt->bindText(1, key);
  stmt->bindBlob(2, json);
  // Read before the statement runs, as noteRowChange needs the version from before this change.
  const uint64_t before = tx.tableVersion("kv");
  stmt->run();
  tx.noteRowChange("kv", key, before);
}

bool removeValue(WriteTx& tx, std::string_view key) {
  auto stmt = tx.statement("DELETE FROM kv WHERE key = ?");
  stmt->bindText(1, key);
  const uint64_t before = tx.tableVersion("kv");
  stmt->run();
  // Zero changed rows means the key was absent; the count belongs to the DELETE just run, so it is
  // taken straight away.
  const bool removed = tx.changes() > 0;
  tx.noteRowChange("kv", key, before);
  return removed;
}

}  // namespace Docs

}  // namespace larkwell
