#include "core/store/app_database.h"

#include "core/store/rounded_links_migration.h"
#include "core/store/storage_error.h"

namespace larkwell {

namespace {

ConnectionOptions storeOptions() {
  ConnectionOptions options;
  options.foreignKeys = true;
  options.label = std::string(AppDatabase::kLabel);
  return options;
}

Connection openStore(const std::optional<std::filesystem::path>& file) {
  return file ? Connection::open(*file, storeOptions()) : Connection::openInMemory(storeOptions());
}

// Each table is followed by its indexes. Document tables start with id and json;
// the index columns copy fields of the stored record under the fields' names
// (times as seconds since 1970 in DOUBLE columns). This text is frozen: files in
// the field were created by it.
constexpr std::string_view kSchemaV1 = R"sql(
CREATE TABLE accounts (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, network TEXT, createdAt DOUBLE);
CREATE INDEX accounts_network ON accounts (network);
CREATE TABLE posts (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, status TEXT, scheduledAt DOUBLE, updatedAt DOUBLE);
CREATE INDEX posts_status ON posts (status);
CREATE INDEX posts_scheduledAt ON posts (scheduledAt);
CREATE TABLE approvals (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, postId TEXT, decision TEXT, requestedAt DOUBLE);
CREATE INDEX approvals_postId ON approvals (postId);
CREATE INDEX approvals_decision ON approvals (decision);
CREATE TABLE operations (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, at DOUBLE, postId TEXT, accountId TEXT);
CREATE INDEX operations_at ON operations (at);
CREATE INDEX operations_postId ON operations (postId);
CREATE TABLE media (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, createdAt DOUBLE);
CREATE TABLE tracked_accounts (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, network TEXT, createdAt DOUBLE);
CREATE INDEX tracked_accounts_network ON tracked_accounts (network);
CREATE TABLE swipes (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, network TEXT, trackedAccountId TEXT, outlierScore DOUBLE, capturedAt DOUBLE);
CREATE INDEX swipes_network ON swipes (network);
CREATE INDEX swipes_trackedAccountId ON swipes (trackedAccountId);
CREATE TABLE hooks (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, category TEXT, createdAt DOUBLE);
CREATE TABLE briefs (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, createdAt DOUBLE);
CREATE TABLE ideas (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, status TEXT, briefId TEXT, createdAt DOUBLE);
CREATE INDEX ideas_status ON ideas (status);
CREATE TABLE runs (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, status TEXT, startedAt DOUBLE);
CREATE INDEX runs_startedAt ON runs (startedAt);
CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);
)sql";

}  // namespace

void AppDatabase::createSchemaV1(WriteTx& tx) {
  tx.execScript(kSchemaV1);
}

Migrator AppDatabase::migrator() {
  Migrator m;
  m.registerMigration("v1", &AppDatabase::createSchemaV1);
  m.registerMigration("v2-tiktok-rounded-links", &dropRoundedTikTokLinks);
  return m;
}

// Opening the file and reading its schema fail outside any transaction: a
// failure a person can mend is put in their words here.
AppDatabase::AppDatabase(const std::optional<std::filesystem::path>& file) try
    : queue_(openStore(file)) {
  queue_.waitForLocks(kLockPatience);
  migrator().migrate(queue_);
} catch (const DatabaseError& error) {
  if (!file) throw;
  StorageErrors::rethrow(error, *file);
}

}  // namespace larkwell
