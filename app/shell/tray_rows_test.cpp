/*
 * Checks the tray's values without building a widget. Post times are offsets in minutes from one
 * fixed kNow, which is also handed to nextUp, so results don't depend on the real clock. Results
 * are reduced to ids to keep the expected lists short.
 */
#include "app/shell/tray_rows.h"

#include <gtest/gtest.h>

#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using testing::postTarget;
using testing::postWith;

constexpr Timestamp kNow = Timestamp::fromMillis(1'800'000'000'000);

// nullopt leaves scheduledAt unset, while 0 sets it to exactly kNow. The status is independent of
// the time, so a draft can carry one.
Post scheduledAt(std::string id, std::optional<int64_t> minutesFromNow,
                 PostStatus status = PostStatus::scheduled) {
  auto post = postWith(std::move(id), {});
  post.status = status;
  if (minutesFromNow) post.scheduledAt = kNow + std::chrono::minutes(*minutesFromNow);
  return post;
}

std::vector<std::string> ids(const std::vector<PostSummary>& posts) {
  std::vector<std::string> out;
  for (const auto& post : posts) out.push_back(post.id);
  return out;
}

}  // namespace

namespace TrayRows {
// GoogleTest finds this by argument-dependent lookup, so it stands in CountRow's own namespace,
// outside the unnamed one. Without it a failed comparison would print the rows as raw bytes.
void PrintTo(const CountRow& row, std::ostream* out) {
  *out << '"' << row.text.toStdString() << "\" " << row.glyph << ' ' << wireString(row.filter);
}
}  // namespace TrayRows

namespace {

TEST(TrayRows, LabelSpeaksTheApprovalCount) {
  EXPECT_EQ(TrayRows::label(0), QStringLiteral("Larkwell"));
  EXPECT_EQ(TrayRows::label(1), QStringLiteral("Larkwell: 1 waiting for approval"));
  EXPECT_EQ(TrayRows::label(12), QStringLiteral("Larkwell: 12 waiting for approval"));
}

TEST(TrayRows, CountRowsSayWhatWaits) {
  Account ok;
  ok.handle = "fine";
  ok.status = AccountStatus::connected;
  Account stuck;
  stuck.handle = "maker";
  stuck.status = AccountStatus::needsYou;

  using Row = TrayRows::CountRow;
  // The connected account must add no row, alone or beside one that needs the user. The last case
  // also fixes the order: approvals, failures, accounts.
  const struct {
    const char* name;
    int64_t approvals, failed;
    std::vector<Account> accounts;
    std::vector<Row> rows;
  } cases[] = {
      {"nothing waits", 0, 0, {ok}, {}},
      {"one approval",
       1,
       0,
       {},
       {{QStringLiteral("1 post needs your approval"), "hand.raised.fill", Tone::approval,
         PostFilter::needsApproval}}},
      {"four approvals, two failed and an account",
       4,
       2,
       {ok, stuck},
       {{QStringLiteral("4 posts need your approval"), "hand.raised.fill", Tone::approval,
         PostFilter::needsApproval},
        {QStringLiteral("2 failed"), "exclamationmark.triangle.fill", Tone::failed,
         PostFilter::failed},
        {QStringLiteral("@maker needs you"), "person.crop.circle.badge.exclamationmark",
         Tone::failed, PostFilter::failed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrayRows::countRows(c.approvals, c.failed, c.accounts), c.rows);
  }
}

// Five posts pass the filter, at 5, 30, 60, 60 and 300 minutes, and the cut drops the last. "past"
// and "now" are not after kNow, "untimed" has no time, and "draft" would lead the list at 1 minute
// if its status were ignored. tieA stays ahead of tieB because the sort is stable.
TEST(TrayRows, NextUpListsTheFourEarliestStillToCome) {
  const std::vector<Post> posts = {
      scheduledAt("later", 300),
      scheduledAt("past", -1),
      scheduledAt("untimed", std::nullopt),
      scheduledAt("first", 5),
      scheduledAt("draft", 1, PostStatus::draft),
      scheduledAt("tieA", 60),
      scheduledAt("tieB", 60),
      scheduledAt("second", 30),
      scheduledAt("now", 0),
  };
  EXPECT_EQ(ids(TrayRows::nextUp(posts, kNow)),
            (std::vector<std::string>{"first", "second", "tieA", "tieB"}));
  EXPECT_TRUE(TrayRows::nextUp(std::vector<Post>{scheduledAt("past", -1)}, kNow).empty());
}

// The repeated x is dropped and its first occurrence keeps its place.
TEST(TrayRows, NetworksOfAPostEachOnceInTargetOrder) {
  const auto post = postWith("p", {postTarget("1", Network::x), postTarget("2", Network::instagram),
                                   postTarget("3", Network::x)});
  EXPECT_EQ(TrayRows::networks(post), (std::vector<Network>{Network::x, Network::instagram}));
}

TEST(TrayRows, EngineDot) {
  EXPECT_EQ(TrayRows::engineTone(EngineState::running), Tone::published);
  EXPECT_EQ(TrayRows::engineTone(EngineState::restarting), Tone::approval);
  EXPECT_EQ(TrayRows::engineHelp(EngineState::restarting),
            QStringLiteral("Browser engine: restarting"));
}

}  // namespace
}  // namespace larkwell
