#pragma once
// RateHistoryCache: what the rate context reads from the whole store, decoded
// once and kept current between checks: every account, each account's recorded
// writes, the writes planned by scheduled, publishing and failed posts, and the
// publication times of posts changed in the last 48 hours, already merged into
// each account's writes.
//
// Every use compares the store's change numbers of the tables involved
// (ReadTx::tableVersion) with those the cached parts were read under. When the
// posts or the key/value entries changed only through the document operations
// the store journals (ReadTx::changedRowsSince), only the rows named there are
// read again and applied: a create, edit or publication costs the reading of
// the posts it changed, not of the whole table. Any other change (a statement
// the journal did not see, another connection's commit, a rolled-back
// transaction, a journal that no longer reaches back far enough) makes the
// changed table be read whole, as the first use does. A changed "accounts"
// table is always read whole. The merged writes depend on the 48-hour cut-off
// as well; they are kept for as long as no publication time crosses it.
//
// The planned writes of each account are kept as a load in time order
// (RateLimitRules::PlannedLoad): a check reads the loads of the accounts its
// post touches as they are, and a change replaces the loads of the accounts
// it touches with changed copies, in one pass each, without sorting.
//
// A whole read of the posts that decodes every post anyway (the window's
// first) can hand in the posts' part instead (seed()), put together part by
// part from what that read hands (SeedParts); the first use then brings it up
// to the store from the journal, as after its own read.
//
// Used inside the caller's transaction only; the store runs one at a time. The
// lists handed out are never changed afterwards: an account's planned list that
// changes is copied first.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/post.h"
#include "core/foundation/id_map.h"
#include "core/foundation/timestamp.h"
#include "core/rules/rate_limit_rules.h"
#include "core/store/transaction.h"

namespace larkwell {

class RateHistoryCache {
 public:
  using Entry = RateLimitRules::PlannedLoad::Entry;
  using PlannedMap = std::map<std::string, std::shared_ptr<const RateLimitRules::PlannedLoad>>;

  // What the rate context is made of; shared read-only between checks.
  struct History {
    std::shared_ptr<const std::vector<Account>> accounts;
    // Each account's planned writes: a retry time, else the post's time, as
    // stored (accounts without any have no entry).
    std::shared_ptr<const PlannedMap> planned;
    std::shared_ptr<const std::map<std::string, std::vector<Timestamp>>> writes;
    // The planned writes of the post to leave out, by account.
    std::map<std::string, std::vector<Entry>> excluded;
  };

  // The history as the transaction sees it, for the cut-off `now - 48 hours`,
  // with the row of the post `exclude` when it plans writes. Throws when a
  // query fails or a stored record does not decode.
  History history(const ReadTx& tx, Timestamp now,
                  const std::optional<std::string>& exclude = std::nullopt);

  // The cut-off of the publications a history at `now` takes in.
  static Timestamp cutoffAt(Timestamp now);

  // The texts a read's facts name (post and account ids), copied into a few
  // large pieces that are let go together: facts made beside what a reader
  // keeps of each post would otherwise leave their many small blocks as holes
  // among it, pages the heap can never give back. One thread at a time.
  class FactStrings {
   public:
    FactStrings();
    // A copy of `text` that lives as long as this; the same copy for a text
    // kept lately (an account named by post after post).
    std::string_view keep(std::string_view text);
    std::pmr::memory_resource* memory() { return &memory_; }

   private:
    std::pmr::monotonic_buffer_resource memory_;
    std::array<std::string_view, 4> recent_{};
    size_t nextRecent_ = 0;
  };
  // What the history takes of one stored post; its texts and lists live in
  // the FactStrings it was made with.
  struct PostFacts {
    struct Planned {
      std::string_view accountId;
      double t = 0;
      int32_t replies = 0;
    };
    struct Publication {
      size_t target = 0;
      std::string_view accountId;
      Timestamp publishedAt;
    };
    explicit PostFacts(std::pmr::memory_resource* memory) : planned(memory), published(memory) {}
    std::string_view id;
    int64_t row = 0;
    int rank = 0;  // of its status among those with publications
    Timestamp updatedAt;
    std::pmr::vector<Planned> planned;
    std::pmr::vector<Publication> published;
    bool empty() const { return planned.empty() && published.empty(); }
  };
  // The facts of the post stored at `row` with the status column `status`,
  // `recent` when its updatedAt column lies after `cutoff`, their texts kept
  // in `strings`. Pure, for any thread.
  static PostFacts factsOf(std::string_view id, int64_t row, std::string_view status, bool recent,
                           const Post& post, Timestamp cutoff, FactStrings& strings);
  // Where factsInto() puts a post's lists, a fact at a time; its texts live
  // only during the call.
  class FactSink {
   public:
    virtual void planned(std::string_view accountId, double t, int32_t replies) = 0;
    virtual void published(size_t target, std::string_view accountId, Timestamp publishedAt) = 0;

   protected:
    ~FactSink() = default;
  };
  // factsOf()'s lists into `sink`, for a reader that keeps them its own way;
  // returns the facts' rank.
  static int factsInto(std::string_view status, bool recent, const Post& post, Timestamp cutoff,
                       FactSink& sink);
  // The facts of a whole read are on their way (they need no store to be
  // taken in): until seed() or dropSeed(), a first use waits for them rather
  // than reading the posts itself.
  void expectSeed();
  class SeedParts;
  // Takes the posts' part from the facts of every post put together in
  // `parts` (from seedParts()), as of the posts table's change number
  // `version`, read with `cutoff`, when no history was read yet (one read
  // meanwhile holds as much or more).
  void seed(uint64_t version, Timestamp cutoff, SeedParts parts);
  // The facts expected will not come.
  void dropSeed();
  // How often the history has read the posts' part whole itself.
  uint64_t postsReads() const { return postsReads_; }

 private:
  struct Counters {
    std::string bytes;
    std::vector<Timestamp> writes;
  };
  struct Published {
    std::string accountId;
    Timestamp publishedAt;
    Timestamp updatedAt;
  };
  // (status rank, row, target): the order of a full read.
  using PublishedKey = std::tuple<int, int64_t, size_t>;
  // One planned write of a post: its account by number (accountIds_), its
  // time and its replies.
  struct PlannedMark {
    double t = 0;
    int32_t replies = 0;
    uint32_t account = 0;
    Entry entry() const { return Entry{t, static_cast<double>(replies)}; }
  };
  // The planned writes of every post that plans any, by post id. Most posts
  // plan one write on each of a few accounts, all at one time and without
  // replies: those are held as that time and a bit for each account (of the
  // first 32 numbered), 12 bytes and no block of their own. Any other post's
  // writes are held as they are.
  class PlannedPosts {
   public:
    // Holds the post's writes in place of what was held; none takes it out.
    void set(std::string_view id, const std::vector<PlannedMark>& marks);
    // The same for a post that holds nothing yet.
    void add(std::string_view id, const std::vector<PlannedMark>& marks);
    void erase(std::string_view id);
    // The post's writes, in no particular order; none when it plans none.
    std::vector<PlannedMark> of(std::string_view id) const;
    void shrinkToFit() { uniform_.shrinkToFit(); }
    void reserve(size_t count, size_t chars) { uniform_.reserve(count, chars); }

   private:
    // The time lies in four-byte halves, so that the entry with its id
    // takes 28 bytes rather than 32.
    struct Uniform {
      uint32_t accounts = 0;  // bit n: the account numbered n
      uint32_t time[2] = {};
      double t() const {
        double t = 0;
        std::memcpy(&t, time, sizeof t);
        return t;
      }
      void setT(double t) { std::memcpy(time, &t, sizeof t); }
    };
    IdMap<Uniform> uniform_;
    std::map<std::string, std::vector<PlannedMark>, std::less<>> other_;
  };
  using PublishedMap = std::map<PublishedKey, Published>;

 public:
  // The posts' part of a history put together part by part outside the
  // cache, of the parts the read that decodes the posts hands: seed() then
  // only moves it in.
  class SeedParts {
   public:
    // Facts of posts of one read, each post once, in any order of parts.
    void add(std::span<const PostFacts> part);

   private:
    friend class RateHistoryCache;
    explicit SeedParts(std::function<uint32_t(const std::string&)> number)
        : number_(std::move(number)) {}
    // The cache's number of the account, asked of the cache once each.
    uint32_t numberOf(std::string_view accountId);
    // Each account's load, out of its planned writes.
    void finish();

    std::function<uint32_t(const std::string&)> number_;
    std::vector<std::pair<std::string, uint32_t>> numbers_;  // the accounts met so far
    PlannedPosts plannedOf;
    std::map<std::string, std::vector<PublishedKey>> publishedOf;
    std::vector<std::vector<Entry>> planned;                                // by account number
    std::vector<std::shared_ptr<const RateLimitRules::PlannedLoad>> loads;  // by account number
    std::shared_ptr<PublishedMap> published = std::make_shared<PublishedMap>();
    std::vector<PlannedMark> marks;  // one post's, reused
    size_t planning_ = 0;            // posts added that plan writes
    size_t chars_ = 0;               // in their ids
    size_t room_ = 0;                // posts reserved for
  };
  // An empty seed that numbers the accounts it meets as this cache does; for
  // any thread.
  SeedParts seedParts();

 private:
  struct State {
    uint64_t accountsVersion = 0;
    std::shared_ptr<const std::vector<Account>> accounts;

    uint64_t postsVersion = 0;
    Timestamp postsCutoff;  // the cut-off the recent posts were read with
    PlannedPosts plannedOf;
    // By post id, the posts with recent publications: their keys in `published`.
    std::map<std::string, std::vector<PublishedKey>> publishedOf;
    std::shared_ptr<const PlannedMap> planned;
    std::shared_ptr<const PublishedMap> published;

    uint64_t kvVersion = 0;
    std::shared_ptr<const std::map<std::string, Counters>> counters;

    // The merged writes, valid for cut-offs in [mergedFrom, mergedUntil].
    std::shared_ptr<const std::map<std::string, std::vector<Timestamp>>> merged;
    Timestamp mergedFrom;
    Timestamp mergedUntil;
  };

  void readPosts(const ReadTx& tx, Timestamp cutoff);
  // The posts' part made from the facts of every post that has any.
  void takePosts(std::vector<PostFacts>& facts, Timestamp cutoff);
  // The posts' part made of a finished seed.
  void install(SeedParts& parts, Timestamp cutoff);
  // Re-reads the posts with these ids and puts their entries in place of the
  // old ones; false when the published entries did not change.
  bool applyPosts(const ReadTx& tx, const std::vector<std::string>& ids, Timestamp cutoff);
  void readCounters(const ReadTx& tx, const std::vector<std::string>* changedKeys);
  // The post's planned writes, in target order.
  std::vector<PlannedMark> plannedMarks(const Post& post);

  // The number of an account a planned write names.
  uint32_t accountNumber(const std::string& accountId);

  // Every account identifier a planned write has named, by number; a few,
  // kept for good.
  std::vector<std::string> accountIds_;
  std::map<std::string, uint32_t, std::less<>> accountNumbers_;

  bool valid_ = false;
  // The posts' part alone, which a seed gives.
  bool postsValid_ = false;
  bool seedPending_ = false;
  std::condition_variable seedArrived_;
  std::atomic<uint64_t> postsReads_{0};
  State state_;
  // Callers already run one at a time (inside the store's transactions); the
  // mutex only states it.
  std::mutex mutex_;
};

}  // namespace larkwell
