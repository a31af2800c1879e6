#pragma once
// PostListIndex: the order of "posts.list" kept in memory as keys, so a list
// walks at most the keys before its last match and decodes only the posts it
// returns, instead of sorting the whole table with every document.
//
// Each post is one key: whether it has no time, its time, its change time
// (latest first) and its row id, which breaks ties as SQLite's sort of a table
// scan does (rows in row id order). The keys come from the index columns the
// list's query filters and orders on, so the rows and their order are those
// the query gives.
//
// Kept current like the rate history: a use after the posts table changed
// applies the rows the store's journal names (ReadTx::changedRowsSince), and
// reads the keys of the whole table again when the journal does not know the
// change. Used inside the caller's transaction only; the store runs one at a
// time.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/contract/post.h"
#include "core/store/transaction.h"

namespace larkwell {

// Where a post stands in the order of "posts.list": whether it has no time,
// its time, its change time (latest first) and its row id, which breaks ties.
// Keys of posts read at different times compare correctly as long as each is
// the post's current key (a save gives the post a new row id).
// The flags lie together, so a key is 32 bytes; the application holds one per
// post.
struct PostListKey {
  bool untimed = false;
  bool unchanged = false;  // no change time: last, as NULL sorts in a descending order
  double scheduledAt = 0;
  double updatedAt = 0;
  int64_t row = 0;
  // Inline: a whole read sorts the library's keys.
  bool operator<(const PostListKey& other) const {
    // "scheduledAt IS NULL, scheduledAt, updatedAt DESC", then the row id.
    const auto time = [](const PostListKey& k) { return k.untimed ? 0.0 : k.scheduledAt; };
    const auto change = [](const PostListKey& k) { return k.unchanged ? 0.0 : -k.updatedAt; };
    return std::make_tuple(untimed, time(*this), unchanged, change(*this), row) <
           std::make_tuple(other.untimed, time(other), other.unchanged, change(other), other.row);
  }
  bool operator==(const PostListKey&) const = default;
};

// A post with its place in the order of "posts.list".
struct ListedPost {
  Post post;
  PostListKey key;
};

class PostListIndex {
 public:
  // The list's conditions: posts of one of the statuses (none: every post),
  // scheduled at or after `from` and before `to` (seconds since 1970, as the
  // columns hold them).
  struct Filter {
    std::optional<std::string> status;
    std::optional<std::string> otherStatus;
    std::optional<double> from;
    std::optional<double> to;
    int64_t limit = 0;
  };

  // The row ids of the posts the list shows, in its order, at most `limit`.
  std::vector<int64_t> rows(const ReadTx& tx, const Filter& filter);

 private:
  struct Key : PostListKey {
    std::string status;
  };

  void readAll(const ReadTx& tx);
  void apply(const ReadTx& tx, const std::vector<std::string>& ids);

  bool valid_ = false;
  uint64_t version_ = 0;
  std::set<Key> keys_;
  std::unordered_map<std::string, std::set<Key>::const_iterator> byId_;
  // Callers already run one at a time (inside the store's transactions); the
  // mutex only states it.
  std::mutex mutex_;
};

}  // namespace larkwell
