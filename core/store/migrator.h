#pragma once
// Named schema migrations that run once each, in registration order.
//
// Each migration runs in its own write transaction, and its identifier is
// recorded in the same transaction in the bookkeeping table "lw_migrations", so
// a migration either ran whole and is recorded, or left nothing behind and runs
// again on the next open. Foreign-key checks are deferred to the end of each
// migration, which then fails if any row breaks a foreign key.

#include <functional>
#include <string>
#include <vector>

#include "core/store/transaction.h"

namespace larkwell {

// A migration that failed in the database. The text names the migration and,
// for a script, only the first line of the statement that failed (a schema
// script is far too long to show a person).
class MigrationError : public DatabaseError {
 public:
  MigrationError(std::string migration, const DatabaseError& cause);
  const std::string& migration() const { return migration_; }

 private:
  std::string migration_;
};

class Migrator {
 public:
  using Body = std::function<void(WriteTx&)>;

  // Adds a migration after those already registered. Identifiers are unique.
  void registerMigration(std::string identifier, Body body);

  // Runs every registered migration not yet recorded, in order. The first
  // failure is thrown (a failure in the database as MigrationError); migrations
  // before it stay recorded. Recorded identifiers that are not registered (a
  // migration an earlier version ran and this one dropped) are left as they are.
  void migrate(DatabaseQueue& queue) const;

  // The identifiers recorded in the database, in the order they were applied.
  static std::vector<std::string> appliedIdentifiers(const ReadTx& tx);

  std::vector<std::string> identifiers() const;

 private:
  struct Migration {
    std::string identifier;
    Body body;
  };
  static void apply(DatabaseQueue& queue, const Migration& m);

  std::vector<Migration> migrations_;
};

}  // namespace larkwell
