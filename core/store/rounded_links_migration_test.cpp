/*
 * Runs the "v2-tiktok-rounded-links" migration against real store files and checks what it changes
 * and what it leaves alone. seedV1Store first writes a file whose bookkeeping records only "v1";
 * constructing an AppDatabase on that file then runs the pending repair. Rows are inspected before
 * that through a plain DatabaseQueue, which runs no migration, and afterwards through AppDatabase
 * or raw SQL. Documents that Post could not produce are inserted as text, so the repair meets them
 * exactly as written.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/contract/contract_test_support.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/migrator.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

// A store file in a fresh temporary folder.
class ScratchDir {
 public:
  std::filesystem::path file() const { return dir_ / "store.sqlite"; }

 private:
  testing::TempDir dir_;
};

// Both identifiers lie between 2^62 and 2^63, where neighbouring doubles are 1024 apart, so the
// last digits do not survive a trip through floating point. The tests expect the link ending in
// 000 to be dropped and the one ending in 456 to be kept.
constexpr const char* kRounded = "https://www.tiktok.com/@maker/video/7301234567890123000";
constexpr const char* kGenuine = "https://www.tiktok.com/@maker/video/7301234567890123456";

// The remoteId is the same whatever link is given, so a test can show that the repair takes the
// link away and leaves the identifier.
PostTarget target(std::string id, Network network, std::optional<std::string> url) {
  PostTarget t = testing::postTarget(std::move(id), network, TargetStatus::published);
  t.remoteId = "7301234567890123456";
  t.remoteUrl = std::move(url);
  t.publishedAt = Timestamp{5000};
  return t;
}

Post post(std::string id, std::vector<PostTarget> targets, std::string text = "Hello") {
  Post p = testing::postWith(std::move(id), std::move(targets), std::move(text));
  p.status = PostStatus::published;
  p.revision = 3;
  return p;
}

// A file that has been through "v1" only, holding the given posts.
void seedV1Store(const std::filesystem::path& file, const std::vector<Post>& posts) {
  DatabaseQueue queue(Connection::open(file));
  Migrator first;
  // Only "v1" is registered, with the application's own schema body, so the next AppDatabase
  // opened on this file finds the repair still to run.
  first.registerMigration("v1", &AppDatabase::createSchemaV1);
  first.migrate(queue);
  // Rows as the v1 schema holds them, without the columns later migrations add.
  queue.write([&](WriteTx& tx) {
    for (const auto& p : posts) {
      auto stmt = tx.statement("INSERT INTO posts (id, json, status) VALUES (?, ?, ?)");
      stmt->bindText(1, p.id);
      // Bound as a blob, the form the repair also writes back; its query has to cast the column to
      // text before it can use LIKE.
      stmt->bindBlob(2, JSONCoding::encode(p));
      stmt->bindText(3, std::string(wireString(p.status)));
      stmt->run();
    }
  });
}

// The rowid of a post's row: INSERT OR REPLACE gives a rewritten row a new one.
int64_t rowidOf(const ReadTx& tx, const std::string& id) {
  auto stmt = tx.statement("SELECT rowid FROM posts WHERE id = ?");
  stmt->bindText(1, id);
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(stmt->step()) << id;
  return stmt->columnInt(0);
}

TEST(RoundedLinksMigration, DropsRoundedLinksOnceAndKeepsEverythingElse) {
  ScratchDir dir;
  const Post mixed = post("post_mixed", {target("t1", Network::tiktok, kRounded),
                                         target("t2", Network::x, "https://x.com/maker/status/1"),
                                         target("t3", Network::tiktok, std::nullopt)});
  const Post genuine = post("post_genuine", {target("t1", Network::tiktok, kGenuine)});
  // This post gets through the migration's LIKE filter because its text holds "tiktok.com/@", yet
  // it must stay as it is, since only the targets' remoteUrl is examined.
  const Post textOnly = post("post_text", {target("t1", Network::x, "https://x.com/a/status/2")},
                             "Follow https://www.tiktok.com/@maker/video/7301234567890123000");
  const Post insecure = post(
      "post_http",
      {target("t1", Network::tiktok, "http://www.tiktok.com/@maker/video/7301234567890123000")});
  // LIKE ignores ASCII case by default, so this row also reaches the link check, and it is that
  // check that must leave the upper-case host alone.
  const Post upperHost = post(
      "post_upper",
      {target("t1", Network::tiktok, "https://www.TikTok.com/@maker/video/7301234567890123000")});
  const std::vector<const Post*> untouched = {&genuine, &textOnly, &insecure, &upperHost};
  seedV1Store(dir.file(), {mixed, genuine, textOnly, insecure, upperHost});

  std::map<std::string, int64_t> rowidsBefore;
  {
    // The row ids are read through a bare queue because opening an AppDatabase here would run the
    // repair before they were noted.
    DatabaseQueue queue(Connection::open(dir.file()));
    queue.read([&](const ReadTx& tx) {
      for (const auto* p : untouched) rowidsBefore[p->id] = rowidOf(tx, p->id);
    });
  }

  {
    AppDatabase db(dir.file());
    db.read([&](const ReadTx& tx) {
      EXPECT_EQ(Migrator::appliedIdentifiers(tx),
                (std::vector<std::string>{"v1", "v2-tiktok-rounded-links"}));
      // The expectation is the original with one link removed, so comparing whole posts also
      // covers the two other targets and every remaining field.
      Post expected = mixed;
      expected.targets[0].remoteUrl.reset();
      const auto repaired = Docs::fetch<Post>(tx, "post_mixed");
      ASSERT_TRUE(repaired.has_value());
      EXPECT_EQ(*repaired, expected);
      EXPECT_EQ(repaired->targets[0].remoteId, "7301234567890123456");
      EXPECT_EQ(repaired->revision, 3);
      EXPECT_EQ(repaired->updatedAt, Timestamp{2000});
      for (const auto* kept : untouched) {
        EXPECT_EQ(Docs::fetch<Post>(tx, kept->id), *kept) << kept->id;
        // An equal document would not reveal a row that was replaced with the same content; a
        // changed rowid does.
        EXPECT_EQ(rowidOf(tx, kept->id), rowidsBefore[kept->id]) << kept->id << " was rewritten";
      }
    });
    // Added after the repair: a later open must leave it alone.
    db.write([&](WriteTx& tx) {
      Docs::save(tx, post("post_later", {target("t1", Network::tiktok, kRounded)}));
    });
  }

  AppDatabase again(dir.file());
  again.read([&](const ReadTx& tx) {
    const auto later = Docs::fetch<Post>(tx, "post_later");
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->targets[0].remoteUrl, kRounded);
  });
}

// Inserts a raw post document, as an older version of the program wrote it.
void insertRawPost(const std::filesystem::path& file, const std::string& id,
                   const std::string& json) {
  DatabaseQueue queue(Connection::open(file));
  queue.write([&](WriteTx& tx) {
    tx.execute("INSERT INTO posts (id, json) VALUES (?, ?)", {id, Blob{json}});
  });
}

// Returns the stored text without decoding it as Post, so the comparison covers keys Post does not
// know.
std::string rawPost(const std::filesystem::path& file, const std::string& id) {
  DatabaseQueue queue(Connection::open(file));
  return queue.read([&](const ReadTx& tx) {
    auto stmt = tx.statement("SELECT CAST(json AS TEXT) FROM posts WHERE id = ?");
    stmt->bindText(1, id);
    EXPECT_TRUE(stmt->step()) << id;
    return stmt->columnText(0);
  });
}

TEST(RoundedLinksMigration, EditsDocumentsThatNoLongerDecodeAsTodaysPost) {
  // Documents of an older shape: no status, no revision, a key Post does not
  // have. The migration edits the JSON, so it repairs them all the same and
  // keeps every other key as it was.
  ScratchDir dir;
  seedV1Store(dir.file(), {});
  // One document covers several paths: a rounded link to drop, a genuine link in a target without
  // a network, and an entry that is not an object and must be skipped. Its keys are in
  // alphabetical order with no blank space, so the expected text is the same whether or not the
  // JSON library sorts keys.
  const std::string old = std::string(R"({"id":"post_old","legacyKey":[1,2.5,"é"],"targets":[)") +
                          R"({"network":"tiktok","remoteId":"7","remoteUrl":")" + kRounded +
                          R"("},{"remoteUrl":")" + kGenuine + R"("},"odd"],"text":"Hi"})";
  // Passes the LIKE filter through its text but has no "targets", so the repair returns early and
  // writes nothing.
  const std::string noTargets = R"({"id":"post_plain","text":"https://tiktok.com/@a"})";
  insertRawPost(dir.file(), "post_old", old);
  insertRawPost(dir.file(), "post_plain", noTargets);

  AppDatabase db(dir.file());
  EXPECT_EQ(rawPost(dir.file(), "post_old"),
            std::string(R"({"id":"post_old","legacyKey":[1,2.5,"é"],"targets":[)") +
                R"({"network":"tiktok","remoteId":"7"},{"remoteUrl":")" + kGenuine +
                R"("},"odd"],"text":"Hi"})");
  EXPECT_EQ(rawPost(dir.file(), "post_plain"), noTargets);
}

TEST(RoundedLinksMigration, EmptyStoreAndCorruptDocument) {
  AppDatabase empty;
  empty.read([](const ReadTx& tx) { EXPECT_EQ(Docs::count<Post>(tx), 0); });

  // A document that is not JSON fails the repair; nothing is lost and the
  // next open tries again.
  ScratchDir dir;
  const Post good = post("post_good", {target("t1", Network::tiktok, kRounded)});
  seedV1Store(dir.file(), {good});
  // The closing brace is missing, while the text still matches the LIKE filter; without that match
  // the row would never be parsed.
  insertRawPost(dir.file(), "post_bad", R"({"id":"post_bad","text":"https://tiktok.com/@a")");
  try {
    AppDatabase db(dir.file());
    ADD_FAILURE() << "the corrupt document was accepted";
  } catch (const StoredDecodeError& e) {
    EXPECT_EQ(e.table(), "posts");
    EXPECT_EQ(e.id(), "post_bad");
  }
  {
    DatabaseQueue queue(Connection::open(dir.file()));
    queue.read([&](const ReadTx& tx) {
      // The repair parses every selected row before its first UPDATE, so the bad document stops it
      // with post_good still unwritten, and "v2-tiktok-rounded-links" is not recorded.
      EXPECT_EQ(Migrator::appliedIdentifiers(tx), (std::vector<std::string>{"v1"}));
      EXPECT_EQ(Docs::fetch<Post>(tx, "post_good"), good);
    });
    queue.write([](WriteTx& tx) { tx.execute("DELETE FROM posts WHERE id = 'post_bad'"); });
  }
  // With the bad row gone, the unrecorded migration runs again on this open and now repairs
  // post_good.
  AppDatabase repaired(dir.file());
  repaired.read([](const ReadTx& tx) {
    EXPECT_FALSE(Docs::fetch<Post>(tx, "post_good")->targets[0].remoteUrl.has_value());
  });
}

}  // namespace
}  // namespace larkwell
