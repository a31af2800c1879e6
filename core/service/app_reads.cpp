#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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

// Rows of the posts table a block holds at most, in rowids, but for a table
// whose rowids spread so far that it would take more blocks than kMaxBlocks.
constexpr int64_t kRowidsPerBlock = 2048;
constexpr int64_t kMaxBlocks = 1024;

// What the due-post cache and the rate history take of the posts a block of a
// whole read holds, worked out from the documents the read decodes anyway, in
// the order of the rows. It is kept from the post's decoding until both caches
// have taken it in after the read, a whole library's at once, so each post
// takes little: one record for both caches, the texts together and each
// account's name once. The fresh pages such a record takes while the read runs
// cost the readers more than working it out does.
class CacheFacts final : private RateHistoryCache::FactSink {
 public:
  // The facts of the post stored at `row` (see RateHistoryCache::factsInto),
  // with its entry for the due-post cache (none when it has none); nothing
  // when it gives neither cache anything.
  void add(std::string_view id, int64_t row, const std::optional<DuePostsCache::Held>& held,
           std::string_view status, bool recent, const Post& post, Timestamp cutoff) {
    if (posts_.empty()) {
      // Room for a whole block at once, a few targets a post: lists grown
      // step by step would copy what they hold at each step.
      posts_.reserve(kRoom);
      planned_.reserve(2 * kRoom);
      texts_.reserve(kRoom * 40);
    }
    Record record;
    record.planned = static_cast<uint32_t>(planned_.size());
    record.published = static_cast<uint32_t>(published_.size());
    record.rank =
        static_cast<uint8_t>(RateHistoryCache::factsInto(status, recent, post, cutoff, *this));
    record.plannedCount = static_cast<uint32_t>(planned_.size() - record.planned);
    record.publishedCount = static_cast<uint32_t>(published_.size() - record.published);
    if (!held && record.plannedCount == 0 && record.publishedCount == 0) return;
    record.id = keep(id);
    record.row = row;
    record.updatedAt = post.updatedAt;
    record.held = held.has_value();
    if (held) {
      record.timed = held->timed;
      record.due = held->due;
      record.publishing = held->publishing;
      record.dueFrom = held->dueFrom;
      record.at = held->at;
    }
    posts_.push_back(record);
  }

  // The due-post cache's entries, into `out` (cleared first); their ids lie
  // in this.
  void dueEntries(std::vector<std::pair<std::string_view, DuePostsCache::Held>>& out) const {
    out.clear();
    for (const Record& r : posts_) {
      if (!r.held) continue;
      DuePostsCache::Held held;
      held.dueFrom = r.dueFrom;
      held.at = r.at;
      held.row = r.due ? r.row : 0;  // a post only publishing has no place among the due
      held.timed = r.timed;
      held.due = r.due;
      held.publishing = r.publishing;
      out.emplace_back(text(r.id), held);
    }
  }
  // The rate history's facts, into `out` (cleared first), their lists in
  // `memory`; their texts lie in this.
  void rateFacts(std::vector<RateHistoryCache::PostFacts>& out,
                 std::pmr::memory_resource* memory) const {
    out.clear();
    for (const Record& r : posts_) {
      if (r.plannedCount == 0 && r.publishedCount == 0) continue;
      RateHistoryCache::PostFacts& f = out.emplace_back(memory);
      f.id = text(r.id);
      f.row = r.row;
      f.rank = r.rank;
      f.updatedAt = r.updatedAt;
      f.planned.reserve(r.plannedCount);
      for (uint32_t i = 0; i < r.plannedCount; ++i) {
        const Planned& p = planned_[r.planned + i];
        f.planned.push_back({text(accounts_[p.account]), p.t, p.replies});
      }
      f.published.reserve(r.publishedCount);
      for (uint32_t i = 0; i < r.publishedCount; ++i) {
        const Publication& p = published_[r.published + i];
        f.published.push_back({p.target, text(accounts_[p.account]), p.publishedAt});
      }
    }
  }

 private:
  static constexpr size_t kRoom = kRowidsPerBlock;  // rows of a block, as its lists are made
  struct Text {                                     // where a text lies in texts_
    size_t at = 0;
    size_t size = 0;
  };
  struct Record {
    Text id;
    uint32_t planned = 0;  // its first in planned_, and how many
    uint32_t plannedCount = 0;
    uint32_t published = 0;  // its first in published_, and how many
    uint32_t publishedCount = 0;
    int64_t row = 0;  // the due entry's too, when it is due
    int64_t at = 0;
    Timestamp updatedAt;
    Timestamp dueFrom;
    uint8_t rank = 0;
    bool held = false;
    bool timed = false;
    bool due = false;
    bool publishing = false;
  };
  struct Planned {
    double t = 0;
    int32_t replies = 0;
    uint32_t account = 0;  // in accounts_
  };
  struct Publication {
    Timestamp publishedAt;
    uint32_t target = 0;
    uint32_t account = 0;
  };

  void planned(std::string_view accountId, double t, int32_t replies) override {
    planned_.push_back({t, replies, account(accountId)});
  }
  void published(size_t target, std::string_view accountId, Timestamp publishedAt) override {
    published_.push_back({publishedAt, static_cast<uint32_t>(target), account(accountId)});
  }

  Text keep(std::string_view s) {
    const Text kept{texts_.size(), s.size()};
    texts_.append(s);
    return kept;
  }
  std::string_view text(Text t) const { return std::string_view(texts_).substr(t.at, t.size); }
  // The account's number among those the block names: a block names a few.
  uint32_t account(std::string_view id) {
    for (uint32_t i = 0; i < accounts_.size(); ++i)
      if (text(accounts_[i]) == id) return i;
    accounts_.push_back(keep(id));
    return static_cast<uint32_t>(accounts_.size() - 1);
  }

  std::vector<Record> posts_;
  std::vector<Planned> planned_;
  std::vector<Publication> published_;
  std::vector<Text> accounts_;
  std::string texts_;
};

// A whole read that feeds the caches: what they take of each post, for the
// rate history's cut-off, put aside block by block as each is decoded, and
// handed to the caches' own tasks once the read has ended (see nextDue).
class CacheFeed {
 public:
  // A block's facts, which both caches read and which go once both have.
  using Part = std::shared_ptr<const CacheFacts>;

  explicit CacheFeed(Timestamp cutoff) : cutoff_(cutoff) {}
  Timestamp cutoff() const { return cutoff_; }

  // Called once the read is done with the store: a cache that waits for its
  // part from then on waits for memory alone.
  std::function<void()> storeDone;

  // The facts of the block `index`, from any of the read's threads. The
  // caches take the blocks in the order of their rows, whichever thread read
  // them first: the planned writes of a library scheduled in the order its
  // posts were saved then come in time order, which needs no sort.
  void hand(size_t index, CacheFacts&& facts) {
    Part part = std::make_shared<const CacheFacts>(std::move(facts));
    std::lock_guard lock(mutex_);
    due_.emplace(index, part);
    rate_.emplace(index, std::move(part));
  }
  // The read has ended: with its version when every post decoded well. Only
  // the first call counts.
  void end(std::optional<uint64_t> version) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
      ended_ = true;
      version_ = version;
    }
    changed_.notify_all();
  }
  // The next part for the due-post cache, or the rate history, in the order
  // of rows, once the read has ended: a cache that took its parts in while
  // the read ran would slow the readers more than its own work takes once
  // they are done, while the list is put in order and shown. None once every
  // part is taken, and none at all from a read that failed.
  std::optional<Part> nextDue() { return next(due_); }
  std::optional<Part> nextRate() { return next(rate_); }
  // After the end: the version of a read that read every post well.
  std::optional<uint64_t> version() {
    std::lock_guard lock(mutex_);
    return version_;
  }

 private:
  // One cache's parts not taken yet, by block.
  using Queue = std::map<size_t, Part>;

  std::optional<Part> next(Queue& queue) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    if (!version_ || queue.empty()) return std::nullopt;
    const auto first = queue.begin();
    Part part = std::move(first->second);
    queue.erase(first);
    return part;
  }

  const Timestamp cutoff_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Queue due_;
  Queue rate_;
  bool ended_ = false;
  std::optional<uint64_t> version_;
};

// Threads that read beside the one holding the store's turn, at most, and
// merge beside the calling thread: more only crowd the window being built
// meanwhile, and the caches' tasks.
constexpr unsigned kMaxHelpers = 8;

std::atomic<bool> threadStartsFail{false};

// A thread of the whole read; throws std::system_error when none can start,
// as the system does when it has none to give.
template <class F>
std::jthread startThread(F&& body) {
  if (threadStartsFail)
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread");
  return std::jthread(std::forward<F>(body));
}

// A post of a whole read with its key.
template <class Item>
struct Placed {
  PostListKey key;
  std::unique_ptr<Item>* post;
};

// The runs, each in the order of the keys, merged into one. The keys are
// unique (the row id breaks ties), so the merged order is their sorted order:
// keys sampled from every run cut it into pieces of about equal size, and
// each piece gathers its part of every run (found by a binary search) and
// sorts it, side by side with the others, straight into its place in the
// result. One pass over the posts, rather than a round for each doubling of
// the runs merged.
template <class Item>
std::vector<Placed<Item>> mergedRuns(const std::vector<std::span<const Placed<Item>>>& runs) {
  size_t size = 0;
  for (const auto& run : runs) size += run.size();
  const auto less = [](const Placed<Item>& a, const Placed<Item>& b) { return a.key < b.key; };
  if (runs.size() <= 1) {
    std::vector<Placed<Item>> out;
    out.reserve(size);
    for (const auto& run : runs) out.insert(out.end(), run.begin(), run.end());
    return out;
  }
  constexpr size_t kPieceAtLeast = 4096;
  const size_t threads =
      std::min(kMaxHelpers + 1, std::max(1u, std::thread::hardware_concurrency()));
  const size_t pieces = std::clamp<size_t>(size / kPieceAtLeast, 1, threads);
  // bounds[r * (pieces + 1) + j]: where piece j starts in run r.
  std::vector<size_t> bounds(runs.size() * (pieces + 1), 0);
  for (size_t r = 0; r < runs.size(); ++r) bounds[r * (pieces + 1) + pieces] = runs[r].size();
  if (pieces > 1) {
    constexpr size_t kSamplesPerPiece = 64;
    const size_t step = std::max<size_t>(1, size / (pieces * kSamplesPerPiece));
    std::vector<PostListKey> sample;
    sample.reserve(size / step + runs.size());
    for (const auto& run : runs)
      for (size_t i = step / 2; i < run.size(); i += step) sample.push_back(run[i].key);
    std::sort(sample.begin(), sample.end());
    for (size_t j = 1; j < pieces; ++j) {
      const PostListKey& cut = sample[j * sample.size() / pieces];
      for (size_t r = 0; r < runs.size(); ++r) {
        const auto at = std::lower_bound(
            runs[r].begin(), runs[r].end(), cut,
            [](const Placed<Item>& p, const PostListKey& key) { return p.key < key; });
        bounds[r * (pieces + 1) + j] = static_cast<size_t>(at - runs[r].begin());
      }
    }
  }
  // Where each piece starts in the result.
  std::vector<size_t> starts(pieces + 1, 0);
  for (size_t j = 0; j < pieces; ++j) {
    size_t count = 0;
    for (size_t r = 0; r < runs.size(); ++r)
      count += bounds[r * (pieces + 1) + j + 1] - bounds[r * (pieces + 1) + j];
    starts[j + 1] = starts[j] + count;
  }
  std::vector<Placed<Item>> out(size);
  std::atomic<size_t> next = 0;
  const auto sortPieces = [&] {
    for (size_t j; (j = next++) < pieces;) {
      auto to = out.begin() + static_cast<std::ptrdiff_t>(starts[j]);
      const auto from = to;
      for (size_t r = 0; r < runs.size(); ++r) {
        const auto run = runs[r].begin();
        to = std::copy(run + static_cast<std::ptrdiff_t>(bounds[r * (pieces + 1) + j]),
                       run + static_cast<std::ptrdiff_t>(bounds[r * (pieces + 1) + j + 1]), to);
      }
      std::sort(from, to, less);
    }
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(pieces);
    for (size_t i = 1; i < pieces; ++i) {
      try {
        helpers.push_back(startThread(sortPieces));
      } catch (const std::system_error&) {
        break;  // no thread for it: those started and this one sort the rest
      }
    }
    sortPieces();
  }
  return out;
}

template <class Item>
struct ListedRead {
  uint64_t version = 0;
  std::vector<std::unique_ptr<Item>> posts;
};

// Every post with its key, in the list's order, as `make` keeps each post it
// is given. With `feed`, also what the caches take of each post read, once
// for each post.
template <class Item, class Make>
ListedRead<Item> readAllListed(AppDatabase& db, const Make& make, CacheFeed* feed = nullptr) {
  // The read is one transaction, so it sees one state of the library. Its
  // rows are cut into blocks of rowids, and a few threads beside the store's
  // turn each read blocks through a connection of their own to the same file
  // and decode each document straight from the row: decoding is most of a
  // large read's time and each document stands alone. While the turn is
  // held no write can come between (the store's one writer waits for it, and
  // the transaction's lock keeps any other out), so every reader sees what
  // the transaction sees.
  struct Block {
    std::vector<Placed<Item>> order;           // its rows in the list's order
    std::vector<std::unique_ptr<Item>> posts;  // by rowid; none where a document is bad
    std::vector<std::pair<size_t, std::exception_ptr>> failures;  // by row in the block
    CacheFacts facts;                                             // with a feed
  };
  const double cutoffSeconds = feed ? feed->cutoff().secondsSince1970() : 0;
  const Timestamp cutoff = feed ? feed->cutoff() : Timestamp{};
  const auto decodeRow = [&make, feed, cutoffSeconds, cutoff](
                             Block& block, const PostListKey& key, std::string_view id,
                             std::string_view json, std::string_view status) {
    const size_t at = block.posts.size();
    block.order.push_back({key, nullptr});
    try {
      Post post = docs_detail::decodeStored<Post>(json, kPostsTable, id);
      if (feed) {
        // The columns the caches' own reads filter on decide, as they do there.
        const bool waiting = DuePostsCache::isWaiting(status);
        const bool recent = !key.unchanged && key.updatedAt > cutoffSeconds;
        // Drafts and posts published before the cut-off give the history nothing.
        if (waiting || (recent && status == "published")) {
          const std::optional<DuePostsCache::Held> held =
              waiting ? DuePostsCache::heldOf(post, key.row) : std::nullopt;
          block.facts.add(id, key.row, held, status, recent, post, cutoff);
        }
      }
      std::unique_ptr<Item> item = make(std::move(post), key);
      if (!item) throw std::logic_error("A reader kept nothing of a post.");
      block.posts.push_back(std::move(item));
    } catch (...) {
      block.posts.push_back(nullptr);
      block.failures.emplace_back(at, std::current_exception());
    }
  };

  constexpr Sql kBlockSql(
      "SELECT rowid, scheduledAt, updatedAt, json, id, status FROM posts "
      "WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
  uint64_t version = 0;
  std::vector<Block> blocks;
  db.read([&](const ReadTx& tx) {
    version = tx.tableVersion(kPostsTable);
    int64_t first = 0;
    int64_t last = 0;
    {
      // Each bound alone, so that SQLite takes it from the table's end
      // rather than walking every row.
      auto bounds =
          tx.statement("SELECT (SELECT min(rowid) FROM posts), (SELECT max(rowid) FROM posts)");
      if (!bounds->step() || bounds->isNull(0)) return;
      first = bounds->columnInt(0);
      last = bounds->columnInt(1);
    }
    // The span in unsigned arithmetic: rowids may lie anywhere in int64_t.
    const uint64_t span = uint64_t(last) - uint64_t(first);
    const uint64_t width = std::max<uint64_t>(kRowidsPerBlock, span / uint64_t(kMaxBlocks) + 1);
    const size_t count = static_cast<size_t>(span / width + 1);
    blocks.resize(count);
    const auto readBlock = [&](Statement& stmt, size_t index) {
      Block& block = blocks[index];
      // Room for a whole block at once: lists grown step by step would leave
      // the steps' blocks as holes among the posts kept meanwhile.
      const size_t room = static_cast<size_t>(std::min<uint64_t>(width, kRowidsPerBlock));
      block.order.reserve(room);
      block.posts.reserve(room);
      const int64_t from = int64_t(uint64_t(first) + index * width);
      const int64_t to = index + 1 == count ? last : int64_t(uint64_t(from) + width - 1);
      stmt.reset();
      stmt.bind(1, from);
      stmt.bind(2, to);
      while (stmt.step()) {
        const std::string_view status = stmt.isNull(5) ? "" : stmt.columnBytes(5);
        decodeRow(block, rowKey(stmt), stmt.columnBytes(4), stmt.columnBytes(3), status);
      }
      stmt.reset();
      // The block's own order, here where it is at hand: the blocks are
      // merged once all are read.
      for (size_t i = 0; i < block.posts.size(); ++i) block.order[i].post = &block.posts[i];
      std::sort(block.order.begin(), block.order.end(),
                [](const auto& a, const auto& b) { return a.key < b.key; });
      if (feed) feed->hand(index, std::move(block.facts));
    };

    std::atomic<size_t> next = 0;
    std::atomic<bool> failed = false;
    std::mutex errorMutex;
    std::exception_ptr error;
    const auto work = [&](Statement& stmt) {
      try {
        for (size_t index; !failed && (index = next++) < count;) readBlock(stmt, index);
      } catch (...) {
        failed = true;
        std::lock_guard lock(errorMutex);
        if (!error) error = std::current_exception();
      }
    };
    // A small library is read here alone, as is one in memory.
    const std::filesystem::path file = tx.file();
    const unsigned helpers =
        count < 3 || file.empty()
            ? 0u
            : std::min(kMaxHelpers, std::max(1u, std::thread::hardware_concurrency()) - 1);
    {
      std::vector<std::jthread> readers;
      readers.reserve(helpers);
      for (unsigned i = 0; i < helpers; ++i) {
        try {
          readers.push_back(startThread([&] {
            std::optional<Connection> conn;
            std::optional<Statement> stmt;
            try {
              conn.emplace(Connection::open(
                  file, {.foreignKeys = false, .label = "LarkwellStore reader", .readOnly = true}));
              // It reads each page once: a page cache of its own would only
              // take memory, fresh pages of it, on every reader.
              conn->execute("PRAGMA cache_size = -64");
              // The store keeps SQLite's rollback journal, whose shared lock,
              // held by the transaction until the read ends, lets no commit in.
              // A file another program has put in write-ahead mode has no such
              // lock: a helper would see what was committed since the
              // transaction began, so there the transaction's thread reads
              // every block itself.
              auto mode = conn->prepare("PRAGMA journal_mode");
              if (!mode.step() || mode.columnBytes(0) == "wal") return;
              stmt.emplace(conn->prepare(kBlockSql));
            } catch (...) {
              // One reader fewer: the others take its blocks.
              return;
            }
            work(*stmt);
          }));
        } catch (const std::system_error&) {
          break;  // no thread for it: those started and this one share the blocks
        }
      }
      auto stmt = tx.statement(kBlockSql);
      work(*stmt);
    }
    if (error) std::rethrow_exception(error);
  });

  if (feed && feed->storeDone) feed->storeDone();
  std::map<const std::unique_ptr<Item>*, std::exception_ptr> failures;
  for (Block& block : blocks)
    for (auto& [at, failure] : block.failures) failures.emplace(&block.posts[at], failure);
  // The caches take in their parts with the read's version while the list
  // is put in order here; a read that fails gives them nothing.
  if (feed) feed->end(failures.empty() ? std::optional(version) : std::nullopt);
  // The list's order (see PostListKey); the first bad document in that
  // order is the one reported, as a decoding from the front would report it.
  std::vector<std::span<const Placed<Item>>> runs;
  runs.reserve(blocks.size());
  for (const Block& block : blocks)
    if (!block.order.empty()) runs.emplace_back(block.order);
  const std::vector<Placed<Item>> order = mergedRuns(runs);
  ListedRead<Item> out;
  out.version = version;
  out.posts.reserve(order.size());
  for (const Placed<Item>& placed : order) {
    if (!*placed.post) std::rethrow_exception(failures.at(placed.post));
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
    ListedRead<ListedPost> read =
        readAllListed<ListedPost>(db_, [](Post&& post, const PostListKey& key) {
          return std::make_unique<ListedPost>(ListedPost{std::move(post), key});
        });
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

void PostsArea::TEST_failThreadStarts(bool fail) {
  threadStartsFail = fail;
}

KeptPostsRead PostsArea::postsListAllKept(const PostKeeper& keep) {
  return boundary([&] {
    // The first whole read of a launch also hands the due-post cache and the
    // rate history what they take of each post, so that no post is decoded
    // again for them.
    const bool first = !launchReadClaimed_.exchange(true);
    const bool feeds = launchReadShared && first;
    std::shared_ptr<CacheFeed> feed;
    if (feeds) {
      feed = std::make_shared<CacheFeed>(RateHistoryCache::cutoffAt(clock_.now()));
      DuePostsCache& due = service_.duePosts();
      RateHistoryCache& history = service_.rateHistory();
      due.expectSeed();
      // A check waits for the history's seed only once the read has let go
      // of the store: a check holds the store while it waits.
      feed->storeDone = [&history] { history.expectSeed(); };
      // Each cache takes in its parts on a task of its own once the read has
      // ended, beside the list being put in order and shown, and is whole
      // about when the window shows the posts. A check meanwhile waits for
      // them, as it waited for the read; a task never run (or one that
      // fails) lets it go on alone.
      struct DueDropped {
        explicit DueDropped(DuePostsCache& d) : due(d) {}
        ~DueDropped() {
          if (!seeded) due.seed(std::nullopt);
        }
        DuePostsCache& due;
        bool seeded = false;
      };
      runInBackground([feed, dropped = std::make_shared<DueDropped>(due)] {
        DuePostsCache::SeedParts parts;
        std::vector<std::pair<std::string_view, DuePostsCache::Held>> entries;
        while (auto part = feed->nextDue()) {
          (*part)->dueEntries(entries);
          parts.add(entries);
        }
        if (const auto version = feed->version()) {
          dropped->due.seed(*version, std::move(parts));
          dropped->seeded = true;
        }
      });
      struct HistoryDropped {
        explicit HistoryDropped(RateHistoryCache& h) : history(h) {}
        ~HistoryDropped() { history.dropSeed(); }
        RateHistoryCache& history;
      };
      runInBackground(
          [feed, dropped = std::make_shared<HistoryDropped>(history), &db = db_, &clock = clock_] {
            RateHistoryCache::SeedParts parts = dropped->history.seedParts();
            {
              // Each part's facts in turn, their lists in the same pieces.
              std::pmr::monotonic_buffer_resource lists;
              std::vector<RateHistoryCache::PostFacts> facts;
              while (auto part = feed->nextRate()) {
                facts.clear();
                lists.release();
                (*part)->rateFacts(facts, &lists);
                parts.add(facts);
              }
            }
            const auto version = feed->version();
            if (!version) return;
            dropped->history.seed(*version, feed->cutoff(), std::move(parts));
            // Then the accounts and their counters, in a short read of its own,
            // so that the first check finds the history as whole as later ones
            // do. Not a prepare: its trim of the heap would stall the window
            // while it shows the posts.
            try {
              db.read([&](const ReadTx& tx) { dropped->history.history(tx, clock.now()); });
            } catch (const std::exception&) {
              // The first check reads what could not be read here.
            }
          });
    }
    // Whatever becomes of the read, the caches' tasks hear that it ended.
    struct FeedEnded {
      ~FeedEnded() {
        if (feed) feed->end(std::nullopt);
      }
      CacheFeed* feed;
    } ended{feed.get()};
    ListedRead<KeptPost> read = readAllListed<KeptPost>(db_, keep, feed.get());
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

void PostsArea::seedCachesAtStart() {
  // The application's launch read, which decodes every post anyway, feeds
  // the history itself; it is under way by now when there is one.
  if (launchReadClaimed_.exchange(true)) return;
  rateHistoryRequested_ = true;
  // Off every write's path: a check that comes meanwhile waits for the
  // store this read holds, and one before it reads for itself.
  runInBackground([&service = service_] { service.prepareRateHistory(); });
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
