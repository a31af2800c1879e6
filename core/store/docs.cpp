#include "core/store/docs.h"

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

namespace larkwell {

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

std::string insertSql(std::string_view table, std::span<const std::string_view> columns,
                      std::vector<size_t>& order) {
  order.resize(columns.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Plain byte order of the names, so upper case sorts before lower case.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return columns[a] < columns[b]; });
  std::string names = "id, json";
  std::string marks = "?, ?";
  for (const size_t i : order) {
    names += fmt::format(", {}", columns[i]);
    marks += ", ?";
  }
  return fmt::format("INSERT OR REPLACE INTO {} ({}) VALUES ({})", table, names, marks);
}

std::string selectOneSql(std::string_view table) {
  return fmt::format("SELECT json FROM {} WHERE id = ?", table);
}

std::string selectAllSql(std::string_view table, const DocQuery& query) {
  std::string sql = fmt::format("SELECT id, json FROM {}", table);
  if (!query.where.empty()) sql += fmt::format(" WHERE {}", query.where.text());
  if (!query.orderBy.empty()) sql += fmt::format(" ORDER BY {}", query.orderBy.text());
  if (query.limit) sql += " LIMIT ?";
  return sql;
}

std::string deleteSql(std::string_view table) {
  return fmt::format("DELETE FROM {} WHERE id = ?", table);
}

std::string countSql(std::string_view table, Sql where) {
  if (where.empty()) return fmt::format("SELECT COUNT(*) FROM {}", table);
  return fmt::format("SELECT COUNT(*) FROM {} WHERE {}", table, where.text());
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
  if (static_cast<size_t>(stmt.parameterCount()) != expected)
    throw DatabaseError(
        SQLITE_RANGE,
        fmt::format("the condition takes {} arguments but {} were given",
                    stmt.parameterCount() - (query.limit ? 1 : 0), query.arguments.size()),
        std::string(stmt.sql()));
  for (size_t i = 0; i < query.arguments.size(); ++i)
    stmt.bind(static_cast<int>(i) + 1, query.arguments[i]);
  if (query.limit) stmt.bind(static_cast<int>(expected), *query.limit);
}

}  // namespace docs_detail

namespace Docs {

std::optional<std::string> getValueBytes(const ReadTx& tx, std::string_view key) {
  auto stmt = tx.statement("SELECT value FROM kv WHERE key = ?");
  stmt->bindText(1, key);
  if (!stmt->step() || stmt->isNull(0)) return std::nullopt;
  return std::string(stmt->columnBytes(0));
}

void setValueBytes(WriteTx& tx, std::string_view json, std::string_view key) {
  auto stmt = tx.statement("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)");
  stmt->bindText(1, key);
  stmt->bindBlob(2, json);
  stmt->run();
}

bool removeValue(WriteTx& tx, std::string_view key) {
  auto stmt = tx.statement("DELETE FROM kv WHERE key = ?");
  stmt->bindText(1, key);
  stmt->run();
  return tx.changes() > 0;
}

}  // namespace Docs

}  // namespace larkwell
