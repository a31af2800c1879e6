#include "core/store/transaction.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/store/storage_error.h"

namespace larkwell {

namespace {
// The queues whose transactions are open on this thread, innermost last.
thread_local std::vector<const DatabaseQueue*> tlOpenQueues;
}  // namespace

Connection::Lease ReadTx::statement(Sql sql) const {
  auto lease = conn_.cached(sql);
  if (!write_ && !lease->readOnly())
    throw DatabaseError(DbCode::readOnly, "a read block cannot change the database",
                        std::string(sql.text()));
  return lease;
}

void WriteTx::execute(Sql sql, std::span<const DbValue> arguments) {
  conn_.execute(sql, arguments);
}

void WriteTx::execScript(Sql sql) {
  conn_.execScript(sql);
}

DatabaseQueue::Guard::Guard(DatabaseQueue& q) : q_(q) {
  if (std::find(tlOpenQueues.begin(), tlOpenQueues.end(), &q) != tlOpenQueues.end())
    throw NestedTransactionError();
  // Noted first: nothing after taking the turn may throw, or it would never
  // be given up.
  tlOpenQueues.push_back(&q_);
  {
    std::unique_lock lock(q.turnMutex_);
    const uint64_t turn = q.nextTurn_++;
    q.turnChanged_.wait(lock, [&] { return q.serving_ == turn; });
  }
}

DatabaseQueue::Guard::~Guard() {
  const auto it = std::find(tlOpenQueues.begin(), tlOpenQueues.end(), &q_);
  if (it != tlOpenQueues.end()) tlOpenQueues.erase(it);
  if (q_.waited_) {
    q_.waited_ = false;
    q_.tellLockWait(false);
  }
  {
    std::lock_guard lock(q_.turnMutex_);
    ++q_.serving_;
  }
  q_.turnChanged_.notify_all();
}

void TableVersions::attach(Connection& conn) {
  conn_ = &conn;
  dataVersion_ = conn.prepare("PRAGMA data_version");
  dataVersion_.step();
  seenDataVersion_ = dataVersion_.columnInt(0);
  dataVersion_.reset();
  seenTotal_ = conn.totalChanges();
  conn.setRowChangeHook(&TableVersions::onRowChange, this);
}

void TableVersions::onRowChange(void* self, const char* table) {
  auto& v = *static_cast<TableVersions*>(self);
  ++v.reportedRows_;
  const uint64_t n = ++v.counter_;
  const auto it = v.last_.find(std::string_view(table));
  if (it != v.last_.end()) {
    it->second = n;
  } else {
    v.last_.emplace(table, n);
  }
}

uint64_t TableVersions::version(std::string_view table) {
  // Changes SQLite counts but did not report row by row (a whole-table delete)
  // could have touched any table.
  const int64_t total = conn_ ? conn_->totalChanges() : 0;
  if (total - seenTotal_ != reportedRows_) invalidateAll();
  seenTotal_ = total;
  reportedRows_ = 0;
  // Another connection to the same file reports nothing here but its commits.
  if (dataVersion_.valid()) {
    dataVersion_.step();
    const int64_t dataVersion = dataVersion_.columnInt(0);
    dataVersion_.reset();
    if (dataVersion != seenDataVersion_) invalidateAll();
    seenDataVersion_ = dataVersion;
  }
  const auto it = last_.find(table);
  return std::max(it == last_.end() ? 0 : it->second, resetAt_);
}

void TableVersions::noteRowChange(std::string_view table, std::string_view id, uint64_t before) {
  const uint64_t after = version(table);
  auto it = journals_.find(table);
  if (it == journals_.end())
    it = journals_.emplace(std::string(table), std::deque<RowChange>{}).first;
  auto& journal = it->second;
  journal.push_back({std::string(id), before, after});
  if (journal.size() > kJournalLength) journal.pop_front();
}

std::optional<std::vector<std::string>> TableVersions::changedRowsSince(std::string_view table,
                                                                        uint64_t since) {
  const uint64_t now = version(table);
  std::vector<std::string> ids;
  if (now == since) return ids;
  const auto it = journals_.find(table);
  if (it == journals_.end()) return std::nullopt;
  const auto& journal = it->second;
  auto entry = std::find_if(journal.begin(), journal.end(),
                            [&](const RowChange& c) { return c.after > since; });
  // Each noted change must start where the one before it ended: a gap is a
  // change nobody noted (or one the journal no longer holds).
  uint64_t reached = since;
  for (; entry != journal.end(); ++entry) {
    if (entry->before != reached) return std::nullopt;
    reached = entry->after;
    ids.push_back(entry->id);
  }
  if (reached != now) return std::nullopt;
  return ids;
}

void DatabaseQueue::storageFailure(const DatabaseError& error) const {
  StorageErrors::rethrow(error, conn_.file());
}

void DatabaseQueue::waitForLocks(std::chrono::milliseconds patience) {
  conn_.waitForLocks(patience, [this] {
    if (std::exchange(waited_, true)) return;
    tellLockWait(true);
  });
}

void DatabaseQueue::setLockWaitListener(std::function<void(bool waiting)> listener) {
  std::lock_guard lock(listenerMutex_);
  lockWaitListener_ = std::move(listener);
}

void DatabaseQueue::tellLockWait(bool waiting) {
  std::function<void(bool)> listener;
  {
    std::lock_guard lock(listenerMutex_);
    listener = lockWaitListener_;
  }
  if (!listener) return;
  try {
    listener(waiting);
  } catch (...) {
    // Only a word to the person; the read or write goes on regardless.
  }
}

void DatabaseQueue::begin(Sql sql) {
  conn_.execute(sql);
  beganMark_ = versions_.mark();
  beganTotal_ = conn_.totalChanges();
}

void DatabaseQueue::commit() {
  conn_.execute("COMMIT");
}

void DatabaseQueue::rollback() noexcept {
  // A refused change that wrote nothing leaves every table as readers saw it,
  // and the journal whole, so their caches need not read everything again.
  if (versions_.mark() != beganMark_ || conn_.totalChanges() != beganTotal_)
    versions_.invalidateAll();
  // After some errors (a full disk, an interrupted statement) SQLite has already
  // rolled back; only roll back what is still open.
  if (!conn_.inTransaction()) return;
  try {
    conn_.execute("ROLLBACK");
  } catch (...) {
  }
}

}  // namespace larkwell
