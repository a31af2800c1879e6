/*
 * Checks that posts, approvals, operations and media items survive being stored, and that SQL
 * conditions on their index columns pick and order the right ones. Records are built in memory,
 * saved in a write block, then read back in a separate read block and compared whole, so a field
 * lost on the way fails the test even when no column holds it.
 */
#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {
namespace {

using namespace testing;

// Builds a post awaiting approval with one Instagram target. Only the id and the two times vary
// between calls, so differences in list order come from those alone.
Post samplePost(std::string id, std::optional<Timestamp> scheduledAt, Timestamp updatedAt) {
  Post p;
  p.id = std::move(id);
  p.text = "Launch day";
  p.status = PostStatus::needsApproval;
  p.scheduledAt = scheduledAt;
  p.createdBy = Actor::agent;
  p.createdAt = at("2026-11-01T00:00:00Z");
  p.updatedAt = updatedAt;
  PostTarget t;
  t.id = "tgt_" + p.id;
  t.accountId = "acc_1";
  t.network = Network::instagram;
  TargetOptions options;
  options.postType = PostType::reel;
  options.userTags = std::vector<UserTag>{{"ann", 0, 0.5, std::nullopt}};
  t.options = options;
  // The empty list and the zero in the metrics below are set on purpose: the whole-record
  // comparisons after a fetch then cover them too.
  t.comments = std::vector<std::string>{};
  t.metrics = PostMetrics{{}, 0, {}, {}, {}};
  p.targets = {t};
  return p;
}

std::vector<std::string> ids(const auto& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.id);
  return out;
}

TEST(StoredPosts, IndexColumnValues) {
  const Post timeless = samplePost("post_a", std::nullopt, at("2026-11-02T00:00:00.500Z"));
  const auto postColumns = indexColumns(timeless);
  // Stops the test on a wrong size, since indexing past the end of the vector below would be
  // undefined.
  ASSERT_EQ(postColumns.size(), 3u);
  EXPECT_EQ(postColumns[0], (std::pair<std::string, IndexValue>{"status", "needs_approval"}));
  EXPECT_EQ(postColumns[1], (std::pair<std::string, IndexValue>{"scheduledAt", nullptr}));
  // The half second of updatedAt must survive as .5 in the double.
  EXPECT_EQ(postColumns[2], (std::pair<std::string, IndexValue>{"updatedAt", 1793577600.5}));

  Operation op;
  op.id = "op_1";
  // Timestamp counts milliseconds, so 1000 is stored as 1.0 second.
  op.at = Timestamp{1000};
  op.postId = "post_a";
  const auto opColumns = indexColumns(op);
  ASSERT_EQ(opColumns.size(), 3u);
  EXPECT_EQ(opColumns[0], (std::pair<std::string, IndexValue>{"at", 1.0}));
  EXPECT_EQ(opColumns[1], (std::pair<std::string, IndexValue>{"postId", "post_a"}));
  // accountId was never set on the operation, and an absent optional becomes null rather than an
  // empty string.
  EXPECT_EQ(opColumns[2], (std::pair<std::string, IndexValue>{"accountId", nullptr}));

  Approval approval;
  approval.id = "apr_1";
  approval.postId = "post_a";
  approval.requestedAt = Timestamp{2000};
  // indexColumnValues returns values without names in declared order, so position 1 is decision,
  // after postId. The decision was not set above, so this also pins its default.
  EXPECT_EQ(indexColumnValues(approval)[1], IndexValue("pending"));
}

TEST(StoredPosts, PostsRoundTripAndOrderTimedFirst) {
  AppDatabase db;
  const Post early =
      samplePost("post_early", at("2026-11-05T09:00:00Z"), at("2026-11-01T00:00:00Z"));
  const Post late = samplePost("post_late", at("2026-11-06T09:00:00Z"), at("2026-11-01T00:00:00Z"));
  const Post oldUntimed = samplePost("post_old", std::nullopt, at("2026-11-01T00:00:00Z"));
  const Post newUntimed = samplePost("post_new", std::nullopt, at("2026-11-03T00:00:00Z"));
  db.write([&](WriteTx& tx) {
    // Saved in an order that differs from the expected list, so a query that ignored its ordering
    // would fail.
    for (const auto* p : {&oldUntimed, &late, &newUntimed, &early}) Docs::save(tx, *p);
  });
  db.read([&](const ReadTx& tx) {
    EXPECT_EQ(Docs::fetch<Post>(tx, "post_early"), early);
    EXPECT_EQ(Docs::fetch<Post>(tx, "post_new"), newUntimed);
    const auto ordered =
        Docs::fetchAll<Post>(tx, {.orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC"});
    EXPECT_EQ(ids(ordered),
              (std::vector<std::string>{"post_early", "post_late", "post_new", "post_old"}));
    EXPECT_EQ(Docs::count<Post>(tx, {.where = "scheduledAt IS NULL"}), 2);
    EXPECT_EQ(Docs::count<Post>(tx, {.where = "status = 'needs_approval'"}), 4);
  });

  // A save rewrites the index columns with the record.
  Post approved = early;
  // The id stays post_early, so the save replaces that record instead of adding a fifth.
  approved.status = PostStatus::scheduled;
  db.write([&](WriteTx& tx) { Docs::save(tx, approved); });
  db.read([&](const ReadTx& tx) {
    EXPECT_EQ(
        ids(Docs::fetchAll<Post>(tx, {.where = "status IN ('scheduled', 'publishing', 'failed')"})),
        (std::vector<std::string>{"post_early"}));
    EXPECT_EQ(Docs::fetch<Post>(tx, "post_early"), approved);
  });
}

TEST(StoredPosts, ApprovalsOperationsAndMedia) {
  AppDatabase db;
  // Counting in a table that holds no records yet gives 0, not an error.
  db.read([](const ReadTx& tx) {
    EXPECT_EQ(Docs::count<Approval>(tx, {.where = "decision = 'pending'"}), 0);
  });

  Approval pendingOld{"apr_1",      "post_a",        1,
                      Actor::agent, Timestamp{1000}, ApprovalDecision::pending,
                      std::nullopt, std::nullopt};
  Approval pendingNew = pendingOld;
  pendingNew.id = "apr_2";
  pendingNew.postId = "post_b";
  pendingNew.requestedAt = Timestamp{3000};
  // Shares post_a with pendingOld but is already decided, so a query by post alone would wrongly
  // return it.
  Approval closed = pendingOld;
  closed.id = "apr_3";
  closed.decision = ApprovalDecision::rejected;
  closed.decidedAt = Timestamp{2000};
  closed.note = "Superseded by revision 2";

  Operation withoutAccount{"op_1",   Timestamp{5000}, Actor::user,  "posts.edit", std::nullopt,
                           "post_a", std::nullopt,    std::nullopt, "Revision 2"};
  Operation accountStep{"op_2",  Timestamp{6000}, Actor::engine,           "publish.attempt",
                        "acc_1", "post_a",        ConnectionMethod::webUi, OutcomeClass::shape,
                        "Moved."};

  MediaItem older{"med_1", MediaKind::image, "A.PNG",        "med_1.png", 10, 3000,
                  4000,    std::nullopt,     Timestamp{1000}};
  MediaItem newer{"med_2",      MediaKind::video, "b.mov",      "med_2.mov",    0,
                  std::nullopt, std::nullopt,     std::nullopt, Timestamp{2000}};

  db.write([&](WriteTx& tx) {
    for (const auto* a : {&pendingNew, &closed, &pendingOld}) Docs::save(tx, *a);
    Docs::save(tx, withoutAccount);
    Docs::save(tx, accountStep);
    Docs::save(tx, older);
    Docs::save(tx, newer);
  });
  db.read([&](const ReadTx& tx) {
    EXPECT_EQ(
        Docs::fetchAll<Approval>(tx, {.where = "decision = 'pending'", .orderBy = "requestedAt"}),
        (std::vector<Approval>{pendingOld, pendingNew}));
    // Each condition excludes one record: apr_2 belongs to post_b, and apr_3 is rejected.
    EXPECT_EQ(Docs::fetchAll<Approval>(
                  tx, {.where = "postId = ? AND decision = 'pending'", .arguments = {"post_a"}}),
              (std::vector<Approval>{pendingOld}));
    EXPECT_EQ(Docs::fetch<Approval>(tx, "apr_3"), closed);

    // Newest first: accountStep at 6000 comes before withoutAccount at 5000.
    EXPECT_EQ(Docs::fetchAll<Operation>(
                  tx, {.where = "postId = ?", .arguments = {"post_a"}, .orderBy = "at DESC"}),
              (std::vector<Operation>{accountStep, withoutAccount}));
    // An absent account must be matched with IS NULL, because comparing with = NULL is never true
    // in SQL.
    EXPECT_EQ(Docs::count<Operation>(tx, {.where = "accountId IS NULL"}), 1);

    EXPECT_EQ(Docs::fetchAll<MediaItem>(tx, {.orderBy = "createdAt DESC"}),
              (std::vector<MediaItem>{newer, older}));
  });
}

}  // namespace
}  // namespace larkwell
