// The schedule's menus, bulk bar, chip texts and list rows.

#include "app/schedule/schedule_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "app/schedule/schedule_test_support.h"

namespace larkwell {
namespace {

using testing::post;
using testing::ScheduleFixture;
using testing::target;

// The menu as its texts, "—" for a divider, each followed by the ids it acts on.
std::vector<std::string> describe(const std::vector<PostMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    // A divider is written as the dash alone, so ids on one would go unnoticed here.
    if (item.kind == PostMenuItem::Kind::divider) {
      out.push_back("—");
      continue;
    }
    std::string line = item.text.toStdString();
    for (const auto& id : item.ids) line += " " + id;
    out.push_back(line);
  }
  return out;
}

// Compares each menu as a list of strings, so wording, item order and the ids behind each item are
// checked together. The posts cover the statuses and, for published targets, the kinds of address
// that decide whether Open on Network appears.
TEST(PostActionsMenu, OffersWhatFitsThePostsStates) {
  using TS = TargetStatus;
  const std::map<std::string, Post> posts = {
      {"draft", post("draft", PostStatus::draft)},
      {"draft2", post("draft2", PostStatus::draft)},
      {"asks", post("asks", PostStatus::needsApproval)},
      {"sched", post("sched", PostStatus::scheduled)},
      {"failed", post("failed", PostStatus::failed)},
      {"partly", post("partly", PostStatus::failed, std::nullopt,
                      {target(Network::x, TS::published, "https://x.com/a/1", "1"),
                       target(Network::threads, TS::failed)})},
      {"rejected", post("rejected", PostStatus::rejected)},
      {"out", post("out", PostStatus::published, std::nullopt,
                   {target(Network::x, TS::published, "https://x.com/a/2", "2")})},
      {"going",
       post("going", PostStatus::publishing, std::nullopt, {target(Network::x, TS::publishing)})},
      {"noUrl", post("noUrl", PostStatus::published, std::nullopt,
                     {target(Network::x, TS::published, std::nullopt, "3")})},
      // Addresses the desktop must not be handed: only a web page opens.
      {"fileUrl", post("fileUrl", PostStatus::published, std::nullopt,
                       {target(Network::x, TS::published, "file:///etc/passwd", "4")})},
      {"custom", post("custom", PostStatus::published, std::nullopt,
                      {target(Network::x, TS::published, "x-scheme:open?a", "5")})},
      // Only the first published target's address counts.
      {"secondUrl",
       post("secondUrl", PostStatus::published, std::nullopt,
            {target(Network::x, TS::published, "not an address"),
             target(Network::threads, TS::published, "https://threads.net/p/6", "6")})},
  };
  // An id that isn't in the map gives nullopt, as for a post that no longer exists. The "gone"
  // cases rest on this: {"gone", "sched"} yields the same menu as {"sched"}, so unknown ids drop
  // out before the menu is chosen for one post or for several.
  const PostLookupFn lookup = [&](const std::string& id) -> std::optional<Post> {
    const auto found = posts.find(id);
    return found == posts.end() ? std::nullopt : std::optional<Post>(found->second);
  };
  using V = std::vector<std::string>;
  // The ids asked for and the menu expected, in the form describe() gives.
  struct Case {
    V ids;
    V menu;
  };
  // With several posts an item carries just the ids it fits, and its text counts those: draft,
  // sched and failed give a plain "Approve" for the one draft but "Delete 3 Posts" for all three.
  // Edit and Copy Text are offered for a single post alone. One published post in the selection
  // takes Delete away, so {"draft", "out"} ends after Reject, with no trailing divider.
  const Case cases[] = {
      {{"draft"},
       {"Approve draft", "Reject draft", "—", "Edit… draft", "Copy Text draft", "—",
        "Delete draft"}},
      {{"asks"},
       {"Approve asks", "Reject asks", "—", "Edit… asks", "Copy Text asks", "—", "Delete asks"}},
      {{"sched"}, {"Edit… sched", "Copy Text sched", "—", "Delete sched"}},
      {{"failed"}, {"Edit… failed", "Retry failed", "Copy Text failed", "—", "Delete failed"}},
      {{"partly"},
       {"Edit… partly", "Retry partly", "Open on Network partly", "Delete from Network… partly",
        "Copy Text partly", "—", "Delete partly"}},
      {{"rejected"}, {"Edit… rejected", "Copy Text rejected", "—", "Delete rejected"}},
      {{"out"}, {"Open on Network out", "Delete from Network… out", "Copy Text out"}},
      {{"going"}, {"Copy Text going"}},
      {{"noUrl"}, {"Delete from Network… noUrl", "Copy Text noUrl"}},
      {{"fileUrl"}, {"Delete from Network… fileUrl", "Copy Text fileUrl"}},
      {{"custom"}, {"Delete from Network… custom", "Copy Text custom"}},
      {{"secondUrl"}, {"Delete from Network… secondUrl", "Copy Text secondUrl"}},
      {{"draft", "sched", "failed"},
       {"Approve draft", "Reject draft", "—", "Delete 3 Posts draft sched failed"}},
      {{"draft", "draft2"},
       {"Approve 2 Posts draft draft2", "Reject 2 Posts draft draft2", "—",
        "Delete 2 Posts draft draft2"}},
      {{"draft", "out"}, {"Approve draft", "Reject draft"}},
      {{"sched", "failed"}, {"Delete 2 Posts sched failed"}},
      {{"gone", "sched"}, {"Edit… sched", "Copy Text sched", "—", "Delete sched"}},
      {{"gone"}, {}},
  };
  for (const Case& c : cases) {
    // The first id names the failing case, so a case's ids must not be empty. Cases that share a
    // first id print the same name.
    EXPECT_EQ(describe(postActionsMenu(c.ids, lookup)), c.menu) << c.ids.front();
  }
  // describe() leaves out the address and the destructive mark, so they are read from the items.
  // By the case above, item 0 is Open on Network and item 1 is Delete from Network.
  const auto out = postActionsMenu({"out"}, lookup);
  EXPECT_EQ(out[0].address, QStringLiteral("https://x.com/a/2"));
  EXPECT_TRUE(out[1].destructive);
}

// Clicking "b" inside the selection yields both ids, in the order of the set; clicking "c" outside
// it yields "c" and leaves the selection out.
TEST(PostActionsMenu, AChipOutsideTheSelectionActsAlone) {
  const std::set<std::string> selected = {"a", "b"};
  EXPECT_EQ(contextMenuIds(selected, "b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(contextMenuIds(selected, "c"), (std::vector<std::string>{"c"}));
}

// One selected post doesn't bring up the bar. Of the four mixed posts just "a" needs a decision,
// so the count says 4 while both titles say 1.
TEST(BulkBar, CountsEverySelectedPostAndActsOnDraftsAndApprovals) {
  EXPECT_FALSE(bulkBar({post("a", PostStatus::draft)}).shown);
  const auto mixed =
      bulkBar({post("a", PostStatus::needsApproval), post("b", PostStatus::scheduled),
               post("c", PostStatus::published), post("d", PostStatus::rejected)});
  EXPECT_TRUE(mixed.shown);
  EXPECT_EQ(mixed.count, QStringLiteral("4 selected"));
  EXPECT_EQ(mixed.rejectTitle, QStringLiteral("Reject 1"));
  EXPECT_EQ(mixed.approveTitle, QStringLiteral("Approve 1"));
  EXPECT_EQ(mixed.actionable, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(mixed.actionsEnabled);
  // Posts without a decision to make still count as selected, so the titles fall to 0 and the
  // actions are disabled.
  const auto scheduled =
      bulkBar({post("a", PostStatus::scheduled), post("b", PostStatus::scheduled),
               post("c", PostStatus::scheduled)});
  EXPECT_EQ(scheduled.approveTitle, QStringLiteral("Approve 0"));
  EXPECT_FALSE(scheduled.actionsEnabled);
}

// The fixture puts the test in US English and New York time, on which the "9:00 AM" and the "and"
// list in the expected label depend.
TEST(PostChip, AccessibleLabelAndToolTip) {
  ScheduleFixture f;
  // Eight targets with X twice, in an order unlike the expected one, so both the removal of
  // duplicates and the sorting show in the result.
  const auto all = post("p", PostStatus::scheduled, f.local(4, 9),
                        {target(Network::x), target(Network::threads), target(Network::instagram),
                         target(Network::x), target(Network::youtube), target(Network::bluesky),
                         target(Network::facebook), target(Network::tiktok)},
                        "Hello <b>there</b>");
  EXPECT_EQ(chipNetworks(all).size(), 7u);
  EXPECT_EQ(chipNetworks(all).front(), Network::bluesky);
  // The space before AM is U+202F, a narrow no-break space, so an ordinary space would fail the
  // comparison. The tags in the text come through unchanged, as the label is plain text.
  EXPECT_EQ(chipAccessibleLabel(all),
            QStringLiteral("Scheduled, 9:00\u202FAM, Bluesky, Facebook, Instagram, Threads, "
                           "TikTok, X, and YouTube: Hello <b>there</b>"));
  // Without targets the networks' place stays empty, which leaves the comma directly before the
  // colon.
  EXPECT_EQ(chipAccessibleLabel(post("p", PostStatus::draft, std::nullopt, {}, "Hi")),
            QStringLiteral("Draft, no time, : Hi"));
  // A draft gets the drag hint even without a time, whereas the published post below can't be
  // moved and shows its text alone.
  EXPECT_EQ(chipToolTipText(post("p", PostStatus::draft, std::nullopt, {}, "Hi")),
            QStringLiteral("Hi\n\nDrag to another day or time to reschedule."));
  EXPECT_EQ(chipToolTipText(post("p", PostStatus::published, std::nullopt, {}, "Hi")),
            QStringLiteral("Hi"));
}

// Draft and rejected both go without a bar but differ in fill: a draft's is fully transparent, a
// rejected post's is the well colour.
TEST(PostChip, LookByStatus) {
  const QPalette palette = testing::lightPalette();
  EXPECT_EQ(ChipLook::of(PostStatus::draft).fill(false, palette).alpha(), 0);
  EXPECT_FALSE(ChipLook::of(PostStatus::draft).hasBar());
  EXPECT_FALSE(ChipLook::of(PostStatus::rejected).hasBar());
  EXPECT_EQ(ChipLook::of(PostStatus::rejected).fill(true, palette), DS::Palette::well(palette));
  EXPECT_EQ(ChipLook::of(PostStatus::rejected).glyph(), nullptr);
  const QColor approval = ChipLook::of(PostStatus::needsApproval).fill(true, palette);
  // The tolerance absorbs the rounding of QColor's integer channels.
  EXPECT_NEAR(approval.alphaF(), 0.2, 0.01);
  // QColor::rgb() reports an opaque colour, so this compares the hue apart from the tint's alpha,
  // which is checked above.
  EXPECT_EQ(approval.rgb(), DS::Palette::approval.resolve(Appearance::dark).rgb());
  EXPECT_NEAR(ChipLook::of(PostStatus::failed).fill(false, palette).alphaF(), 0.11, 0.01);
  // Compares the characters, since equal glyph names need not share one address.
  EXPECT_STREQ(ChipLook::of(PostStatus::failed).glyph(), "exclamationmark.triangle.fill");
}

TEST(PostRow, ColumnsAndSortKeys) {
  ScheduleFixture f;
  // The id equals the account id that target() makes for X, so both X targets below resolve to
  // this one account. The handle is stored without the "@" that the row adds.
  Account maker;
  maker.id = "acc-x";
  maker.handle = "maker";
  // The three targets separate the method a post went out with from the one planned for it: the
  // column takes either, and lists each method once.
  auto official = target(Network::x);
  official.usedMethod = ConnectionMethod::officialApi;
  auto web = target(Network::x);
  web.plannedMethod = ConnectionMethod::webUi;
  auto again = target(Network::threads);  // its account was removed
  again.plannedMethod = ConnectionMethod::officialApi;
  const PostRow row =
      postRow(post("p", PostStatus::draft, f.local(4, 9), {official, web, again}), {maker});
  // Networks and accounts keep repeats, one entry per target, while the Threads target adds no
  // handle because its account isn't in the list. Three targets thus give three networks, two
  // handles and two methods.
  EXPECT_EQ(row.networks, QStringLiteral("X, X, Threads"));
  EXPECT_EQ(row.account, QStringLiteral("@maker, @maker"));
  EXPECT_EQ(row.method, QStringLiteral("Official API, Web UI"));
  // The marks, unlike the text column, show each network once, in target order.
  EXPECT_EQ(rowNetworks(row.post), (std::vector<Network>{Network::x, Network::threads}));
  // target() sets neither method, so the column is empty.
  EXPECT_EQ(postRow(post("q", PostStatus::draft, std::nullopt, {target(Network::x)}), {}).method,
            QString());

  // Sorted by each key, ascending.
  std::vector<PostRow> rows;
  const PostStatus statuses[] = {PostStatus::rejected, PostStatus::published, PostStatus::draft,
                                 PostStatus::failed, PostStatus::needsApproval};
  // Post i has statuses[i], day 10 - i and the text 'e' - i: post 1 is on the 9th with "d", post 4
  // on the 6th with "a". Post 0 has no time. Times and texts therefore both run backwards from the
  // insertion order, so an unsorted result can't pass.
  for (int i = 0; i < 5; ++i) {
    const std::optional<Timestamp> at =
        i == 0 ? std::nullopt : std::optional<Timestamp>(f.local(10 - i, 9));
    rows.push_back(
        postRow(post(std::to_string(i), statuses[i], at, {}, std::string(1, char('e' - i))), {}));
  }
  // A column and the post ids in the order its ascending sort must give.
  struct Case {
    PostColumn key;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      // Posts without a time come after every timed one.
      {PostColumn::time, {"4", "3", "2", "1", "0"}},
      {PostColumn::status, {"2", "4", "1", "3", "0"}},
      {PostColumn::content, {"4", "3", "2", "1", "0"}},
  };
  for (const Case& c : cases) {
    // Sorts a copy, so each key starts from the same insertion order.
    auto sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const PostRow& a, const PostRow& b) { return rowLess(a, b, c.key); });
    std::vector<std::string> ids;
    for (const auto& r : sorted) ids.push_back(r.post.id.str());
    EXPECT_EQ(ids, c.order) << int(c.key);
  }
}

}  // namespace
// The texts are ones on which comparisons tend to disagree: a null string, case, accents both
// precomposed and combining, numbers of different length, a character outside the basic plane, a
// full-width letter and a leading space.
TEST(ListText, TheListsCollatorOrdersTextsAsTheListsComparisonDoes) {
  // The sort of every row compares with the collator, a row placed alone
  // with compareListText: the two agree on every pair.
  const QStringList texts = {
      QString(),
      QStringLiteral("apple"),
      QStringLiteral("Apple"),
      QStringLiteral("Zebra"),
      QStringLiteral("\u00e9clair"),
      QStringLiteral("eclair"),
      QStringLiteral("10 tips"),
      QStringLiteral("9 tips"),
      QStringLiteral("\U0001F680 launch"),
      QStringLiteral("\uFF21 wide"),
      QStringLiteral("a\u0301"),
      QStringLiteral("\u00e1"),
      QStringLiteral(" spaced"),
  };
  // Only the sign of a comparison has a meaning, so results are reduced to -1, 0 or 1 before they
  // are compared.
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  const QCollator collator = listTextCollator();
  // Takes each pair in both directions and each text against itself, 169 comparisons for the 13
  // texts.
  for (const QString& a : texts) {
    for (const QString& b : texts) {
      EXPECT_EQ(sign(collator.compare(a, b)), sign(compareListText(a, b)))
          << "\"" << a.toStdString() << "\" against \"" << b.toStdString() << "\"";
    }
  }
}

}  // namespace larkwell
