#include "core/store/sqlite.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <type_traits>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/contract/core_error.h"
#include "core/foundation/foundation_test_support.h"
#include "core/store/transaction.h"

namespace larkwell {
namespace {

TEST(Sqlite, BindsAndReadsEveryValueKind) {
  DatabaseQueue q(Connection::openInMemory());
  const std::vector<DbValue> values = {
      nullptr,
      int64_t{-9'007'199'254'740'993},
      2.5,
      std::string("text with 'quotes' and \0 nul", 29),
      Blob{std::string("\x00\x01\xff", 3)},
      Blob{""},  // an empty blob stays a blob, not null
      std::string(""),
  };
  q.write([&](WriteTx& tx) {
    tx.execute("CREATE TABLE t (n INTEGER PRIMARY KEY, v)");
    for (const auto& v : values) tx.execute("INSERT INTO t (v) VALUES (?)", {v});
  });
  const auto read = q.read([](const ReadTx& tx) {
    std::vector<std::pair<DbValue, std::string>> out;
    auto stmt = tx.statement("SELECT v, typeof(v) FROM t ORDER BY n");
    while (stmt->step()) out.emplace_back(stmt->column(0), stmt->columnText(1));
    return out;
  });
  const std::vector<std::string> types = {"null", "integer", "real", "text",
                                          "blob", "blob",    "text"};
  ASSERT_EQ(read.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(read[i].first, values[i]) << i;
    EXPECT_EQ(read[i].second, types[i]) << i;
  }
}

TEST(Sqlite, PrepareRefusesBadOrSeveralStatements) {
  auto conn = Connection::openInMemory();
  EXPECT_THROW(conn.prepare("SELEC 1"), DatabaseError);
  EXPECT_THROW(conn.prepare("SELECT 1; SELECT 2"), DatabaseError);
  EXPECT_THROW(conn.prepare("   "), DatabaseError);
  EXPECT_NO_THROW(conn.prepare("SELECT 1;  "));
  try {
    conn.prepare("SELECT nope FROM nowhere");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.primaryCode(), 1);  // SQLITE_ERROR
    EXPECT_EQ(e.sql(), "SELECT nope FROM nowhere");
    EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
  }
}

// Only constant text becomes SQL: a string built at run time does not convert.
static_assert(!std::is_convertible_v<std::string, Sql>);
static_assert(!std::is_convertible_v<const std::string&, Sql>);

TEST(Sqlite, JoinedSqlIsTheTextOfItsPieces) {
  constexpr std::string_view table = "t";
  const Sql joined = Sql::join({"SELECT v FROM ", table, " WHERE v = ?"});
  EXPECT_EQ(joined.text(), "SELECT v FROM t WHERE v = ?");
  // One kept text per distinct text.
  EXPECT_EQ(Sql::join({"SELECT v FROM ", table, " WHERE v = ?"}).text().data(),
            joined.text().data());
}

TEST(Sqlite, FailedScriptNamesTheFirstLineOfTheFailingStatement) {
  auto conn = Connection::openInMemory();
  try {
    conn.execScript(R"sql(
CREATE TABLE a (v);
INSERT INTO a VALUES (1);
INSERT INTO nowhere
  VALUES (2);
CREATE TABLE b (v);
)sql");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.primaryCode(), DbCode::error);
    EXPECT_EQ(e.sql(), "INSERT INTO nowhere");
    EXPECT_EQ(std::string(e.what()),
              "SQLite error 1: no such table: nowhere - while executing `INSERT INTO nowhere`");
  }
  // As with sqlite3_exec, the statements before the failing one took effect
  // and those after it did not run.
  auto count = conn.prepare("SELECT COUNT(*) FROM a");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.columnInt(0), 1);
  EXPECT_THROW(conn.prepare("SELECT * FROM b"), DatabaseError);
  // A script of blank space and comments only does nothing.
  EXPECT_NO_THROW(conn.execScript("  -- nothing here\n"));
}

// Under the usual mask (which would let SQLite's own default through as
// 0644) the file and its journal are the owner's alone.
TEST(Sqlite, NewFileAndItsJournalAreOwnerOnly) {
  const testing::TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  const mode_t mask = ::umask(022);
  const auto modeOf = [](const std::filesystem::path& path) -> std::optional<mode_t> {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mode & 07777;
  };
  {
    DatabaseQueue q(Connection::open(file));
    q.write([](WriteTx& tx) { tx.execute("CREATE TABLE t (v)"); });
    std::optional<mode_t> journal;
    q.write([&](WriteTx& tx) {
      tx.execute("INSERT INTO t (v) VALUES (1)");
      journal = modeOf(file.string() + "-journal");
    });
    EXPECT_EQ(journal, 0600u);
  }
  ::umask(mask);
  EXPECT_EQ(modeOf(file), 0600u);
}

TEST(Sqlite, ReadBlockRefusesWrites) {
  DatabaseQueue q(Connection::openInMemory());
  q.write([](WriteTx& tx) { tx.execute("CREATE TABLE t (v)"); });
  EXPECT_THROW(q.read([](const ReadTx& tx) { tx.statement("INSERT INTO t (v) VALUES (1)"); }),
               DatabaseError);
  EXPECT_THROW(q.read([](const ReadTx& tx) { tx.statement("DELETE FROM t"); }), DatabaseError);
}

TEST(Sqlite, WriteCommitsOnReturnAndRollsBackOnThrow) {
  DatabaseQueue q(Connection::openInMemory());
  q.write([](WriteTx& tx) { tx.execute("CREATE TABLE t (v)"); });
  auto count = [&] {
    return q.read([](const ReadTx& tx) {
      auto s = tx.statement("SELECT COUNT(*) FROM t");
      s->step();
      return s->columnInt(0);
    });
  };
  EXPECT_EQ(q.write([](WriteTx& tx) {
    tx.execute("INSERT INTO t (v) VALUES (1)");
    return 42;
  }),
            42);
  EXPECT_THROW(q.write([](WriteTx& tx) {
    tx.execute("INSERT INTO t (v) VALUES (2)");
    tx.execute("INSERT INTO nowhere (v) VALUES (3)");
  }),
               DatabaseError);
  EXPECT_EQ(count(), 1);
  // The connection is usable again after a failure.
  q.write([](WriteTx& tx) { tx.execute("INSERT INTO t (v) VALUES (4)"); });
  EXPECT_EQ(count(), 2);
}

TEST(Sqlite, TableVersionsMoveWithEveryChangeOfTheirTable) {
  DatabaseQueue q(Connection::openInMemory());
  q.write([](WriteTx& tx) { tx.execScript("CREATE TABLE a (v); CREATE TABLE b (v);"); });
  auto version = [&](const char* table) {
    return q.read([&](const ReadTx& tx) { return tx.tableVersion(table); });
  };
  const auto a0 = version("a");
  const auto b0 = version("b");
  EXPECT_EQ(version("a"), a0);  // reading changes nothing

  q.write([](WriteTx& tx) { tx.execute("INSERT INTO a (v) VALUES (1)"); });
  const auto a1 = version("a");
  EXPECT_NE(a1, a0);
  EXPECT_EQ(version("b"), b0);

  // Inside a transaction the number follows the transaction's own changes.
  q.write([](WriteTx& tx) {
    const auto before = tx.tableVersion("a");
    tx.execute("UPDATE a SET v = 2");
    EXPECT_NE(tx.tableVersion("a"), before);
  });
  const auto a2 = version("a");

  // A rollback may have undone rows a reader saw: every table moves.
  EXPECT_THROW(q.write([](WriteTx& tx) {
    tx.execute("INSERT INTO b (v) VALUES (1)");
    throw std::runtime_error("abandon");
  }),
               std::runtime_error);
  EXPECT_NE(version("a"), a2);
  const auto a3 = version("a");
  const auto b3 = version("b");

  // One refused before it changed a row undid nothing: the numbers stay.
  EXPECT_THROW(q.write([](WriteTx&) { throw std::runtime_error("refused"); }), std::runtime_error);
  EXPECT_EQ(version("a"), a3);
  EXPECT_EQ(version("b"), b3);

  // A whole-table delete is not reported row by row; it still moves the numbers.
  q.write([](WriteTx& tx) { tx.execute("DELETE FROM a"); });
  EXPECT_NE(version("a"), a3);
  EXPECT_NE(version("b"), b3);
}

TEST(Sqlite, TableVersionsSeeCommitsOfOtherConnections) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("lw-versions-" + std::to_string(::getpid()) + ".sqlite");
  std::filesystem::remove(file);
  {
    DatabaseQueue mine(Connection::open(file));
    DatabaseQueue other(Connection::open(file));
    mine.write([](WriteTx& tx) { tx.execute("CREATE TABLE t (v)"); });
    auto version = [&] { return mine.read([](const ReadTx& tx) { return tx.tableVersion("t"); }); };
    const auto before = version();
    other.write([](WriteTx& tx) { tx.execute("INSERT INTO t (v) VALUES (1)"); });
    EXPECT_NE(version(), before);
  }
  std::filesystem::remove(file);
}

// Another process holding the file's lock (an outside sqlite3 in a
// transaction) makes a write wait, which the listener hears as it begins and
// ends; the write is then done once the lock is given back, or refused in
// words when the wait outlasts its patience. Another connection of this process
// takes the file's locks just as another process would.
TEST(Sqlite, AWriteThatWaitsForAnotherProcessSaysSoAndEndsDoneOrRefused) {
  testing::TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  struct Row {
    const char* name;
    std::vector<Sql> hold;  // what the other program runs and keeps open
    bool givesBack;         // ends its transaction once the write waits
  };
  const std::vector<Row> rows = {
      {"writing", {Sql("BEGIN IMMEDIATE")}, true},
      {"reading while the write commits", {Sql("BEGIN"), Sql("SELECT count(*) FROM t")}, true},
      {"writing past the patience", {Sql("BEGIN IMMEDIATE")}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DatabaseQueue mine(Connection::open(file));
    mine.write([](WriteTx& tx) { tx.execute("CREATE TABLE IF NOT EXISTS t (v)"); });
    mine.waitForLocks(row.givesBack ? std::chrono::milliseconds(testing::kPatience)
                                    : std::chrono::milliseconds(300));
    std::mutex mutex;
    std::condition_variable heard;
    std::vector<bool> waits;
    mine.setLockWaitListener([&](bool waiting) {
      std::lock_guard lock(mutex);
      waits.push_back(waiting);
      heard.notify_all();
    });
    Connection other = Connection::open(file);
    for (const Sql& sql : row.hold) {
      Statement statement = other.prepare(sql);
      statement.step();
    }
    const auto rows = [&] {
      return mine.read([](const ReadTx& tx) {
        auto count = tx.statement("SELECT count(*) FROM t");
        count->step();
        return count->columnInt(0);
      });
    };
    const int64_t before = rows();
    auto write = std::async(std::launch::async, [&] {
      mine.write([](WriteTx& tx) { tx.execute("INSERT INTO t (v) VALUES (1)"); });
    });
    if (row.givesBack) {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(heard.wait_for(lock, testing::kPatience, [&] { return !waits.empty(); }));
      lock.unlock();
      other.execute("ROLLBACK");
      EXPECT_NO_THROW(write.get());
    } else {
      try {
        write.get();
        ADD_FAILURE() << "the write was done";
      } catch (const CoreError& e) {
        EXPECT_EQ(e.message(), "Another program is using the library " + file.string() +
                                   ", so nothing was changed. Close that program, then try "
                                   "again.");
      }
      other.execute("ROLLBACK");
    }
    EXPECT_EQ(rows(), before + (row.givesBack ? 1 : 0));
    std::lock_guard lock(mutex);
    EXPECT_EQ(waits, (std::vector<bool>{true, false}));
  }
}

TEST(Sqlite, NestedTransactionOnOneThreadIsCaught) {
  DatabaseQueue q(Connection::openInMemory());
  DatabaseQueue other(Connection::openInMemory());
  EXPECT_THROW(q.write([&](WriteTx&) { q.read([](const ReadTx&) {}); }), NestedTransactionError);
  EXPECT_THROW(q.read([&](const ReadTx&) { q.write([](WriteTx&) {}); }), NestedTransactionError);
  // Another database inside is fine, and the queue works afterwards.
  EXPECT_NO_THROW(q.write([&](WriteTx&) { other.read([](const ReadTx&) {}); }));
  EXPECT_NO_THROW(q.read([](const ReadTx&) {}));
}

TEST(Sqlite, TransactionsFromManyThreadsRunOneAtATime) {
  DatabaseQueue q(Connection::openInMemory());
  q.write([](WriteTx& tx) {
    tx.execute("CREATE TABLE c (n INTEGER NOT NULL)");
    tx.execute("INSERT INTO c (n) VALUES (0)");
  });
  constexpr int kThreads = 8;
  constexpr int kIncrements = 50;
  std::vector<std::future<void>> tasks;
  for (int t = 0; t < kThreads; ++t) {
    tasks.push_back(std::async(std::launch::async, [&] {
      for (int i = 0; i < kIncrements; ++i) {
        q.write([](WriteTx& tx) {
          // Read, then write what was read plus one: lost updates show up as a
          // smaller total.
          int64_t n = 0;
          {
            auto s = tx.statement("SELECT n FROM c");
            s->step();
            n = s->columnInt(0);
          }
          tx.execute("UPDATE c SET n = ?", {n + 1});
        });
      }
    }));
  }
  for (auto& t : tasks) t.get();
  EXPECT_EQ(q.read([](const ReadTx& tx) {
    auto s = tx.statement("SELECT n FROM c");
    s->step();
    return s->columnInt(0);
  }),
            kThreads * kIncrements);
}

TEST(Sqlite, CachedStatementLeasedTwiceIsNotShared) {
  auto conn = Connection::openInMemory();
  conn.execScript("CREATE TABLE t (v); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
  auto outer = conn.cached("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(outer->step());
  EXPECT_EQ(outer->columnInt(0), 1);
  {
    auto inner = conn.cached("SELECT v FROM t ORDER BY v");
    ASSERT_TRUE(inner->step());
    EXPECT_EQ(inner->columnInt(0), 1);
  }
  ASSERT_TRUE(outer->step());
  EXPECT_EQ(outer->columnInt(0), 2);
}

// An idle connection gives back what its page cache holds; reads afterwards
// take their pages from the file again and see the same rows.
TEST(Sqlite, ReleasedPageCacheIsGivenBackAndReadsGoOn) {
  testing::TempDir dir;
  DatabaseQueue db(Connection::open(dir / "pages.sqlite"));
  db.write([](WriteTx& tx) {
    tx.execute("CREATE TABLE t (v TEXT)");
    for (int i = 0; i < 4000; ++i) tx.execute("INSERT INTO t VALUES (?)", {std::string(200, 'x')});
  });
  const auto total = [&] {
    return db.read([](const ReadTx& tx) {
      auto stmt = tx.statement("SELECT sum(length(v)) FROM t");
      stmt->step();
      return stmt->columnInt(0);
    });
  };
  EXPECT_EQ(total(), 800'000);
  const int64_t held = sqlite3_memory_used();
  db.releaseMemory();
  EXPECT_LT(sqlite3_memory_used(), held - 500'000);
  EXPECT_EQ(total(), 800'000);
}

}  // namespace
}  // namespace larkwell
