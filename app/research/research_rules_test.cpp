// The research views' texts and decisions, without a display.

#include "app/research/research_rules.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/ui/format.h"
#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::ScopedFormatLocale;

// Tuesday 3 March 2026, 15:05 in New York.
constexpr Timestamp kStart = Timestamp::fromMillis(1772568300000);

// Leaves network and format at their defaults, which the filter, sort and draft tests rely on. A
// nullopt score means "not scored" and is kept apart from a score of 0.
SwipeItem swipe(std::string id, std::optional<double> score, std::vector<std::string> tags = {}) {
  SwipeItem s;
  s.id = std::move(id);
  s.outlierScore = score;
  s.tags = std::move(tags);
  s.capturedAt = kStart;
  return s;
}

// Takes a range of records with a string id, so one helper serves swipes, ideas, hooks, plan items
// and tracked accounts. Comparing ids checks content and order together.
std::vector<std::string> ids(const auto& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record.id);
  return out;
}

TEST(ResearchPrompts, HookVariantsKeepTheTemplateAsWrittenAndNameTheIdTwice) {
  Hook hook;
  hook.id = "hok_1";
  hook.templateText = "Stop \"X\"";
  hook.category = "Contrast";
  // Compares the whole prompt, so a change of wording has to be made here too. The quotes inside
  // the template go in unescaped, within the prompt's own quotes.
  EXPECT_EQ(ResearchPrompts::hookVariants(hook).toStdString(),
            "In Larkwell, write 5 post ideas that use the hook \"Stop \"X\"\" (hook id hok_1, "
            "category Contrast). Fill the placeholders with my product context from context.get, "
            "keep my brand voice, and save each one with research.ideas.propose (hookId hok_1). "
            "Do not create drafts.");
}

TEST(ResearchWorkspace, OnlyBriefsSwipesTrackedAccountsAndRunsEndTheFirstRun) {
  EXPECT_TRUE(isEmptyResearch({}, {}, {}, {}));
  // Run needs its namespace here: a TEST body is a member of a class derived from testing::Test,
  // whose own Run member would be found first.
  EXPECT_FALSE(isEmptyResearch({}, {}, {}, {larkwell::Run{}}));
  EXPECT_FALSE(isEmptyResearch({}, {}, {TrackedAccount{}}, {}));
  EXPECT_FALSE(isEmptyResearch({}, {SwipeItem{}}, {}, {}));
  // These three sections keep their own view even while research is empty.
  for (ResearchSection section :
       {ResearchSection::plan, ResearchSection::hooks, ResearchSection::ideas})
    EXPECT_FALSE(firstRunReplaces(section));
  EXPECT_TRUE(firstRunReplaces(ResearchSection::swipes));
  EXPECT_EQ(areaTitle(ResearchSection::swipes), QStringLiteral("Swipe File"));
}

TEST(ResearchPlan, WeeksStartEverySevenDaysAndEarlierItemsJoinTheFirst) {
  // Titles and date ranges depend on language and time zone, so both are pinned. The object needs
  // a name: an unnamed temporary would be destroyed at the end of this statement, before any text
  // is formatted.
  const ScopedFormatLocale pinned("en_US", "America/New_York");
  MarketingPlan plan;
  plan.startsOn = kStart;
  plan.weeks = 4;
  const auto item = [&](std::string id, std::chrono::milliseconds offset, PlanItemStatus status) {
    PlanItem i;
    i.id = std::move(id);
    i.date = kStart + offset;
    i.status = status;
    return i;
  };
  // Weeks are spans of 168 hours, not calendar weeks. New York's clocks go forward on March 8, so
  // "almost", 167 hours after the start, reads March 10, 15:05, the same clock time as the start
  // seven days on, and still belongs to week 1. "second", at exactly 168 hours, opens week 2.
  plan.items = {item("before", -3 * 24h, PlanItemStatus::planned),
                item("start", 0h, PlanItemStatus::drafted),
                item("almost", 6 * 24h + 23h, PlanItemStatus::skipped),
                item("second", 7 * 24h, PlanItemStatus::done),
                item("fourth", 21 * 24h + 1h, PlanItemStatus::planned)};
  const auto weeks = planWeeks(plan);
  ASSERT_EQ(weeks.size(), 3u);  // no empty third week
  // The title gives the day the week begins, not the date of its earliest item: "before" lies
  // three days ahead of Mar 3.
  EXPECT_EQ(weeks[0].title, QStringLiteral("Week 1 \u00b7 from Mar 3"));
  EXPECT_EQ(ids(weeks[0].items), (std::vector<std::string>{"before", "start", "almost"}));
  EXPECT_EQ(weeks[1].title, QStringLiteral("Week 2 \u00b7 from Mar 10"));
  EXPECT_EQ(ids(weeks[1].items), std::vector<std::string>{"second"});
  // The index counts weeks from zero since the start and is not the position in the vector. 21
  // days and an hour make three whole weeks, so index 3, shown as "Week 4" at position 2.
  EXPECT_EQ(weeks[2].index, 3);
  EXPECT_EQ(weeks[2].title, QStringLiteral("Week 4 \u00b7 from Mar 24"));
  // Skipped items count in the total only.
  EXPECT_EQ(planProgress(plan), QStringLiteral("5 ideas \u00b7 1 drafted \u00b7 1 published"));
  // A plan without items still gives the full line with zeros, not an empty text.
  EXPECT_EQ(planProgress(MarketingPlan{}),
            QStringLiteral("0 ideas \u00b7 0 drafted \u00b7 0 published"));
  // The end is the start plus 4 × 7 = 28 days, so Mar 31 is where a fifth week would begin.
  EXPECT_EQ(planDateRange(plan), QStringLiteral("Mar 3 \u2013 Mar 31"));
  // A whole number loses its decimals, while 2.5 keeps the one it needs.
  EXPECT_EQ(cadenceText(3), QStringLiteral("3/week"));
  EXPECT_EQ(cadenceText(2.5), QStringLiteral("2.5/week"));
}

TEST(ResearchPlan, RestoreReturnsToDraftedOnlyWithADraftPost) {
  PlanItem item;
  item.status = PlanItemStatus::skipped;
  // The status before skipping isn't stored on the item, so it is worked out from the draft post:
  // none yet means planned.
  EXPECT_EQ(restoredStatus(item), PlanItemStatus::planned);
  item.draftPostId = "post_1";
  EXPECT_EQ(restoredStatus(item), PlanItemStatus::drafted);
  EXPECT_FALSE(planItemFromResearch(PlanItem{}));
  item.ideaId = "ida_1";
  EXPECT_TRUE(planItemFromResearch(item));
}

// Unlike sourcePostsText and savedPostsText, this line has no singular form: one of each reads "1
// posts", "1 findings", "1 ideas".
TEST(ResearchBriefs, CountsLineCountsDistinctCitedPostsAndStaysPlural) {
  const ScopedFormatLocale pinned("en_US", "America/New_York");
  Brief brief;
  brief.id = "brf_1";
  brief.createdAt = kStart;
  // Ideas count by their briefId. The second row passes both of these and expects 1, as the other
  // one belongs to brf_2.
  Idea linked;
  linked.briefId = "brf_1";
  Idea other;
  other.briefId = "brf_2";
  struct Row {
    // One inner list per finding, holding the swipe ids it cites. In the last row two findings
    // make three citations of two distinct swipes, hence "2 posts" and "2 findings".
    std::vector<std::vector<std::string>> evidence;
    std::vector<Idea> ideas;
    const char* line;
  };
  const Row rows[] = {
      {{}, {}, "0 posts \u00b7 0 findings \u00b7 0 ideas \u00b7 Mar 3"},
      {{{"swp_a"}}, {linked, other}, "1 posts \u00b7 1 findings \u00b7 1 ideas \u00b7 Mar 3"},
      // The same swipe twice counts once; a removed swipe still counts.
      {{{"swp_a", "swp_gone"}, {"swp_a"}},
       {},
       "2 posts \u00b7 2 findings \u00b7 0 ideas \u00b7 Mar 3"},
  };
  for (const Row& row : rows) {
    // The brief is shared by the rows, so findings left from the previous row would add to this
    // one's counts.
    brief.findings.clear();
    for (const auto& evidence : row.evidence) {
      Finding finding;
      finding.evidenceSwipeIds = evidence;
      brief.findings.push_back(finding);
    }
    EXPECT_EQ(briefCountsLine(brief, row.ideas), QString::fromUtf8(row.line));
  }
}

TEST(ResearchBriefs, TheDetailShowsTheSelectedBriefElseTheNewest) {
  // The two briefs differ in id alone, with no creation time set, so the fallback to the newest
  // rests on the list arriving newest first.
  std::vector<Brief> briefs(2);
  briefs[0].id = "new";
  briefs[1].id = "old";
  // With no briefs the result is null whatever is selected, so callers must check it before use.
  EXPECT_EQ(shownBrief({}, std::string("old")), nullptr);
  EXPECT_EQ(shownBrief(briefs, std::nullopt)->id, "new");
  EXPECT_EQ(shownBrief(briefs, std::string("old"))->id, "old");
  // A selection that is no longer listed falls back to the first brief instead of showing nothing.
  EXPECT_EQ(shownBrief(briefs, std::string("deleted"))->id, "new");
}

TEST(ResearchHooks, GroupsSortByCodePointsAndKeepNewestFirstWithin) {
  const auto hook = [](std::string id, std::string category) {
    Hook h;
    h.id = std::move(id);
    h.category = std::move(category);
    return h;
  };
  // "Cafe\u0301" is "Café" decomposed: its own group, sorted as the composed form.
  const auto groups = hookGroups({hook("s1", "Story"), hook("c1", "curiosity"), hook("s2", "Story"),
                                  hook("k1", "Contrast"), hook("e", ""), hook("d", "Cafe\xcc\x81"),
                                  hook("z", "Caf\xc3\xa9")});
  std::vector<std::string> categories;
  for (const auto& g : groups) categories.push_back(g.category);
  // Capitals come before lower case in code-point order, so "Story" precedes "curiosity", and the
  // empty category leads. The two spellings of "Café" are equal once normalised for sorting, but
  // grouping goes by exact text, so they stay apart.
  EXPECT_EQ(categories, (std::vector<std::string>{"", "Cafe\xcc\x81", "Caf\xc3\xa9", "Contrast",
                                                  "Story", "curiosity"}));
  // Group 4 is "Story". Its hooks keep their given order although another category stood between
  // them in the input.
  EXPECT_EQ(ids(groups[4].hooks), (std::vector<std::string>{"s1", "s2"}));
}

TEST(ResearchHooks, MedianIsTheUpperMiddleOfTheScoredSourcesThatExist) {
  const std::vector<SwipeItem> swipes = {
      swipe("a", 2.0),          swipe("b", 5.0), swipe("c", 4.0),  swipe("d", 1.5), swipe("e", 2.5),
      swipe("u", std::nullopt), swipe("w", 1.0), swipe("x", 10.0), swipe("y", 3.0)};
  // Returns nullopt for an unknown id, which is how a hook's source that has since been removed
  // looks to medianOutlier.
  const SwipeLookup lookup = [&](const std::string& id) -> std::optional<SwipeItem> {
    for (const auto& s : swipes)
      if (s.id == id) return s;
    return std::nullopt;
  };
  struct Row {
    std::vector<std::string> sources;
    std::optional<double> median;
  };
  // With n scores sorted, the one at index n / 2 is taken. 2 and 5 give 5; 1.5, 2.5 and 4 give
  // 2.5; 1, 2, 3 and 10 give 3. The middle pair is not averaged, so the result is a stored score
  // and can be compared exactly. In the last row one source is missing and the other unscored,
  // which leaves nothing to take.
  const Row rows[] = {
      {{"a", "b"}, 5.0},  {{"c", "d", "e"}, 2.5},        {{"w", "a", "y", "x"}, 3.0},
      {{}, std::nullopt}, {{"gone", "u"}, std::nullopt},
  };
  for (const Row& row : rows) {
    Hook hook;
    hook.sourceSwipeIds = row.sources;
    EXPECT_EQ(medianOutlier(hook, lookup), row.median) << row.sources.size();
  }
  const ScopedFormatLocale pinned("en_US", "America/New_York");
  EXPECT_EQ(Format::outlier(5.0), QStringLiteral("5\u00d7"));
  EXPECT_EQ(Format::outlier(2.5), QStringLiteral("2.5\u00d7"));
  EXPECT_EQ(sourcePostsText(1), QStringLiteral("1 source post"));
  EXPECT_EQ(sourcePostsText(0), QStringLiteral("0 source posts"));
  EXPECT_EQ(timesUsedText(3), QStringLiteral("used 3\u00d7"));
}

TEST(ResearchSwipes, FiltersTestNetworkFormatScoreAndExactTag) {
  SwipeItem five = swipe("five", 5.0, {"launch"});
  SwipeItem almost = swipe("almost", 4.9, {"Launch"});
  SwipeItem unscored = swipe("unscored", std::nullopt, {"launch"});
  almost.network = Network::threads;
  unscored.format = PostFormat::video;
  const std::vector<SwipeItem> all = {five, almost, unscored};
  struct Row {
    SwipeFilter filter;
    std::vector<std::string> passing;
  };
  // The fields are filled by position: network, format, minimum score, tag. The minimum is
  // inclusive, so 5.0 passes 5 and 4.9 does not. An unscored swipe passes at 0 but fails at 5.
  // Tags match by case, and conditions add up: the last row finds nothing because the one Threads
  // swipe is tagged "Launch", not "launch".
  const Row rows[] = {
      {{}, {"five", "almost", "unscored"}},
      {{std::nullopt, std::nullopt, 5, std::nullopt}, {"five"}},
      {{std::nullopt, std::nullopt, 0, "launch"}, {"five", "unscored"}},
      {{Network::threads, std::nullopt, 0, std::nullopt}, {"almost"}},
      {{std::nullopt, PostFormat::video, 0, std::nullopt}, {"unscored"}},
      {{Network::threads, std::nullopt, 0, "launch"}, {}},
  };
  for (const Row& row : rows) EXPECT_EQ(ids(filteredSwipes(all, row.filter)), row.passing);
  EXPECT_FALSE(SwipeFilter{}.isFiltered());
  EXPECT_TRUE(SwipeFilter({std::nullopt, std::nullopt, 2, std::nullopt}).isFiltered());
  EXPECT_EQ(
      savedPostsText(filteredSwipes(all, {std::nullopt, std::nullopt, 5, std::nullopt}).size()),
      QStringLiteral("1 saved post"));
  EXPECT_EQ(savedPostsText(0), QStringLiteral("0 saved posts"));
  // Every tag of the whole file, capitals first.
  EXPECT_EQ(allTags(all), (std::vector<std::string>{"Launch", "launch"}));
}

TEST(ResearchSwipes, TableSortIsStableWithNumbersInTextByValue) {
  // The collator for text columns follows the format locale, so the expected order holds only with
  // the locale pinned.
  const ScopedFormatLocale pinned("en_US", "America/New_York");
  std::vector<SwipeItem> rows = {swipe("none", std::nullopt), swipe("low", 1.2), swipe("high", 9.0),
                                 swipe("tie", 1.2)};
  rows[0].text = "post 10";
  rows[1].text = "Post 9";
  rows[2].text = "post 10";
  rows[3].text = "apple";
  rows[1].metrics.views = 5;
  rows[2].metrics.views = 7;
  struct Row {
    std::vector<SwipeSort> order;
    std::vector<std::string> expected;
  };
  // By score, descending, "low" and "tie" both have 1.2 and keep their input order, and the
  // unscored row comes last. By views, ascending, the two rows without views come first, again in
  // input order. In the last row "high" and "none" share the text "post 10", and the score puts
  // "high" ahead although it came later in the input.
  const Row table[] = {
      {{SwipeSort{}}, {"high", "low", "tie", "none"}},
      {{{SwipeColumn::views, true}}, {"none", "tie", "low", "high"}},
      // Equal scores fall through to the text.
      {{SwipeSort{}, {SwipeColumn::post, true}}, {"high", "tie", "low", "none"}},
      // Case ignored, 9 before 10, ties broken by the next comparator.
      {{{SwipeColumn::post, true}, {SwipeColumn::outlier, false}}, {"tie", "low", "high", "none"}},
  };
  for (const Row& row : table) {
    // Each order starts from a fresh copy. Sorting the previous result again would change the
    // input order that stable ties depend on.
    auto sorted = rows;
    sortSwipes(sorted, row.order);
    EXPECT_EQ(ids(sorted), row.expected);
  }
  // The table's rows: what passes, in the comparators' order.
  EXPECT_EQ(ids(filteredSorted(rows, {std::nullopt, std::nullopt, 1, std::nullopt},
                               {{SwipeColumn::post, false}})),
            (std::vector<std::string>{"high", "low", "tie"}));
  // The column is already first, so its direction flips from descending to ascending and no entry
  // is added.
  EXPECT_EQ(clickedOrder(std::vector<SwipeSort>{SwipeSort{}}, SwipeColumn::outlier),
            (std::vector<SwipeSort>{{SwipeColumn::outlier, true}}));
  // A column not yet in the order goes to the front, ascending, and the former first column stays
  // behind it as the tie-breaker.
  EXPECT_EQ(clickedOrder(std::vector<SwipeSort>{SwipeSort{}}, SwipeColumn::views),
            (std::vector<SwipeSort>{{SwipeColumn::views, true}, SwipeSort{}}));
}

TEST(ResearchSwipes, DraftTakesTheStoredHookAndEveryAccountOnTheNetwork) {
  Account x1, x2, ig;
  x1.id = "x1";
  x2.id = "x2";
  // An account that needs attention is still chosen: the draft picks by network and not by status.
  x2.status = AccountStatus::needsYou;
  ig.id = "ig";
  ig.network = Network::instagram;
  SwipeItem s = swipe("swp", 3.0);
  const ComposerRequest bare = swipeDraftRequest(s, {x1, x2, ig});
  EXPECT_EQ(bare.text, "");
  EXPECT_EQ(bare.accountIds, (std::set<std::string>{"x1", "x2"}));
  EXPECT_EQ(bare.sourceSwipeId, "swp");
  // The swipe is linked as the source alone. Its hook text is copied as plain text and does not
  // make a hook link.
  EXPECT_FALSE(bare.hookId || bare.ideaId || bare.editing || bare.scheduledAt);
  s.hookText = "Stop [doing X]";
  EXPECT_EQ(swipeDraftRequest(s, {}).text, "Stop [doing X]");
  EXPECT_TRUE(swipeDraftRequest(s, {}).accountIds.empty());
}

TEST(ResearchSwipes, OnlyWebAddressesAreOffered) {
  for (const char* url : {"https://x.com/a/status/1", "http://example.com"})
    EXPECT_TRUE(isWebAddress(std::string(url))) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share",
                          "mailto:a@b.c", "https://", "not an address"})
    EXPECT_FALSE(isWebAddress(std::string(url))) << url;
  EXPECT_FALSE(isWebAddress(std::nullopt));
}

TEST(ResearchSwipeInspector, DirtyRuleAndSaveHookFollowTheStoredValues) {
  SwipeItem s = swipe("swp", 1.0);
  // The stored hook and note are absent here, and empty fields count as equal to them, so opening
  // an untouched swipe doesn't look like an edit.
  EXPECT_FALSE(swipeEditsDirty(s, "", ""));
  EXPECT_TRUE(swipeEditsDirty(s, "", "why"));
  s.note = "why";
  EXPECT_FALSE(swipeEditsDirty(s, "", "why"));
  EXPECT_TRUE(swipeEditsDirty(s, "", "Why"));
  // Without a stored hook the typed one counts.
  EXPECT_FALSE(canSaveHook(s, ""));
  EXPECT_TRUE(canSaveHook(s, "typed"));
  // A stored empty hook keeps the button off until saved.
  s.hookText = "";
  EXPECT_FALSE(canSaveHook(s, "typed"));
  // A stored hook with the field cleared saves the stored one.
  s.hookText = "stored";
  EXPECT_TRUE(canSaveHook(s, ""));
  EXPECT_EQ(hookToSave(s, ""), "stored");
  EXPECT_EQ(hookToSave(s, "typed"), "typed");
  // The scheduler's saves are worded as the user's own. Checking the start alone leaves the rest
  // of the sentence free to change.
  EXPECT_TRUE(savedByText(Actor::scheduler).startsWith(QStringLiteral("Saved by you.")));
  EXPECT_TRUE(savedByText(Actor::agent).startsWith(QStringLiteral("Saved by your agent.")));
}

TEST(ResearchAccounts, NetworkGuessKeepsTheChoiceForABareHandle) {
  struct Row {
    const char* input;
    Network current;
    Network guessed;
  };
  const Row rows[] = {
      {"https://www.instagram.com/maker", Network::x, Network::instagram},
      {"@maker", Network::instagram, Network::instagram},
      {"maker", Network::tiktok, Network::tiktok},
      {"HTTPS://TWITTER.COM/maker", Network::facebook, Network::x},
      {"https://www.threads.net/@maker", Network::x, Network::threads},
      {"tiktok.com/@maker", Network::x, Network::tiktok},
      {"https://facebook.com/maker", Network::x, Network::facebook},
      {"https://x.com/maker", Network::threads, Network::x},
  };
  for (const Row& row : rows)
    EXPECT_EQ(guessNetwork(QString::fromUtf8(row.input), row.current), row.guessed) << row.input;
  EXPECT_FALSE(canTrack(QStringLiteral(" \t ")));
  EXPECT_TRUE(canTrack(QStringLiteral(" @maker ")));
  // A line break counts as input, since blanks here are spaces and tabs alone. QString::trimmed()
  // would strip it as well and change this result.
  EXPECT_TRUE(canTrack(QStringLiteral("\n")));
}

TEST(ResearchAccounts, TableSortIgnoresCaseAndPutsMissingFiguresFirstAscending) {
  const ScopedFormatLocale pinned("en_US", "America/New_York");
  std::vector<TrackedAccount> rows(3);
  rows[0].id = "Z";
  rows[0].handle = "Zed";
  rows[0].followers = 10;
  rows[0].role = TrackedAccountRole::own;
  rows[1].id = "a";
  rows[1].handle = "amy";
  rows[2].id = "b";
  rows[2].handle = "Bob2";
  rows[2].followers = 5;
  rows[2].role = TrackedAccountRole::inspiration;
  struct Row {
    TrackedSort sort;
    std::vector<std::string> expected;
  };
  // A byte order would put "Bob2" and "Zed" before "amy". An account without a follower count
  // sorts below 5. No row has a check time, so the last sort is one long tie: the input order must
  // survive in descending order too, which reversing an ascending result would break.
  const Row table[] = {
      {TrackedSort{}, {"a", "b", "Z"}},
      {{TrackedColumn::followers, true}, {"a", "b", "Z"}},
      {{TrackedColumn::role, true}, {"a", "b", "Z"}},
      {{TrackedColumn::checked, false}, {"Z", "a", "b"}},
  };
  for (const Row& row : table) {
    auto sorted = rows;
    sortTracked(sorted, {row.sort});
    EXPECT_EQ(ids(sorted), row.expected) << int(row.sort.column);
  }
  // Without a baseline the text is a dash, so it can't be mistaken for a figure of zero.
  EXPECT_EQ(usualText(rows[0]), QStringLiteral("\u2013"));
}

Idea idea(std::string id, IdeaStatus status = IdeaStatus::proposed) {
  Idea i;
  i.id = std::move(id);
  i.status = status;
  // Reads i.id because the parameter was moved from above and no longer holds the text.
  i.angle = "Angle of " + i.id;
  return i;
}

TEST(ResearchIdeas, TriageMovesWithoutWrappingAndActsOnTheSelection) {
  const std::vector<Idea> three = {idea("1"), idea("2"), idea("3")};
  using Sel = std::optional<std::string>;
  struct Row {
    const char* key;
    Sel selected;
    bool handled;
    Sel selection;
    std::optional<IdeaStatus> status;
  };
  // After "a" or "d" the selection goes to the next idea, or to the previous one at the end of the
  // list: dismissing "3" selects "2". "j" and "k" stop at the ends, and pick the first idea when
  // the selection is absent or not listed. "a" needs a listed selection, otherwise the key is left
  // unhandled.
  const Row rows[] = {
      {"d", "3", true, "2", IdeaStatus::dismissed},
      {"a", "1", true, "2", IdeaStatus::accepted},
      {"j", "3", true, "3", std::nullopt},
      {"k", "1", true, "1", std::nullopt},
      {"j", std::nullopt, true, "1", std::nullopt},
      {"k", "elsewhere", true, "1", std::nullopt},
      {"a", "elsewhere", false, std::nullopt, std::nullopt},
      {"J", "1", false, std::nullopt, std::nullopt},
      {"A", "1", false, std::nullopt, std::nullopt},
      {"x", "1", false, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    const TriageOutcome out = triage(QString::fromUtf8(row.key), three, row.selected);
    EXPECT_EQ(out.handled, row.handled) << row.key;
    // The selection has a meaning only for a handled key, so the other fields are not compared.
    if (!row.handled) continue;
    EXPECT_EQ(out.selection, row.selection) << row.key;
    EXPECT_EQ(out.change.has_value(), row.status.has_value()) << row.key;
    if (out.change && row.status) {
      // The change goes to the idea that was selected when the key was pressed, not to the one
      // selected afterwards.
      EXPECT_EQ(out.change->id, *row.selected);
      EXPECT_EQ(out.change->status, *row.status);
    }
    EXPECT_EQ(out.openDraft.has_value(), row.status == IdeaStatus::accepted) << row.key;
  }
  // A single idea accepted clears the selection; an empty list has nothing to select.
  const TriageOutcome single = triage(QStringLiteral("a"), {idea("only")}, std::string("only"));
  EXPECT_TRUE(single.handled);
  // With handled set, an absent selection is an instruction to clear it, not a sign that nothing
  // changed.
  EXPECT_EQ(single.selection, std::nullopt);
  EXPECT_EQ(single.openDraft->id, "only");
  EXPECT_EQ(triage(QStringLiteral("j"), {}, std::nullopt).selection, std::nullopt);
}

TEST(ResearchIdeas, DraftRequestTakesDraftTextWhenPresentAndTheFirstSource) {
  Idea i = idea("ida");
  i.network = Network::threads;
  i.hookId = "hok";
  i.sourceSwipeIds = {"s1", "s2", "s3"};
  Account threads;
  threads.id = "t";
  threads.network = Network::threads;
  ComposerRequest request = ideaDraftRequest(i, {threads});
  // No draft text is stored yet, so the angle fills the composer.
  EXPECT_EQ(request.text, "Angle of ida");
  EXPECT_EQ(request.accountIds, std::set<std::string>{"t"});
  // The request holds one source swipe, so of three the first is passed on.
  EXPECT_EQ(request.sourceSwipeId, "s1");
  EXPECT_EQ(request.hookId, "hok");
  EXPECT_EQ(request.ideaId, "ida");
  i.draftText = "";
  // A stored draft text counts even when empty: the fallback to the angle depends on it being
  // absent, not blank.
  EXPECT_EQ(ideaDraftRequest(i, {}).text, "");
  std::vector<QString> labels;
  for (IdeaStatus status : ideaStatusOrder()) labels.push_back(ideaStatusLabel(status));
  EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("Proposed"), QStringLiteral("Accepted"),
                                          QStringLiteral("Drafted"), QStringLiteral("Dismissed")}));
}

}  // namespace
}  // namespace larkwell
