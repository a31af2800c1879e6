/*
 * Answers which rows a post list shows by walking an ordered set of keys in memory. Under its
 * lock, a call compares the table's version with the one last applied, then reads everything,
 * applies just the changed ids or keeps the keys as they are, and only then filters. The id map
 * holds iterators into the ordered set, so both are filled and emptied together.
 */
#include "core/service/post_list_index.h"

namespace larkwell {

namespace {

constexpr std::string_view kTable = "posts";

}  // namespace

std::vector<int64_t> PostListIndex::rows(const ReadTx& tx, const Filter& filter) {
  std::lock_guard lock(mutex_);
  try {
    const uint64_t version = tx.tableVersion(kTable);
    if (!valid_) {
      readAll(tx);
    } else if (version != version_) {
      const auto ids = tx.changedRowsSince(kTable, version_);
      if (ids) {
        apply(tx, *ids);
      } else {
        readAll(tx);
      }
    }
    version_ = version;
    valid_ = true;
  } catch (...) {
    // A failure may leave the keys half updated, so the next call must read the whole table
    // instead of applying changes on top.
    valid_ = false;
    throw;
  }

  std::vector<int64_t> out;
  for (const Key& key : keys_) {
    if (static_cast<int64_t>(out.size()) >= filter.limit) break;
    if (filter.status && key.status != *filter.status && key.status != filter.otherStatus) continue;
    // A post without a time never matches a bound.
    if (filter.from && (key.untimed || !(key.scheduledAt >= *filter.from))) continue;
    // The range is half open: with from 100 and to 200, a post at 100 is listed and one at 200 is
    // not.
    if (filter.to && (key.untimed || !(key.scheduledAt < *filter.to))) continue;
    out.push_back(key.row);
  }
  return out;
}

void PostListIndex::readAll(const ReadTx& tx) {
  keys_.clear();
  byId_.clear();
  auto stmt = tx.statement("SELECT rowid, id, status, scheduledAt, updatedAt FROM posts");
  while (stmt->step()) {
    Key key;
    key.row = stmt->columnInt(0);
    key.status = stmt->isNull(2) ? std::string() : std::string(stmt->columnBytes(2));
    key.untimed = stmt->isNull(3);
    if (!key.untimed) key.scheduledAt = stmt->columnDouble(3);
    key.unchanged = stmt->isNull(4);
    if (!key.unchanged) key.updatedAt = stmt->columnDouble(4);
    const auto it = keys_.insert(std::move(key)).first;
    byId_.insert_or_assign(std::string(stmt->columnBytes(1)), it);
  }
}

void PostListIndex::apply(const ReadTx& tx, const std::vector<std::string>& ids) {
  auto stmt = tx.statement("SELECT rowid, status, scheduledAt, updatedAt FROM posts WHERE id = ?");
  // Every changed post's old key goes first: a removed post's row may be
  // taken by another changed post.
  for (const std::string& id : ids) {
    if (const auto it = byId_.find(id); it != byId_.end()) {
      // The key goes before its map entry, which holds the iterator needed to find it.
      keys_.erase(it->second);
      byId_.erase(it);
    }
  }
  for (const std::string& id : ids) {
    if (byId_.contains(id)) continue;  // named twice
    stmt->reset();
    stmt->bindText(1, id);
    // A removed post has no row, so it stays out of both containers.
    if (!stmt->step()) continue;
    Key key;
    key.row = stmt->columnInt(0);
    key.status = stmt->isNull(1) ? std::string() : std::string(stmt->columnBytes(1));
    key.untimed = stmt->isNull(2);
    if (!key.untimed) key.scheduledAt = stmt->columnDouble(2);
    key.unchanged = stmt->isNull(3);
    if (!key.unchanged) key.updatedAt = stmt->columnDouble(3);
    byId_.emplace(id, keys_.insert(std::move(key)).first);
  }
}

}  // namespace larkwell
