/*
 * Runs the composer's state functions on hand-built requests, posts and accounts, and compares the
 * resulting fields, parameters and texts with exact values. The moment of evaluation is passed in
 * as `kNow` or a time near it, so no result depends on the clock. A state starts in
 * initialState(), then either load() fills it from the request or the test assigns its fields
 * directly. Several tests carry one state through a series of steps, each relying on the verdict,
 * error or choice the step before left behind, so their order matters.
 */
#include "app/composer/composer_state.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/composer/composer_test_support.h"
#include "app/composer/composer_texts.h"
#include "core/rules/tiktok_post_rules.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::composerAccount;
using testing::composerAdapter;
using testing::Route;
using testing::WorldLists;

// 22:13:20 UTC: twenty seconds past a whole minute.
constexpr Timestamp kNow = Timestamp::fromMillis(1'700'000'000'000);

// Builds a post with one target an account, in the order of `accounts`, so a test can reach an
// account's target by its position in that list. An empty list gives a post without targets, and
// leaving out `at` gives one without a time.
Post storedPost(PostStatus status, const std::vector<Account>& accounts,
                std::optional<Timestamp> at = std::nullopt) {
  Post post;
  post.id = "post_1";
  post.text = "Launch day";
  post.status = status;
  post.scheduledAt = at;
  // Not the default on purpose to be recognisable: the save test expects this same 3 in the
  // parameters of an edit.
  post.revision = 3;
  for (const Account& account : accounts) {
    PostTarget target;
    target.id = "tgt_" + account.id;
    target.accountId = account.id;
    target.network = account.network;
    post.targets.push_back(target);
  }
  return post;
}

// Opens a state in two steps, as load() needs the state initialState() made. Both get the same
// `now`, so the default time and the one-minute minimum are measured from one moment.
ComposerState loaded(ComposerRequest request, const std::vector<Account>& accounts,
                     Timestamp now = kNow) {
  ComposerState state = Composer::initialState(std::move(request), now);
  Composer::load(state, accounts, now);
  return state;
}

// ---- Opening ----

TEST(ComposerLoad, SelectsTheOnlyAccountAndKeepsARequestsOwnChoice) {
  const Account x = composerAccount("a", Network::x, "maker");
  const Account threads = composerAccount("b", Network::threads, "maker");

  // The only account is selected without being asked for. With two accounts the choice would be a
  // guess, so the next check expects none.
  EXPECT_EQ(loaded(ComposerRequest::newPost(std::nullopt), {x}).accountIds,
            std::set<std::string>{"a"});
  EXPECT_TRUE(loaded(ComposerRequest::newPost(std::nullopt), {x, threads}).accountIds.empty());
  ComposerRequest named = ComposerRequest::newPost(std::nullopt);
  // With two accounts in the model, "b" can only come from the request, which shows that load()
  // keeps the request's own selection.
  named.accountIds = {"b"};
  EXPECT_EQ(loaded(named, {x, threads}).accountIds, std::set<std::string>{"b"});

  const ComposerState fresh = loaded(ComposerRequest::newPost(std::nullopt), {x});
  EXPECT_FALSE(fresh.scheduleLater);
  // One hour after 22:13:20 is 23:13:20, and rounding up to 23:14:00 adds the 40 seconds.
  EXPECT_EQ(fresh.date, kNow + 1h + 40s);  // up to the whole minute
  EXPECT_TRUE(fresh.textFocused);
}

TEST(ComposerLoad, ATimeInThePastOpensAMinuteAhead) {
  const Account x = composerAccount("a", Network::x, "maker");
  // A time far enough ahead is taken unchanged, including its 20 seconds, and its presence turns
  // "Later" on.
  const ComposerState nextWeek = loaded(ComposerRequest::newPost(kNow + 24h * 7), {x});
  EXPECT_TRUE(nextWeek.scheduleLater);
  EXPECT_EQ(nextWeek.date, kNow + 24h * 7);

  // The stored time is 22:08:20. One minute after `kNow` is 22:14:20, which rounds up to 22:15:00,
  // 100 seconds after `kNow`.
  const ComposerState past =
      loaded(ComposerRequest::editingPost(storedPost(PostStatus::failed, {x}, kNow - 5min)), {x});
  EXPECT_TRUE(past.scheduleLater);
  EXPECT_EQ(past.date, kNow + 60s + 40s);  // up to the whole minute
  // The raised time counts as the composer's own, so no bound is recorded and it can still be
  // saved if it passes during the edit.
  EXPECT_FALSE(past.dateBound);
}

// Covers both edges of rounding up: a time already on the minute must not gain another one, and a
// single millisecond past it must.
TEST(ComposerTime, TheComposersOwnTimesAreWholeMinutesNeverSoonerThanGiven) {
  const Account x = composerAccount("a", Network::x, "maker");
  constexpr Timestamp kMinute = Timestamp::fromMillis(1'699'999'980'000);  // 22:13:00
  struct Case {
    const char* name;
    Timestamp now;
    Timestamp inAnHour;      // the default
    Timestamp aMinuteAhead;  // a request whose time has passed
  };
  // For the second row, an hour after 22:13:00.001 is 23:13:00.001, which becomes 23:14:00, or 61
  // minutes after `kMinute`. A minute ahead is 22:14:00.001, which becomes 22:15:00.
  const Case cases[] = {
      {"on the minute", kMinute, kMinute + 60min, kMinute + 1min},
      {"a millisecond past", kMinute + 1ms, kMinute + 61min, kMinute + 2min},
      {"a moment before the next", kMinute + 59'999ms, kMinute + 61min, kMinute + 2min},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Composer::initialState(ComposerRequest::newPost(std::nullopt), c.now).date,
              c.inAnHour);
    // The request's time is five minutes gone in every row, so the minimum decides the date, not
    // the request.
    const ComposerState past = loaded(ComposerRequest::newPost(c.now - 5min), {x}, c.now);
    EXPECT_EQ(past.date, c.aMinuteAhead);
    // At least a minute ahead of the moment it opened, at most two.
    EXPECT_GE(past.date, c.now + 60s);
    // The last two rows come close to both limits: from 22:13:00.001 the result is 119.999 seconds
    // ahead, from 22:13:59.999 it is 60.001 seconds ahead. The first row is exactly 60 seconds
    // ahead, which the lower check allows.
    EXPECT_LT(past.date, c.now + 120s);
  }

  // A time the request brings, a minute or more ahead, is kept to the
  // millisecond: saving an edit that did not touch it must not move it.
  const Timestamp own = kNow + 2h + 12'345ms;
  const Post post = storedPost(PostStatus::scheduled, {x}, own);
  // Rounding here would make the date differ from the post's stored time, and rescheduleParams()
  // would then see a move the user never made.
  EXPECT_EQ(loaded(ComposerRequest::editingPost(post), {x}).date, own);
  // Exactly one minute ahead is the limit of the rule and counts as far enough: 22:14:20 stays and
  // is not rounded to 22:15:00.
  EXPECT_EQ(loaded(ComposerRequest::newPost(kNow + 60s), {x}).date, kNow + 60s);
}

TEST(ComposerTime, OnlyATimeChosenBeforeItsBoundIsRefused) {
  ComposerState state = Composer::initialState(ComposerRequest::newPost(std::nullopt), kNow);
  // The bound is only enforced while "Later" is on, so without this line no row below could be
  // refused.
  state.scheduleLater = true;
  const Timestamp bound = kNow + 30s;  // 22:13:50

  // The picker shows minutes: a chosen time keeps only its minute.
  struct Case {
    const char* name;
    Timestamp typed;
    Timestamp kept;
    bool refused;
  };
  // The kept time is cut down to its minute, and that result is compared with the bound. In the
  // second row the typed 22:13:50 equals the bound, but it is kept as 22:13:00 and so falls before
  // it. In the third row 22:14:00 is already whole and passes.
  const Case cases[] = {
      {"an hour before", bound - 1h, kNow - 1h - 20s, true},
      {"the bound's own minute, before it", bound, kNow - 20s, true},
      {"the next whole minute", kNow + 40s, kNow + 40s, false},
      {"later, with seconds", kNow + 2h + 12'345ms, kNow + 2h - 20s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Composer::chooseDate(state, c.typed, bound);
    EXPECT_EQ(state.date, c.kept);
    EXPECT_EQ(state.dateBound, bound);
    EXPECT_EQ(Composer::dateBeforeBound(state), c.refused);
    // A refused row leaves its message behind. Clearing it makes the check below prove that
    // refuseDateBeforeBound() wrote the message for this row.
    state.error.reset();
    EXPECT_EQ(Composer::refuseDateBeforeBound(state), c.refused);
    EXPECT_EQ(state.error.has_value(), c.refused);
    if (c.refused) {
      EXPECT_EQ(state.error, std::string(Composer::kPastTimeMessage));
    }
  }

  // A time before its bound is not refused while "When approved" is on, and
  // choosing that takes the message back.
  Composer::chooseDate(state, bound - 1h, bound);
  // Asserted, since the message must be showing before its disappearance in the next step means
  // anything.
  ASSERT_TRUE(Composer::refuseDateBeforeBound(state));
  Composer::setScheduleLater(state, false);
  EXPECT_FALSE(state.error);
  EXPECT_FALSE(Composer::dateBeforeBound(state));
  // Back to "Later": the time is still the one chosen, and still refused.
  Composer::setScheduleLater(state, true);
  EXPECT_TRUE(Composer::dateBeforeBound(state));

  // A time at or after the bound takes the message back; another message stays.
  ASSERT_TRUE(Composer::refuseDateBeforeBound(state));
  // 23:13:50 is kept as 23:13:00, still well after the bound of 22:13:50, so the cut to the minute
  // does not matter here.
  Composer::chooseDate(state, bound + 1h, bound);
  EXPECT_FALSE(state.error);
  Composer::chooseDate(state, bound - 1h, bound);
  // Replaces the past-time message with an unrelated one. Only the past-time message may be taken
  // back by a change of time or by "When approved", otherwise another failure would vanish unread.
  state.error = "The network is down.";
  Composer::chooseDate(state, bound + 1h, bound);
  EXPECT_EQ(state.error, "The network is down.");
  Composer::setScheduleLater(state, false);
  EXPECT_EQ(state.error, "The network is down.");

  // A time the composer set, not the user, is never refused, however far it
  // has passed: the default, the request's, "Move to"'s.
  ComposerState overdue = loaded(ComposerRequest::newPost(kNow - 1h), {});
  EXPECT_FALSE(overdue.dateBound);
  EXPECT_FALSE(Composer::dateBeforeBound(overdue));
  // Gives the state a bound and a refused time first, so that the next step has something to undo.
  Composer::chooseDate(overdue, kNow - 1h, kNow);
  ASSERT_TRUE(Composer::dateBeforeBound(overdue));
  // The suggested time is even earlier than the refused one. It passes because moveTo() drops the
  // bound, not because the time is later.
  Composer::moveTo(overdue, kNow - 2h);
  EXPECT_FALSE(overdue.dateBound);
  EXPECT_FALSE(Composer::dateBeforeBound(overdue));
}

TEST(ComposerLoad, AnEditedPostFillsTheMapsAndAProposalIsPreparedForReview) {
  const Account x = composerAccount("a", Network::x, "maker");
  const Account tiktok = composerAccount("t", Network::tiktok, "clips");
  // The status decides how load() treats the options: a post that needs approval has its TikTok
  // choices prepared for review, and the same post as a draft, further down, does not. Target 0 is
  // the X account and target 1 the TikTok one.
  Post post = storedPost(PostStatus::needsApproval, {x, tiktok});
  post.mediaIds = {"m1"};
  post.targets[0].textOverride = "";  // an empty override is still an entry
  TargetOptions agentChoice;
  agentChoice.audience = TikTokAudience::everyone;
  agentChoice.allowComments = true;
  agentChoice.paidPartnership = true;
  post.targets[1].options = agentChoice;

  const ComposerState state = loaded(ComposerRequest::editingPost(post), {x, tiktok});
  EXPECT_EQ(state.mediaIds, std::vector<std::string>{"m1"});
  EXPECT_EQ(state.overrides.at("a"), "");
  // The target carries no comments, and load() makes no empty entry for it, while the empty
  // override above does get one.
  EXPECT_FALSE(state.comments.contains("a"));
  // The expected options come from the rule itself, so this checks that load() applies it. The
  // next two lines state the part that matters: the agent's audience is no longer chosen, only
  // kept as a suggestion, and the user has to pick one.
  EXPECT_EQ(state.options.at("t"), *TikTokPostRules::forReview(agentChoice).options);
  EXPECT_FALSE(state.options.at("t").audience);
  EXPECT_EQ(state.tiktok.at("t").suggested, TikTokAudience::everyone);
  EXPECT_TRUE(state.tiktok.at("t").disclose);
  EXPECT_FALSE(state.tiktok.contains("a"));  // only TikTok targets get a sheet

  // Another status keeps the stored options; the sheet still follows them.
  post.status = PostStatus::draft;
  const ComposerState draft = loaded(ComposerRequest::editingPost(post), {x, tiktok});
  // A draft's stored options are the user's to keep, so the audience stays set and there is
  // nothing left to suggest.
  EXPECT_EQ(draft.options.at("t"), agentChoice);
  EXPECT_FALSE(draft.tiktok.at("t").suggested);
  EXPECT_TRUE(draft.tiktok.at("t").disclose);
}

TEST(ComposerLoad, RunsOnceSoAWindowShownAgainKeepsWhatWasTyped) {
  const Account x = composerAccount("a", Network::x, "maker");
  ComposerState state =
      loaded(ComposerRequest::editingPost(storedPost(PostStatus::draft, {x})), {x});
  // Both fields are changed to values a second filling would overwrite: it would bring back
  // "Launch day" and select account "a" again.
  state.text = "Rewritten";
  state.accountIds.clear();
  Composer::load(state, {x}, kNow);
  EXPECT_EQ(state.text, "Rewritten");
  EXPECT_TRUE(state.accountIds.empty());
}

// ---- Targets ----

TEST(ComposerTargets, DropBlankCommentsAndAbsentOptionsInTheModelsOrder) {
  // The model's order is b, a, c, while the set of selected identifiers sorts a before b. Finding
  // "b" first in the result therefore shows that the model's order is followed.
  const std::vector<Account> accounts = {composerAccount("b", Network::x, "one"),
                                         composerAccount("a", Network::threads, "two"),
                                         composerAccount("c", Network::facebook, "three")};
  ComposerState state = Composer::initialState(ComposerRequest::newPost(std::nullopt), kNow);
  // "gone" is selected but not in the model, and "c" is in the model with options but not
  // selected. Neither may produce a target, which leaves two.
  state.accountIds = {"a", "b", "gone"};
  state.overrides["a"] = "";
  state.comments["a"] = {"  \n", "First reply", ""};
  state.comments["b"] = {" ", "\t\n"};
  state.options["a"] = TargetOptions{};
  state.options["b"].title = "Title";
  state.options["c"].title = "Not selected";

  const auto targets = Composer::targetInputs(state, accounts);
  // Asserted, because the checks below index the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].accountId, "b");
  EXPECT_FALSE(targets[0].textOverride);
  // Both of b's comments are white space, so the whole list is absent and not sent as an empty
  // one.
  EXPECT_FALSE(targets[0].comments);
  ASSERT_TRUE(targets[0].options);
  EXPECT_EQ(targets[0].options->title, "Title");
  EXPECT_EQ(targets[1].accountId, "a");
  // An empty override is present, unlike b's, which is absent: it is sent as the account's own
  // text.
  EXPECT_EQ(targets[1].textOverride, "");
  EXPECT_EQ(targets[1].comments, std::vector<std::string>{"First reply"});
  EXPECT_FALSE(targets[1].options);
}

// ---- Buttons ----

TEST(ComposerButtons, TitlesStatesAndHelpFollowThePostAndItsAccounts) {
  WorldLists lists;
  lists.now = kNow;
  lists.accounts = {
      composerAccount("x", Network::x, "maker"), composerAccount("y", Network::youtube, "tube"),
      composerAccount("a", Network::tiktok, "a"), composerAccount("b", Network::tiktok, "b"),
      composerAccount("d", Network::tiktok, "dev", AccountStatus::connected, true)};
  // YouTube gets no adapter, so account "y" cannot publish, and every row that selects it has an
  // unpublishable plan.
  lists.adapters = {composerAdapter(Network::x, Route::webUi),
                    composerAdapter(Network::tiktok, Route::webUi)};
  const std::string comingSoon(Composer::kComingSoonHelp);

  struct Row {
    const char* name;
    std::optional<PostStatus> editing;
    std::optional<Timestamp> storedAt;
    std::string text;
    std::set<std::string> accounts;
    bool later;
    bool saving;
    FooterButtons expected;
  };
  // The expected values read: progress, save title, save enabled, primary shown, primary title,
  // primary enabled, help. The help shows one reason at a time: a TikTok blocker wins over a
  // missing audience, and that wins over "coming soon". The row with "a", "b" and "y" has the last
  // two reasons and shows only the audience.
  const Row rows[] = {
      {"new, when approved",
       {},
       {},
       "Hi",
       {"x"},
       false,
       false,
       {false, "Save Draft", true, true, "Publish Now", true, ""}},
      {"new, later",
       {},
       {},
       "Hi",
       {"x"},
       true,
       false,
       {false, "Save Draft", true, true, "Schedule", true, ""}},
      {"white space only",
       {},
       {},
       " \n\t",
       {"x"},
       false,
       false,
       {false, "Save Draft", false, true, "Publish Now", false, ""}},
      {"no account",
       {},
       {},
       "Hi",
       {},
       false,
       false,
       {false, "Save Draft", false, true, "Publish Now", false, ""}},
      {"saving",
       {},
       {},
       "Hi",
       {"x"},
       false,
       true,
       {true, "Save Draft", false, true, "Publish Now", false, ""}},
      {"a network that cannot publish yet",
       {},
       {},
       "Hi",
       {"x", "y"},
       false,
       false,
       {false, "Save Draft", true, true, "Publish Now", false, comingSoon}},
      {"two TikTok accounts without an audience",
       {},
       {},
       "Hi",
       {"a", "b", "y"},
       false,
       false,
       {false, "Save Draft", true, true, "Publish Now", false,
        "Choose who can see the post on TikTok (@a, @b)."}},
      {"a TikTok blocker comes first",
       {},
       {},
       "Hi",
       {"a", "d"},
       false,
       false,
       {false, "Save Draft", true, true, "Publish Now", false,
        "Reading TikTok's posting options for @dev\u2026"}},
      {"an agent's proposal",
       PostStatus::needsApproval,
       {},
       "Hi",
       {"x"},
       false,
       false,
       {false, "Save", true, true, "Save & Approve", true, ""}},
      {"an agent's proposal, later",
       PostStatus::needsApproval,
       {},
       "Hi",
       {"x"},
       true,
       false,
       {false, "Save", true, true, "Save & Approve", true, ""}},
      {"a rejected post",
       PostStatus::rejected,
       {},
       "Hi",
       {"x"},
       false,
       false,
       {false, "Save", true, true, "Publish Now", true, ""}},
      {"a scheduled post",
       PostStatus::scheduled,
       kNow + 1h,
       "Hi",
       {"x"},
       true,
       false,
       {false, "Save", true, false, "", false, ""}},
      {"a failed post",
       PostStatus::failed,
       {},
       "Hi",
       {"x"},
       false,
       false,
       {false, "Save", true, false, "", false, ""}},
      // Saving keeps a stored time, so the post waits for it.
      {"a timed draft set to when approved",
       PostStatus::draft,
       kNow + 2h,
       "Hi",
       {"x"},
       false,
       false,
       {false, "Save", true, true, "Schedule", true, ""}},
      {"a draft whose time has passed, when approved",
       PostStatus::draft,
       kNow - 2h,
       "Hi",
       {"x"},
       false,
       false,
       {false, "Save", true, true, "Publish Now", true, ""}},
  };
  for (const Row& row : rows) {
    ComposerRequest request = ComposerRequest::newPost(std::nullopt);
    if (row.editing) {
      // Made without targets, since the accounts under test come from the row.
      Post post = storedPost(*row.editing, {}, row.storedAt);
      request.editing = post;
    }
    // load() is left out on purpose: it would replace the row's text with the stored post's and
    // might select accounts of its own.
    ComposerState state = Composer::initialState(request, kNow);
    state.text = row.text;
    state.accountIds = row.accounts;
    state.scheduleLater = row.later;
    state.saving = row.saving;
    const ComposerDerived derived = Composer::derive(state, lists.world());
    EXPECT_EQ(derived.buttons, row.expected) << row.name;
  }
}

// ---- Live rate check ----

TEST(ComposerRateCheck, TheKeyNamesAccountsCommentCountsMediaAndTime) {
  ComposerState state = Composer::initialState(ComposerRequest::newPost(std::nullopt), kNow);
  // Inserted as b, a but expected as a, b: the set sorts the identifiers, so the order of
  // selecting accounts never changes the key.
  state.accountIds = {"b", "a"};
  state.comments["b"] = {"one", "two"};
  state.comments["z"] = {"not selected"};
  state.mediaIds = {"m1", "m2"};
  // "a" has no entry among the comments and counts as 0, and the entry of the unselected "z" does
  // not appear.
  EXPECT_EQ(Composer::rateInputsKey(state), "a:0,b:2|m1,m2|0.0");

  state.scheduleLater = true;
  // The 500 milliseconds become ".5" in seconds. A whole second, tried next, still carries ".0",
  // so the format is the same for every time.
  state.date = Timestamp::fromMillis(1'772'568'300'500);
  EXPECT_EQ(Composer::rateInputsKey(state), "a:0,b:2|m1,m2|1772568300.5");
  state.date = Timestamp::fromMillis(1'772'568'300'000);
  EXPECT_EQ(Composer::rateInputsKey(state), "a:0,b:2|m1,m2|1772568300.0");

  state = Composer::initialState(ComposerRequest::newPost(std::nullopt), kNow);
  // The separators stay even when every part is empty, so a part can't be mistaken for its
  // neighbour.
  EXPECT_EQ(Composer::rateInputsKey(state), "||0.0");
}

TEST(ComposerRateCheck, OnlyChangesOfItsInputsStartACheck) {
  ComposerState base = Composer::initialState(ComposerRequest::newPost(std::nullopt), kNow);
  base.text = "Hi";
  base.accountIds = {"a", "b"};
  base.comments["a"] = {"first"};
  base.mediaIds = {"m1", "m2"};
  struct Row {
    const char* change;
    std::function<void(ComposerState&)> apply;
    bool starts;
  };
  // The base key is "a:1,b:0|m1,m2|0.0". Rewording a's comment leaves its count at 1, while an
  // empty one raises it to 2, although targetInputs() would later drop it. "gone" also changes the
  // key, because the key is made from the selection alone and never looks at the model.
  const Row rows[] = {
      {"typing", [](ComposerState& s) { s.text += "!"; }, false},
      {"an override", [](ComposerState& s) { s.overrides["a"] = "Own"; }, false},
      {"an option", [](ComposerState& s) { s.options["a"].title = "T"; }, false},
      {"a comment's wording", [](ComposerState& s) { s.comments["a"][0] = "First!"; }, false},
      {"an added comment", [](ComposerState& s) { s.comments["b"].push_back("x"); }, true},
      {"an added empty comment", [](ComposerState& s) { s.comments["a"].push_back(""); }, true},
      {"the date while when approved", [](ComposerState& s) { s.date += 1h; }, false},
      {"switching to later", [](ComposerState& s) { s.scheduleLater = true; }, true},
      {"media reordered", [](ComposerState& s) { std::swap(s.mediaIds[0], s.mediaIds[1]); }, true},
      {"an account gone from the model", [](ComposerState& s) { s.accountIds.insert("gone"); },
       true},
  };
  for (const Row& row : rows) {
    ComposerState changed = base;
    row.apply(changed);
    EXPECT_EQ(Composer::rateInputsKey(changed) != Composer::rateInputsKey(base), row.starts)
        << row.change;
  }
  // The counterpart of the date row above: once "Later" is on, the date is part of the key, so the
  // same change of one hour starts a check.
  ComposerState later = base;
  later.scheduleLater = true;
  ComposerState moved = later;
  moved.date += 1h;
  EXPECT_NE(Composer::rateInputsKey(moved), Composer::rateInputsKey(later));
}

// `at` is the same in every verdict, so two of them differ only in level and suggested time, the
// two values that decide whether "Post Anyway" is withdrawn.
PostRateCheck verdict(RateCheckLevel level, std::optional<Timestamp> suggested = std::nullopt) {
  PostRateCheck check;
  check.level = level;
  check.at = kNow;
  check.suggestedTime = suggested;
  return check;
}

TEST(ComposerRateCheck, AnotherVerdictWithdrawsPostAnyway) {
  const std::vector<Account> accounts = {composerAccount("a", Network::x, "maker")};
  ComposerState state = Composer::initialState(ComposerRequest::newPost(std::nullopt), kNow);
  state.accountIds = {"a"};
  std::optional<PostRateCheck> next;
  std::optional<PostsCheckLimitsParams> asked;
  const Composer::LimitsCheck check = [&](const PostsCheckLimitsParams& params) {
    asked = params;
    // With `next` empty the preflight fails, after the question has been recorded.
    // refreshRateCheck() must catch this, or the test would end here.
    if (!next) throw std::runtime_error("unknown media");
    return *next;
  };

  next = verdict(RateCheckLevel::blocked, kNow + 2h);
  Composer::refreshRateCheck(state, accounts, check);
  EXPECT_TRUE(Composer::showsRateNotice(state));
  ASSERT_TRUE(asked);
  // A new post has no identifier to send, and "When approved" has no time.
  EXPECT_FALSE(asked->postId);
  EXPECT_FALSE(asked->scheduledAt);
  EXPECT_EQ(asked->targets->size(), 1u);

  Composer::postAnyway(state);
  EXPECT_FALSE(Composer::showsRateNotice(state));
  // Repeating a check is normal, for instance after an added comment. An equal verdict must not
  // cost the user the choice already made.
  Composer::refreshRateCheck(state, accounts, check);  // the same verdict
  EXPECT_TRUE(state.allowRateRisk);
  EXPECT_FALSE(Composer::showsRateNotice(state));

  // Still blocked, but the suggestion moves from two hours to three, which is enough to ask the
  // user again.
  next = verdict(RateCheckLevel::blocked, kNow + 3h);  // another suggested time
  Composer::refreshRateCheck(state, accounts, check);
  EXPECT_FALSE(state.allowRateRisk);
  EXPECT_TRUE(Composer::showsRateNotice(state));

  // A warning stays in view after "Post Anyway".
  next = verdict(RateCheckLevel::warn, kNow + 3h);
  Composer::refreshRateCheck(state, accounts, check);
  Composer::postAnyway(state);
  EXPECT_TRUE(Composer::showsRateNotice(state));

  // A preflight that throws holds no verdict, which differs from the one held.
  next.reset();
  Composer::refreshRateCheck(state, accounts, check);
  EXPECT_FALSE(state.rateCheck);
  EXPECT_FALSE(state.allowRateRisk);

  // No account, or no runtime: no verdict, and the choice stays.
  next = verdict(RateCheckLevel::warn);
  // Sets up a held verdict with "Post Anyway" chosen once more. Removing the account also ends in
  // no verdict, as the failed preflight did, but here nothing was asked, so the choice survives.
  Composer::refreshRateCheck(state, accounts, check);
  Composer::postAnyway(state);
  state.accountIds.clear();
  Composer::refreshRateCheck(state, accounts, check);
  EXPECT_FALSE(state.rateCheck);
  EXPECT_TRUE(state.allowRateRisk);
  // Selects an account again, so that only the empty check function is left as the reason for
  // having no verdict.
  state.accountIds = {"a"};
  Composer::refreshRateCheck(state, accounts, Composer::LimitsCheck());
  EXPECT_FALSE(state.rateCheck);

  // "Move to" picks the later time and clears the error line.
  state.error = "Old";
  // The suggested time keeps its 20 seconds, unlike a time passed through chooseDate().
  Composer::moveTo(state, kNow + 5h);
  EXPECT_TRUE(state.scheduleLater);
  EXPECT_EQ(state.date, kNow + 5h);
  EXPECT_FALSE(state.error);
  // The next preflight is asked about the moved time, where the first one above had none.
  EXPECT_EQ(Composer::rateCheckParams(state, accounts).scheduledAt, kNow + 5h);
}

// ---- Saving ----

TEST(ComposerSave, AnEditMovesOnlyAChangedTimeAndSendsTheRiskAsTrueOrNothing) {
  const Account x = composerAccount("a", Network::x, "maker");
  const Post post = storedPost(PostStatus::scheduled, {x}, kNow + 24h);
  ComposerState state = loaded(ComposerRequest::editingPost(post), {x});
  // Loading copied the post's own time into the state, so there is no difference to send and an
  // untouched edit does not reschedule.
  EXPECT_FALSE(Composer::rescheduleParams(state, post, post.id));
  // The risk is left out, not sent as false, while "Post Anyway" is not chosen.
  EXPECT_FALSE(Composer::editParams(state, post, {x}).allowRateRisk);
  EXPECT_EQ(Composer::editParams(state, post, {x}).revision, 3);

  // Set directly, since chooseDate() would cut the 20 seconds and the move would no longer be
  // exactly one hour.
  state.date += 1h;
  state.allowRateRisk = true;
  const auto move = Composer::rescheduleParams(state, post, post.id);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->at, kNow + 25h);
  EXPECT_EQ(move->allowRateRisk, true);
  EXPECT_EQ(Composer::editParams(state, post, {x}).allowRateRisk, true);

  // "When approved" never clears the stored time.
  state.scheduleLater = false;
  // The state's date is still an hour later than the stored one, but it does not count while
  // "Later" is off. The post therefore goes out at its stored 24 hours, not at 25.
  EXPECT_FALSE(Composer::rescheduleParams(state, post, post.id));
  EXPECT_EQ(Composer::goesOutAt(state, kNow), kNow + 24h);

  // A draft without a time that gets one is moved.
  const Post untimed = storedPost(PostStatus::draft, {x});
  ComposerState draft = loaded(ComposerRequest::editingPost(untimed), {x});
  draft.scheduleLater = true;
  // The date here is the composer's default. Any time differs from having none, so it is sent
  // without the user having picked it.
  EXPECT_TRUE(Composer::rescheduleParams(draft, untimed, untimed.id));
}

TEST(ComposerSave, ApprovalToastsCountHeldTargetsOrSayWhenThePostGoesOut) {
  // Makes an approval's result holding one post, with one target for each given status. The toast
  // is worded from these statuses.
  auto approved = [](std::vector<TargetStatus> statuses) {
    Post post;
    for (TargetStatus status : statuses) {
      PostTarget target;
      target.status = status;
      post.targets.push_back(target);
    }
    return ApprovalsApproveResult{{post}};
  };
  const std::string note(TikTokPostRules::processingNote);
  struct Row {
    ApprovalsApproveResult result;
    std::optional<Timestamp> time;
    bool consent;
    Composer::ToastText expected;
  };
  // Held targets are counted first and turn the toast into an error whatever the time, as the
  // second row shows. Otherwise a time gives "Scheduled", and TikTok's note is added only to a
  // post that goes out at once: the last row has a consent but no note.
  const Row rows[] = {
      {approved({TargetStatus::queued, TargetStatus::needsYou, TargetStatus::queued}),
       {},
       false,
       {"1 account needs a fix first; the others go out", true}},
      {approved({TargetStatus::needsYou, TargetStatus::needsYou}),
       kNow,
       false,
       {"2 accounts need a fix first; the others go out", true}},
      {approved({TargetStatus::queued}), {}, false, {"Publishing now.", false}},
      {approved({TargetStatus::queued}), {}, true, {"Publishing now. " + note, false}},
      {approved({TargetStatus::queued}), kNow, true, {"Scheduled", false}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Composer::approvalToast(row.result, row.time, row.consent), row.expected)
        << row.expected.message;
  // The extra parentheses keep the comma inside the braces from being read as another macro
  // argument.
  EXPECT_EQ(Composer::approvalFailedToast("Refused."),
            (Composer::ToastText{"Saved as a draft. Refused.", true}));
}

}  // namespace
}  // namespace larkwell
