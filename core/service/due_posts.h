#pragma once
// DuePostsCache: when each waiting post (status "scheduled", "publishing" or
// "failed") can first have a due target, kept between scheduler ticks, so that a
// tick that finds nothing due reads no post at all, however many are planned
// for later.
//
// Kept current like the post list's index: a use after the posts table changed
// (ReadTx::tableVersion) re-reads only the rows the store's journal names
// (ReadTx::changedRowsSince), and reads every waiting post again only when the
// journal does not know the change. A post's due time depends on the post
// alone, not on the time of the call, so while the table stays the same a call
// only compares times. What a due target also depends on (the account's
// status, the exact mode) is left to the caller, which reads the candidates
// themselves.
//
// Reading every waiting post takes long in a large library, mostly in
// decoding; refresh() does it with the store held only while the rows are
// copied, so other readers (the window's first read of the posts) are not kept
// waiting behind it. A whole read of the posts that decodes every post anyway
// (the window's first) can hand the cache its waiting posts instead (seed()),
// put together part by part from what that read hands (SeedParts), and refresh()
// then waits for that read rather than decoding them again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/post.h"
#include "core/foundation/id_map.h"
#include "core/foundation/timestamp.h"
#include "core/store/transaction.h"

namespace larkwell {

// The earliest time at which one of the post's waiting targets ("queued", or
// "rate_limited" with a retry time) can be due: the earliest representable time
// for one that may go at once (the post has no time, or the network's own
// scheduler takes it ahead of time), else the post's time, and not before a
// rate-limited target's retry time. None when no target waits.
std::optional<Timestamp> earliestDue(const Post& post);

class DuePostsCache {
 public:
  // What is held of a waiting post that has a waiting target or one
  // "publishing": its due time and its order among the waiting posts, laid
  // out in 32 bytes.
  struct Held {
    Timestamp dueFrom;  // when `due`
    int64_t at = 0;
    int64_t row = 0;
    bool timed = false;
    bool due = false;  // it has a waiting target
    bool publishing = false;
  };

 private:
  struct State {
    bool valid = false;
    uint64_t postsVersion = 0;
    // By post id: a few dozen bytes a post, however many are planned.
    IdMap<Held> posts;
    // No held post is due before this; a post that left may have been the
    // earliest, so it can lie before every due time held. A tick before it
    // looks at nothing.
    Timestamp earliest{std::numeric_limits<int64_t>::max()};
  };

 public:
  // Whether a post whose status column holds `status` is a waiting post.
  static bool isWaiting(std::string_view status);
  // What the cache holds of a waiting post stored at `row`; none when it has
  // neither a waiting target nor one "publishing". Pure, for any thread.
  static std::optional<Held> heldOf(const Post& post, int64_t row);

  // Every waiting post the cache would hold, by id, as of the posts table's
  // change number `version`.
  struct Seed {
    uint64_t version = 0;
    std::vector<std::pair<std::string, Held>> posts;
  };
  // A seed put together part by part outside the cache, of the parts the
  // read that decodes its posts hands; seed() then only moves it in.
  class SeedParts {
   public:
    // Waiting posts of the read, each once, in any order of parts.
    void add(std::vector<std::pair<std::string, Held>>& part);
    void add(std::span<const std::pair<std::string_view, Held>> part);

   private:
    friend class DuePostsCache;
    template <class Part>
    void addPart(const Part& part);
    State state_;
    size_t room_ = 0;   // entries reserved
    size_t chars_ = 0;  // in the ids added
  };
  // A read that will hand in a Seed has begun: until seed() is called,
  // refresh() waits for it rather than reading every waiting post itself.
  void expectSeed();
  // Takes the waiting posts a whole read decoded, when the cache holds
  // nothing yet; later uses bring them up to the store from its journal, as
  // after any read. None: the read failed, and the next use reads for itself.
  void seed(std::optional<Seed> seed);
  // The same, for the posts put together in `parts`, as of the posts table's
  // change number `version`.
  void seed(uint64_t version, SeedParts parts);
  // How often the cache has read every waiting post itself.
  uint64_t wholeReads() const { return wholeReads_; }

  // Brings the cache up to the store. When every waiting post must be read
  // (the first use, or a change the journal does not know), their rows are
  // copied in one short read and decoded after it. Call outside any
  // transaction on `db`. Throws when a query fails or a stored post does not
  // decode.
  void refresh(DatabaseQueue& db);

  // The ids of the waiting posts that may have a target due at `now`, in the
  // order of all waiting posts by scheduled time (those without a time first,
  // then by row). Brings the cache up to the store first, inside `tx`. Throws
  // when a query fails or a stored post does not decode.
  std::vector<std::string> candidates(const ReadTx& tx, Timestamp now);

  // The ids of the waiting posts that hold a target "publishing", as of a
  // refresh() made by this call. A process that stopped while publishing
  // leaves such targets behind.
  std::vector<std::string> postsPublishing(DatabaseQueue& db);

 private:
  // Where a post stands among the waiting posts: without a time first, then
  // by time, then by row id.
  struct Order {
    bool timed = false;
    int64_t at = 0;
    int64_t row = 0;
    auto operator<=>(const Order&) const = default;
  };
  static Order orderOf(const Held& held) { return Order{held.timed, held.at, held.row}; }
  struct Key {
    Timestamp dueFrom;
    Order order;
  };

  // One waiting post as read from its row; none when it has no waiting target.
  static std::optional<Key> keyOf(const Post& post, int64_t row);
  // Takes in a waiting post as read from its row, in place of what was held.
  static void note(State& state, const std::string& id, const Post& post, int64_t row);
  static void forget(State& state, const std::string& id);
  // Re-reads the named posts (the changed rows) into the state.
  static void apply(State& state, const ReadTx& tx, const std::vector<std::string>& ids);
  // Every waiting post, read inside `tx`.
  State readAll(const ReadTx& tx);

  // Held while the state is read or changed, inside a transaction or not;
  // never while rows are decoded outside one.
  std::mutex mutex_;
  State state_;
  // A seed is on its way; signalled when it arrives or the read gives up.
  bool seedPending_ = false;
  std::atomic<uint64_t> wholeReads_{0};
  std::condition_variable seedArrived_;
};

}  // namespace larkwell
