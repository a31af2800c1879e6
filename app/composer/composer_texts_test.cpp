/*
 * Checks the composer's wording by building a world and a state and comparing the text, often as
 * whole strings, so account order, separators and the narrow space before AM all count. The
 * fixture fixes locale and zone, since the expected dates depend on both. Its tests fill the
 * lists, make states with state(), and pass lists.world() to the function under test.
 */
#include "app/composer/composer_texts.h"

#include <gtest/gtest.h>

#include "app/composer/composer_test_support.h"
#include "app/ui/format.h"
#include "app/ui/ui_test_support.h"
#include "core/foundation/calendar.h"

namespace larkwell {
namespace {

using testing::composerAccount;
using testing::composerAdapter;
using testing::Route;
using testing::WorldLists;

// Tuesday 5 March 2024, 9:30 in New York, and a few days before it.
constexpr Timestamp kTuesday = Timestamp::fromMillis(1'709'649'000'000);
// Friday 1 March, 8:33 in New York. It shares its year with kTuesday, so texts that use both name
// no year.
constexpr Timestamp kBefore = Timestamp::fromMillis(1'709'300'000'000);
// How ICU writes that time in US English: a narrow no-break space before AM.
const std::string kWhen = "Tue, Mar 5, 9:30\u202FAM";

AdapterApiPrice price(double perPost, double withLink) {
  AdapterApiPrice p;
  p.usdPerPost = perPost;
  p.usdPerPostWithLink = withLink;
  return p;
}

class ComposerTexts : public ::testing::Test {
 protected:
  // The date is set even when `later` is false, so tests without a schedule also show that a date
  // not chosen stays out of the text.
  ComposerState state(std::set<std::string> ids, bool later,
                      std::optional<PostStatus> editing = std::nullopt) {
    ComposerRequest request = ComposerRequest::newPost(std::nullopt);
    if (editing) {
      Post post;
      post.id = "post_1";
      post.status = *editing;
      request.editing = post;
    }
    ComposerState s = Composer::initialState(request, kBefore);
    s.text = "Hi";
    s.accountIds = std::move(ids);
    s.scheduleLater = later;
    s.date = kTuesday;
    return s;
  }

  // Held for the whole test: kWhen matches only in this locale and zone.
  const testing::ScopedFormatLocale pinned{"en_US", "America/New_York"};
  WorldLists lists;
};

TEST(ComposerChip, DetailSaysTheNetworkStatusAndRoute) {
  struct Row {
    Account account;
    TargetPlan plan;
    const char* detail;
  };
  // Plans are written by hand as mode, method and canPublish, so the rows test the wording without
  // depending on planFor.
  const Row rows[] = {
      {composerAccount("a", Network::x, "maker"),
       {ScheduleMode::appHeld, ConnectionMethod::webUi, true},
       "X \u00b7 Web UI \u00b7 this computer publishes it"},
      {composerAccount("b", Network::instagram, "maker", AccountStatus::needsYou),
       {ScheduleMode::appHeld, ConnectionMethod::officialApi, true},
       "Instagram \u00b7 Needs you \u00b7 Official API \u00b7 this computer publishes it"},
      {composerAccount("c", Network::threads, "maker"),
       {ScheduleMode::native, ConnectionMethod::webUi, true},
       "Threads \u00b7 Web UI \u00b7 goes into the network's scheduler"},
      {composerAccount("d", Network::youtube, "maker", AccountStatus::notConnected),
       {ScheduleMode::appHeld, std::nullopt, false},
       "YouTube \u00b7 Not signed in \u00b7 publishing here is coming soon"},
      // A method that cannot publish is coming soon too.
      {composerAccount("e", Network::facebook, "maker", AccountStatus::checking),
       {ScheduleMode::appHeld, ConnectionMethod::inPage, false},
       "Facebook \u00b7 Checking \u00b7 publishing here is coming soon"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Composer::chipDetail(row.account, row.plan), row.detail) << row.detail;
  EXPECT_EQ(Composer::chipLabel(composerAccount("c", Network::threads, "maker")),
            "@maker on Threads");
}

TEST_F(ComposerTexts, SummaryAndConsequenceForOneAccountNow) {
  lists.now = kBefore;
  lists.accounts = {composerAccount("x", Network::x, "maker")};
  lists.adapters = {composerAdapter(Network::x, Route::webUi)};

  // With nothing selected the summary asks for an account and the consequence is empty, even
  // though the world lists one.
  const ComposerState none = state({}, false);
  EXPECT_EQ(Composer::summary(none, lists.world()), "Choose at least one account.");
  EXPECT_EQ(Composer::consequence(none, lists.world()), "");
  EXPECT_FALSE(Composer::derive(none, lists.world()).anySelected);

  const ComposerState now = state({"x"}, false);
  EXPECT_EQ(Composer::summary(now, lists.world()), "1 account, goes out as soon as you approve");
  EXPECT_EQ(Composer::consequence(now, lists.world()),
            "Publish Now: @maker (X): posted right away through the web ui method.");
  // needsAwake tells that a plan is held by this computer, whatever the time; only the icon asks
  // for a time as well.
  const ComposerDerived derived = Composer::derive(now, lists.world());
  EXPECT_TRUE(derived.needsAwake);
  EXPECT_FALSE(derived.awakeIcon);  // no time, nothing to stay awake for
}

TEST_F(ComposerTexts, TheFooterNamesTheYearOfATimeInAnotherYear) {
  lists.accounts = {composerAccount("x", Network::x, "maker")};
  lists.adapters = {composerAdapter(Network::x, Route::webUi)};
  // In the first case 19:06 UTC is 2:06 PM in New York, in 2020 against a now in 2026, so the year
  // is named. January 2027 is only three weeks after now and is named too: the year decides, not
  // the distance. For Thailand, 2027 plus 543 gives 2570.
  struct Case {
    const char* locale;
    const char* zone;
    const char* now;
    const char* at;
    std::string year;  // none: the year of now, not named
  };
  // Years are the user's calendar's: Thai counts them in the Buddhist era,
  // and March 2027 is still in the Hijri year of December 2026.
  const Case cases[] = {
      {"en_US", "America/New_York", "2026-12-19T20:00:00.000Z", "2020-01-09T19:06:00.000Z", "2020"},
      {"en_US", "America/New_York", "2026-12-19T20:00:00.000Z", "2026-12-24T19:06:00.000Z", ""},
      {"en_US", "America/New_York", "2026-12-19T20:00:00.000Z", "2027-01-09T19:06:00.000Z", "2027"},
      {"th_TH", "Asia/Bangkok", "2026-12-19T05:00:00.000Z", "2027-03-20T08:05:00.000Z", "2570"},
      {"ar_SA", "Asia/Riyadh", "2026-12-19T05:00:00.000Z", "2027-03-20T07:00:00.000Z", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.at);
    // Replaces the fixture's locale and zone for this pass. It must come before the summary and
    // the day are written, so that both use the case's own.
    const testing::ScopedFormatLocale zone{c.locale, c.zone};
    lists.now = testing::at(c.now);
    ComposerState later = state({"x"}, true);
    later.date = testing::at(c.at);
    const std::string summary = Composer::summary(later, lists.world());
    const std::string day = Format::dayTime(later.date).toStdString();
    if (c.year.empty()) {
      EXPECT_NE(summary.find("goes out " + day), std::string::npos) << summary;
      EXPECT_EQ(summary.find("2026"), std::string::npos) << summary;
    } else {
      EXPECT_NE(summary.find(c.year), std::string::npos) << summary;
      // With the year inside the date, the yearless text can no longer follow "goes out ": "Thu,
      // Jan 9, 2020, 2:06 PM" against "Thu, Jan 9, 2:06 PM".
      EXPECT_EQ(summary.find("goes out " + day), std::string::npos) << summary;
    }
  }
}

TEST_F(ComposerTexts, ScheduledOnTheNetworkAndOnThisComputer) {
  lists.now = kBefore;
  lists.accounts = {composerAccount("i", Network::instagram, "maker"),
                    composerAccount("x", Network::x, "maker")};
  // Instagram can schedule on the network and X can't, so one selection covers both schedule
  // modes.
  lists.adapters = {composerAdapter(Network::instagram, Route::webUiNative),
                    composerAdapter(Network::x, Route::webUi)};

  const ComposerState later = state({"i", "x"}, true);
  EXPECT_EQ(Composer::summary(later, lists.world()),
            "2 accounts, goes out " + kWhen + " \u00b7 keep this computer awake then");
  // A time refused as past is no time it goes out at, nor one to stay awake for.
  ComposerState refused = later;
  // Only the error changes; the date stays, so the time goes missing because of the refusal alone.
  refused.error = std::string(Composer::kPastTimeMessage);
  EXPECT_EQ(Composer::summary(refused, lists.world()), "2 accounts");
  EXPECT_EQ(Composer::consequence(refused, lists.world()), Composer::kPastTimeMessage);
  EXPECT_FALSE(Composer::derive(refused, lists.world()).awakeIcon);
  EXPECT_TRUE(Composer::derive(later, lists.world()).awakeIcon);
  EXPECT_EQ(Composer::consequence(later, lists.world()),
            "Schedule: @maker (Instagram): handed to Instagram's own scheduler now (web ui); your "
            "computer can sleep at " +
                kWhen + "; @maker (X): this computer posts it at " + kWhen +
                " (web ui), so it must be awake then.");
  EXPECT_TRUE(Composer::derive(later, lists.world()).awakeIcon);

  // Only the network's scheduler: the computer may sleep.
  const ComposerState native = state({"i"}, true);
  EXPECT_FALSE(Composer::needsAwake(native, lists.world()));
  EXPECT_FALSE(Composer::derive(native, lists.world()).awakeIcon);
}

TEST_F(ComposerTexts, BillingUnavailableAccountsAndAProposal) {
  lists.now = kBefore;
  // The last argument turns the developer app on, which gives x.api the value the next line writes
  // through.
  Account x = composerAccount("x", Network::x, "maker", AccountStatus::connected, true);
  x.api->postsMade = 7;
  // The consequence keeps this order, X, Threads, YouTube, Bluesky, and not the sorted order of
  // the selected ids, b, t, x, y.
  lists.accounts = {x,
                    composerAccount("t", Network::threads, "maker", AccountStatus::connected, true),
                    composerAccount("y", Network::youtube, "tube"),
                    composerAccount("b", Network::bluesky, "sky")};
  // YouTube and Bluesky have no adapter and make up the 2 not available. Threads has an official
  // route without a price, so only X gets a billing sentence.
  lists.adapters = {composerAdapter(Network::x, Route::officialApi, price(0.01, 0.2)),
                    composerAdapter(Network::threads, Route::officialApi)};

  const ComposerState proposal = state({"x", "t", "y", "b"}, false, PostStatus::needsApproval);
  // The pieces come in a fixed order: accounts and time, unavailable, billing, approval. An awake
  // piece would follow the unavailable one, but there is no time to stay awake for.
  EXPECT_EQ(Composer::summary(proposal, lists.world()),
            "4 accounts, goes out as soon as you approve \u00b7 2 not available yet: save a draft "
            "\u00b7 billed by your developer app \u00b7 saving approves it");
  EXPECT_EQ(
      Composer::consequence(proposal, lists.world()),
      "Publish Now: @maker (X): X bills your developer account $0.010 for this post ($0.20 "
      "with a link); 7 API posts so far; @maker (X): posted right away through the official "
      "api method; @maker (Threads): posted right away through the official api method; "
      "@tube (YouTube): publishing there is coming soon, so press Save Draft; @sky (Bluesky): "
      "publishing there is coming soon, so press Save Draft. This also approves your agent's "
      "proposal.");

  // No price reported: no billing piece; another status: no approval piece.
  const ComposerState draft = state({"t"}, false, PostStatus::draft);
  EXPECT_EQ(Composer::summary(draft, lists.world()), "1 account, goes out as soon as you approve");
}

TEST_F(ComposerTexts, AnEditedTimedPostSetToWhenApprovedStillSaysItsTime) {
  lists.now = kBefore;
  lists.accounts = {composerAccount("x", Network::x, "maker")};
  lists.adapters = {composerAdapter(Network::x, Route::webUi)};
  ComposerState edit = state({"x"}, false, PostStatus::draft);
  // Set on the state's own request after initialState has run, so scheduleLater and date keep the
  // values state() gave them.
  edit.request.editing->scheduledAt = kTuesday;
  // This is 2:30 PM the same day. If the texts took the state's date instead of the saved time,
  // they would show this hour and the comparisons below would fail.
  edit.date = kTuesday + std::chrono::hours(5);  // a later time, not chosen

  EXPECT_EQ(Composer::summary(edit, lists.world()),
            "1 account, goes out " + kWhen + " \u00b7 keep this computer awake then");
  EXPECT_EQ(Composer::consequence(edit, lists.world()),
            "Schedule: @maker (X): this computer posts it at " + kWhen +
                " (web ui), so it must be awake then.");
  // The button title and the toast must agree with the texts above: all treat the post as timed,
  // though scheduleLater is false.
  EXPECT_EQ(Composer::primaryTitle(edit, lists.now), "Schedule");
  EXPECT_EQ(Composer::approvalToast({}, Composer::goesOutAt(edit, lists.now), false).message,
            "Scheduled");
}

}  // namespace
}  // namespace larkwell
