#pragma once
// Read and write transactions on one serialised connection.
//
// DatabaseQueue owns a Connection and runs every read block and write
// transaction on it one at a time, whichever thread asks:
//
//   auto post = db.read([&](const ReadTx& tx) { return Docs::fetch<Post>(tx, id); });
//   db.write([&](WriteTx& tx) { Docs::save(tx, post); Docs::save(tx, operation); });
//
// A write commits when the closure returns and rolls back when it throws; the
// error reaches the caller unchanged, except that a storage failure a person can
// mend (a full disk, a file that cannot be written, a damaged file) reaches it
// in their words (storage_error.h). A read sees committed data only and refuses
// any statement that would change the database.
//
// Code that runs inside a transaction takes the handle as a parameter
// (`Docs::save(tx, ...)`) and never opens a transaction of its own. Opening a
// read or write on a queue from inside a closure already running on that queue,
// on the same thread, would wait for itself; it throws NestedTransactionError
// instead.
//
// Each queue also numbers the changes of its tables (tableVersion), so a cache
// of decoded rows can tell cheaply whether a table may have changed since it
// read it, inside a transaction as well as across them; and it keeps a short
// journal of the rows the document operations saved and removed
// (changedRowsSince), so such a cache can re-read only those rows.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/store/sqlite.h"

namespace larkwell {

// Numbers the row changes of one connection per table. The number of a table
// moves on every insert, update or delete of one of its rows (committed or not),
// on every rollback of a transaction that changed rows, on any change the connection does not
// report row by row (a whole-table delete) and on any commit by another connection to the same
// file; equal numbers mean the table holds what it held when the first was read. Used only under
// the queue's lock.
class TableVersions {
 public:
  void attach(Connection& conn);
  uint64_t version(std::string_view table);
  // Moves with every change the connection reports or notices: equal marks
  // taken around a transaction mean it changed nothing.
  uint64_t mark() const { return counter_; }
  // Moves every table's number: after a rollback, the rows seen may be gone.
  // The journal goes with them.
  void invalidateAll() {
    resetAt_ = ++counter_;
    journals_.clear();
  }

  // Records that a document operation saved or removed the row `id` of the
  // table, whose number was `before` right before the operation.
  void noteRowChange(std::string_view table, std::string_view id, uint64_t before);
  // The ids of the rows saved or removed in the table since it had the number
  // `since` (repeats possible, oldest first), when every change of the table
  // since then went through noteRowChange and the journal still holds them;
  // otherwise none, and the caller reads the whole table again.
  std::optional<std::vector<std::string>> changedRowsSince(std::string_view table, uint64_t since);

  // Entries kept per table; a reader further behind reads the table again.
  static constexpr size_t kJournalLength = 1024;

 private:
  struct RowChange {
    std::string id;
    uint64_t before;
    uint64_t after;
  };

  static void onRowChange(void* self, const char* table);

  Connection* conn_ = nullptr;
  Statement dataVersion_;  // "PRAGMA data_version": moves with other connections' commits
  int64_t seenDataVersion_ = 0;
  std::map<std::string, uint64_t, std::less<>> last_;
  uint64_t counter_ = 0;
  uint64_t resetAt_ = 0;
  int64_t reportedRows_ = 0;
  int64_t seenTotal_ = 0;
  std::map<std::string, std::deque<RowChange>, std::less<>> journals_;
};

class NestedTransactionError : public std::logic_error {
 public:
  NestedTransactionError()
      : std::logic_error(
            "A database transaction was opened inside another one on the same thread; pass "
            "the open transaction down instead.") {}
};

// A read block: statements that only read.
class ReadTx {
 public:
  ReadTx(const ReadTx&) = delete;
  ReadTx& operator=(const ReadTx&) = delete;

  // A prepared statement for reading, bound to nothing yet. In a read block a
  // statement that could write is refused with a DatabaseError.
  Connection::Lease statement(Sql sql) const;
  bool isWrite() const { return write_; }
  // The file this transaction reads; empty for a database in memory. Other
  // connections may read it beside the transaction while the transaction
  // holds the queue's turn: no write can come between (this connection is
  // the queue's only writer, and the transaction's lock, once it has read,
  // keeps any other out), so they see what it sees.
  std::filesystem::path file() const { return conn_.file(); }
  // The change number of a table (see TableVersions); it also counts the
  // changes this transaction made so far.
  uint64_t tableVersion(std::string_view table) const { return versions_.version(table); }
  // The rows of the table saved or removed since it had the number `since`
  // (see TableVersions::changedRowsSince); none when that is not known.
  std::optional<std::vector<std::string>> changedRowsSince(std::string_view table,
                                                           uint64_t since) const {
    return versions_.changedRowsSince(table, since);
  }

 protected:
  friend class DatabaseQueue;
  ReadTx(Connection& conn, TableVersions& versions, bool write)
      : conn_(conn), versions_(versions), write_(write) {}
  Connection& conn_;
  TableVersions& versions_;
  bool write_;
};

// A write transaction: everything a read can do, plus changes.
class WriteTx : public ReadTx {
 public:
  // Runs a statement that returns no rows, with positional arguments.
  void execute(Sql sql, std::span<const DbValue> arguments = {});
  void execute(Sql sql, std::initializer_list<DbValue> arguments) {
    execute(sql, std::span<const DbValue>(arguments.begin(), arguments.size()));
  }
  // Runs several statements without arguments (schema text in migrations).
  void execScript(Sql sql);
  // Rows changed by the last INSERT, UPDATE or DELETE of this transaction.
  int64_t changes() const { return conn_.changes(); }
  // For the document operations: the row `id` of the table was saved or
  // removed by the one statement run since the table had the number `before`.
  void noteRowChange(std::string_view table, std::string_view id, uint64_t before) {
    versions_.noteRowChange(table, id, before);
  }

 private:
  friend class DatabaseQueue;
  WriteTx(Connection& conn, TableVersions& versions) : ReadTx(conn, versions, true) {}
};

class DatabaseQueue {
 public:
  explicit DatabaseQueue(Connection conn) : conn_(std::move(conn)) { versions_.attach(conn_); }
  DatabaseQueue(const DatabaseQueue&) = delete;
  DatabaseQueue& operator=(const DatabaseQueue&) = delete;

  template <class F>
  auto read(F&& body) -> std::invoke_result_t<F&, const ReadTx&> {
    Guard guard(*this);
    ReadTx tx(conn_, versions_, false);
    return finish(guard, "BEGIN DEFERRED",
                  [&]() -> decltype(auto) { return body(static_cast<const ReadTx&>(tx)); });
  }

  template <class F>
  auto write(F&& body) -> std::invoke_result_t<F&, WriteTx&> {
    Guard guard(*this);
    WriteTx tx(conn_, versions_);
    return finish(guard, "BEGIN IMMEDIATE", [&]() -> decltype(auto) { return body(tx); });
  }

  const std::string& label() const { return conn_.label(); }

  // Waits up to `patience` for a lock another process holds rather than
  // failing at once. The listener hears true when a read or write of this
  // queue starts waiting for one, and false when that read or write has ended,
  // done or refused; it is called on that read's or write's thread and must
  // not throw. It may be replaced at any time.
  void waitForLocks(std::chrono::milliseconds patience);
  void setLockWaitListener(std::function<void(bool waiting)> listener);

  // Gives back the connection's page cache, in the connection's turn.
  void releaseMemory() {
    Guard guard(*this);
    conn_.releaseMemory();
  }

 private:
  // Holds the connection's turn and marks this thread as inside the queue.
  // Turns are given in the order they were asked for: a thread that reads a
  // large table a block at a time, one read each, lets the others in between
  // its reads instead of taking the lock again before they wake.
  class Guard {
   public:
    explicit Guard(DatabaseQueue& q);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    DatabaseQueue& q_;
  };

  template <class G>
  auto finish(Guard&, Sql beginSql, G&& run) -> decltype(run()) {
    try {
      begin(beginSql);
    } catch (const DatabaseError& error) {
      storageFailure(error);
    }
    try {
      if constexpr (std::is_void_v<decltype(run())>) {
        run();
        commit();
      } else {
        auto result = run();
        commit();
        return result;
      }
    } catch (const DatabaseError& error) {
      rollback();
      storageFailure(error);
    } catch (...) {
      rollback();
      throw;
    }
  }

  // Inside a catch block: throws the failure in a person's words when they can
  // mend it, else rethrows it.
  [[noreturn]] void storageFailure(const DatabaseError& error) const;
  void begin(Sql sql);
  void commit();
  void rollback() noexcept;

  std::mutex turnMutex_;
  std::condition_variable turnChanged_;
  uint64_t nextTurn_ = 0;  // the turn the next thread to ask is given
  uint64_t serving_ = 0;   // the turn that holds the connection
  Connection conn_;
  TableVersions versions_;
  std::mutex listenerMutex_;
  std::function<void(bool)> lockWaitListener_;
  // Whether the open read or write has waited for another process's lock;
  // touched only by the thread that holds the turn.
  bool waited_ = false;
  void tellLockWait(bool waiting);
  // What the connection had changed when the open transaction began.
  uint64_t beganMark_ = 0;
  int64_t beganTotal_ = 0;
};

}  // namespace larkwell
