#include "core/service/due_posts.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

constexpr std::string_view kDueTable = StoredRecord<Post>::table;

// Long enough for a whole read of a large library on a loaded machine; past
// it the cache reads for itself.
constexpr std::chrono::minutes kDueSeedPatience{2};

}  // namespace

bool DuePostsCache::isWaiting(std::string_view status) {
  return status == "scheduled" || status == "publishing" || status == "failed";
}

std::optional<Timestamp> earliestDue(const Post& post) {
  constexpr Timestamp kAtOnce{std::numeric_limits<int64_t>::min()};
  std::optional<Timestamp> earliest;
  for (const PostTarget& target : post.targets) {
    if (target.status != TargetStatus::queued && target.status != TargetStatus::rateLimited)
      continue;
    Timestamp from = target.scheduleMode == ScheduleMode::native || !post.scheduledAt
                         ? kAtOnce
                         : *post.scheduledAt;
    if (target.status == TargetStatus::rateLimited) {
      if (!target.retryAt) continue;  // waits for the user, never due by itself
      from = std::max(from, *target.retryAt);
    }
    earliest = earliest ? std::min(*earliest, from) : from;
  }
  return earliest;
}

std::optional<DuePostsCache::Key> DuePostsCache::keyOf(const Post& post, int64_t row) {
  const std::optional<Timestamp> due = earliestDue(post);
  if (!due) return std::nullopt;
  return Key{*due,
             Order{post.scheduledAt.has_value(), post.scheduledAt ? post.scheduledAt->ms : 0, row}};
}

void DuePostsCache::forget(State& state, const std::string& id) {
  state.posts.erase(id);
}

std::optional<DuePostsCache::Held> DuePostsCache::heldOf(const Post& post, int64_t row) {
  const auto key = keyOf(post, row);
  const bool publishing =
      std::any_of(post.targets.begin(), post.targets.end(),
                  [](const PostTarget& t) { return t.status == TargetStatus::publishing; });
  if (!key && !publishing) return std::nullopt;
  Held held;
  held.publishing = publishing;
  if (key) {
    held.due = true;
    held.dueFrom = key->dueFrom;
    held.timed = key->order.timed;
    held.at = key->order.at;
    held.row = key->order.row;
  }
  return held;
}

void DuePostsCache::note(State& state, const std::string& id, const Post& post, int64_t row) {
  const std::optional<Held> held = heldOf(post, row);
  if (!held) {
    forget(state, id);
    return;
  }
  state.posts[id] = *held;
  if (held->due) state.earliest = std::min(state.earliest, held->dueFrom);
}

void DuePostsCache::expectSeed() {
  std::lock_guard lock(mutex_);
  seedPending_ = true;
}

void DuePostsCache::SeedParts::add(std::vector<std::pair<std::string, Held>>& part) {
  addPart(part);
}

void DuePostsCache::SeedParts::add(std::span<const std::pair<std::string_view, Held>> part) {
  addPart(part);
}

template <class Part>
void DuePostsCache::SeedParts::addPart(const Part& part) {
  size_t chars = 0;
  for (const auto& entry : part) chars += entry.first.size();
  // Room for twice what is needed whenever it runs out, so that parts to
  // come seldom move what is held.
  const size_t count = state_.posts.size() + part.size();
  chars_ += chars;
  if (count > room_) {
    room_ = std::max(count, 2 * room_);
    state_.posts.reserve(room_, chars_ * room_ / count);
  }
  for (const auto& [id, held] : part) {
    state_.posts[id] = held;
    if (held.due) state_.earliest = std::min(state_.earliest, held.dueFrom);
  }
}

void DuePostsCache::seed(std::optional<Seed> seed) {
  if (!seed) {
    {
      std::lock_guard lock(mutex_);
      seedPending_ = false;
    }
    seedArrived_.notify_all();
    return;
  }
  SeedParts parts;
  parts.add(seed->posts);
  this->seed(seed->version, std::move(parts));
}

void DuePostsCache::seed(uint64_t version, SeedParts parts) {
  State& next = parts.state_;
  next.postsVersion = version;
  next.valid = true;
  next.posts.shrinkToFit();
  {
    std::lock_guard lock(mutex_);
    seedPending_ = false;
    // A use that read for itself meanwhile holds as much or more.
    if (!state_.valid) std::swap(state_, next);
  }
  seedArrived_.notify_all();
}

void DuePostsCache::apply(State& state, const ReadTx& tx, const std::vector<std::string>& ids) {
  auto stmt = tx.statement("SELECT rowid, status, json FROM posts WHERE id = ?");
  std::set<std::string_view> seen;
  for (const std::string& id : ids) {
    if (!seen.insert(id).second) continue;
    forget(state, id);
    stmt->reset();
    stmt->bindText(1, id);
    if (!stmt->step() || stmt->isNull(1) || !isWaiting(stmt->columnBytes(1))) continue;
    note(state, id, docs_detail::decodeStored<Post>(stmt->columnBytes(2), kDueTable, id),
         stmt->columnInt(0));
  }
}

DuePostsCache::State DuePostsCache::readAll(const ReadTx& tx) {
  ++wholeReads_;
  State state;
  state.postsVersion = tx.tableVersion(kDueTable);
  auto stmt = tx.statement(
      "SELECT rowid, id, json FROM posts WHERE +status IN ('scheduled', 'publishing', 'failed')");
  while (stmt->step()) {
    const std::string id(stmt->columnBytes(1));
    note(state, id, docs_detail::decodeStored<Post>(stmt->columnBytes(2), kDueTable, id),
         stmt->columnInt(0));
  }
  state.valid = true;
  state.posts.shrinkToFit();
  return state;
}

void DuePostsCache::refresh(DatabaseQueue& db) {
  {
    // The whole read under way decodes every waiting post already.
    std::unique_lock lock(mutex_);
    if (!state_.valid && seedPending_)
      seedArrived_.wait_for(lock, kDueSeedPatience, [&] { return !seedPending_; });
  }
  // Up to date, or brought there from the journal in one short read.
  const std::optional<uint64_t> from = db.read([&](const ReadTx& tx) -> std::optional<uint64_t> {
    const uint64_t version = tx.tableVersion(kDueTable);
    std::lock_guard lock(mutex_);
    if (state_.valid && state_.postsVersion == version) return std::nullopt;
    if (state_.valid) {
      if (const auto ids = tx.changedRowsSince(kDueTable, state_.postsVersion)) {
        try {
          apply(state_, tx, *ids);
        } catch (...) {
          state_.valid = false;
          throw;
        }
        state_.postsVersion = version;
        return std::nullopt;
      }
    }
    return version;
  });
  if (!from) return;
  ++wholeReads_;

  // Every waiting post, a block of rows at a time in order of row id, each
  // block copied in a read of its own and decoded after it.
  struct Row {
    int64_t row;
    std::string id;
    std::string json;
  };
  constexpr int64_t kRowsPerRead = 512;
  State next;
  next.postsVersion = *from;
  std::vector<Row> rows;
  int64_t after = std::numeric_limits<int64_t>::min();
  bool more = true;
  while (more) {
    rows.clear();
    db.read([&](const ReadTx& tx) {
      auto stmt = tx.statement(
          "SELECT rowid, id, json FROM posts WHERE rowid > ? AND +status IN ('scheduled', "
          "'publishing', 'failed') ORDER BY rowid LIMIT ?");
      stmt->bind(1, after);
      stmt->bind(2, kRowsPerRead);
      while (stmt->step())
        rows.push_back(Row{stmt->columnInt(0), std::string(stmt->columnBytes(1)),
                           std::string(stmt->columnBytes(2))});
    });
    more = static_cast<int64_t>(rows.size()) == kRowsPerRead;
    if (!rows.empty()) after = rows.back().row;
    // A post saved between two reads may have been read under its old row as
    // well; the later read holds.
    for (const Row& row : rows)
      note(next, row.id, docs_detail::decodeStored<Post>(row.json, kDueTable, row.id), row.row);
  }

  // What changed while the blocks were read: the journal names it, or every
  // waiting post is read again at once.
  db.read([&](const ReadTx& tx) {
    const uint64_t version = tx.tableVersion(kDueTable);
    if (const auto ids = tx.changedRowsSince(kDueTable, next.postsVersion)) {
      apply(next, tx, *ids);
      next.postsVersion = version;
    } else {
      next = readAll(tx);
    }
    next.valid = true;
    next.posts.shrinkToFit();
    std::lock_guard lock(mutex_);
    // A use in between may already have brought the cache as far.
    if (!state_.valid || state_.postsVersion < next.postsVersion) state_ = std::move(next);
  });
}

std::vector<std::string> DuePostsCache::postsPublishing(DatabaseQueue& db) {
  refresh(db);
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  state_.posts.forEach([&](std::string_view id, const Held& held) {
    if (held.publishing) ids.emplace_back(id);
  });
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> DuePostsCache::candidates(const ReadTx& tx, Timestamp now) {
  const uint64_t version = tx.tableVersion(kDueTable);
  std::lock_guard lock(mutex_);
  try {
    if (!state_.valid) {
      state_ = readAll(tx);
    } else if (state_.postsVersion != version) {
      if (const auto ids = tx.changedRowsSince(kDueTable, state_.postsVersion)) {
        apply(state_, tx, *ids);
        state_.postsVersion = version;
      } else {
        state_ = readAll(tx);
      }
    }
  } catch (...) {
    state_.valid = false;
    throw;
  }

  // Nothing is due before the earliest due time; a tick that finds something
  // due looks at every held post and learns the earliest again.
  if (now < state_.earliest) return {};
  // The ids are copied out: forEach's are valid only during each call.
  std::vector<std::pair<Order, std::string>> due;
  Timestamp earliest{std::numeric_limits<int64_t>::max()};
  state_.posts.forEach([&](std::string_view id, const Held& held) {
    if (!held.due) return;
    earliest = std::min(earliest, held.dueFrom);
    if (!(now < held.dueFrom)) due.emplace_back(orderOf(held), id);
  });
  state_.earliest = earliest;
  std::sort(due.begin(), due.end());
  std::vector<std::string> ids;
  ids.reserve(due.size());
  for (auto& entry : due) ids.push_back(std::move(entry.second));
  return ids;
}

}  // namespace larkwell
