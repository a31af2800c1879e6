/*
 * Keeps what rate checks need from the accounts, posts and counters in memory, and re-reads a part
 * when its table's version has moved. Under one lock, history() brings the state up to the
 * caller's transaction, joins recorded writes with recent publications and hands out shared
 * pointers. Posts come in by a full read, by a seed prepared elsewhere, or by applying just the
 * changed rows; the first two both go through SeedParts and install(). Whatever has been handed
 * out is replaced, not edited, so an older context keeps its view. A failure clears the validity
 * flags, and the next call reads afresh.
 */
#include "core/service/rate_history.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

constexpr std::chrono::hours kHistoryWindow{48};
// A strict limit: times exactly 15 minutes apart are two writes.
constexpr std::chrono::milliseconds kSameWrite = std::chrono::minutes(15);
// Taking in a seed reads no store; past this the first use reads for itself.
constexpr std::chrono::seconds kHistorySeedPatience{30};

// The statuses of each full read in the text order of their wire strings, the
// order the status index returns them in; taken from the row's status column,
// which the reads filter on.
std::optional<int> rankIn(std::string_view status, std::initializer_list<std::string_view> sorted) {
  // The position in the list is the rank: among "failed", "published", "publishing", the status
  // "published" has rank 1.
  int rank = 0;
  for (const std::string_view s : sorted) {
    if (s == status) return rank;
    ++rank;
  }
  return std::nullopt;
}

// "failed" and "publishing" are in both this list and the next, so one post can give planned
// writes and publications.
bool isPlannedPostStatus(std::string_view status) {
  return rankIn(status, {"failed", "publishing", "scheduled"}).has_value();
}

std::optional<int> publishedRank(std::string_view status) {
  return rankIn(status, {"failed", "published", "publishing"});
}

// Judges the target; the post's own status is tested separately, and both must pass.
bool isPlannedStatus(TargetStatus status) {
  const auto& planned = RateLimitRules::plannedStatuses();
  return std::find(planned.begin(), planned.end(), status) != planned.end();
}

Post decodePost(Statement& stmt, int jsonColumn, std::string_view id) {
  return docs_detail::decodeStored<Post>(stmt.columnBytes(jsonColumn), StoredRecord<Post>::table,
                                         id);
}

}  // namespace

// The lock is held during the store reads, so a second caller waits and then finds the state
// filled. Versions come from the caller's transaction, which lets a write transaction see its own
// changes.
RateHistoryCache::History RateHistoryCache::history(const ReadTx& tx, Timestamp now,
                                                    const std::optional<std::string>& exclude) {
  std::unique_lock lock(mutex_);
  // Waiting releases the lock, without which seed() could not deliver. After the time limit this
  // call reads the posts itself, and a seed that arrives later is discarded.
  if (!postsValid_ && seedPending_)
    seedArrived_.wait_for(lock, kHistorySeedPatience, [&] { return !seedPending_; });
  try {
    const Timestamp cutoff = cutoffAt(now);
    const uint64_t accountsVersion = tx.tableVersion(StoredRecord<Account>::table);
    const uint64_t postsVersion = tx.tableVersion(StoredRecord<Post>::table);
    const uint64_t kvVersion = tx.tableVersion("kv");
    State& s = state_;

    const bool accountsChanged = !valid_ || s.accountsVersion != accountsVersion;
    if (accountsChanged) {
      s.accounts = std::make_shared<const std::vector<Account>>(Docs::fetchAll<Account>(tx));
      s.accountsVersion = accountsVersion;
    }

    // A cut-off earlier than the one the recent posts were read with (a clock
    // set back) may take in posts that read left out.
    bool publishedChanged = false;
    if (!postsValid_ || cutoff < s.postsCutoff) {
      readPosts(tx, cutoff);
      publishedChanged = true;
    } else if (s.postsVersion != postsVersion) {
      // No value means that the table cannot name the changed rows, and then the posts are read in
      // full.
      const auto ids = tx.changedRowsSince(StoredRecord<Post>::table, s.postsVersion);
      if (ids) {
        // False when no publication was touched, so that a change to planned posts alone leaves
        // the merged writes in use.
        publishedChanged = applyPosts(tx, *ids, cutoff);
      } else {
        readPosts(tx, cutoff);
        publishedChanged = true;
      }
    }
    s.postsVersion = postsVersion;
    postsValid_ = true;

    // New accounts need counters as well: the merge below looks each account up with at(), which
    // throws if one is absent.
    const bool countersChanged = accountsChanged || !valid_ || s.kvVersion != kvVersion;
    if (countersChanged) {
      std::optional<std::vector<std::string>> keys;
      // Changed keys help only if the counters held now are complete; otherwise a null list makes
      // readCounters look at each account.
      if (!accountsChanged && valid_) keys = tx.changedRowsSince("kv", s.kvVersion);
      readCounters(tx, keys ? &*keys : nullptr);
      s.kvVersion = kvVersion;
    }

    // The merged writes hold for the whole span of cut-offs from mergedFrom to mergedUntil, both
    // included, so time passing does not by itself force a new merge.
    const bool mergedValid = valid_ && s.merged && !accountsChanged && !publishedChanged &&
                             !countersChanged && cutoff >= s.mergedFrom && cutoff <= s.mergedUntil;
    if (!mergedValid) {
      // Each account's complete recorded writes, then the publication times of
      // recent posts that lie 15 minutes or more from every time already listed.
      auto merged = std::make_shared<std::map<std::string, std::vector<Timestamp>>>();
      std::map<std::string, std::multiset<int64_t>> sorted;
      for (const Account& account : *s.accounts)
        (*merged)[account.id] = s.counters->at(account.id).writes;
      Timestamp until{std::numeric_limits<int64_t>::max()};
      for (const auto& [key, p] : *s.published) {
        if (!(p.updatedAt > cutoff) || p.publishedAt < cutoff) continue;
        // The last cut-off at which this entry still counts. A publication counts while the
        // cut-off is not past it, but updatedAt must be later than the cut-off, hence one
        // millisecond less. With publishedAt at 5000 ms and updatedAt at 4000 ms, the limit is
        // 3999.
        until = std::min({until, p.publishedAt, p.updatedAt - std::chrono::milliseconds(1)});
        auto& list = (*merged)[p.accountId];
        // The sorted times mirror the list, which has to keep its own order. They are filled from
        // the recorded writes the first time an account is met.
        auto [it, fresh] = sorted.try_emplace(p.accountId);
        if (fresh)
          for (const Timestamp& t : list) it->second.insert(t.ms);
        auto& times = it->second;
        // For a publication at 1,000,000 ms, times from 100,001 to 1,899,999 are the same write.
        // The search finds the first time at or after the lower end, and the test below compares
        // it with the upper end.
        const auto near = times.lower_bound((p.publishedAt - kSameWrite).ms + 1);
        if (near != times.end() && *near < (p.publishedAt + kSameWrite).ms) continue;
        list.push_back(p.publishedAt);
        times.insert(p.publishedAt.ms);
      }
      s.merged = std::move(merged);
      s.mergedFrom = cutoff;
      s.mergedUntil = until;
    }
    valid_ = true;

    History out{s.accounts, s.planned, s.merged, {}};
    if (exclude) {
      // The shared loads still contain the left-out post. Its entries are listed beside them, and
      // the context takes them out when it asks for a load.
      for (const PlannedMark& mark : s.plannedOf.of(*exclude))
        out.excluded[accountIds_[mark.account]].push_back(mark.entry());
    }
    return out;
  } catch (...) {
    // The state may be half renewed, with a new version number beside old data, so nothing in it
    // may be reused.
    valid_ = false;
    postsValid_ = false;
    throw;
  }
}

Timestamp RateHistoryCache::cutoffAt(Timestamp now) {
  return now - kHistoryWindow;
}

// Erasing first is needed because add() does not look for an earlier entry, and the post may move
// from one form to the other.
void RateHistoryCache::PlannedPosts::set(std::string_view id,
                                         const std::vector<PlannedMark>& marks) {
  erase(id);
  add(id, marks);
}

// Holds a post's marks in a compact form where it can: one time and a bit for each account.
// Accounts 0 and 3 at the same time become the bits 1 + 8 = 9. Anything else keeps its full list.
// The id must not be held already, and a post without marks is not stored.
void RateHistoryCache::PlannedPosts::add(std::string_view id,
                                         const std::vector<PlannedMark>& marks) {
  if (marks.empty()) return;
  Uniform uniform;
  uniform.setT(marks.front().t);
  bool isUniform = true;
  for (const PlannedMark& mark : marks) {
    // Accounts numbered 32 and up have no bit, and shifting that far would be undefined; the zero
    // sends the post to the full list.
    const uint32_t bit = mark.account < 32 ? uint32_t{1} << mark.account : 0;
    // One time (an untimed post's -infinity too), no replies, each account once.
    if (bit == 0 || (uniform.accounts & bit) != 0 || mark.replies != 0 ||
        mark.t != marks.front().t) {
      isUniform = false;
      break;
    }
    uniform.accounts |= bit;
  }
  if (isUniform)
    uniform_[id] = uniform;
  else
    other_.emplace(std::string(id), marks);
}

void RateHistoryCache::PlannedPosts::erase(std::string_view id) {
  // An id is held in one of the two forms at most, so a hit here ends the work.
  if (uniform_.erase(id)) return;
  if (const auto it = other_.find(id); it != other_.end()) other_.erase(it);
}

// Rebuilds the marks of a compact post in order of account number, which may differ from the order
// of its targets. An unknown id gives an empty list.
std::vector<RateHistoryCache::PlannedMark> RateHistoryCache::PlannedPosts::of(
    std::string_view id) const {
  if (const Uniform* uniform = uniform_.find(id)) {
    std::vector<PlannedMark> marks;
    for (uint32_t n = 0; n < 32; ++n)
      if (uniform->accounts & (uint32_t{1} << n)) marks.push_back(PlannedMark{uniform->t(), 0, n});
    return marks;
  }
  const auto it = other_.find(id);
  return it == other_.end() ? std::vector<PlannedMark>{} : it->second;
}

// The number is the account's index in accountIds_, so the map and the list must grow together.
// Marks store these numbers, so an id has to keep its place. Callers hold the lock, since this may
// add an account.
uint32_t RateHistoryCache::accountNumber(const std::string& accountId) {
  const auto [it, added] =
      accountNumbers_.try_emplace(accountId, static_cast<uint32_t>(accountIds_.size()));
  if (added) accountIds_.push_back(accountId);
  return it->second;
}

namespace {

// Calls `take(target, entry, replies)` for each target of `post` that is
// planned, with its place in the planned load.
template <class Take>
void forEachPlanned(const Post& post, const Take& take) {
  for (const PostTarget& target : post.targets) {
    if (!isPlannedStatus(target.status)) continue;
    int32_t replies = 0;
    // Capped before the cast so that a huge list cannot overflow. No comments and an empty list
    // both count as 0.
    if (target.comments)
      replies = static_cast<int32_t>(
          std::min<size_t>(target.comments->size(), std::numeric_limits<int32_t>::max()));
    // The retry time wins over the schedule. With neither, entryOf gets no time and places the
    // target as untimed.
    take(target,
         RateLimitRules::PlannedLoad::entryOf(target.retryAt ? target.retryAt : post.scheduledAt,
                                              replies),
         replies);
  }
}

}  // namespace

std::vector<RateHistoryCache::PlannedMark> RateHistoryCache::plannedMarks(const Post& post) {
  std::vector<PlannedMark> marks;
  forEachPlanned(post, [&](const PostTarget& target, const Entry& entry, int32_t replies) {
    marks.push_back(PlannedMark{entry.t, replies, accountNumber(target.accountId)});
  });
  return marks;
}

namespace {
// The first piece of a read's texts: a block of a whole read takes a few.
constexpr size_t kFactStringsPiece = 64 * 1024;
}  // namespace

RateHistoryCache::FactStrings::FactStrings() : memory_(kFactStringsPiece) {}

// Copies a text into memory that lives as long as this object and returns a view of the copy. A
// small ring of recent texts lets repeated account ids share one copy.
std::string_view RateHistoryCache::FactStrings::keep(std::string_view text) {
  // An unused slot is an empty view with a null pointer, which would otherwise match an empty
  // text.
  for (const std::string_view kept : recent_)
    if (kept == text && kept.data()) return kept;
  // At least one byte, so that an empty text gets a pointer too.
  char* const copy = static_cast<char*>(memory_.allocate(std::max<size_t>(text.size(), 1), 1));
  std::copy(text.begin(), text.end(), copy);
  const std::string_view kept(copy, text.size());
  // The modulo makes the new text take the place of the oldest one.
  recent_[nextRecent_++ % recent_.size()] = kept;
  return kept;
}

// Passes a post's planned writes and recent publications to the sink, and returns the rank its
// publications are keyed by. The 0 for a post without publications is also the rank of "failed",
// which does no harm because no key is then made from it. `recent` says whether the row's
// updatedAt is later than the cut-off.
int RateHistoryCache::factsInto(std::string_view status, bool recent, const Post& post,
                                Timestamp cutoff, FactSink& sink) {
  if (isPlannedPostStatus(status)) {
    forEachPlanned(post, [&](const PostTarget& target, const Entry& entry, int32_t replies) {
      sink.planned(target.accountId, entry.t, replies);
    });
  }
  const auto rank = publishedRank(status);
  if (!rank || !recent) return 0;
  for (size_t i = 0; i < post.targets.size(); ++i) {
    const PostTarget& target = post.targets[i];
    if (!target.publishedAt || *target.publishedAt < cutoff) continue;
    sink.published(i, target.accountId, *target.publishedAt);
  }
  return *rank;
}

// The facts hold views into `strings` and use its memory, so it must outlive them.
RateHistoryCache::PostFacts RateHistoryCache::factsOf(std::string_view id, int64_t row,
                                                      std::string_view status, bool recent,
                                                      const Post& post, Timestamp cutoff,
                                                      FactStrings& strings) {
  struct Into final : FactSink {
    Into(PostFacts& f, FactStrings& s) : facts(f), strings(s) {}
    void planned(std::string_view accountId, double t, int32_t replies) override {
      facts.planned.push_back({strings.keep(accountId), t, replies});
    }
    void published(size_t target, std::string_view accountId, Timestamp publishedAt) override {
      facts.published.push_back({target, strings.keep(accountId), publishedAt});
    }
    PostFacts& facts;
    FactStrings& strings;
  };
  PostFacts facts(strings.memory());
  facts.id = strings.keep(id);
  facts.row = row;
  facts.updatedAt = post.updatedAt;
  // One planned write per target at most, so a single reservation is enough.
  if (isPlannedPostStatus(status)) facts.planned.reserve(post.targets.size());
  Into into(facts, strings);
  facts.rank = factsInto(status, recent, post, cutoff, into);
  return facts;
}

// From here on a history() without posts waits, until seed() or dropSeed() clears the flag.
void RateHistoryCache::expectSeed() {
  std::lock_guard lock(mutex_);
  seedPending_ = true;
}

// Finishing the parts is the long step and happens before the lock is taken. If a check has read
// the posts meanwhile, its state stands and the parts are dropped. Otherwise the version stored
// here lets the next history() apply the rows changed since the seed was read.
void RateHistoryCache::seed(uint64_t version, Timestamp cutoff, SeedParts parts) {
  parts.finish();
  {
    std::lock_guard lock(mutex_);
    seedPending_ = false;
    if (!postsValid_) {
      install(parts, cutoff);
      state_.postsVersion = version;
      postsValid_ = true;
    }
  }
  seedArrived_.notify_all();
}

// Numbers accounts under the lock, so that these parts can be filled without holding it. They must
// not be filled while it is held; takePosts() passes a function that does not lock.
RateHistoryCache::SeedParts RateHistoryCache::seedParts() {
  return SeedParts([this](const std::string& accountId) {
    std::lock_guard lock(mutex_);
    return accountNumber(accountId);
  });
}

// Remembers the numbers already asked for, so the function, which may take the lock, runs once for
// each account.
uint32_t RateHistoryCache::SeedParts::numberOf(std::string_view accountId) {
  for (const auto& [id, number] : numbers_)
    if (id == accountId) return number;
  std::string id(accountId);
  const uint32_t number = number_(id);
  numbers_.emplace_back(std::move(id), number);
  return number;
}

void RateHistoryCache::SeedParts::add(std::span<const PostFacts> part) {
  // Room for twice what is needed whenever it runs out, so that parts to
  // come seldom move what is held.
  for (const PostFacts& f : part) {
    if (f.planned.empty()) continue;
    ++planning_;
    chars_ += f.id.size();
  }
  if (planning_ > room_) {
    // Room for text is scaled by the average id length. With 100 planned posts of 3000 characters
    // in all and room for 80, the room grows to 160 posts and 4800 characters. planning_ is above
    // zero here, so the division holds.
    room_ = std::max(planning_, 2 * room_);
    plannedOf.reserve(room_, chars_ * room_ / planning_);
  }
  for (const PostFacts& f : part) {
    if (!f.planned.empty()) {
      marks.clear();
      for (const PostFacts::Planned& p : f.planned) {
        const PlannedMark mark{p.t, p.replies, numberOf(p.accountId)};
        // The loads are indexed by account number, and accounts without planned writes may leave
        // gaps.
        if (mark.account >= planned.size()) planned.resize(mark.account + 1);
        planned[mark.account].push_back(mark.entry());
        marks.push_back(mark);
      }
      // Each post comes once: nothing is held under its id to take out.
      plannedOf.add(f.id, marks);
    }
    for (const PostFacts::Publication& p : f.published) {
      // Status rank, row and target together follow the order of the full read, which decides
      // which of two near publications is listed.
      const PublishedKey key{f.rank, f.row, p.target};
      // Copies the account id, because the facts' views end with their strings.
      published->emplace(key, Published{std::string(p.accountId), p.publishedAt, f.updatedAt});
      publishedOf[std::string(f.id)].push_back(key);
    }
  }
}

// Builds one load for each account that has entries and leaves null for the others, which
// install() passes over. Call it once and after the last add(): it empties the entries, so a
// second call would wipe the loads. seed() calls it itself.
void RateHistoryCache::SeedParts::finish() {
  loads.assign(planned.size(), nullptr);
  for (size_t account = 0; account < planned.size(); ++account) {
    if (planned[account].empty()) continue;
    loads[account] = std::make_shared<const RateLimitRules::PlannedLoad>(
        RateLimitRules::PlannedLoad::of(std::move(planned[account])));
  }
  planned.clear();
  plannedOf.shrinkToFit();
}

// Wakes waiting checks when no seed will come; they find no posts and read them.
void RateHistoryCache::dropSeed() {
  {
    std::lock_guard lock(mutex_);
    seedPending_ = false;
  }
  seedArrived_.notify_all();
}

// Reads the posts in two passes: planned writes without regard to age, then publications changed
// since the cut-off. Posts that are failed or publishing can appear in both.
void RateHistoryCache::readPosts(const ReadTx& tx, Timestamp cutoff) {
  ++postsReads_;
  FactStrings strings;
  std::vector<PostFacts> facts;
  {
    auto stmt = tx.statement(
        "SELECT rowid, id, status, json FROM posts WHERE status IN ('scheduled', 'publishing', "
        "'failed')");
    while (stmt->step()) {
      const std::string_view id = stmt->columnBytes(1);
      const Post post = decodePost(*stmt, 3, id);
      // Passing false for `recent` keeps publications out of this pass. The texts are copied
      // because the facts outlive the row.
      PostFacts f =
          factsOf(id, stmt->columnInt(0), stmt->columnBytes(2), false, post, cutoff, strings);
      if (!f.empty()) facts.push_back(std::move(f));
    }
  }
  {
    auto stmt = tx.statement(
        "SELECT rowid, id, status, json FROM posts "
        "WHERE status IN ('published', 'failed', 'publishing') AND updatedAt > ? "
        "ORDER BY status, rowid");
    stmt->bind(1, cutoff.secondsSince1970());
    while (stmt->step()) {
      const std::string_view id = stmt->columnBytes(1);
      const Post post = decodePost(*stmt, 3, id);
      PostFacts f =
          factsOf(id, stmt->columnInt(0), stmt->columnBytes(2), true, post, cutoff, strings);
      // The planned writes came with the first read.
      f.planned.clear();
      if (!f.empty()) facts.push_back(std::move(f));
    }
  }
  // `strings` must still be alive here, since the facts point into it.
  takePosts(facts, cutoff);
}

void RateHistoryCache::takePosts(std::vector<PostFacts>& facts, Timestamp cutoff) {
  // Under the cache's lock already: accounts are numbered directly.
  SeedParts parts([this](const std::string& accountId) { return accountNumber(accountId); });
  parts.add(facts);
  parts.finish();
  install(parts, cutoff);
}

// Needs the lock and finished parts. The maps are new objects, so contexts that hold the old ones
// are not disturbed. Setting the version and the valid flag is left to the caller, once this has
// succeeded.
void RateHistoryCache::install(SeedParts& parts, Timestamp cutoff) {
  State& s = state_;
  auto plannedMap = std::make_shared<PlannedMap>();
  for (size_t account = 0; account < parts.loads.size(); ++account)
    if (parts.loads[account]) plannedMap->emplace(accountIds_[account], parts.loads[account]);
  s.plannedOf = std::move(parts.plannedOf);
  s.publishedOf = std::move(parts.publishedOf);
  s.planned = std::move(plannedMap);
  s.published = std::move(parts.published);
  s.postsCutoff = cutoff;
}

// Takes each changed post's old entries out and puts its present ones in, leaving the other posts
// unread. Returns whether the publications changed.
bool RateHistoryCache::applyPosts(const ReadTx& tx, const std::vector<std::string>& ids,
                                  Timestamp cutoff) {
  State& s = state_;
  // A set, so that a post named twice is applied once.
  const std::set<std::string> changed(ids.begin(), ids.end());
  // What leaves and what joins each account's planned load.
  struct Change {
    std::vector<Entry> removed;
    std::vector<Entry> added;
  };
  std::map<std::string, Change> changes;
  // Stays null until a publication has to change, which is also how the end of the method knows
  // whether one did.
  std::shared_ptr<PublishedMap> published;
  const auto publishedMap = [&]() -> PublishedMap& {
    if (!published) {
      // Entries the cut-off has passed can never count again; copying drops them.
      published = std::make_shared<PublishedMap>();
      for (const auto& [key, p] : *s.published)
        if (p.updatedAt > cutoff) published->emplace(key, p);
    }
    return *published;
  };

  // Every changed post's old entries go first: a removed post's row may be
  // taken by another changed post.
  for (const std::string& id : changed) {
    for (const PlannedMark& mark : s.plannedOf.of(id))
      changes[accountIds_[mark.account]].removed.push_back(mark.entry());
    s.plannedOf.erase(id);
    if (const auto it = s.publishedOf.find(id); it != s.publishedOf.end()) {
      // The copy may already have dropped this key as too old; erasing it again does nothing.
      for (const PublishedKey& key : it->second) publishedMap().erase(key);
      s.publishedOf.erase(it);
    }
  }

  // The columns the full reads filter on decide, as they do there.
  auto stmt = tx.statement(
      "SELECT rowid, status, updatedAt > ?, json FROM posts WHERE id = ? AND status IN "
      "('scheduled', 'publishing', 'failed', 'published')");
  for (const std::string& id : changed) {
    stmt->reset();
    stmt->bind(1, cutoff.secondsSince1970());
    stmt->bindText(2, id);
    // A deleted post, or one whose status no longer counts, has no row here. Its old entries are
    // already out, so nothing remains to do.
    if (!stmt->step()) continue;
    const int64_t row = stmt->columnInt(0);
    const std::string status(stmt->columnBytes(1));
    const bool recent = stmt->columnInt(2) != 0;
    const Post post = decodePost(*stmt, 3, id);
    std::vector<PlannedMark> marks;
    std::vector<PublishedKey> keys;
    if (isPlannedPostStatus(status)) marks = plannedMarks(post);
    for (const PlannedMark& mark : marks)
      changes[accountIds_[mark.account]].added.push_back(mark.entry());
    if (const auto rank = publishedRank(status); rank && recent) {
      for (size_t i = 0; i < post.targets.size(); ++i) {
        const PostTarget& target = post.targets[i];
        if (!target.publishedAt || *target.publishedAt < cutoff) continue;
        const PublishedKey key{*rank, row, i};
        publishedMap().insert_or_assign(
            key, Published{target.accountId, *target.publishedAt, post.updatedAt});
        keys.push_back(key);
      }
    }
    // With no marks this leaves the post unlisted.
    s.plannedOf.set(id, marks);
    if (!keys.empty()) s.publishedOf[id] = std::move(keys);
  }

  // Loads handed out stay as they are: a changed account gets a changed copy.
  if (!changes.empty()) {
    // Copies pointers only: accounts without changes go on sharing their loads.
    auto plannedMap = std::make_shared<PlannedMap>(*s.planned);
    for (auto& [accountId, change] : changes) {
      const auto it = plannedMap->find(accountId);
      // An account with no load has nothing to remove, so its new load is made from the added
      // entries alone.
      auto load = std::make_shared<RateLimitRules::PlannedLoad>(
          it == plannedMap->end()
              ? RateLimitRules::PlannedLoad::of(std::move(change.added))
              : it->second->changed(std::move(change.removed), std::move(change.added)));
      // An account with nothing planned is taken out, so the map looks as it would after a full
      // read.
      if (load->empty()) {
        plannedMap->erase(accountId);
      } else {
        (*plannedMap)[accountId] = std::move(load);
      }
    }
    s.planned = std::move(plannedMap);
  }
  if (!published) return false;
  s.published = std::move(published);
  return true;
}

// Makes a complete new map with an entry for each account, reusing earlier entries where it can. A
// null `changedKeys` means that the changes are unknown, and then each account's value is fetched.
void RateHistoryCache::readCounters(const ReadTx& tx, const std::vector<std::string>* changedKeys) {
  State& s = state_;
  const auto old = s.counters;
  auto counters = std::make_shared<std::map<std::string, Counters>>();
  const std::set<std::string> changed =
      changedKeys ? std::set<std::string>(changedKeys->begin(), changedKeys->end())
                  : std::set<std::string>{};
  for (const Account& account : *s.accounts) {
    const std::string key = KvKeys::rateCounters(account.id);
    // Without earlier counters this is a placeholder; the tests on `old` below come before any use
    // of it.
    const auto kept = old ? old->find(account.id) : decltype(old->end()){};
    // With the changed keys known, an unchanged entry is kept without a read.
    if (changedKeys && old && kept != old->end() && !changed.contains(key)) {
      counters->emplace(account.id, kept->second);
      continue;
    }
    auto bytes = Docs::getValueBytes(tx, key);
    // No stored counters means no recorded writes, but the entry is still needed by the merge.
    if (!bytes) {
      counters->emplace(account.id, Counters{});
      continue;
    }
    // The same bytes decode to the same writes, so the decoding is skipped.
    if (old && kept != old->end() && kept->second.bytes == *bytes) {
      counters->emplace(account.id, kept->second);
      continue;
    }
    // If this throws, the earlier counters are still in place, because the new map is installed
    // only at the end. The bytes are kept beside the writes for the next comparison.
    auto decoded = docs_detail::decodeStored<RateCounters>(*bytes, "kv", key);
    counters->emplace(account.id, Counters{std::move(*bytes), std::move(decoded.writes)});
  }
  s.counters = std::move(counters);
}

}  // namespace larkwell
