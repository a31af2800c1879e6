#pragma once
// AppDatabase: the framework's one SQLite database, "store.sqlite" in the data
// folder (or a private in-memory database), brought up to date by its
// migrations before anyone else touches it.
//
// Every database access of the framework goes through queue(): one connection,
// one read block or write transaction at a time. read() and write() are
// shorthands for queue().read() and queue().write().
//
// Migrations, in order: "v1" creates the document tables, their indexes and the
// key/value table kv; "v2-tiktok-rounded-links" removes TikTok post links whose
// identifier was rounded (rounded_links_migration.h). A file moves through these
// states once and never back. A file may also record a migration that is no
// longer registered: an earlier version's "v3-posts-due-from" added the posts
// column dueFrom and its index posts_dueFrom, which stay, unread (every save
// leaves the column empty), as removing them would rebuild the posts table.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/store/migrator.h"
#include "core/store/transaction.h"

namespace larkwell {

class AppDatabase {
 public:
  // The name under which the connection is known.
  static constexpr std::string_view kLabel = "LarkwellStore";
  // How long a read or write waits for another process (an outside sqlite3,
  // a backup tool) that holds the file's lock before it is refused.
  static constexpr std::chrono::seconds kLockPatience{10};

  // Opens the file (created when missing), or an empty in-memory database when
  // no file is given, and runs the migrations not yet recorded. Throws
  // DatabaseError when the file cannot be opened or a migration fails (a
  // failure a person can mend as its CoreError, storage_error.h); a failed
  // migration leaves nothing behind and is tried again on the next open.
  explicit AppDatabase(const std::optional<std::filesystem::path>& file = std::nullopt);

  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  DatabaseQueue& queue() { return queue_; }
  // Hears when a read or write starts and stops waiting for another process's
  // lock (DatabaseQueue::setLockWaitListener).
  void setLockWaitListener(std::function<void(bool waiting)> listener) {
    queue_.setLockWaitListener(std::move(listener));
  }

  template <class F>
  auto read(F&& body) {
    return queue_.read(std::forward<F>(body));
  }
  template <class F>
  auto write(F&& body) {
    return queue_.write(std::forward<F>(body));
  }

  // The store's migrations in registration order.
  static Migrator migrator();

  // Migration "v1": the schema's tables and indexes.
  static void createSchemaV1(WriteTx& tx);

 private:
  DatabaseQueue queue_;
};

}  // namespace larkwell
