/*
 * Runs the document and key/value operations against a real AppDatabase, which nearly every test
 * creates afresh so that no rows carry over. The usual path is to save in one write transaction
 * and look at the result in a later read, through Docs itself or through plain SQL where the
 * stored columns matter. Plain statements also plant rows that save would not produce, such as
 * damaged JSON. The later tests cover rollback, the journal of changed rows that a cache relies
 * on, and the exact spelling of the stored keys.
 */
#include "core/store/docs.h"

#include <gtest/gtest.h>

#include "core/store/app_database.h"
#include "core/store/kv_keys.h"
#include "core/store/store_test_support.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace larkwell {
namespace {

using testing::FakePost;
using testing::FakeStatus;
using testing::FakeSwipe;

// Times are passed in milliseconds, but the index columns hold seconds: a scheduledMs of 9000 is
// found with scheduledAt = 9.0. Without a scheduledMs the field stays unset and its column becomes
// NULL. The text has a slash and a non-ASCII character so that comparing whole records also checks
// how the coder treats those.
FakePost post(std::string id, FakeStatus status, std::optional<int64_t> scheduledMs,
              int64_t updatedMs) {
  FakePost p;
  p.id = std::move(id);
  p.status = status;
  if (scheduledMs) p.scheduledAt = Timestamp::fromMillis(*scheduledMs);
  p.updatedAt = Timestamp::fromMillis(updatedMs);
  p.text = "hello /world ✓";
  p.tags = {"a", "b"};
  return p;
}

TEST(Docs, SaveThenFetchGivesAnEqualRecord) {
  AppDatabase db;
  const auto p = post("post_1", FakeStatus::needsApproval, 1'700'000'000'123, 1'700'000'000'500);
  db.write([&](WriteTx& tx) { Docs::save(tx, p); });
  const auto back = db.read([](const ReadTx& tx) { return Docs::fetch<FakePost>(tx, "post_1"); });
  ASSERT_TRUE(back);
  // fetch reads only the json column, so this equality proves that the JSON alone carries the
  // whole record, including the 123 and 500 milliseconds of the two times.
  EXPECT_EQ(*back, p);
  EXPECT_FALSE(db.read([](const ReadTx& tx) { return Docs::fetch<FakePost>(tx, "post_2"); }));
}

TEST(Docs, IndexColumnsHoldTheConvertedFieldValues) {
  AppDatabase db;
  const auto timed = post("p1", FakeStatus::needsApproval, 1'700'000'000'123, 1'700'000'100'000);
  const auto untimed = post("p2", FakeStatus::draft, std::nullopt, 5);
  db.write([&](WriteTx& tx) {
    Docs::save(tx, timed);
    Docs::save(tx, untimed);
  });
  db.read([](const ReadTx& tx) {
    // typeof gives the storage class of the value in the row, which shows that times are stored as
    // real numbers and not as text, and that the document is a blob.
    auto stmt = tx.statement(
        "SELECT id, status, typeof(scheduledAt), scheduledAt, updatedAt, typeof(json) FROM posts "
        "ORDER BY id");
    ASSERT_TRUE(stmt->step());
    EXPECT_EQ(stmt->columnText(1), "needs_approval");
    EXPECT_EQ(stmt->columnText(2), "real");
    // 1'700'000'000'123 ms divided by 1000 is 1'700'000'000.123 s, so the milliseconds survive as
    // a fraction.
    EXPECT_DOUBLE_EQ(stmt->columnDouble(3), 1'700'000'000.123);
    EXPECT_DOUBLE_EQ(stmt->columnDouble(4), 1'700'000'100.0);
    EXPECT_EQ(stmt->columnText(5), "blob");
    ASSERT_TRUE(stmt->step());
    EXPECT_EQ(stmt->columnText(1), "draft");
    EXPECT_EQ(stmt->columnText(2), "null");
    EXPECT_DOUBLE_EQ(stmt->columnDouble(4), 0.005);
  });

  // A second record type with an optional text and a plain number: the 12.5 is stored unchanged,
  // while the 2000 ms time becomes 2.0 seconds.
  FakeSwipe swipe{"sw1", "tiktok", std::nullopt, 12.5, Timestamp::fromMillis(2000)};
  db.write([&](WriteTx& tx) { Docs::save(tx, swipe); });
  db.read([](const ReadTx& tx) {
    auto stmt = tx.statement(
        "SELECT network, typeof(trackedAccountId), outlierScore, capturedAt FROM swipes");
    ASSERT_TRUE(stmt->step());
    EXPECT_EQ(stmt->columnText(0), "tiktok");
    EXPECT_EQ(stmt->columnText(1), "null");
    EXPECT_DOUBLE_EQ(stmt->columnDouble(2), 12.5);
    EXPECT_DOUBLE_EQ(stmt->columnDouble(3), 2.0);
  });
}

TEST(Docs, InsertListsIndexColumnsSortedByName) {
  std::vector<size_t> order;
  const std::vector<Sql> swipe = {"network", "trackedAccountId", "outlierScore", "capturedAt"};
  EXPECT_EQ(docs_detail::insertSql("swipes", swipe, order).text(),
            "INSERT OR REPLACE INTO swipes (id, json, capturedAt, network, outlierScore, "
            "trackedAccountId) VALUES (?, ?, ?, ?, ?, ?)");
  // Each entry is the declared position of a sorted column: capturedAt was declared at 3, network
  // at 0, outlierScore at 2 and trackedAccountId at 1. save binds values[order[i]] to parameter i
  // + 3, so parameter 3 takes value 3. A wrong order here could put values into the wrong columns
  // without any SQL error.
  EXPECT_EQ(order, (std::vector<size_t>{3, 0, 2, 1}));
  // Plain byte order: upper case before lower case.
  const std::vector<Sql> mixed = {"b", "Z", "a"};
  EXPECT_EQ(docs_detail::insertSql("t", mixed, order).text(),
            "INSERT OR REPLACE INTO t (id, json, Z, a, b) VALUES (?, ?, ?, ?, ?)");
}

TEST(Docs, SavingAgainReplacesTheRowAndItsIndexColumns) {
  AppDatabase db;
  auto p = post("p1", FakeStatus::draft, std::nullopt, 1000);
  db.write([&](WriteTx& tx) { Docs::save(tx, p); });
  p.status = FakeStatus::scheduled;
  p.scheduledAt = Timestamp::fromMillis(9000);
  db.write([&](WriteTx& tx) { Docs::save(tx, p); });
  db.read([&](const ReadTx& tx) {
    EXPECT_EQ(Docs::count<FakePost>(tx), 1);
    // The filter reads the index column, not the JSON, so a stale copy of the old status would be
    // counted here even if the document itself had been updated.
    EXPECT_EQ(Docs::count<FakePost>(tx, {.where = "status = 'draft'"}), 0);
    // The 9000 ms time is stored as 9.0, which a double holds exactly, so comparing with = is
    // reliable here.
    const auto found = Docs::fetchAll<FakePost>(
        tx, {.where = "status = ? AND scheduledAt = ?", .arguments = {"scheduled", 9.0}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], p);
  });
}

TEST(Docs, FetchAllFiltersOrdersAndLimits) {
  AppDatabase db;
  // Two drafts without a time and two timed posts whose scheduledAt order (c, b) is the reverse of
  // their updatedAt order (b, c), so sorting by the wrong column gives a different list.
  const std::vector<FakePost> posts = {
      post("a", FakeStatus::draft, std::nullopt, 10'000),
      post("b", FakeStatus::scheduled, 50'000, 20'000),
      post("c", FakeStatus::needsApproval, 30'000, 30'000),
      post("d", FakeStatus::draft, std::nullopt, 40'000),
  };
  db.write([&](WriteTx& tx) {
    for (const auto& p : posts) Docs::save(tx, p);
  });
  auto ids = [](const std::vector<FakePost>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.id);
    return out;
  };
  using Ids = std::vector<std::string>;
  // In the first query "scheduledAt IS NULL" is 0 for timed posts and 1 for the others, which puts
  // c (30 s) and b (50 s) first. The untimed d (40 s) and a (10 s) then follow by descending
  // updatedAt.
  db.read([&](const ReadTx& tx) {
    // Untimed posts after all timed ones, newest first among them.
    EXPECT_EQ(ids(Docs::fetchAll<FakePost>(
                  tx, {.orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC"})),
              (Ids{"c", "b", "d", "a"}));
    EXPECT_EQ(ids(Docs::fetchAll<FakePost>(
                  tx, {.where = "status IN ('draft', 'needs_approval')", .orderBy = "updatedAt"})),
              (Ids{"a", "c", "d"}));
    EXPECT_EQ(ids(Docs::fetchAll<FakePost>(tx, {.orderBy = "updatedAt DESC", .limit = 2})),
              (Ids{"d", "c"}));
    // Filter, order and limit together: updatedAt above 15 seconds leaves b, c and d, and the
    // limit keeps b. The limit is bound after the query's own arguments, so 15.0 must stay the
    // first value.
    EXPECT_EQ(
        ids(Docs::fetchAll<FakePost>(
            tx, {.where = "updatedAt > ?", .arguments = {15.0}, .orderBy = "id", .limit = 1})),
        (Ids{"b"}));
    // A limit of 0 is a real limit that gives no rows; only leaving it unset reads everything.
    EXPECT_TRUE(Docs::fetchAll<FakePost>(tx, {.limit = 0}).empty());
    EXPECT_EQ(Docs::fetchAll<FakePost>(tx).size(), 4u);
    // An optional filter bound as a value: null matches everything.
    const Sql optionalStatus = "(? IS NULL OR status = ?)";
    EXPECT_EQ(Docs::count<FakePost>(tx, {.where = optionalStatus, .arguments = {nullptr, nullptr}}),
              4);
    // With a value bound, the IS NULL half is false and the comparison decides, leaving the drafts
    // a and d. The value is given twice because each "?" takes its own argument.
    EXPECT_EQ(Docs::count<FakePost>(tx, {.where = optionalStatus, .arguments = {"draft", "draft"}}),
              2);
    // A value that looks like SQL is only ever a value.
    EXPECT_EQ(Docs::count<FakePost>(tx, {.where = "status = ?", .arguments = {"x' OR '1'='1"}}), 0);
    // The id is bound as well, so the quote in it stays part of the text and no row has that id.
    EXPECT_FALSE(Docs::fetch<FakePost>(tx, "a' OR '1'='1"));
  });
}

// Sorting row ids and reading the documents afterwards gives fetchAll's rows
// in fetchAll's order, ties and limits included, whatever order they were
// saved and re-saved in.
TEST(Docs, FetchSortedGivesTheRowsAndOrderOfFetchAll) {
  AppDatabase db;
  db.write([&](WriteTx& tx) {
    for (int i = 0; i < 60; ++i) {
      const auto status = static_cast<FakeStatus>(i % 4);
      // 37 and 60 share no factor, so i * 37 % 60 gives each number from 0 to 59 once. The ids are
      // therefore unique but saved out of order: p0, p37, p14 and so on.
      const std::string id = "p" + std::to_string(i * 37 % 60);
      // Both this time and the status depend only on i % 4, so each of the four times is shared by
      // fifteen records. Those ties are what the test needs: sorting row ids and sorting documents
      // must break them in the same way.
      const int64_t updated = (i * 11 % 4) * 1000;
      // Every third one without a time.
      if (i % 3 == 0) {
        Docs::save(tx, post(id, status, std::nullopt, updated));
      } else {
        Docs::save(tx, post(id, status, (i * 7 % 5) * 1000, updated));
      }
    }
    // p5 was first saved at i = 5 with a time of 0 and updatedAt 3000. Replacing it gives it a new
    // row id after the others, so row order no longer matches the order in which the ids were
    // first saved.
    Docs::save(tx, post("p5", FakeStatus::draft, std::nullopt, 0));  // saved again: a new row
  });
  // The list covers an order alone, limits, bound arguments followed by a bound limit, a filter
  // without arguments, and a filter that matches nothing. A limit of 20 is larger than one group
  // of fifteen ties, so which rows are kept can depend on how ties are broken.
  const std::vector<DocQuery> queries = {
      {.orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC"},
      {.orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC", .limit = 7},
      {.where = "(? IS NULL OR status IN (?, ?))",
       .arguments = {"draft", "draft", "scheduled"},
       .orderBy = "updatedAt DESC",
       .limit = 20},
      {.where = "status IN ('draft', 'needs_approval')", .orderBy = "updatedAt DESC"},
      {.where = "status = ?", .arguments = {"nothing"}, .orderBy = "updatedAt"},
  };
  db.read([&](const ReadTx& tx) {
    for (const DocQuery& q : queries)
      EXPECT_EQ(Docs::fetchSorted<FakePost>(tx, q), Docs::fetchAll<FakePost>(tx, q))
          << q.where.text() << " ORDER BY " << q.orderBy.text();
  });
}

// A mismatch in the number of arguments has to be an error: SQLite treats an unbound "?" as NULL,
// so a forgotten argument would otherwise look like a query that matches nothing.
TEST(Docs, StatementErrorsReachTheCaller) {
  AppDatabase db;
  db.read([](const ReadTx& tx) {
    EXPECT_THROW(Docs::fetchAll<FakePost>(tx, {.where = "nosuchcolumn = 1"}), DatabaseError);
    // The trailing comma makes the ORDER BY clause a syntax error, so the order text is covered as
    // well as the condition.
    EXPECT_THROW(Docs::fetchAll<FakePost>(tx, {.orderBy = "updatedAt DESC,"}), DatabaseError);
    // Too few or too many arguments for the placeholders.
    EXPECT_THROW(Docs::fetchAll<FakePost>(tx, {.where = "status = ?"}), DatabaseError);
    // count binds with bindAll while fetchAll binds through bindQuery, so each of the two routes
    // is given a wrong number of arguments.
    EXPECT_THROW(Docs::count<FakePost>(tx, {.where = "status = ?", .arguments = {"a", "b"}}),
                 DatabaseError);
  });
}

TEST(Docs, DeleteAndCount) {
  AppDatabase db;
  // Everything happens in one write transaction: the counts and the second remove see the changes
  // made just before them, although nothing is committed yet.
  db.write([&](WriteTx& tx) {
    EXPECT_EQ(Docs::count<FakePost>(tx), 0);
    EXPECT_FALSE(Docs::remove<FakePost>(tx, "missing"));
    Docs::save(tx, post("p1", FakeStatus::draft, std::nullopt, 1));
    Docs::save(tx, post("p2", FakeStatus::draft, std::nullopt, 1));
    EXPECT_TRUE(Docs::remove<FakePost>(tx, "p1"));
    EXPECT_FALSE(Docs::remove<FakePost>(tx, "p1"));
    EXPECT_EQ(Docs::count<FakePost>(tx), 1);
    // The id column can be used in a filter just like the index columns.
    EXPECT_EQ(Docs::count<FakePost>(tx, {.where = "id = ?", .arguments = {"p2"}}), 1);
  });
}

TEST(Docs, DamagedDocumentFailsTheWholeReadNamingTableAndId) {
  AppDatabase db;
  db.write([&](WriteTx& tx) {
    Docs::save(tx, post("good1", FakeStatus::draft, std::nullopt, 1));
    Docs::save(tx, post("good2", FakeStatus::draft, std::nullopt, 2));
    // Damaged three ways: an unknown enumeration value, a missing field, not JSON.
    tx.execute(
        "INSERT INTO posts (id, json) VALUES (?, ?)",
        {"bad_enum",
         Blob{
             R"({"id":"bad_enum","status":"gone","updatedAt":"2026-01-01T00:00:00Z","text":"","tags":[]})"}});
  });
  db.read([&](const ReadTx& tx) {
    try {
      // "bad_enum" sorts before "good1", so the damaged row is the first one read. The intact rows
      // after it are not returned either, as the exception leaves readAll before it has a result.
      Docs::fetchAll<FakePost>(tx, {.orderBy = "id"});
      ADD_FAILURE() << "fetchAll returned";
    } catch (const StoredDecodeError& e) {
      EXPECT_EQ(e.table(), "posts");
      EXPECT_EQ(e.id(), "bad_enum");
      EXPECT_EQ(e.kind(), DecodeErrorKind::dataCorrupted);
      // The path comes from the coder's own error and is kept when the table and id are added, so
      // the caller learns the field as well as the row.
      EXPECT_EQ(codingPathText(e.path()), "status");
      EXPECT_NE(std::string(e.what()).find("bad_enum"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("posts"), std::string::npos) << e.what();
    }
    // The damage stays limited to its row: fetching it by id fails, while good1 can still be read.
    EXPECT_THROW(Docs::fetch<FakePost>(tx, "bad_enum"), StoredDecodeError);
    EXPECT_TRUE(Docs::fetch<FakePost>(tx, "good1"));
  });
  db.write([&](WriteTx& tx) {
    // Cuts the JSON off after its first key. The id column is untouched, so fetch still finds the
    // row and fails only when it decodes the bytes.
    tx.execute("UPDATE posts SET json = ? WHERE id = 'bad_enum'", {Blob{"{\"id\":"}});
    // This JSON is well formed but holds nothing except the id, so decoding stops at a required
    // field with keyNotFound, not with dataCorrupted.
    tx.execute("INSERT INTO posts (id, json) VALUES ('missing_key', ?)",
               {Blob{R"({"id":"missing_key"})"}});
  });
  db.read([&](const ReadTx& tx) {
    try {
      Docs::fetch<FakePost>(tx, "bad_enum");
      ADD_FAILURE();
    } catch (const StoredDecodeError& e) {
      EXPECT_EQ(e.kind(), DecodeErrorKind::dataCorrupted);
    }
    try {
      Docs::fetch<FakePost>(tx, "missing_key");
      ADD_FAILURE();
    } catch (const DecodeError& e) {  // still the coder's error for callers that catch that
      EXPECT_EQ(e.kind(), DecodeErrorKind::keyNotFound);
    }
  });
}

TEST(Docs, EncodingFailureWritesNothing) {
  AppDatabase db;
  // JSON has no way to write NaN, so encoding this score throws. save encodes before it binds or
  // runs its statement, and setValue encodes before it calls setValueBytes, so neither reaches the
  // table.
  FakeSwipe bad{"sw", "x", std::nullopt, std::nan(""), Timestamp::fromMillis(0)};
  EXPECT_THROW(db.write([&](WriteTx& tx) { Docs::save(tx, bad); }), EncodeError);
  EXPECT_THROW(db.write([&](WriteTx& tx) { Docs::setValue(tx, std::nan(""), "k"); }), EncodeError);
  db.read([](const ReadTx& tx) {
    EXPECT_EQ(Docs::count<FakeSwipe>(tx), 0);
    EXPECT_FALSE(Docs::getValueBytes(tx, "k"));
  });
}

struct Counters {
  std::vector<Timestamp> writes;
  std::optional<std::string> note;
  LW_RECORD(Counters, writes, note);
};

TEST(Docs, KeyValueEntries) {
  AppDatabase db;
  // note is left empty on purpose, to show below how an absent optional is stored.
  const Counters c{{Timestamp::fromMillis(1000), Timestamp::fromMillis(2000)}, std::nullopt};
  db.write([&](WriteTx& tx) {
    EXPECT_FALSE(Docs::getValue<Counters>(tx, "rate.acc_1"));
    Docs::setValue(tx, c, "rate.acc_1");
    // Two writes to one key within the same transaction; the later one must win and leave a single
    // row.
    Docs::setValue(tx, std::string("first"), "install_token");
    Docs::setValue(tx, std::string("second"), "install_token");
  });
  db.read([&](const ReadTx& tx) {
    EXPECT_EQ(Docs::getValue<Counters>(tx, "rate.acc_1"), c);
    // Pins the exact stored bytes: the empty note is left out instead of written as null, and
    // times are UTC text with three decimals, so 1000 ms reads 00:00:01.000Z.
    EXPECT_EQ(Docs::getValueBytes(tx, "rate.acc_1"),
              R"({"writes":["1970-01-01T00:00:01.000Z","1970-01-01T00:00:02.000Z"]})");
    EXPECT_EQ(Docs::getValue<std::string>(tx, "install_token"), "second");
    auto stmt = tx.statement("SELECT COUNT(*), typeof(value) FROM kv WHERE key = 'install_token'");
    stmt->step();
    EXPECT_EQ(stmt->columnInt(0), 1);
    EXPECT_EQ(stmt->columnText(1), "blob");
    try {
      // The entry holds a JSON string, so reading it as a number is a typeMismatch. The error
      // names "kv" as the table and the key as the id.
      Docs::getValue<int64_t>(tx, "install_token");
      ADD_FAILURE();
    } catch (const StoredDecodeError& e) {
      EXPECT_EQ(e.table(), "kv");
      EXPECT_EQ(e.id(), "install_token");
      EXPECT_EQ(e.kind(), DecodeErrorKind::typeMismatch);
    }
  });
  db.write([](WriteTx& tx) {
    EXPECT_TRUE(Docs::removeValue(tx, "install_token"));
    EXPECT_FALSE(Docs::removeValue(tx, "install_token"));
    EXPECT_FALSE(Docs::getValue<std::string>(tx, "install_token"));
  });
}

TEST(Docs, ChangeAndAuditCommitOrRollBackTogether) {
  AppDatabase db;
  // The exception comes after both writes have run, so only a rollback of the whole transaction
  // can undo them. write must also pass the exception on unchanged.
  EXPECT_THROW(db.write([](WriteTx& tx) {
    Docs::save(tx, post("p1", FakeStatus::draft, std::nullopt, 1));
    Docs::setValue(tx, 1, "audit");
    throw std::runtime_error("step failed");
  }),
               std::runtime_error);
  db.read([](const ReadTx& tx) {
    EXPECT_EQ(Docs::count<FakePost>(tx), 0);
    EXPECT_FALSE(Docs::getValueBytes(tx, "audit"));
  });
}

// What a cache of decoded rows learns from the journal: the rows the document
// operations saved or removed since a change number, or nothing when some
// change since then is not known.
TEST(Docs, TheJournalNamesTheRowsChangedSinceAVersionOrNothing) {
  // An empty list and no list mean different things in rows: empty says that nothing in the table
  // changed, so cached rows stay valid, while nullopt says the changes are unknown, so a cache has
  // to read everything again.
  struct Case {
    const char* name;
    std::function<void(AppDatabase&)> change;
    std::optional<std::vector<std::string>> rows;
  };
  // Wraps a transaction body as a change that runs in its own write on the database of the case.
  const auto write = [](auto body) { return [body](AppDatabase& db) { db.write(body); }; };
  const std::vector<Case> cases = {
      {"nothing", [](AppDatabase&) {}, std::vector<std::string>{}},
      {"saves and removes", write([](WriteTx& tx) {
         // The journal keeps one entry per operation, in order and with repeats, so post_2 is
         // listed twice. remove notes its id even when there was no such row, which is why
         // post_none appears.
         Docs::save(tx, post("post_2", FakeStatus::draft, std::nullopt, 1));
         Docs::save(tx, post("post_1", FakeStatus::scheduled, 5, 2));
         Docs::remove<FakePost>(tx, "post_2");
         Docs::remove<FakePost>(tx, "post_none");
       }),
       std::vector<std::string>{"post_2", "post_1", "post_2", "post_none"}},
      {"another table only", write([](WriteTx& tx) { Docs::setValueBytes(tx, "1", "k"); }),
       std::vector<std::string>{}},
      {"a statement of its own",
       write([](WriteTx& tx) { tx.execute("UPDATE posts SET updatedAt = 7"); }), std::nullopt},
      {"a save after such a statement", write([](WriteTx& tx) {
         // The plain DELETE names no row to the journal. The save after it does note its row, but
         // that must not hide the gap, or a cache would keep the deleted post_1.
         tx.execute("DELETE FROM posts WHERE id = 'post_1'");
         Docs::save(tx, post("post_2", FakeStatus::draft, std::nullopt, 1));
       }),
       std::nullopt},
      {"a rolled-back save",
       [](AppDatabase& db) {
         EXPECT_THROW(db.write([](WriteTx& tx) {
           // The rollback leaves the stored rows as they were, yet the answer is unknown, since
           // rows read inside the abandoned transaction may already have been cached.
           Docs::save(tx, post("post_2", FakeStatus::draft, std::nullopt, 1));
           throw std::runtime_error("abandon");
         }),
                      std::runtime_error);
       },
       std::nullopt},
      {"more saves than the journal keeps", write([](WriteTx& tx) {
         // The loop runs kJournalLength + 1 times, one more than is kept, so the oldest change is
         // lost. The answer is unknown even though each save names the same row.
         for (size_t i = 0; i <= TableVersions::kJournalLength; ++i)
           Docs::save(tx, post("post_1", FakeStatus::draft, std::nullopt, 1));
       }),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppDatabase db;
    // This first save happens before the version is read, so post_1 is in the table for the cases
    // to change but is not itself part of any expected list.
    db.write(
        [](WriteTx& tx) { Docs::save(tx, post("post_1", FakeStatus::draft, std::nullopt, 1)); });
    const uint64_t since = db.read([](const ReadTx& tx) { return tx.tableVersion("posts"); });
    c.change(db);
    EXPECT_EQ(db.read([&](const ReadTx& tx) { return tx.changedRowsSince("posts", since); }),
              c.rows);
  }

  // Another connection's commit is a change nobody here noted.
  const auto file = std::filesystem::temp_directory_path() /
                    ("journal-" + std::to_string(::getpid()) + ".sqlite");
  {
    // The process id in the name keeps test runs in parallel apart. Both databases are closed at
    // the end of this block, before the file is removed.
    AppDatabase db(file);
    const uint64_t since = db.read([](const ReadTx& tx) { return tx.tableVersion("posts"); });
    AppDatabase other(file);
    // The commit goes through a second AppDatabase on the same file, so it has to be noticed from
    // the file itself. A stale "nothing changed" would leave post_9 out of a cache.
    other.write(
        [](WriteTx& tx) { Docs::save(tx, post("post_9", FakeStatus::draft, std::nullopt, 1)); });
    EXPECT_EQ(db.read([&](const ReadTx& tx) { return tx.changedRowsSince("posts", since); }),
              std::nullopt);
  }
  std::filesystem::remove(file);
}

// The keys are spelled out as literals because entries already stored are found only by these
// exact texts; after a change of spelling they would read as absent.
TEST(Docs, KvKeysAreTheStoredNames) {
  EXPECT_EQ(KvKeys::rateCounters("acc_1"), "rate.acc_1");
  // The key part is used as it is, including its colon, after the scope's name.
  EXPECT_EQ(KvKeys::quota(DeveloperAppCounterScope::app, "meta:123"), "quota.app.meta:123");
  EXPECT_EQ(KvKeys::quota(DeveloperAppCounterScope::account, "acc_1"), "quota.account.acc_1");
  EXPECT_EQ(KvKeys::limitsReadAt("acc_1"), "limits.at.acc_1");
  EXPECT_EQ(KvKeys::rateBlocks, "rate.blocks");
}

}  // namespace
}  // namespace larkwell
