#include <algorithm>
#include <set>

#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

constexpr std::string_view kPostsTable = "posts";

// The key of the current row: rowid, scheduledAt and updatedAt in columns 0 to 2.
PostListKey rowKey(const Statement& stmt) {
  PostListKey key;
  key.row = stmt.columnInt(0);
  key.untimed = stmt.isNull(1);
  if (!key.untimed) key.scheduledAt = stmt.columnDouble(1);
  key.unchanged = stmt.isNull(2);
  if (!key.unchanged) key.updatedAt = stmt.columnDouble(2);
  return key;
}

PostsRead readIds(const ReadTx& tx, const std::vector<std::string>& ids) {
  PostsRead out;
  out.version = tx.tableVersion(kPostsTable);
  auto stmt = tx.statement("SELECT rowid, scheduledAt, updatedAt, json FROM posts WHERE id = ?");
  std::set<std::string_view> seen;
  for (const std::string& id : ids) {
    if (!seen.insert(id).second) continue;
    stmt->reset();
    stmt->bindText(1, id);
    if (!stmt->step()) {
      out.removed.push_back(id);
      continue;
    }
    out.posts.push_back(ListedPost{
        docs_detail::decodeStored<Post>(stmt->columnBytes(3), kPostsTable, id), rowKey(*stmt)});
  }
  return out;
}

}  // namespace

std::vector<Post> PostsArea::postsListAll() {
  return boundary([&] {
    return db_.read([](const ReadTx& tx) {
      // The order of postsList, which the wire method keeps with its limit.
      return Docs::fetchSorted<Post>(
          tx, {.orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC"});
    });
  });
}

PostsRead PostsArea::postsListAllWithRows() {
  return boundary([&] {
    struct Row {
      PostListKey key;
      std::string id;
      std::string json;
    };
    uint64_t version = 0;
    // The transaction copies the rows only: the store is free again before
    // the documents are decoded, which takes far longer.
    std::vector<Row> rows = db_.read([&](const ReadTx& tx) {
      version = tx.tableVersion(kPostsTable);
      std::vector<Row> out;
      auto stmt = tx.statement("SELECT rowid, scheduledAt, updatedAt, json, id FROM posts");
      while (stmt->step())
        out.push_back(Row{rowKey(*stmt), std::string(stmt->columnBytes(4)),
                          std::string(stmt->columnBytes(3))});
      return out;
    });
    // The keys order as the list's query sorts (see PostListKey).
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    PostsRead out;
    out.version = version;
    out.posts.reserve(rows.size());
    for (Row& row : rows) {
      out.posts.push_back(
          ListedPost{docs_detail::decodeStored<Post>(row.json, kPostsTable, row.id), row.key});
      std::string().swap(row.json);
    }
    return out;
  });
}

PostsRead PostsArea::postsWithRows(const std::vector<std::string>& ids) {
  return boundary([&] { return db_.read([&](const ReadTx& tx) { return readIds(tx, ids); }); });
}

std::optional<PostsRead> PostsArea::postsChangedSince(uint64_t version,
                                                      const std::vector<std::string>& ids) {
  return boundary([&] {
    return db_.read([&](const ReadTx& tx) -> std::optional<PostsRead> {
      std::optional<std::vector<std::string>> changed = tx.changedRowsSince(kPostsTable, version);
      if (!changed) return std::nullopt;
      changed->insert(changed->end(), ids.begin(), ids.end());
      return readIds(tx, *changed);
    });
  });
}

}  // namespace larkwell
