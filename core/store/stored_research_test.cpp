/*
 * Checks that the record types declared for the store keep their contents and index columns when
 * saved and read back. Small builders make sample records, and two helpers look at the result from
 * both sides: one compares the whole decoded record, the other reads the table's columns with
 * plain SQL. The tests go from computing index values without a database, through saving and
 * fetching, to filtering on those columns and to the key/value entries. Reads run after the write
 * transaction has ended, so they see committed data.
 */
#include "core/store/stored_research.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/contract/brand_context.h"
#include "core/contract/contract_test_support.h"
#include "core/contract/plan.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {
namespace {

using testing::at;

// Saves the record, reads it back by id and checks that it is equal.
template <class T>
void expectRoundTrip(AppDatabase& db, const T& record) {
  // The save and the fetch are separate transactions, one after the other. Opening the read inside
  // the write closure would throw NestedTransactionError.
  db.write([&](WriteTx& tx) { Docs::save(tx, record); });
  const auto back = db.read([&](const ReadTx& tx) { return Docs::fetch<T>(tx, record.id); });
  // A fatal assertion returns from this helper only, before the dereference below; the calling
  // test carries on with its next statement.
  ASSERT_TRUE(back.has_value()) << record.id;
  EXPECT_EQ(*back, record);
}

// The index columns of one row as text, in the given order.
std::vector<std::string> rowColumns(AppDatabase& db, Sql sql) {
  // Only the first row is read, so a query that can match several rows needs a WHERE clause. No
  // matching row gives an empty vector, which differs from a row of nulls such as {"null",
  // "null"}.
  return db.read([&](const ReadTx& tx) {
    auto stmt = tx.statement(sql);
    std::vector<std::string> out;
    if (!stmt->step()) return out;
    // SQL NULL is written as the word "null", so a column holding that same text would look
    // identical here. Other values are copied into strings because the statement does not outlive
    // the closure.
    for (int i = 0; i < stmt->columnCount(); ++i)
      out.push_back(stmt->isNull(i) ? "null" : std::string(stmt->columnText(i)));
    return out;
  });
}

TrackedAccount tracked() {
  // The half second in createdAt is deliberate input: it shows up as the .5 in the expected index
  // value.
  return TrackedAccount{.id = "trk_1",
                        .network = Network::threads,
                        .handle = "maker",
                        .role = TrackedAccountRole::competitor,
                        .baseline = 250,
                        .baselineMetric = BaselineMetric::likes,
                        .addedBy = Actor::agent,
                        .createdAt = at("2026-01-01T00:00:01.500Z")};
}

// Leaves trackedAccountId, outlierScore and postedAt unset, so a test that needs them fills them
// in afterwards and an untouched item exercises the null case.
SwipeItem swipe(std::string id) {
  SwipeItem s{.id = std::move(id),
              .network = Network::x,
              .handle = "maker",
              .text = "t",
              .format = PostFormat::text,
              .metrics = {},
              .capturedAt = at("2026-01-02T00:00:00Z"),
              .tags = {},
              .savedBy = Actor::user};
  s.metrics.likes = 40;
  return s;
}

// The id is fixed, so two ideas built with different statuses are two states of the same row, not
// two rows.
Idea idea(IdeaStatus status) {
  return Idea{.id = "ida_1",
              .briefId = "brf_1",
              .network = Network::x,
              .angle = "a",
              .format = PostFormat::thread,
              .sourceSwipeIds = {"swp_1"},
              .status = status,
              .createdBy = Actor::agent,
              .createdAt = at("2026-01-05T00:00:00Z")};
}

TEST(StoredResearch, IndexColumnValues) {
  using Columns = std::vector<std::pair<std::string, IndexValue>>;
  // Vector equality covers the order of the columns as well as their values. Enums become their
  // text and times become seconds since 1970: midnight on 2026-01-01 is 1767225600, and 1.5
  // seconds later gives 1767225601.5.
  EXPECT_EQ(indexColumns(tracked()),
            (Columns{{"network", std::string("threads")}, {"createdAt", 1'767'225'601.5}}));
  auto scored = swipe("swp_1");
  scored.trackedAccountId = "trk_1";
  scored.outlierScore = 3.5;
  EXPECT_EQ(indexColumns(scored), (Columns{{"network", std::string("x")},
                                           {"trackedAccountId", std::string("trk_1")},
                                           {"outlierScore", 3.5},
                                           {"capturedAt", 1'767'312'000.0}}));
  // Unset optional fields still produce an entry, holding nullptr, so the list has four columns
  // whether or not the fields are filled.
  EXPECT_EQ(indexColumns(swipe("swp_2")), (Columns{{"network", std::string("x")},
                                                   {"trackedAccountId", nullptr},
                                                   {"outlierScore", nullptr},
                                                   {"capturedAt", 1'767'312'000.0}}));
  auto noBrief = idea(IdeaStatus::proposed);
  noBrief.briefId.reset();
  EXPECT_EQ(indexColumns(noBrief), (Columns{{"status", std::string("proposed")},
                                            {"briefId", nullptr},
                                            {"createdAt", 1'767'571'200.0}}));
}

TEST(StoredResearch, RecordsRoundTripThroughTheStore) {
  AppDatabase db;
  expectRoundTrip(db, tracked());

  auto full = swipe("swp_1");
  full.trackedAccountId = "trk_1";
  full.outlierScore = 6.25;
  full.tags = {"outlier", "launch"};
  full.postedAt = at("2026-01-01T12:00:00.125Z");
  expectRoundTrip(db, full);
  expectRoundTrip(db, swipe("swp_2"));
  // Comparing whole records would not show a wrong index column, so the columns are queried
  // directly. The unset fields must arrive as SQL NULL.
  EXPECT_EQ(rowColumns(db,
                       "SELECT network, trackedAccountId, outlierScore FROM swipes WHERE id = "
                       "'swp_2'"),
            (std::vector<std::string>{"x", "null", "null"}));
  EXPECT_EQ(rowColumns(db, "SELECT trackedAccountId, outlierScore FROM swipes WHERE id = 'swp_1'"),
            (std::vector<std::string>{"trk_1", "6.25"}));

  expectRoundTrip(db, Hook{.id = "hok_1",
                           .templateText = "Nobody tells you {x}",
                           .category = " Contrarian",
                           .sourceSwipeIds = {"swp_1"},
                           .timesUsed = 2,
                           .createdBy = Actor::agent,
                           .createdAt = at("2026-01-03T00:00:00Z")});
  // The leading space and the capital letter must survive: the column holds the category exactly
  // as given, neither trimmed nor lowercased.
  EXPECT_EQ(rowColumns(db, "SELECT category FROM hooks"),
            (std::vector<std::string>{" Contrarian"}));

  expectRoundTrip(
      db, Brief{.id = "brf_1",
                .title = "t",
                .question = "q",
                .summary = "s",
                .funnel = BriefFunnel{.postsChecked = 10, .outliers = 2, .hooks = 1, .ideas = 3},
                .findings = {Finding{.id = "fnd_1",
                                     .text = "f",
                                     .kind = FindingKind::interpretation,
                                     .evidenceSwipeIds = {"swp_1", "swp_2"}}},
                .read = true,
                .createdBy = Actor::agent,
                .createdAt = at("2026-01-04T00:00:00Z"),
                .updatedAt = at("2026-01-04T01:00:00Z")});

  expectRoundTrip(db, idea(IdeaStatus::proposed));

  // Run needs its namespace here because the test body is a member of a class derived from
  // testing::Test, whose own member Run would be found first.
  expectRoundTrip(
      db, larkwell::Run{
              .id = "run_1",
              .goal = "g",
              .status = RunStatus::cancelled,
              .steps = {RunStep{
                  .at = at("2026-01-06T00:00:00Z"), .message = "Started", .done = 0, .total = 4}},
              .startedAt = at("2026-01-06T00:00:00Z"),
              .finishedAt = at("2026-01-06T00:10:00Z")});
  EXPECT_EQ(rowColumns(db, "SELECT status FROM runs"), (std::vector<std::string>{"cancelled"}));
}

TEST(StoredResearch, FiltersFollowTheLatestSave) {
  AppDatabase db;
  // Both saves use the id "ida_1", so the second replaces the first. The status column has to move
  // with the document: "proposed" then matches nothing and "drafted" matches one row.
  db.write([&](WriteTx& tx) { Docs::save(tx, idea(IdeaStatus::proposed)); });
  db.write([&](WriteTx& tx) { Docs::save(tx, idea(IdeaStatus::drafted)); });
  const auto byStatus = [&](const char* status) {
    return db.read([&](const ReadTx& tx) {
      return Docs::fetchAll<Idea>(tx, {.where = "status = ?", .arguments = {std::string(status)}});
    });
  };
  EXPECT_TRUE(byStatus("proposed").empty());
  ASSERT_EQ(byStatus("drafted").size(), 1u);
  EXPECT_EQ(byStatus("drafted")[0].status, IdeaStatus::drafted);

  // swp_low has no score, so its column is NULL, and NULL >= 2.0 is not true in SQL. The filter
  // therefore drops it and keeps swp_high with 9.
  db.write([&](WriteTx& tx) {
    Docs::save(tx, swipe("swp_low"));
    auto high = swipe("swp_high");
    high.outlierScore = 9;
    Docs::save(tx, high);
  });
  const auto scored = db.read([](const ReadTx& tx) {
    return Docs::fetchAll<SwipeItem>(
        tx, {.where = "outlierScore >= ?", .arguments = {2.0}, .orderBy = "outlierScore DESC"});
  });
  ASSERT_EQ(scored.size(), 1u);
  EXPECT_EQ(scored[0].id, "swp_high");
}

TEST(StoredResearch, PlanAndContextAreKeyValueEntries) {
  AppDatabase db;
  const BrandContext context{.productName = "p",
                             .audience = "a",
                             .brandVoice = "v",
                             .networks = {{PublicNetwork::x}},
                             .postingRules = {},
                             .updatedAt = at("2026-01-07T00:00:00Z")};
  MarketingPlan plan{.id = "plan_1",
                     .title = "t",
                     .goal = "g",
                     .startsOn = at("2026-01-12T00:00:00Z"),
                     .weeks = 2,
                     .themes = {"a"},
                     .cadence = {PlanCadence{.network = Network::x, .postsPerWeek = 2.5}},
                     .items = {PlanItem{.id = "pli_1",
                                        .date = at("2026-01-12T00:00:00Z"),
                                        .network = Network::x,
                                        .theme = "a",
                                        .idea = "i",
                                        .status = PlanItemStatus::planned}},
                     .createdBy = Actor::user,
                     .createdAt = at("2026-01-07T00:00:00Z"),
                     .updatedAt = at("2026-01-07T00:00:00Z")};
  // Both values are stored in one transaction under different keys, so reading each back also
  // shows that neither overwrote the other.
  db.write([&](WriteTx& tx) {
    Docs::setValue(tx, context, KvKeys::context);
    Docs::setValue(tx, plan, KvKeys::plan);
  });
  db.read([&](const ReadTx& tx) {
    EXPECT_EQ(Docs::getValue<BrandContext>(tx, KvKeys::context), context);
    EXPECT_EQ(Docs::getValue<MarketingPlan>(tx, KvKeys::plan), plan);
  });
}

}  // namespace
}  // namespace larkwell
