#include "core/store/transaction.h"

#include <algorithm>
#include <vector>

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
  lock_ = std::unique_lock<std::mutex>(q.mutex_);
  tlOpenQueues.push_back(&q_);
}

DatabaseQueue::Guard::~Guard() {
  const auto it = std::find(tlOpenQueues.begin(), tlOpenQueues.end(), &q_);
  if (it != tlOpenQueues.end()) tlOpenQueues.erase(it);
}

void DatabaseQueue::begin(Sql sql) {
  conn_.execute(sql);
}

void DatabaseQueue::commit() {
  conn_.execute("COMMIT");
}

void DatabaseQueue::rollback() noexcept {
  // After some errors (a full disk, an interrupted statement) SQLite has already
  // rolled back; only roll back what is still open.
  if (!conn_.inTransaction()) return;
  try {
    conn_.execute("ROLLBACK");
  } catch (...) {
  }
}

}  // namespace larkwell
