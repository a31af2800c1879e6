/*
 * Checks the settings rules by calling them with small hand-built models and comparing texts,
 * flags and update parameters. Many tests run a table of cases through one function, with the
 * failing input printed where the expectation alone would not identify it. The form tests follow
 * the real path: formFor builds the loaded form, a copy is edited, and saveRequest is compared
 * with the expected parameters. Tests whose result depends on number formatting fix the locale
 * with ScopedFormatLocale. The agent tests build AgentSetup on a temporary home directory.
 */
#include "app/settings/settings_rules.h"

#include <gtest/gtest.h>

#include "app/ui/ui_test_support.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

using testing::ScopedFormatLocale;

// The indexes restate the tab order, so moving a tab in the table fails here. "Privacy" with a
// capital gives 0 because tags match by case, and an empty tag behaves like an unknown one.
TEST(SettingsTabs, TheVariablePicksATabAndAnythingElseOpensGeneral) {
  const std::vector<std::pair<std::optional<std::string>, int>> cases = {
      {std::nullopt, 0}, {"general", 0}, {"accounts", 1}, {"apps", 2},     {"agents", 3},
      {"updates", 4},    {"privacy", 5}, {"Privacy", 0},  {"nonsense", 0}, {"", 0},
  };
  for (const auto& [tag, index] : cases) {
    // An absent tag prints as "(none)", which keeps it apart from the empty string in a failure
    // message.
    EXPECT_EQ(SettingsTabs::indexOf(tag), index) << tag.value_or("(none)");
  }
}

// Separates three results: a number, a valid blank with no value, and invalid text. Blank input
// has to stay valid, since saveRequest refuses to save on invalid hours.
TEST(GeneralRules, HoursReadAsANumberAfterTrimmingSpacesAndTabs) {
  struct Case {
    std::string text;
    bool valid;
    std::optional<double> value;
  };
  // "12h" and "1,2,3" start with a number and fail because text is left over. "inf" and "nan" are
  // read by from_chars and then rejected as not finite. "5" with a newline fails because only
  // spaces and tabs are trimmed.
  const std::vector<Case> cases = {
      {"7,5", true, 7.5},  {" 12 ", true, 12}, {"\t3.25\t", true, 3.25}, {"", true, {}},
      {"  \t ", true, {}}, {"abc", false, {}}, {"12h", false, {}},       {"1,2,3", false, {}},
      {"inf", false, {}},  {"nan", false, {}}, {"100", true, 100},       {"+4", true, 4},
      {"-1", true, -1},    {"5\n", false, {}},
  };
  for (const Case& c : cases) {
    const auto hours = GeneralRules::parseHours(c.text);
    EXPECT_EQ(hours.valid, c.valid) << '"' << c.text << '"';
    EXPECT_EQ(hours.value, c.value) << '"' << c.text << '"';
  }
}

// The inner block ends the en_US scope before the de_DE one begins, so the two locale overrides do
// not overlap.
TEST(GeneralRules, HoursShowWithAtMostOneFractionDigitInTheLocale) {
  {
    ScopedFormatLocale locale("en_US", "America/New_York");
    EXPECT_EQ(GeneralRules::formatHours(5), "5");
    EXPECT_EQ(GeneralRules::formatHours(7.5), "7.5");
    // 2.25 is exact in binary, so this is a true tie, and it goes to the even digit: 2.2 and not
    // 2.3.
    EXPECT_EQ(GeneralRules::formatHours(2.25), "2.2");
  }
  ScopedFormatLocale locale("de_DE", "Europe/Berlin");
  EXPECT_EQ(GeneralRules::formatHours(2.5), "2,5");
  // The text shown reads back as the stored number.
  EXPECT_EQ(GeneralRules::parseHours(GeneralRules::formatHours(2.5)).value, 2.5);
}

// The second and third cases give no rules at all, whether the text is empty or made of blank
// lines. A carriage return is part of the rule it follows.
TEST(GeneralRules, RulesAreOnePerLineTrimmedWithoutEmptyOnes) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a\n\n b ", {"a", "b"}}, {"", {}}, {"\n\t\n", {}}, {"one rule", {"one rule"}},
      {"x\r\ny", {"x\r", "y"}},  // only spaces and tabs are trimmed
  };
  for (const auto& [text, rules] : cases) EXPECT_EQ(GeneralRules::parseRules(text), rules) << text;
}

// A set carries no ticking order, so x before threads in the result comes from the walk over
// checkboxNetworks. The second expectation fixes the full checkbox list, so a change to the
// catalogue's visible networks or their order shows up here.
TEST(GeneralRules, NetworksGoInCatalogueOrderWhateverTheTickingOrder) {
  EXPECT_EQ(GeneralRules::networksInOrder({PublicNetwork::threads, PublicNetwork::x}),
            (std::vector<PublicNetwork>{PublicNetwork::x, PublicNetwork::threads}));
  EXPECT_EQ(GeneralRules::checkboxNetworks(),
            (std::vector<PublicNetwork>{PublicNetwork::x, PublicNetwork::instagram,
                                        PublicNetwork::threads, PublicNetwork::tiktok,
                                        PublicNetwork::facebook}));
}

// Comparing the whole parameter struct, not single fields, also catches a field that was sent
// without having been changed.
TEST(GeneralRules, SaveSendsOnlyTheFieldsTheUserChanged) {
  ScopedFormatLocale locale("en_US", "America/New_York");
  BrandContext stored;
  stored.productName = "Lark";
  stored.pitch = "Posts itself";
  stored.hoursPerWeek = 5;
  stored.networks = std::vector<PublicNetwork>{PublicNetwork::x};
  stored.postingRules = {"no emoji"};
  // Stored values go through formFor so that the loaded texts are the ones the user would see,
  // such as "5" for 5.0.
  const ProfileForm loaded = GeneralRules::formFor(stored);
  EXPECT_EQ(loaded.hoursPerWeek, "5");
  EXPECT_EQ(loaded.rules, "no emoji");

  // Untouched: nothing but the call itself.
  EXPECT_EQ(GeneralRules::saveRequest(loaded, loaded).params, ContextUpdateParams{});

  ProfileForm edited = loaded;
  // The comma is read as a decimal point even though the locale is en_US, because parseHours does
  // not consult the locale.
  edited.hoursPerWeek = "7,5";
  edited.networks = {PublicNetwork::threads, PublicNetwork::x};
  edited.rules = "a\n\n b ";
  edited.goal = MarketingGoal::launch;
  // The product name and pitch are set in the stored context but missing here: they were not
  // edited, so they must stay unset in the request.
  ContextUpdateParams expected;
  expected.hoursPerWeek = 7.5;
  expected.networks = std::vector<PublicNetwork>{PublicNetwork::x, PublicNetwork::threads};
  expected.postingRules = std::vector<std::string>{"a", "b"};
  expected.goal = MarketingGoal::launch;
  const auto request = GeneralRules::saveRequest(loaded, edited);
  EXPECT_FALSE(request.error);
  EXPECT_EQ(request.params, expected);
}

// Fixes the difference between an unset parameter and an empty one. Hours and goal have no empty
// value to send, so clearing them sends nothing and the stored 5 and traffic are left alone; texts
// and lists are sent empty, which clears them.
TEST(GeneralRules, ClearedFieldsSendTheirEmptyValueButClearedHoursSendNone) {
  BrandContext stored;
  stored.hoursPerWeek = 5;
  stored.networks = std::vector<PublicNetwork>{PublicNetwork::x};
  stored.postingRules = {"no emoji"};
  stored.pitch = "Posts itself";
  stored.goal = MarketingGoal::traffic;
  const ProfileForm loaded = GeneralRules::formFor(stored);
  ProfileForm edited = loaded;
  edited.hoursPerWeek.clear();
  edited.networks.clear();
  edited.rules.clear();
  edited.pitch.clear();
  edited.goal.reset();
  const auto p = GeneralRules::saveRequest(loaded, edited).params;
  EXPECT_FALSE(p.hoursPerWeek);
  EXPECT_FALSE(p.goal);
  // The comparison is with an empty vector, so an unset parameter would fail it.
  EXPECT_EQ(p.networks, std::vector<PublicNetwork>{});
  EXPECT_EQ(p.postingRules, std::vector<std::string>{});
  EXPECT_EQ(p.pitch, "");
}

// The pitch is changed as well, to show that a valid edit elsewhere does not hide the error. The
// loaded hours are blank, so "abc" counts as a change and is parsed.
TEST(GeneralRules, ChangedHoursThatAreNoNumberStopTheSave) {
  ProfileForm loaded;
  ProfileForm edited;
  edited.hoursPerWeek = "abc";
  edited.pitch = "new";
  const auto request = GeneralRules::saveRequest(loaded, edited);
  EXPECT_EQ(request.error, QStringLiteral("Hours per week must be a number."));
}

// The size and positions are checked because pickers show these rows in the order returned, with
// the row without a value first.
TEST(GeneralRules, EngineStatusWordsAndPickerChoices) {
  EXPECT_EQ(GeneralRules::engineStatusWord(EngineState::running), "Running");
  EXPECT_EQ(GeneralRules::engineStatusWord(EngineState::restarting), "Restarting");
  const auto goals = GeneralRules::goalChoices();
  ASSERT_EQ(goals.size(), 5u);
  EXPECT_EQ(goals[0].first, "Not set");
  EXPECT_FALSE(goals[0].second);
  EXPECT_EQ(goals[2].first, "Get site visits");
  EXPECT_EQ(GeneralRules::stageChoices()[1].first, "Not launched yet");
}

// Builds an account with just the fields these rules read. Connected is the default status, so
// tests about order or selection can leave it out.
Account account(std::string id, Network network, std::string handle,
                AccountStatus status = AccountStatus::connected) {
  Account a;
  a.id = std::move(id);
  a.network = network;
  a.handle = std::move(handle);
  a.status = status;
  return a;
}

// The model mixes networks on purpose. The x accounts a3 and a5 come first, then the threads
// accounts a1 and a4, each pair in model order; a2 is on the fixture network, which is not
// user-visible, and disappears.
TEST(AccountRules, ListGoesByNetworkInCatalogueOrderAndDropsOthers) {
  const std::vector<Account> model = {
      account("a1", Network::threads, "t1"), account("a2", Network::fixture, "f"),
      account("a3", Network::x, "x1"), account("a4", Network::threads, "t2"),
      account("a5", Network::x, "x2")};
  std::vector<std::string> ids;
  for (const Account& a : AccountRules::ordered(model)) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a3", "a5", "a1", "a4"}));
}

// The threads account comes first in the model although x leads in catalogue order, so a fallback
// taken from the ordered list would give a2 and fail. With an empty model even a given selection
// yields no account.
TEST(AccountRules, DetailFallsBackToTheModelsFirstAccount) {
  const std::vector<Account> model = {account("a1", Network::threads, "t"),
                                      account("a2", Network::x, "x")};
  EXPECT_EQ(AccountRules::detailAccount("a2", model)->id, "a2");
  EXPECT_EQ(AccountRules::detailAccount("gone", model)->id, "a1");
  EXPECT_EQ(AccountRules::detailAccount(std::nullopt, model)->id, "a1");
  EXPECT_FALSE(AccountRules::detailAccount("a1", {}));
}

// The row name is built from the handle, the network's display name and the status text, so a
// change to any of those texts reaches it too.
TEST(AccountRules, StatusLabelsAndTheRowsName) {
  const std::vector<std::tuple<AccountStatus, QString, Tone>> cases = {
      {AccountStatus::notConnected, "Not signed in", Tone::neutral},
      {AccountStatus::signingIn, "Signing in", Tone::approval},
      {AccountStatus::connected, "Connected", Tone::published},
      {AccountStatus::needsYou, "Needs you", Tone::failed},
      {AccountStatus::checking, "Checking", Tone::approval},
  };
  for (const auto& [status, text, tone] : cases) {
    EXPECT_EQ(AccountRules::status(status).text, text);
    EXPECT_EQ(AccountRules::status(status).tone, tone);
  }
  EXPECT_EQ(AccountRules::rowAccessibleName(account("a", Network::x, "bob")),
            "@bob on X, Connected");
}

// Covers steps inside the range, steps cut off at both ends, and the whole-minute display.
TEST(AccountRules, CapsStepWithinTheirRangesAndShowWholeMinutes) {
  using AccountRules::kSecondsBetweenWrites;
  EXPECT_EQ(AccountRules::minutesShown(90), 1);
  // 90 is not a multiple of the 60-second step, and the result keeps the odd 30 seconds: 90 + 60 =
  // 150. It still shows as 2 minutes, one more than the 1 shown for 90.
  EXPECT_EQ(kSecondsBetweenWrites.stepped(90, 1), 150);
  EXPECT_EQ(AccountRules::minutesShown(150), 2);
  EXPECT_EQ(kSecondsBetweenWrites.stepped(300, 1), 360);
  // 30 - 60 would be -30, which the range raises to 0.
  EXPECT_EQ(kSecondsBetweenWrites.stepped(30, -1), 0);
  EXPECT_EQ(kSecondsBetweenWrites.stepped(7200, 1), 7200);
  EXPECT_EQ(AccountRules::kPostsPerDay.stepped(1, -1), 1);
  EXPECT_EQ(AccountRules::kPostsPerDay.stepped(50, 1), 50);
  EXPECT_EQ(AccountRules::kReadsPerHour.stepped(60, 1), 65);
  EXPECT_EQ(AccountRules::kReadsPerHour.stepped(5, -1), 5);
  // The third number is in seconds: 300 / 60 gives the 5 minutes in the last label.
  const RateCaps caps{10, 60, 300};
  EXPECT_EQ(AccountRules::postsPerDayLabel(caps), "Posts per day: 10");
  EXPECT_EQ(AccountRules::readsPerHourLabel(caps), "Reads per hour: 60");
  EXPECT_EQ(AccountRules::minutesBetweenPostsLabel(caps), "Minutes between posts: 5");
}

// One account is taken through several states, so the order of the changes matters: the developer
// app is added last, after the plain titles have been checked.
TEST(AccountRules, SignInButtonFollowsStatusAndDeveloperApp) {
  Account a = account("a", Network::x, "bob", AccountStatus::needsYou);
  EXPECT_EQ(AccountRules::signInButton(a).title, "Sign In\u2026");
  EXPECT_TRUE(AccountRules::signInButton(a).prominent);
  a.status = AccountStatus::connected;
  EXPECT_EQ(AccountRules::signInButton(a).title, "Open Browser Window");
  a.status = AccountStatus::notConnected;
  a.api = AccountApi{};
  // The flag is set explicitly because the mere presence of API settings does not change the
  // button.
  a.api->enabled = true;
  EXPECT_EQ(AccountRules::signInButton(a).title, "Sign In to the Website\u2026");
  EXPECT_FALSE(AccountRules::signInButton(a).prominent);
  EXPECT_TRUE(AccountRules::detailFooter(a).startsWith("This account posts through its "));
  EXPECT_EQ(AccountRules::removeTitle(a), "Remove @bob?");
}

// The list keeps the order of its source, here publish before the account read. A filled
// implemented list replaces the operations completely, while an empty one and an unset one both
// fall back to them.
TEST(AccountRules, OperationsListTheImplementedOnesUnlessThatListIsEmpty) {
  MethodState m;
  m.operations = {AdapterOperation::sessionCheck, AdapterOperation::publish,
                  AdapterOperation::readAccount};
  m.implemented = std::vector<AdapterOperation>{};
  EXPECT_EQ(AccountRules::operationList(m), "session check, publish, read other accounts");
  m.implemented = std::vector<AdapterOperation>{AdapterOperation::publish};
  EXPECT_EQ(AccountRules::operationList(m), "publish");
  m.implemented.reset();
  EXPECT_EQ(AccountRules::operationList(m), "session check, publish, read other accounts");
}

// Uses a real AgentSetup so that commands, snippets and paths come from the code the window uses.
// The temporary directory is declared first and therefore outlives the setups that refer to its
// path.
TEST(AgentRules, SectionsShowCommandOrSnippetAndHideBothUnderALocationProblem) {
  larkwell::testing::TempDir home;
  const AgentSetup setup(home.path(), "/opt/larkwell/bin/larkwell-mcp", std::nullopt, {}, {},
                         std::nullopt);
  // This agent is detected and configured but has no skills installed, so its skills tag is
  // present and reads "No skills". It has a command, which rules out a snippet and its target
  // file.
  const auto code = AgentRules::section({AgentKind::claudeCode, true, true, false}, setup);
  EXPECT_EQ(code.header, "Claude Code");
  EXPECT_EQ(code.found, "Found on this computer");
  EXPECT_EQ(code.connected.text, "Connected");
  EXPECT_EQ(code.button, "Reinstall\u2026");
  EXPECT_TRUE(code.command);
  EXPECT_FALSE(code.addTo);
  ASSERT_TRUE(code.skills);
  EXPECT_EQ(code.skills->text, "No skills");

  // The opposite case: no command is available, so the section names the settings file instead,
  // and the expected path is taken from the setup itself.
  const auto desktop = AgentRules::section({AgentKind::claudeDesktop, false, false, false}, setup);
  EXPECT_EQ(desktop.found, "Not found");
  EXPECT_EQ(desktop.connected.text, "Not connected");
  EXPECT_EQ(desktop.button, "Set Up for Me\u2026");
  EXPECT_FALSE(desktop.command);
  EXPECT_FALSE(desktop.skills);  // Claude Desktop has no skills folder
  ASSERT_TRUE(desktop.addTo);
  EXPECT_EQ(
      *desktop.addTo,
      "Add this to " + QString::fromStdString(setup.configFile(AgentKind::claudeDesktop).string()));

  // Here the last argument carries a location problem. The loop runs over every agent kind,
  // because manual instructions and the button have to be withheld from those with a command and
  // those with a snippet alike.
  const AgentSetup misplaced(home.path(), "/tmp/x/larkwell-mcp", std::nullopt, {}, {},
                             std::string("Move Larkwell first."));
  for (AgentKind kind : allCases<AgentKind>()) {
    const auto s = AgentRules::section({kind, true, false, false}, misplaced);
    EXPECT_FALSE(s.command || s.snippet || s.addTo);
    EXPECT_FALSE(s.buttonEnabled);
  }
}

// The plan starts with no changes and no copies, so the summary falls back to the fixed sentence.
// Adding one skill copy, with changes still empty, is enough to make it writable.
TEST(AgentRules, ConfirmationTextsAndWhetherThereIsAnythingToWrite) {
  AgentSetup::InstallPlan plan;
  plan.agent = AgentKind::cursor;
  EXPECT_EQ(AgentRules::confirmationTitle(plan), "Set up Cursor?");
  EXPECT_EQ(AgentRules::confirmationSummary(plan), "Nothing to change: it is already set up.");
  EXPECT_FALSE(AgentRules::canWriteFiles(plan));
  plan.skillCopies = {"/home/u/.cursor/skills/larkwell"};
  EXPECT_TRUE(AgentRules::canWriteFiles(plan));
  EXPECT_EQ(AgentRules::setUpToast(AgentKind::cursor),
            "Cursor is set up. Restart it to load Larkwell.");
}

TEST(UpdateRules, StatusWordsAndTheInstallButton) {
  // All states are given version 2.1 below, which shows that only the available state puts it in
  // its text.
  const std::vector<std::pair<UpdateState, QString>> words = {
      {UpdateState::upToDate, "Up to date"},
      {UpdateState::checking, "Checking\u2026"},
      {UpdateState::available, "Version 2.1 available"},
      {UpdateState::downloading, "Downloading\u2026"},
      {UpdateState::readyToInstall, "Ready to install"},
      {UpdateState::installing, "Installing\u2026"},
      {UpdateState::blocked, "Waiting for a running operation"},
      {UpdateState::unavailable, "Not available in this build"},
      {UpdateState::failed, "Check failed"},
  };
  for (const auto& [state, word] : words) {
    UpdateComponentStatus c;
    c.state = state;
    c.available = "2.1";
    EXPECT_EQ(UpdateRules::statusWord(c), word);
  }
  // With no version the sentence is still built around an empty string, which leaves two spaces in
  // a row.
  UpdateComponentStatus none;
  none.state = UpdateState::available;
  EXPECT_EQ(UpdateRules::statusWord(none), "Version  available");

  // The first two rows let the app alone and then the adapters alone turn the button on. The last
  // row shows that blocked and failed do not count as something to install.
  const std::vector<std::tuple<UpdateState, UpdateState, bool>> install = {
      {UpdateState::available, UpdateState::upToDate, true},
      {UpdateState::upToDate, UpdateState::readyToInstall, true},
      {UpdateState::upToDate, UpdateState::upToDate, false},
      {UpdateState::blocked, UpdateState::failed, false},
  };
  for (const auto& [app, adapters, shown] : install) {
    UpdateStatus s;
    s.app.state = app;
    s.adapters.state = adapters;
    EXPECT_EQ(UpdateRules::installShown(s), shown);
  }
}

// With no preferences, usage sharing and automatic checks read as on and asking before feedback as
// off.
TEST(PrivacyRules, TogglesReadDefaultsAndWriteExactlyOneField) {
  EXPECT_TRUE(PrivacyRules::shareUsageOn(std::nullopt));
  EXPECT_FALSE(PrivacyRules::askBeforeOn(std::nullopt));
  EXPECT_TRUE(UpdateRules::automaticChecksOn(std::nullopt));
  AppPreferences prefs;
  prefs.analyticsOptOut = true;
  prefs.internalInstall = true;
  EXPECT_FALSE(PrivacyRules::shareUsageOn(prefs));
  EXPECT_TRUE(PrivacyRules::internalShown(prefs));

  // Turning sharing off stores true, because the field is an opt-out. Comparing complete structs
  // proves that no other preference is written along with it.
  PreferencesUpdateParams off;
  off.analyticsOptOut = true;
  EXPECT_EQ(PrivacyRules::shareUsage(false), off);
  PreferencesUpdateParams ask;
  ask.askBeforeFeedback = true;
  EXPECT_EQ(PrivacyRules::askBefore(true), ask);
  PreferencesUpdateParams checks;
  checks.automaticUpdateChecks = false;
  EXPECT_EQ(PrivacyRules::automaticChecks(false), checks);
}

}  // namespace
}  // namespace larkwell
