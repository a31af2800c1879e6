#include <algorithm>
#include <exception>
#include <set>
#include <thread>
#include <tuple>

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
    // Where a row's id and document lie in `bytes`, the id first.
    struct Row {
      PostListKey key;
      size_t at = 0;
      size_t idSize = 0;
      size_t jsonSize = 0;
    };
    uint64_t version = 0;
    // Every id and document, one after another: one buffer in place of two
    // allocations a row. It is sized and touched before the transaction from
    // a short look at the table, so that the copy under the store's lock
    // rarely waits for fresh memory, which a large library takes long to get.
    std::string bytes;
    std::vector<Row> rows;
    {
      const auto [count, sampleBytes, sampled] = db_.read([](const ReadTx& tx) {
        auto counted = tx.statement("SELECT count(*) FROM posts");
        counted->step();
        auto sample = tx.statement(
            "SELECT count(*), total(length(id) + length(json)) FROM (SELECT id, json FROM posts "
            "LIMIT 256)");
        sample->step();
        return std::tuple(counted->columnInt(0), sample->columnDouble(1), sample->columnInt(0));
      });
      if (sampled > 0) {
        bytes.resize(static_cast<size_t>(sampleBytes / double(sampled) * double(count) * 1.125));
        rows.reserve(static_cast<size_t>(count + count / 8));
      }
    }
    size_t used = 0;
    // The transaction copies the rows only: the store is free again before
    // the documents are decoded, which takes far longer.
    db_.read([&](const ReadTx& tx) {
      version = tx.tableVersion(kPostsTable);
      rows.clear();
      used = 0;
      auto stmt = tx.statement("SELECT rowid, scheduledAt, updatedAt, json, id FROM posts");
      while (stmt->step()) {
        const std::string_view json = stmt->columnBytes(3);
        const std::string_view id = stmt->columnBytes(4);
        if (bytes.size() - used < id.size() + json.size())
          bytes.resize(std::max(bytes.size() * 2, used + id.size() + json.size()));
        rows.push_back(Row{rowKey(*stmt), used, id.size(), json.size()});
        id.copy(bytes.data() + used, id.size());
        json.copy(bytes.data() + used + id.size(), json.size());
        used += id.size() + json.size();
      }
    });
    // The keys order as the list's query sorts (see PostListKey).
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    PostsRead out;
    out.version = version;
    out.posts.resize(rows.size());
    const std::string_view all(bytes);
    // Decoding is most of a large read's time, and each document stands
    // alone: a large library is decoded in a few parts at once.
    const auto decode = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        const Row& row = rows[i];
        const std::string_view id = all.substr(row.at, row.idSize);
        const std::string_view json = all.substr(row.at + row.idSize, row.jsonSize);
        out.posts[i] = ListedPost{docs_detail::decodeStored<Post>(json, kPostsTable, id), row.key};
      }
    };
    constexpr size_t kRowsPerPart = 4096;
    const size_t parts =
        std::clamp<size_t>(rows.size() / kRowsPerPart, 1,
                           std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    if (parts == 1) {
      decode(0, rows.size());
      return out;
    }
    // The first failure in the list's order is the one reported, as a
    // decoding from the front would report it.
    std::vector<std::exception_ptr> failures(parts);
    {
      std::vector<std::jthread> workers;
      const size_t per = (rows.size() + parts - 1) / parts;
      for (size_t part = 1; part < parts; ++part) {
        workers.emplace_back([&, part] {
          try {
            decode(part * per, std::min(rows.size(), (part + 1) * per));
          } catch (...) {
            failures[part] = std::current_exception();
          }
        });
      }
      try {
        decode(0, std::min(rows.size(), per));
      } catch (...) {
        failures[0] = std::current_exception();
      }
    }
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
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
