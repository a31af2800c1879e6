/*
 * Opens stores through AppDatabase and compares what SQLite itself reports about them with literal
 * expectations, so an accidental edit of the frozen schema shows up here. Files in an earlier
 * state are prepared with a bare DatabaseQueue, whose block ends before AppDatabase opens the same
 * path. The schema test reads the catalogue through schemaObjects() and columns(), and builds its
 * expected rows with key(), plain() and index(). The remaining tests follow a store through
 * reopening, a half-migrated file, a clashing table, an unreadable file and refused writes.
 */
#include "core/store/app_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/contract/contract_test_support.h"
#include "core/foundation/foundation_test_support.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using testing::TempDir;

struct ColumnInfo {
  std::string name;
  std::string type;
  bool notNull;
  int pk;
  bool hasDefault;
  bool operator==(const ColumnInfo&) const = default;
};

// Found by GoogleTest when a comparison fails, so a mismatch prints readable columns instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const ColumnInfo& c) {
  return os << c.name << " " << c.type << (c.notNull ? " NOT NULL" : "") << " pk=" << c.pk
            << (c.hasDefault ? " DEFAULT" : "");
}

// Schema objects of the store, leaving out SQLite's own and the migration
// bookkeeping.
std::vector<std::pair<std::string, std::string>> schemaObjects(AppDatabase& db) {
  return db.read([](const ReadTx& tx) {
    std::vector<std::pair<std::string, std::string>> out;
    // Rows of sqlite_master come in creation order by rowid, so expected lists must follow the
    // order of the schema script. The 'sqlite_%' filter also drops the automatic indexes that
    // SQLite makes for TEXT primary keys.
    auto stmt = tx.statement(
        "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND name NOT "
        "LIKE 'lw_migrations%' ORDER BY rowid");
    while (stmt->step()) out.emplace_back(stmt->columnText(0), stmt->columnText(1));
    return out;
  });
}

std::vector<ColumnInfo> columns(AppDatabase& db, const std::string& table) {
  return db.read([&](const ReadTx& tx) {
    std::vector<ColumnInfo> out;
    auto stmt =
        tx.statement("SELECT name, type, \"notnull\", pk, dflt_value FROM pragma_table_info(?)");
    stmt->bindText(1, table);
    // dflt_value is NULL when the column declares no default, hence the negated isNull.
    while (stmt->step())
      out.push_back({stmt->columnText(0), stmt->columnText(1), stmt->columnInt(2) != 0,
                     static_cast<int>(stmt->columnInt(3)), !stmt->isNull(4)});
    return out;
  });
}

// SQLite lets a TEXT primary key hold NULL unless NOT NULL is declared as well, so the flag is
// expected explicitly.
ColumnInfo key(std::string name, std::string type) {
  return {std::move(name), std::move(type), true, 1, false};
}
ColumnInfo plain(std::string name, std::string type) {
  return {std::move(name), std::move(type), true, 0, false};
}
// Index columns stay nullable, as a record may lack the field they copy.
ColumnInfo index(std::string name, std::string type) {
  return {std::move(name), std::move(type), false, 0, false};
}

TEST(AppDatabase, FreshStoreHasExactlyTheSchemaTablesColumnsAndIndexes) {
  AppDatabase db;
  const std::vector<std::pair<std::string, std::string>> expectedObjects = {
      {"table", "accounts"},
      {"index", "accounts_network"},
      {"table", "posts"},
      {"index", "posts_status"},
      {"index", "posts_scheduledAt"},
      {"table", "approvals"},
      {"index", "approvals_postId"},
      {"index", "approvals_decision"},
      {"table", "operations"},
      {"index", "operations_at"},
      {"index", "operations_postId"},
      {"table", "media"},
      {"table", "tracked_accounts"},
      {"index", "tracked_accounts_network"},
      {"table", "swipes"},
      {"index", "swipes_network"},
      {"index", "swipes_trackedAccountId"},
      {"table", "hooks"},
      {"table", "briefs"},
      {"table", "ideas"},
      {"index", "ideas_status"},
      {"table", "runs"},
      {"index", "runs_startedAt"},
      {"table", "kv"},
  };
  // Compares order as well as content: each table has to be followed directly by its own indexes.
  EXPECT_EQ(schemaObjects(db), expectedObjects);

  const std::vector<std::pair<std::string, std::vector<ColumnInfo>>> expectedTables = {
      {"accounts", {index("network", "TEXT"), index("createdAt", "DOUBLE")}},
      {"posts",
       {index("status", "TEXT"), index("scheduledAt", "DOUBLE"), index("updatedAt", "DOUBLE")}},
      {"approvals",
       {index("postId", "TEXT"), index("decision", "TEXT"), index("requestedAt", "DOUBLE")}},
      {"operations", {index("at", "DOUBLE"), index("postId", "TEXT"), index("accountId", "TEXT")}},
      {"media", {index("createdAt", "DOUBLE")}},
      {"tracked_accounts", {index("network", "TEXT"), index("createdAt", "DOUBLE")}},
      {"swipes",
       {index("network", "TEXT"), index("trackedAccountId", "TEXT"),
        index("outlierScore", "DOUBLE"), index("capturedAt", "DOUBLE")}},
      {"hooks", {index("category", "TEXT"), index("createdAt", "DOUBLE")}},
      {"briefs", {index("createdAt", "DOUBLE")}},
      {"ideas", {index("status", "TEXT"), index("briefId", "TEXT"), index("createdAt", "DOUBLE")}},
      {"runs", {index("status", "TEXT"), index("startedAt", "DOUBLE")}},
  };
  for (const auto& [table, indexColumns] : expectedTables) {
    // Every document table begins with the same two columns, so the list above names just what
    // comes after them.
    std::vector<ColumnInfo> expected = {key("id", "TEXT"), plain("json", "BLOB")};
    expected.insert(expected.end(), indexColumns.begin(), indexColumns.end());
    EXPECT_EQ(columns(db, table), expected) << table;
  }
  EXPECT_EQ(columns(db, "kv"),
            (std::vector<ColumnInfo>{key("key", "TEXT"), plain("value", "BLOB")}));

  // Every index is plain: one column, not unique, no condition.
  db.read([](const ReadTx& tx) {
    // Automatic primary key indexes have no SQL text, so the NULL test leaves only those the
    // schema declares. The last subquery yields a single column name, which is enough because the
    // count beside it must be 1.
    auto stmt = tx.statement(
        "SELECT m.name, m.tbl_name, m.sql, l.\"unique\", l.partial, "
        "(SELECT COUNT(*) FROM pragma_index_info(m.name)), "
        "(SELECT name FROM pragma_index_info(m.name)) "
        "FROM sqlite_master m JOIN pragma_index_list(m.tbl_name) l ON l.name = m.name "
        "WHERE m.type = 'index' AND m.sql IS NOT NULL");
    int n = 0;
    while (stmt->step()) {
      ++n;
      const auto name = stmt->columnText(0);
      EXPECT_EQ(stmt->columnInt(3), 0) << name;
      EXPECT_EQ(stmt->columnInt(4), 0) << name;
      EXPECT_EQ(stmt->columnInt(5), 1) << name;
      // An index is named after its table and column, for example posts, an underscore and status
      // give posts_status.
      EXPECT_EQ(name, stmt->columnText(1) + "_" + stmt->columnText(6));
    }
    // The count keeps the loop from passing when the join finds nothing, and must grow with each
    // index added to the schema.
    EXPECT_EQ(n, 12);
  });
  // Plain tables: with row ids and without strict typing.
  db.read([](const ReadTx& tx) {
    // wr marks a WITHOUT ROWID table. Document queries select by rowid (selectRowsSql and
    // selectByRowSql in docs.cpp), which such a table would not have.
    auto stmt =
        tx.statement("SELECT name, wr, strict FROM pragma_table_list WHERE schema = 'main'");
    while (stmt->step()) {
      EXPECT_EQ(stmt->columnInt(1), 0) << stmt->columnText(0);
      EXPECT_EQ(stmt->columnInt(2), 0) << stmt->columnText(0);
    }
  });
  db.read([](const ReadTx& tx) {
    EXPECT_EQ(Migrator::appliedIdentifiers(tx),
              (std::vector<std::string>{"v1", "v2-tiktok-rounded-links"}));
  });
}

// An earlier version also ran "v3-posts-due-from", which added a posts column
// and an index that nothing reads any more. Such a file opens as it is, keeps
// them, and its posts are saved and read as in any other file.
TEST(AppDatabase, FileWithARetiredMigrationOpensAndKeepsWhatItAdded) {
  TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  const Post old = testing::postWith("post_old", {});
  {
    DatabaseQueue queue(Connection::open(file));
    // Starts from the current migrations and appends the retired one, so the file records all
    // three in the order an earlier version would have left.
    Migrator earlier = AppDatabase::migrator();
    earlier.registerMigration("v3-posts-due-from", [&](WriteTx& tx) {
      tx.execScript(
          "ALTER TABLE posts ADD COLUMN dueFrom DOUBLE;\n"
          "CREATE INDEX posts_dueFrom ON posts (dueFrom);\n");
      // Written in plain SQL because the row must carry a value in dueFrom, which saving a
      // document never fills.
      tx.execute("INSERT INTO posts (id, json, status, dueFrom) VALUES (?, ?, 'draft', 0)",
                 {old.id, Blob{JSONCoding::encode(old)}});
    });
    earlier.migrate(queue);
  }
  Post added = testing::postWith("post_new", {});
  added.status = PostStatus::scheduled;
  // The second pass opens a file that already went through this version, and saves the same post
  // over its own row, so the query below must still find exactly one.
  for (int open = 1; open <= 2; ++open) {
    AppDatabase db(file);
    db.read([](const ReadTx& tx) {
      EXPECT_EQ(Migrator::appliedIdentifiers(tx),
                (std::vector<std::string>{"v1", "v2-tiktok-rounded-links", "v3-posts-due-from"}));
    });
    // The retired index was created last and so has the highest rowid, just as ALTER TABLE puts
    // its new column at the end of the table.
    EXPECT_EQ(schemaObjects(db).back(),
              (std::pair<std::string, std::string>{"index", "posts_dueFrom"}));
    EXPECT_EQ(columns(db, "posts").back(), index("dueFrom", "DOUBLE"));
    db.write([&](WriteTx& tx) { Docs::save(tx, added); });
    db.read([&](const ReadTx& tx) {
      EXPECT_EQ(Docs::fetch<Post>(tx, old.id), old);
      // The old post was stored with status 'draft', so the condition must pick out the new one
      // alone.
      EXPECT_EQ(Docs::fetchAll<Post>(tx, {.where = "status = ?", .arguments = {"scheduled"}}),
                std::vector<Post>{added});
    });
  }
}

TEST(AppDatabase, RecordsTheMigrationsInOrderAndReopeningRunsNone) {
  TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  {
    AppDatabase db(file);
    db.read([](const ReadTx& tx) {
      EXPECT_EQ(Migrator::appliedIdentifiers(tx),
                (std::vector<std::string>{"v1", "v2-tiktok-rounded-links"}));
    });
    // Left as a witness: the value must still be there after the file is opened again.
    db.write([](WriteTx& tx) { Docs::setValue(tx, std::string("tok"), "install_token"); });
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  // Running "v1" a second time would fail on the first CREATE TABLE, so a successful open already
  // shows that it was skipped.
  AppDatabase again(file);
  again.read([](const ReadTx& tx) {
    EXPECT_EQ(Migrator::appliedIdentifiers(tx),
              (std::vector<std::string>{"v1", "v2-tiktok-rounded-links"}));
    EXPECT_EQ(Docs::getValue<std::string>(tx, "install_token"), "tok");
  });
  EXPECT_EQ(AppDatabase::migrator().identifiers(),
            (std::vector<std::string>{"v1", "v2-tiktok-rounded-links"}));
}

TEST(AppDatabase, FileWithOnlyTheFirstMigrationRunsTheSecondAlone) {
  TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  {
    DatabaseQueue queue(Connection::open(file));
    // A migrator that knows just "v1" leaves the file as it was before the second migration
    // existed.
    Migrator first;
    int v1Runs = 0;
    first.registerMigration("v1", [&](WriteTx& tx) {
      ++v1Runs;
      AppDatabase::createSchemaV1(tx);
    });
    first.migrate(queue);
    // The repeated call must find "v1" recorded and skip it, which the counter shows.
    first.migrate(queue);
    EXPECT_EQ(v1Runs, 1);
    queue.write([](WriteTx& tx) { Docs::setValue(tx, 7, "kept"); });
  }
  AppDatabase db(file);
  db.read([](const ReadTx& tx) {
    EXPECT_EQ(Migrator::appliedIdentifiers(tx),
              (std::vector<std::string>{"v1", "v2-tiktok-rounded-links"}));
    EXPECT_EQ(Docs::getValue<int64_t>(tx, "kept"), 7);
  });
}

TEST(AppDatabase, InMemoryStoresAreEmptyAndPrivate) {
  AppDatabase a;
  AppDatabase b;
  a.write([](WriteTx& tx) { Docs::setValue(tx, 1, "x"); });
  // A missing key reads as an empty optional, so this fails if both stores shared one database.
  EXPECT_FALSE(b.read([](const ReadTx& tx) { return Docs::getValue<int64_t>(tx, "x"); }));
  EXPECT_EQ(a.read([](const ReadTx& tx) { return Docs::getValue<int64_t>(tx, "x"); }), 1);
  EXPECT_EQ(a.queue().label(), "LarkwellStore");
}

TEST(AppDatabase, ForeignKeysAreEnforced) {
  AppDatabase db;
  EXPECT_EQ(db.read([](const ReadTx& tx) {
    // SQLite keeps this setting per connection and not in the file, so it has to be asked through
    // the store's own connection.
    auto stmt = tx.statement("PRAGMA foreign_keys");
    stmt->step();
    return stmt->columnInt(0);
  }),
            1);
}

TEST(AppDatabase, ClashingTableFailsTheOpenAndLeavesNothingOfTheMigration) {
  TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  {
    DatabaseQueue queue(Connection::open(file));
    // briefs is the ninth table of the schema script, so eight tables and their indexes are
    // created before the clash and have to be rolled back.
    queue.write([](WriteTx& tx) { tx.execute("CREATE TABLE briefs (x TEXT)"); });
  }
  // The error a person sees names the migration and the one statement that
  // failed, not the whole schema script.
  try {
    // The failure has to come from the constructor; reaching the next line means the migration ran
    // over the existing table.
    AppDatabase db{file};
    ADD_FAILURE() << "the clashing table was accepted";
  } catch (const MigrationError& e) {
    EXPECT_EQ(e.migration(), "v1");
    EXPECT_EQ(e.sql(),
              "CREATE TABLE briefs (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, createdAt "
              "DOUBLE);");
    EXPECT_EQ(std::string(e.what()),
              "Migration \"v1\" failed: SQLite error 1: table briefs already exists - while "
              "executing `CREATE TABLE briefs (id TEXT PRIMARY KEY NOT NULL, json BLOB NOT NULL, "
              "createdAt DOUBLE);`");
  }
  {
    DatabaseQueue queue(Connection::open(file));
    queue.read([](const ReadTx& tx) {
      // A failed migration must not be recorded, or the next open would skip it and leave the
      // store without its tables.
      EXPECT_TRUE(Migrator::appliedIdentifiers(tx).empty());
      auto stmt = tx.statement(
          "SELECT name FROM sqlite_master WHERE name NOT LIKE 'lw_migrations%' AND name NOT LIKE "
          "'sqlite_%'");
      std::vector<std::string> names;
      while (stmt->step()) names.push_back(stmt->columnText(0));
      // Only the table made by hand is left, with its own column; the eight created before the
      // clash are gone.
      EXPECT_EQ(names, std::vector<std::string>{"briefs"});
    });
    // Removes the cause, so that the retry below meets no clash.
    queue.write([](WriteTx& tx) { tx.execute("DROP TABLE briefs"); });
  }
  // The next open tries again.
  AppDatabase db(file);
  EXPECT_EQ(db.read([](const ReadTx& tx) { return Migrator::appliedIdentifiers(tx).size(); }), 2u);
}

// A missing folder is the program's fault; a file that is no database is the
// person's to mend, and says so (storage_error_test.cpp has its words).
TEST(AppDatabase, UnopenableFileFailsAndADamagedOneSaysSo) {
  TempDir dir;
  // SQLite creates a missing file but not the folder above it.
  EXPECT_THROW(AppDatabase{dir.path() / "missing-folder" / "store.sqlite"}, DatabaseError);
  const auto notDb = dir.path() / "not.sqlite";
  {
    std::FILE* f = std::fopen(notDb.c_str(), "we");
    ASSERT_TRUE(f);
    // SQLite recognises its files by a fixed header at the start, which this text does not have.
    std::fputs("this is not a database file, just some text that is long enough to be read", f);
    std::fclose(f);
  }
  // The constructor hands the DatabaseError to StorageErrors::rethrow, which has to turn it into a
  // CoreError.
  EXPECT_THROW(AppDatabase{notDb}, CoreError);
}

TEST(AppDatabase, NullDocumentOrValueIsRefused) {
  AppDatabase db;
  // Covers a document table with indexes, one without, and the key/value table.
  for (const Sql sql : {Sql("INSERT INTO posts (id, json) VALUES ('p', NULL)"),
                        Sql("INSERT INTO hooks (id, json) VALUES ('h', NULL)"),
                        Sql("INSERT INTO kv (key, value) VALUES ('k', NULL)")}) {
    try {
      db.write([&](WriteTx& tx) { tx.execute(sql); });
      ADD_FAILURE() << sql.text();
    } catch (const DatabaseError& e) {
      // The primary code is the low byte of SQLite's extended code: a NOT NULL failure is 1299,
      // and 1299 - 5 * 256 = 19.
      EXPECT_EQ(e.primaryCode(), 19) << e.what();  // SQLITE_CONSTRAINT
    }
  }
}

}  // namespace
}  // namespace larkwell
