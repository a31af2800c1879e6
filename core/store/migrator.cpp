/*
 * Brings a database up to date by running the registered migrations in the order of their
 * registration, each in its own write transaction. That transaction also records the identifier in
 * lw_migrations, and recorded identifiers are skipped on later runs. The first failure stops the
 * run, while migrations already applied stay committed.
 */
#include "core/store/migrator.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace larkwell {

// The base class is initialized before migration_, so the message is built before the name is
// moved away.
MigrationError::MigrationError(std::string migration, const DatabaseError& cause)
    : DatabaseError(cause, fmt::format("Migration \"{}\" failed: {}", migration, cause.what())),
      migration_(std::move(migration)) {}

void Migrator::registerMigration(std::string identifier, Body body) {
  const bool taken = std::any_of(migrations_.begin(), migrations_.end(),
                                 [&](const Migration& m) { return m.identifier == identifier; });
  // A repeated identifier would be skipped as already applied on later runs, so it is refused
  // here.
  if (taken) throw std::logic_error("Migration " + identifier + " is registered twice.");
  migrations_.push_back(Migration{std::move(identifier), std::move(body)});
}

std::vector<std::string> Migrator::identifiers() const {
  std::vector<std::string> out;
  for (const auto& m : migrations_) out.push_back(m.identifier);
  return out;
}

std::vector<std::string> Migrator::appliedIdentifiers(const ReadTx& tx) {
  std::vector<std::string> out;
  auto exists = tx.statement(
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'lw_migrations'");
  // Without this check, a database that was never migrated would give an error instead of an empty
  // list.
  if (!exists->step() || exists->columnInt(0) == 0) return out;
  auto stmt = tx.statement("SELECT identifier FROM lw_migrations ORDER BY rowid");
  while (stmt->step()) out.push_back(stmt->columnText(0));
  return out;
}

void Migrator::migrate(DatabaseQueue& queue) const {
  queue.write([](WriteTx& tx) {
    tx.execute("CREATE TABLE IF NOT EXISTS lw_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
  });
  const auto applied = queue.read([](const ReadTx& tx) { return appliedIdentifiers(tx); });
  for (const auto& m : migrations_) {
    if (std::find(applied.begin(), applied.end(), m.identifier) != applied.end()) continue;
    // Only database errors gain the migration's name; other exceptions pass through unchanged.
    try {
      apply(queue, m);
    } catch (const DatabaseError& e) {
      throw MigrationError(m.identifier, e);
    }
  }
}

void Migrator::apply(DatabaseQueue& queue, const Migration& m) {
  queue.write([&](WriteTx& tx) {
    // Deferred foreign keys: a migration may rebuild tables in any order; the
    // check below runs once it is done.
    tx.execute("PRAGMA defer_foreign_keys = ON");
    m.body(tx);
    {
      auto check = tx.statement("PRAGMA foreign_key_check");
      // The check returns one row per violation, so a single row is enough to roll the migration
      // back.
      if (check->step())
        throw DatabaseError(DbCode::constraintForeignKey,
                            "the migration left a broken foreign key");
    }
    tx.execute("INSERT INTO lw_migrations (identifier) VALUES (?)", {m.identifier});
  });
}

}  // namespace larkwell
