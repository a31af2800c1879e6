/*
 * Checks the composer's per-account, budget, media and import rules on plain values: states from
 * stateWith, made-up accounts and library items, and a lambda in place of the importer. Tables of
 * rows cover the rules that map an input to a result. Other tests carry one state through a series
 * of steps, where each expectation depends on the steps before it, so moving one changes what the
 * later ones should see. The check on showsSource takes its expected answers from previewSource,
 * which ties the two functions together.
 */
#include "app/composer/composer_column.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/composer/composer_test_support.h"
#include "app/ui/ui_test_support.h"
#include "core/contract/core_error.h"

namespace larkwell {
namespace {

using testing::composerAccount;

// Starts from the initial state of a new post at a fixed time, so no test depends on the clock.
// The ids are not checked against any account, which lets a test select one that does not exist.
ComposerState stateWith(std::string text, std::set<std::string> ids) {
  ComposerState state =
      Composer::initialState(ComposerRequest::newPost(std::nullopt), Timestamp::fromMillis(0));
  state.text = std::move(text);
  state.accountIds = std::move(ids);
  return state;
}

MediaItem libraryItem(std::string id) {
  MediaItem m;
  m.id = std::move(id);
  // Built from m.id, because id has already been moved from.
  m.filename = m.id + ".jpg";
  return m;
}

// ---- Per-account text ----

TEST(ComposerOverride, StartsFromTheSharedTextOfItsMomentAndSurvivesBeingEmptied) {
  ComposerState state = stateWith("Launch day", {"a"});
  Composer::setOverride(state, "a", true);
  EXPECT_TRUE(Composer::hasOverride(state, "a"));
  EXPECT_EQ(Composer::overrideText(state, "a"), "Launch day");

  // The shared text no longer reaches it.
  state.text = "Launch week";
  EXPECT_EQ(Composer::textFor(state, "a"), "Launch day");

  // Emptied, it stays: an empty text goes to the account.
  Composer::setOverrideText(state, "a", "");
  // An override is known by its key, so the empty text still counts as one.
  EXPECT_TRUE(Composer::hasOverride(state, "a"));
  EXPECT_EQ(Composer::textFor(state, "a"), "");
  EXPECT_EQ(std::get<PreviewSource::Draft>(
                Composer::previewSource(state, composerAccount("a", Network::x, "maker")).value)
                .text,
            "");
  // An assertion, since the next check indexes the first element and must not run on an empty
  // list.
  ASSERT_EQ(Composer::targetInputs(state, {composerAccount("a", Network::x, "maker")}).size(), 1u);
  EXPECT_EQ(
      Composer::targetInputs(state, {composerAccount("a", Network::x, "maker")})[0].textOverride,
      "");

  // Switching on again keeps it; off then on starts from the shared text.
  Composer::setOverride(state, "a", true);
  // Still the stored empty text: switching on an override that exists does not copy the shared
  // "Launch week" over it.
  EXPECT_EQ(Composer::overrideText(state, "a"), "");
  Composer::setOverride(state, "a", false);
  EXPECT_FALSE(Composer::hasOverride(state, "a"));
  // Without an override this is empty, while textFor on the next line falls back to the shared
  // text.
  EXPECT_EQ(Composer::overrideText(state, "a"), "");
  EXPECT_EQ(Composer::textFor(state, "a"), "Launch week");
  Composer::setOverride(state, "a", true);
  // "Launch week", not the "Launch day" of the first time: the copy is taken when the switch goes
  // on.
  EXPECT_EQ(Composer::overrideText(state, "a"), "Launch week");
}

TEST(ComposerOverride, DeselectingKeepsTheAccountsTextForItsReturn) {
  ComposerState state = stateWith("Shared", {"a", "b"});
  Composer::setOverride(state, "a", true);
  Composer::setOverrideText(state, "a", "Own");
  Composer::setSelected(state, "a", false);
  EXPECT_FALSE(Composer::isSelected(state, "a"));
  Composer::setSelected(state, "a", true);
  EXPECT_TRUE(Composer::isSelected(state, "a"));
  // Deselecting removed the id only, so the override was there all along and needs no restoring.
  EXPECT_TRUE(Composer::hasOverride(state, "a"));
  EXPECT_EQ(Composer::textFor(state, "a"), "Own");
  // Two accounts on one network each have their own.
  EXPECT_FALSE(Composer::hasOverride(state, "b"));
  EXPECT_EQ(Composer::textFor(state, "b"), "Shared");
}

TEST(ComposerOverride, PreviewSourceCarriesTheAccountsCommentsOptionsAndMedia) {
  ComposerState state = stateWith("Hi", {"a"});
  state.comments["a"] = {"First reply"};
  TargetOptions options;
  options.postType = PostType::reel;
  state.options["a"] = options;
  state.mediaIds = {"m1", "m2"};
  const Account a = composerAccount("a", Network::instagram, "maker");
  // std::get throws when the source holds anything but a draft, so this line checks the kind as
  // well.
  const auto draft = std::get<PreviewSource::Draft>(Composer::previewSource(state, a).value);
  EXPECT_EQ(draft.account, a);
  EXPECT_EQ(draft.text, "Hi");
  EXPECT_EQ(draft.comments, std::vector<std::string>{"First reply"});
  // Comparing an optional with a plain value also fails when the optional is empty.
  EXPECT_EQ(draft.options, options);
  EXPECT_EQ(draft.mediaIds, state.mediaIds);
  EXPECT_EQ(Composer::overrideToggleTitle(Network::tiktok), "Different text for TikTok");
}

// Every change that previewSource() sees makes showsSource() false, and one
// it does not see leaves it true.
TEST(ComposerOverride, ShowsSourceAgreesWithBuildingThePreviewSource) {
  const Account a = composerAccount("a", Network::instagram, "maker");
  // "b" is selected too, so that a case can change the selection without touching the account
  // whose card is checked.
  ComposerState base = stateWith("Hi", {"a", "b"});
  base.comments["a"] = {"First reply"};
  base.mediaIds = {"m1"};
  // Built once from the unchanged state; every case is compared with this same source.
  const PreviewSource shown = Composer::previewSource(base, a);

  struct Case {
    const char* name;
    std::function<void(ComposerState&, Account&)> change;
  };
  // Some cases must leave the card as it is. "its own text" stores an override equal to the shared
  // "Hi", so the resulting text is the same and the answer stays true. "empty options" adds an
  // entry where the base has none, which counts as a change although the options hold only
  // defaults.
  const Case cases[] = {
      {"nothing", [](ComposerState&, Account&) {}},
      {"another account's text", [](ComposerState& s, Account&) { s.overrides["b"] = "Yo"; }},
      {"the selection", [](ComposerState& s, Account&) { s.accountIds.erase("b"); }},
      {"the shared text", [](ComposerState& s, Account&) { s.text = "Hello"; }},
      {"its own text", [](ComposerState& s, Account&) { s.overrides["a"] = "Hi"; }},
      {"its comments", [](ComposerState& s, Account&) { s.comments["a"].push_back("More"); }},
      {"no comments", [](ComposerState& s, Account&) { s.comments.erase("a"); }},
      {"empty options", [](ComposerState& s, Account&) { s.options["a"] = TargetOptions{}; }},
      {"its options", [](ComposerState& s, Account&) { s.options["a"].postType = PostType::reel; }},
      {"the media", [](ComposerState& s, Account&) { s.mediaIds.push_back("m2"); }},
      {"the account", [](ComposerState&, Account& account) { account.handle = "other"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies for each case, so that one change does not carry over into the next.
    ComposerState state = base;
    Account account = a;
    c.change(state, account);
    // The expected answer comes from building the source anew and comparing it, so a case does not
    // state whether it should match.
    EXPECT_EQ(Composer::showsSource(shown, state, account),
              Composer::previewSource(state, account) == shown);
  }
  // A saved post's source is never the draft's.
  EXPECT_FALSE(Composer::showsSource(PreviewSource::saved(Post{}, PostTarget{}), base, a));
}

// ---- Character budgets ----

TEST(ComposerBudgets, FigureColourAndSpokenLabel) {
  // The figures group digits by locale, so "2,200" holds only with the locale pinned.
  const testing::ScopedFormatLocale pinned{"en_US", "America/New_York"};
  using Tone = Composer::BudgetTone;
  struct Row {
    Network network;
    std::string text;
    int64_t count;
    int64_t limit;
    Tone tone;
    const char* figure;
    const char* label;
  };
  // The prefix has 20 characters, which with 80 letters makes 100. The row that uses it expects
  // 23, so it fails if a link on X is counted by its length.
  const std::string url = "https://example.com/" + std::string(80, 'a');
  ASSERT_EQ(url.size(), 100u);
  // The X rows sit on the edges for a limit of 280: 252 is exactly nine tenths and keeps the
  // accent, 253 passes it, 280 is full but not over, and 281 is over by 1. The Facebook row shows
  // that the count is written without grouping and the limit with it. The last text has 6 scalars
  // but takes 10 bytes in UTF-8.
  const Row rows[] = {
      {Network::x, std::string(252, 'a'), 252, 280, Tone::accent, "252/280",
       "X: 252 of 280 characters"},
      {Network::x, std::string(253, 'a'), 253, 280, Tone::approval, "253/280",
       "X: 253 of 280 characters"},
      {Network::x, std::string(280, 'a'), 280, 280, Tone::approval, "280/280",
       "X: 280 of 280 characters"},
      {Network::x, std::string(281, 'a'), 281, 280, Tone::failed, "1 over",
       "X: 281 of 280 characters, over the limit"},
      {Network::x, url, 23, 280, Tone::accent, "23/280", "X: 23 of 280 characters"},
      {Network::facebook, std::string(1500, 'a'), 1500, 63206, Tone::accent, "1500/63,206",
       "Facebook: 1500 of 63206 characters"},
      {Network::fixture, "", 0, 500, Tone::accent, "0/500", "Fixture network: 0 of 500 characters"},
      // Scalars, not bytes, off X.
      {Network::tiktok, "caf\u00e9 \U0001F680", 6, 2200, Tone::accent, "6/2,200",
       "TikTok: 6 of 2200 characters"},
  };
  for (const Row& row : rows) {
    const auto budgets = Composer::budgets({{row.network, row.text}});
    // Stops the test before budgets[0] is read from an empty list.
    ASSERT_EQ(budgets.size(), 1u);
    const Composer::Budget& b = budgets[0];
    SCOPED_TRACE(row.label);
    EXPECT_EQ(b.count, row.count);
    EXPECT_EQ(b.limit, row.limit);
    EXPECT_EQ(b.over, row.count > row.limit);
    EXPECT_EQ(b.tone, row.tone);
    EXPECT_EQ(b.figure.toStdString(), row.figure);
    EXPECT_EQ(b.spokenLabel.toStdString(), row.label);
    // For the row with 281 the expected value is 1, not 281 / 280.
    EXPECT_DOUBLE_EQ(b.fraction, std::min(1.0, double(row.count) / double(row.limit)));
  }
}

TEST(ComposerBudgets, OneEntryPerNetworkInWireNameOrder) {
  const Account x1 = composerAccount("x1", Network::x, "one");
  const Account tiktok = composerAccount("t", Network::tiktok, "maker");
  const Account x2 = composerAccount("x2", Network::x, "two");
  const Account insta = composerAccount("i", Network::instagram, "maker");
  // Deliberately out of wire name order, with the two X accounts apart, so that both the sorting
  // and the merging show in the result.
  const std::vector<Account> accounts = {x1, tiktok, x2, insta};
  ComposerState state = stateWith("Shared text", {"x1", "t", "x2", "i"});
  Composer::setOverride(state, "x1", true);
  Composer::setOverrideText(state, "x1", "Hi");

  const auto budgets = Composer::budgets(Composer::budgetTargets(state, accounts));
  // Four accounts on three networks.
  ASSERT_EQ(budgets.size(), 3u);
  EXPECT_EQ(budgets[0].network, Network::instagram);
  EXPECT_EQ(budgets[1].network, Network::tiktok);
  EXPECT_EQ(budgets[2].network, Network::x);
  // The first X account's own two letters are measured; the second adds nothing.
  EXPECT_EQ(budgets[2].count, 2);

  // An empty override counts 0, not the shared text.
  Composer::setOverrideText(state, "x1", "");
  // X is still at index 2, because the order depends on the networks and not on their texts.
  EXPECT_EQ(Composer::budgets(Composer::budgetTargets(state, accounts))[2].count, 0);
  // With no account selected there are no budgets, which is when the row shows its hint.
  EXPECT_TRUE(Composer::budgets(Composer::budgetTargets(stateWith("Hi", {}), accounts)).empty());
}

TEST(ComposerBudgets, LimitsAreFixedPerNetwork) {
  const std::pair<Network, int64_t> rows[] = {
      {Network::x, 280},        {Network::instagram, 2200}, {Network::threads, 500},
      {Network::tiktok, 2200},  {Network::facebook, 63206}, {Network::youtube, 5000},
      {Network::bluesky, 300},  {Network::nostr, 10000},    {Network::discord, 2000},
      {Network::devto, 100000}, {Network::fixture, 500}};
  // The table repeats the values of budgetLimit, so a changed limit has to be changed in both
  // places.
  for (const auto& [network, limit] : rows) EXPECT_EQ(Composer::budgetLimit(network), limit);
}

// ---- Media strip ----

TEST(ComposerMedia, WarningNamesTheNetworksThatNeedMedia) {
  struct Row {
    std::vector<Network> networks;
    std::vector<std::string> media;
    std::optional<std::string> warning;
  };
  // The names follow the order of the input, as the two rows with Instagram and TikTok swapped
  // show. Networks that can do without media are left out, and the verb follows the number of
  // names that remain: "needs" for one, "need" for two.
  const Row rows[] = {
      {{Network::instagram}, {}, "Instagram needs an image or video."},
      {{Network::x, Network::instagram, Network::tiktok},
       {},
       "Instagram and TikTok need an image or video."},
      {{Network::tiktok, Network::instagram}, {}, "TikTok and Instagram need an image or video."},
      {{Network::x}, {}, std::nullopt},
      {{Network::threads}, {}, std::nullopt},
      {{Network::facebook}, {}, std::nullopt},
      {{Network::x, Network::threads, Network::facebook}, {}, std::nullopt},
      {{}, {}, std::nullopt},
      // Any identifier counts, even one the library no longer holds.
      {{Network::instagram, Network::tiktok}, {"missing"}, std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Composer::mediaWarning(row.media, row.networks), row.warning);
}

TEST(ComposerMedia, NetworksFollowTheSelectedAccountsWithoutRepeats) {
  const std::vector<Account> accounts = {composerAccount("a", Network::tiktok, "one"),
                                         composerAccount("b", Network::x, "two"),
                                         composerAccount("c", Network::tiktok, "three")};
  // TikTok keeps the place of its first account, the third account adds nothing, and "gone"
  // belongs to no account and is ignored.
  EXPECT_EQ(Composer::mediaNetworks(stateWith("", {"a", "b", "c", "gone"}), accounts),
            (std::vector<Network>{Network::tiktok, Network::x}));
  EXPECT_TRUE(Composer::mediaNetworks(stateWith("", {}), accounts).empty());
}

TEST(ComposerMedia, NumbersFollowPositionsAndKeepTheGapOfAMissingItem) {
  const std::vector<MediaItem> library = {libraryItem("m1"), libraryItem("m2"), libraryItem("m3")};
  // Reduces each entry to its number and id, so the expectations need not spell out whole media
  // items.
  auto numbers = [&](const std::vector<std::string>& ids) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& entry : Composer::stripEntries(ids, library))
      out.emplace_back(entry.number, entry.item.id);
    return out;
  };
  std::vector<std::string> ids = {"m1", "m2", "m3"};
  EXPECT_EQ(numbers(ids),
            (std::vector<std::pair<int, std::string>>{{1, "m1"}, {2, "m2"}, {3, "m3"}}));
  // Numbers are worked out from the list on each call: once "m1" is gone, "m2" moves from 2 to 1.
  Composer::removeMedia(ids, "m1");
  EXPECT_EQ(numbers(ids), (std::vector<std::pair<int, std::string>>{{1, "m2"}, {2, "m3"}}));
  EXPECT_EQ(numbers({"m1", "gone", "m3"}),
            (std::vector<std::pair<int, std::string>>{{1, "m1"}, {3, "m3"}}));
  // Removing takes every occurrence.
  ids = {"m1", "m2", "m1"};
  Composer::removeMedia(ids, "m1");
  EXPECT_EQ(ids, std::vector<std::string>{"m2"});
}

TEST(ComposerMedia, PickerClicksAppendOrTakeOut) {
  std::vector<std::string> selection = {"m2"};
  // A newly picked item goes to the end, so the selection keeps the order of the clicks.
  Composer::togglePicked(selection, "m1", false);
  EXPECT_EQ(selection, (std::vector<std::string>{"m2", "m1"}));
  Composer::togglePicked(selection, "m2", true);
  EXPECT_EQ(selection, std::vector<std::string>{"m1"});
  EXPECT_EQ(Composer::tileHelp("Library"), "Pick from the media library");
  EXPECT_EQ(Composer::tileHelp("Import"), "Import images or videos from disk");
}

// ---- Import ----

TEST(ComposerImport, RefusalsLeaveTheOthersAndNameEachRefusedFile) {
  ComposerState state = stateWith("", {});
  state.mediaIds = {"m0"};
  // Records every path the importer is given, to show that a refusal does not end the loop.
  std::vector<std::string> asked;
  const Composer::MediaImporter importer = [&](const std::string& path) {
    asked.push_back(path);
    // A path that starts with "bad" is refused. One of them has a folder, so the test can tell the
    // bare file name that opens the line from the full path inside the message.
    if (path.starts_with("bad"))
      throw CoreError(RpcErrorCode::invalidParams, "No file at " + path + ".");
    return libraryItem("id-" + path);
  };
  EXPECT_TRUE(Composer::importFiles(state, {"a", "bad/one.txt", "b", "bad2"}, importer));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "bad/one.txt", "b", "bad2"}));
  // The item already in the post stays first, and the refused files leave no gap.
  EXPECT_EQ(state.mediaIds, (std::vector<std::string>{"m0", "id-a", "id-b"}));
  const std::string refused =
      "one.txt was not imported. No file at bad/one.txt.\n"
      "bad2 was not imported. No file at bad2.";
  // The lines are joined by one line break, with none after the last.
  EXPECT_EQ(state.error, refused);
  // An empty list still asks for a reload and changes nothing; a later
  // import that takes every file clears the refusal.
  EXPECT_TRUE(Composer::importFiles(state, {}, importer));
  EXPECT_EQ(state.error, refused);
  EXPECT_TRUE(Composer::importFiles(state, {"c"}, importer));
  // Cleared because the error was still the very text that the earlier import had stored.
  EXPECT_FALSE(state.error);
  // Another part's error stays: a refused time, or a refusal that an error
  // of the save replaced since.
  state.error = std::string(Composer::kPastTimeMessage);
  // The import of "c" already dropped the stored refusal, so there is nothing this error could
  // match.
  EXPECT_TRUE(Composer::importFiles(state, {"d"}, importer));
  EXPECT_EQ(state.error, std::string(Composer::kPastTimeMessage));
  // This refusal replaces the message about the time and is stored again, which sets up the next
  // step.
  EXPECT_TRUE(Composer::importFiles(state, {"bad3"}, importer));
  state.error = "text is longer than 5000 characters.";
  // Now a refusal is stored but the error on show is a different text, so the import drops the
  // first and leaves the second.
  EXPECT_TRUE(Composer::importFiles(state, {"e"}, importer));
  EXPECT_EQ(state.error, "text is longer than 5000 characters.");

  // Without a running core nothing happens.
  const ComposerState before = state;
  // The empty braces make an std::function without a target, which importFiles tests before it
  // looks at the paths.
  EXPECT_FALSE(Composer::importFiles(state, {"d"}, {}));
  EXPECT_EQ(state.mediaIds, before.mediaIds);
  EXPECT_EQ(state.error, before.error);
}

TEST(ComposerImport, FiltersNameEveryExtensionInBothCases) {
  const QStringList filters = Composer::importFilters();
  // The checks below index all three filters.
  ASSERT_EQ(filters.size(), 3);
  EXPECT_TRUE(filters[0].startsWith("Images and videos ("));
  for (const std::string& extension : Composer::imageExtensions()) {
    const QString lower = QStringLiteral("*.") + QString::fromStdString(extension);
    // The space ends the pattern, so "*.tif " is not satisfied by "*.tiff". A lower-case pattern
    // always has one after it, because its upper-case twin follows.
    EXPECT_TRUE(filters[0].contains(lower + ' ') && filters[1].contains(lower + ' ')) << extension;
    // Without the space, because the last upper-case pattern is followed by the closing bracket.
    EXPECT_TRUE(filters[1].contains(lower.toUpper())) << extension;
    // The filter for videos must not offer any image type.
    EXPECT_FALSE(filters[2].contains(lower + ' ')) << extension;
  }
  for (const std::string& extension : Composer::videoExtensions())
    EXPECT_TRUE(filters[2].contains(QStringLiteral("*.") + QString::fromStdString(extension)));
}

}  // namespace
}  // namespace larkwell
