#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "core/service/core_service.h"
#include "core/service/due_posts.h"
#include "core/service/rate_history.h"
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
    out.posts.push_back(std::make_unique<ListedPost>(ListedPost{
        docs_detail::decodeStored<Post>(stmt->columnBytes(3), kPostsTable, id), rowKey(*stmt)}));
  }
  return out;
}

// What the due-post cache and the rate history take of the posts a block of a
// whole read holds, worked out from the documents the read decodes anyway, in
// the order of the rows (each with its place among all rows read).
struct CacheFacts {
  std::vector<std::pair<std::string, DuePostsCache::Held>> due;
  std::vector<size_t> duePlaces;
  std::vector<RateHistoryCache::PostFacts> rate;
  std::vector<size_t> ratePlaces;
};

// A whole read that feeds the caches: what they take of each post, for the
// rate history's cut-off, block by block (put together by the caches' own
// tasks, off the reader's thread).
struct CacheFeed {
  Timestamp cutoff;
  std::vector<std::vector<std::pair<std::string, DuePostsCache::Held>>> due;
  std::vector<std::vector<RateHistoryCache::PostFacts>> rate;
  // Called once every post of the read is decoded well, with the read's
  // version, to hand `due` and `rate` to the caches.
  std::function<void(uint64_t version)> decoded;
};

// One vector of the parts, in their order.
template <class T>
std::vector<T> joined(std::vector<std::vector<T>>& parts) {
  size_t size = 0;
  for (const auto& part : parts) size += part.size();
  std::vector<T> out;
  out.reserve(size);
  for (auto& part : parts) {
    std::move(part.begin(), part.end(), std::back_inserter(out));
    std::vector<T>().swap(part);
  }
  return out;
}

// Keeps, in their order, the items `keep(item, place)` holds to, each
// item's place beside it.
template <class T, class Keep>
void keepOnly(std::vector<T>& items, const std::vector<size_t>& places, const Keep& keep) {
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!keep(items[i], places[i])) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
}

template <class Item>
struct ListedRead {
  uint64_t version = 0;
  std::vector<std::unique_ptr<Item>> posts;
};

// Every post with its key, in the list's order, as `make` keeps each post it
// is given, and `idOf` tells the post's id from what was kept. With `feed`,
// also what the caches take of each post read, once for each post.
template <class Item, class Make, class IdOf>
ListedRead<Item> readAllListed(AppDatabase& db, const Make& make, const IdOf& idOf,
                               CacheFeed* feed = nullptr) {
  // The rows are copied a block at a time, each block in a read of its own,
  // and the blocks decoded meanwhile by a few threads outside the store:
  // decoding is most of a large read's time, each document stands alone,
  // and a block is let go once decoded, so a large library is neither
  // decoded while the store waits nor copied whole into fresh memory, which
  // takes long to get.
  struct Row {
    PostListKey key;
    size_t at = 0;  // where its id, its document and its status lie in the block
    size_t idSize = 0;
    size_t jsonSize = 0;
    size_t statusSize = 0;
  };
  struct Block {
    size_t first = 0;  // the place of its first row among all rows read
    std::string bytes;
    std::vector<Row> rows;
    std::vector<std::unique_ptr<Item>> posts;                     // none where a document is bad
    std::vector<std::pair<size_t, std::exception_ptr>> failures;  // by place
    CacheFacts facts;                                             // with a feed
  };
  const double cutoffSeconds = feed ? feed->cutoff.secondsSince1970() : 0;
  // The copies of the blocks decoded, emptied, for the next blocks to fill:
  // memory of a few blocks, taken once, rather than fresh pages for each
  // (and the faults and mapping changes that would stall every thread).
  std::mutex spareMutex;
  std::vector<std::string> spare;
  const auto decode = [&make, feed, cutoffSeconds, &spareMutex, &spare](Block& block) {
    const std::string_view all(block.bytes);
    block.posts.reserve(block.rows.size());
    for (size_t i = 0; i < block.rows.size(); ++i) {
      const Row& row = block.rows[i];
      const std::string_view id = all.substr(row.at, row.idSize);
      try {
        Post post = docs_detail::decodeStored<Post>(all.substr(row.at + row.idSize, row.jsonSize),
                                                    kPostsTable, id);
        if (feed) {
          // The columns the caches' own reads filter on decide, as they do there.
          const std::string_view status =
              all.substr(row.at + row.idSize + row.jsonSize, row.statusSize);
          CacheFacts& facts = block.facts;
          const size_t place = block.first + i;
          const bool waiting = DuePostsCache::isWaiting(status);
          if (waiting) {
            if (const auto held = DuePostsCache::heldOf(post, row.key.row)) {
              facts.due.emplace_back(std::string(id), *held);
              facts.duePlaces.push_back(place);
            }
          }
          const bool recent = !row.key.unchanged && row.key.updatedAt > cutoffSeconds;
          // Drafts and posts published before the cut-off give the history nothing.
          if (waiting || (recent && status == "published")) {
            RateHistoryCache::PostFacts rate = RateHistoryCache::factsOf(
                std::string(id), row.key.row, status, recent, post, feed->cutoff);
            if (!rate.empty()) {
              facts.rate.push_back(std::move(rate));
              facts.ratePlaces.push_back(place);
            }
          }
        }
        std::unique_ptr<Item> item = make(std::move(post), row.key);
        if (!item) throw std::logic_error("A reader kept nothing of a post.");
        block.posts.push_back(std::move(item));
      } catch (...) {
        block.posts.push_back(nullptr);
        block.failures.emplace_back(block.first + i, std::current_exception());
      }
    }
    // Its copy goes at once to the next block read.
    std::string bytes;
    bytes.swap(block.bytes);
    bytes.clear();
    std::lock_guard lock(spareMutex);
    spare.push_back(std::move(bytes));
  };

  constexpr size_t kRowsPerBlock = 4096;
  std::vector<std::unique_ptr<Block>> blocks;
  std::mutex mutex;
  std::condition_variable readyChanged;
  std::deque<Block*> ready;
  bool copied = false;
  const auto takeAndDecode = [&] {
    for (;;) {
      Block* block = nullptr;
      {
        std::unique_lock lock(mutex);
        readyChanged.wait(lock, [&] { return copied || !ready.empty(); });
        if (ready.empty()) return;
        block = ready.front();
        ready.pop_front();
      }
      decode(*block);
    }
  };
  const auto finishCopy = [&] {
    {
      std::lock_guard lock(mutex);
      copied = true;
    }
    readyChanged.notify_all();
  };

  // Each block is read in a transaction of its own, so that the store
  // takes others' reads and writes in between. The version is the one
  // before the first block: every post read is at least that new, and a
  // change made meanwhile is named by the store's journal since it, so the
  // holder of the list applies it with its next read of the changes.
  uint64_t version = 0;
  bool changedMeanwhile = false;
  {
    std::vector<std::jthread> workers;
    const unsigned helpers = std::min(8u, std::max(1u, std::thread::hardware_concurrency()) - 1);
    const auto hand = [&](std::unique_ptr<Block> block) {
      Block* const full = block.get();
      blocks.push_back(std::move(block));
      // The first full block shows the library is large enough to share.
      if (workers.empty() && helpers > 0 && full->rows.size() == kRowsPerBlock)
        for (unsigned i = 0; i < helpers; ++i) workers.emplace_back(takeAndDecode);
      {
        std::lock_guard lock(mutex);
        ready.push_back(full);
      }
      readyChanged.notify_one();
    };
    try {
      size_t places = 0;
      int64_t after = std::numeric_limits<int64_t>::min();
      for (bool first = true, more = true; more; first = false) {
        auto block = std::make_unique<Block>();
        block->first = places;
        {
          std::lock_guard lock(spareMutex);
          if (!spare.empty()) {
            block->bytes = std::move(spare.back());
            spare.pop_back();
          }
        }
        block->rows.reserve(kRowsPerBlock);
        db.read([&](const ReadTx& tx) {
          if (first) {
            version = tx.tableVersion(kPostsTable);
          } else if (tx.tableVersion(kPostsTable) != version) {
            changedMeanwhile = true;
          }
          auto stmt = tx.statement(
              "SELECT rowid, scheduledAt, updatedAt, json, id, status FROM posts WHERE rowid > ? "
              "ORDER BY rowid LIMIT ?");
          stmt->bind(1, after);
          stmt->bind(2, static_cast<int64_t>(kRowsPerBlock));
          while (stmt->step()) {
            const std::string_view json = stmt->columnBytes(3);
            const std::string_view id = stmt->columnBytes(4);
            const std::string_view status = stmt->isNull(5) ? "" : stmt->columnBytes(5);
            block->rows.push_back(
                Row{rowKey(*stmt), block->bytes.size(), id.size(), json.size(), status.size()});
            block->bytes.append(id).append(json).append(status);
          }
        });
        more = block->rows.size() == kRowsPerBlock;
        if (block->rows.empty()) break;
        after = block->rows.back().key.row;
        places += block->rows.size();
        hand(std::move(block));
      }
    } catch (...) {
      finishCopy();
      throw;
    }
    finishCopy();
    takeAndDecode();
  }

  // The list's order (see PostListKey); the first bad document in that
  // order is the one reported, as a decoding from the front would report it.
  struct Placed {
    PostListKey key;
    size_t place;  // among all rows read
    std::unique_ptr<Item>* post;
  };
  std::vector<Placed> order;
  std::map<size_t, std::exception_ptr> failures;
  for (const auto& block : blocks) {
    for (size_t i = 0; i < block->rows.size(); ++i)
      order.push_back({block->rows[i].key, block->first + i, &block->posts[i]});
    failures.insert(block->failures.begin(), block->failures.end());
  }
  // A post saved while the blocks were read may have been read twice, under
  // its old row and its new one: the later read holds.
  std::unordered_map<std::string_view, size_t> latest;
  if (changedMeanwhile) {
    for (const Placed& placed : order)
      if (*placed.post) {
        auto [it, added] = latest.emplace(idOf(**placed.post), placed.place);
        if (!added) it->second = std::max(it->second, placed.place);
      }
  }
  // The caches take what each block gave them (but for a post read twice,
  // only what its later read gave) as soon as every post is decoded, while
  // the list is put in order here; a read that fails gives them nothing.
  if (feed && failures.empty()) {
    const auto kept = [&](std::string_view id, size_t place) {
      return !changedMeanwhile || latest.at(id) == place;
    };
    for (const auto& block : blocks) {
      CacheFacts& facts = block->facts;
      if (changedMeanwhile) {
        keepOnly(facts.due, facts.duePlaces,
                 [&](const auto& due, size_t place) { return kept(due.first, place); });
        keepOnly(facts.rate, facts.ratePlaces,
                 [&](const RateHistoryCache::PostFacts& rate, size_t place) {
                   return kept(rate.id, place);
                 });
      }
      feed->due.push_back(std::move(facts.due));
      feed->rate.push_back(std::move(facts.rate));
    }
    feed->decoded(version);
  }
  std::sort(order.begin(), order.end(),
            [](const Placed& a, const Placed& b) { return a.key < b.key; });
  ListedRead<Item> out;
  out.version = version;
  out.posts.reserve(order.size());
  for (const Placed& placed : order) {
    if (!*placed.post) std::rethrow_exception(failures.at(placed.place));
    if (changedMeanwhile && latest.at(idOf(**placed.post)) != placed.place) continue;
    out.posts.push_back(std::move(*placed.post));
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
    ListedRead<ListedPost> read = readAllListed<ListedPost>(
        db_,
        [](Post&& post, const PostListKey& key) {
          return std::make_unique<ListedPost>(ListedPost{std::move(post), key});
        },
        [](const ListedPost& listed) { return std::string_view(listed.post.id); });
    PostsRead out;
    out.version = read.version;
    out.posts = std::move(read.posts);
    return out;
  });
}

namespace {
std::atomic<bool> launchReadShared{true};
}  // namespace

void PostsArea::TEST_shareLaunchRead(bool shared) {
  launchReadShared = shared;
}

KeptPostsRead PostsArea::postsListAllKept(const PostKeeper& keep) {
  return boundary([&] {
    // The first whole read of a launch also hands the due-post cache and the
    // rate history what they take of each post, so that no post is decoded
    // again for them.
    const bool feeds = launchReadShared && !launchReadClaimed_.exchange(true);
    std::optional<CacheFeed> feed;
    DuePostsCache& due = service_.duePosts();
    if (feeds) {
      feed.emplace();
      feed->cutoff = RateHistoryCache::cutoffAt(clock_.now());
      due.expectSeed();
    }
    bool fed = false;
    if (feed) {
      // Each cache takes in its part on a task of its own while the read puts
      // the list in order and the window takes it: no one waits for both,
      // and an agent's first check after the window shows the posts seldom
      // waits at all. A check meanwhile waits for them, as it waited for the
      // read; a task never run (or one that fails) lets it go on alone.
      feed->decoded = [&](uint64_t version) {
        fed = true;
        RateHistoryCache& history = service_.rateHistory();
        history.expectSeed();
        struct HistoryDropped {
          explicit HistoryDropped(RateHistoryCache& h) : history(h) {}
          ~HistoryDropped() { history.dropSeed(); }
          RateHistoryCache& history;
        };
        using RateParts = std::vector<std::vector<RateHistoryCache::PostFacts>>;
        runInBackground([&service = service_, version, cutoff = feed->cutoff,
                         parts = std::make_shared<RateParts>(std::move(feed->rate)),
                         dropped = std::make_shared<HistoryDropped>(history)] {
          // Without the read of accounts and counters a prepare adds: its
          // trim of the heap would stall the window while it takes the posts.
          service.rateHistory().seed(version, cutoff, joined(*parts));
        });
        struct DueDropped {
          explicit DueDropped(DuePostsCache& d) : due(d) {}
          ~DueDropped() {
            if (!seeded) due.seed(std::nullopt);
          }
          DuePostsCache& due;
          bool seeded = false;
        };
        using DueParts = std::vector<std::vector<std::pair<std::string, DuePostsCache::Held>>>;
        runInBackground([version, parts = std::make_shared<DueParts>(std::move(feed->due)),
                         dropped = std::make_shared<DueDropped>(due)] {
          dropped->due.seed(DuePostsCache::Seed{version, joined(*parts)});
          dropped->seeded = true;
        });
      };
    }
    ListedRead<KeptPost> read;
    try {
      read = readAllListed<KeptPost>(
          db_, keep, [](const KeptPost& kept) { return kept.postId(); }, feed ? &*feed : nullptr);
    } catch (...) {
      if (feed && !fed) due.seed(std::nullopt);
      throw;
    }
    if (!feed && !rateHistoryRequested_.exchange(true)) {
      runInBackground([&service = service_] { service.prepareRateHistory(); });
    }
    rateHistoryRequested_ = true;
    KeptPostsRead out;
    out.version = read.version;
    out.posts = std::move(read.posts);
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
