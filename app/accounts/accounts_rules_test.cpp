/*
 * Exercises the rules behind the checklist, the network picker and the connection guide by passing
 * plain values to the functions and comparing the returned texts, tags, buttons and panel items.
 * No window, model or running engine is needed, because what those would supply is passed in as
 * flags, statuses and adapter lists. Larger cases are tables of rows walked by one loop, with
 * small helpers that build an adapter or an account and flatten a panel item to a string. Most
 * texts are compared word for word, so rewording one means changing it here too. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "app/accounts/account_rules.h"
#include "app/accounts/network_guide.h"

namespace larkwell {
namespace {

// These five networks get one shared guide that only declines: a single entry under needs, nothing
// under will and a single entry under wont. Comparing whole vectors also fixes the number of
// entries.
TEST(NetworkGuide, ServerOnlyNetworksGetTheUnsupportedGuide) {
  for (Network network :
       {Network::youtube, Network::bluesky, Network::nostr, Network::discord, Network::devto}) {
    const NetworkGuide g = NetworkGuide::of(network);
    EXPECT_EQ(g.network, network);
    EXPECT_EQ(g.needs, std::vector<std::string>{"This network is not supported."});
    EXPECT_EQ(g.scheduling, "Not supported.");
    EXPECT_TRUE(g.will.empty());
    EXPECT_EQ(g.wont, std::vector<std::string>{"Connect this network: Larkwell supports X, "
                                               "Instagram, Threads, Facebook Pages and TikTok."});
  }
  // of() takes no flag for the product's own TikTok app, so it has to answer with the variant
  // without it. The third needs entry is where the variants must differ, and the unchecked index
  // requires both lists to have at least three entries.
  EXPECT_EQ(NetworkGuide::of(Network::tiktok), NetworkGuide::tiktok(false));
  EXPECT_NE(NetworkGuide::tiktok(true).needs[2], NetworkGuide::tiktok(false).needs[2]);
}

// Walks the values from allCases, so a network added there is held to the same wording rules
// without a change here.
TEST(NetworkGuide, TextsUseThisComputersWordsAndNoListRepeatsAnItem) {
  for (Network network : allCases<Network>()) {
    const NetworkGuide g = NetworkGuide::of(network);
    for (const auto* list : {&g.needs, &g.will, &g.wont}) {
      std::vector<std::string> all = *list;
      // Begin and end come from two separate calls, so alwaysWill() has to return a reference to
      // one lasting list; iterators into two temporary lists could not be paired.
      all.insert(all.end(), NetworkGuide::alwaysWill().begin(), NetworkGuide::alwaysWill().end());
      // A set drops duplicates, so equal sizes mean no repeats: three own items plus two shared
      // ones with one in common give 4 against 5. Needs and wont are joined with the shared
      // promises too, so neither may repeat one of them.
      std::set<std::string> unique(all.begin(), all.end());
      EXPECT_EQ(unique.size(), all.size()) << wireString(network);
      // The search is case-sensitive and matches inside words, so "Machine" would fail as well,
      // while "macOS" would pass.
      for (const std::string& item : *list) EXPECT_EQ(item.find("Mac"), std::string::npos) << item;
    }
    EXPECT_EQ(g.scheduling.find("Mac"), std::string::npos) << g.scheduling;
  }
}

TEST(NetworkGuide, TikTokConnectStepPutsTheHandleAsGiven) {
  EXPECT_EQ(NetworkGuide::tiktokConnectStep("bob", true),
            "Settings > Accounts > @bob > TikTok connection > Connect with TikTok (through "
            "Larkwell, no developer account)");
  EXPECT_EQ(NetworkGuide::tiktokConnectStep("bob", false),
            "Settings > Accounts > @bob > TikTok connection, with your own TikTok developer app");
  // The handle goes in untouched after the fixed "@": its leading space and its own "@" both stay.
  // The 27 characters are 23 up to and including the fixed "@", then " @a " from the handle,
  // stopping just before the "b".
  EXPECT_EQ(NetworkGuide::tiktokConnectStep(" @a b", false).substr(0, 27),
            "Settings > Accounts > @ @a ");
}

// Builds an adapter with one browser method. Its operations list names the session check either
// way; only the implemented list depends on the flag, which lets a test tell a listed operation
// from one that works.
AdapterInfo adapter(Network network, Stability stability, bool sessionCheck) {
  AdapterInfo a;
  a.network = network;
  a.stability = stability;
  MethodCapability web;
  web.method = ConnectionMethod::webUi;
  web.operations = {AdapterOperation::sessionCheck, AdapterOperation::publish};
  if (sessionCheck) web.implemented = {AdapterOperation::sessionCheck};
  a.capabilities = {web};
  return a;
}

TEST(EngineFacts, SignInAndStabilityComeFromTheFirstAdapterElseTheCatalogue) {
  // Without adapters the catalogue decides: only the fixture network implements anything.
  EXPECT_TRUE(canSignIn(Network::fixture, {}));
  EXPECT_FALSE(canSignIn(Network::x, {}));
  EXPECT_EQ(stability(Network::fixture, {}), Stability::stable);
  for (Network n : {Network::x, Network::instagram, Network::tiktok, Network::youtube})
    EXPECT_EQ(stability(n, {}), Stability::experimental);

  // The two adapters for the same network disagree on both facts, so a rule that read the last one
  // would turn both expectations round.
  const std::vector<AdapterInfo> two = {adapter(Network::x, Stability::stable, true),
                                        adapter(Network::x, Stability::experimental, false)};
  EXPECT_TRUE(canSignIn(Network::x, two));
  EXPECT_EQ(stability(Network::x, two), Stability::stable);
  // The session check is still among the operations here but not among the implemented ones, and
  // that must not count as sign-in.
  EXPECT_FALSE(canSignIn(Network::x, {adapter(Network::x, Stability::stable, false)}));
}

// The experimental mark follows stability alone. Readiness then decides the rest: a tile that is
// not ready carries a coloured tag, a ready one carries a caption or nothing, and no row has both.
TEST(PickerTiles, TagsFollowReadinessStabilityAndTheProductsApp) {
  struct Row {
    Network network;
    bool ready;
    Stability stability;
    bool larkwellApp;
    TileTags tags;
  };
  const std::optional<TagLook> none;
  const std::optional<std::string> noCaption;
  // Not being ready reads differently by network: X is "Coming soon", while Facebook can already
  // work through the user's own developer app and says so. For a ready TikTok tile, the product's
  // app flag alone swaps the caption.
  const Row rows[] = {
      {Network::x,
       false,
       Stability::experimental,
       false,
       {true, TagLook{"Coming soon", Hue::secondary}, noCaption}},
      {Network::facebook,
       false,
       Stability::experimental,
       false,
       {true, TagLook{"Your developer app", Hue::scheduled}, noCaption}},
      {Network::tiktok,
       true,
       Stability::experimental,
       false,
       {true, none, "Posts via your developer app"}},
      {Network::tiktok,
       true,
       Stability::experimental,
       true,
       {true, none, "Connect with TikTok, no developer account"}},
      {Network::facebook,
       true,
       Stability::stable,
       false,
       {false, none, "Posts via your developer app"}},
      {Network::threads,
       true,
       Stability::stable,
       false,
       {false, none, "Sign in with your browser"}},
      {Network::x, true, Stability::experimental, false, {true, none, noCaption}},
  };
  // A failed row does not stop the loop, so the network and readiness are printed to tell which
  // row it was.
  for (const Row& r : rows)
    EXPECT_EQ(tileTags(r.network, r.ready, r.stability, r.larkwellApp), r.tags)
        << wireString(r.network) << " ready " << r.ready;
}

TEST(Checklist, TheOpenCardFollowsProgressUntilAClick) {
  struct Row {
    std::optional<int> opened;
    bool agent, account;
    int open;
  };
  // No value means progress picks the card, while 0 means all were closed by hand: with both steps
  // done the first gives 3 and the second stays 0. The agent step comes first even if an account
  // is already there, and a card opened by hand wins over progress.
  const Row rows[] = {{std::nullopt, false, false, 1},
                      {std::nullopt, true, false, 2},
                      {std::nullopt, true, true, 3},
                      {std::nullopt, false, true, 1},
                      {0, true, true, 0},
                      {2, false, false, 2}};
  for (const Row& r : rows) EXPECT_EQ(Onboarding::openStep(r.opened, r.agent, r.account), r.open);
  // Clicking the open card collapses every card; clicking it again opens it.
  EXPECT_EQ(Onboarding::toggled(std::nullopt, 2, true, false), 0);
  // With 0 nothing is open, so the same click that collapsed card 2 now opens it.
  EXPECT_EQ(Onboarding::toggled(0, 2, true, false), 2);
  // Toggling needs the progress flags to know which card is showing. With the agent done and no
  // account that is card 2, so a click on card 3 opens it instead of collapsing.
  EXPECT_EQ(Onboarding::toggled(std::nullopt, 3, true, false), 3);

  EXPECT_EQ(Onboarding::footerTitle(true, true, true), "Done");
  EXPECT_EQ(Onboarding::footerTitle(true, false, true), "Skip for Now");
  EXPECT_EQ(Onboarding::cardLabel(2, "Connect an account", true),
            "Step 2: Connect an account, done");
  // The first entry is not detected and must be passed over, so list order counts only among
  // detected agents.
  EXPECT_EQ(Onboarding::preselected({{AgentKind::claudeCode, false}, {AgentKind::cursor, true}}),
            AgentKind::cursor);
  EXPECT_EQ(Onboarding::preselected({}), AgentKind::claudeCode);
}

TEST(Checklist, HomeFolderBecomesATildeOnlyAsAWholeFolder) {
  EXPECT_EQ(Onboarding::tildePath("/home/ann/.cursor/mcp.json", "/home/ann"), "~/.cursor/mcp.json");
  // The home folder is a plain text prefix of this path too, so matching without checking for a
  // folder boundary would give "~a/.cursor/mcp.json".
  EXPECT_EQ(Onboarding::tildePath("/home/anna/.cursor/mcp.json", "/home/ann"),
            "/home/anna/.cursor/mcp.json");
  // An empty home is a prefix of every path; without its own case this would become "~/etc/x".
  EXPECT_EQ(Onboarding::tildePath("/etc/x", ""), "/etc/x");
}

TEST(Checklist, AgentInstructionsAreAWarningACommandOrASnippet) {
  // The last argument is the setup's warning; with none, the agent kind decides between a command
  // and a snippet.
  const AgentSetup plain("/home/ann", "/opt/larkwell/larkwell-mcp", {}, {}, {}, std::nullopt);
  const auto codex = Onboarding::instructions(plain, AgentKind::codex);
  EXPECT_EQ(codex.kind, Onboarding::AgentInstructions::Kind::command);
  EXPECT_EQ(codex.caption, "Run this in Terminal:");
  // The quotes keep a program path with spaces together as one shell argument.
  EXPECT_EQ(codex.text, "codex mcp add larkwell -- \"/opt/larkwell/larkwell-mcp\"");
  const auto cursor = Onboarding::instructions(plain, AgentKind::cursor);
  EXPECT_EQ(cursor.kind, Onboarding::AgentInstructions::Kind::snippet);
  EXPECT_EQ(cursor.caption, "Add this to ~/.cursor/mcp.json:");
  EXPECT_EQ(cursor.text, plain.configSnippet(AgentKind::cursor));

  // A warning takes precedence over the agent kind: every agent shows it, with an empty caption
  // and no command or snippet.
  const AgentSetup moved("/home/ann", "/x", {}, {}, {}, std::string("Move the app first."));
  for (AgentKind kind : allCases<AgentKind>())
    EXPECT_EQ(Onboarding::instructions(moved, kind),
              (Onboarding::AgentInstructions{Onboarding::AgentInstructions::Kind::warning, "",
                                             "Move the app first."}));
}

TEST(Guide, HeaderLineAndConnectStep) {
  // Steps count from 0 inside and from 1 in the text, so 3 reads "Step 4" and takes the title at
  // index 3.
  EXPECT_EQ(Guide::stepLine(3), "Step 4 of 5: What it will do");
  EXPECT_EQ(Guide::stepLine(0), "Step 1 of 5: What you need");
  EXPECT_EQ(Guide::dotsLabel(4), "Step 5 of 5");
  // The product's TikTok app flag is set here but changes nothing for X; only TikTok's path
  // depends on it.
  EXPECT_EQ(Guide::connectStep(Network::x, "bob", true),
            "Settings > Accounts > @bob > Developer app");
  EXPECT_EQ(Guide::connectStep(Network::tiktok, "bob", true),
            NetworkGuide::tiktokConnectStep("bob", true));
}

// The footer goes through two phases. Until an account is added, the step picks the button:
// Continue on the earlier pages, an add button on the last. Once added, the way back disappears,
// "Cancel" becomes "Close", and the account's status and the network decide between sign-in and
// Done.
TEST(Guide, FooterOffersOneNextStep) {
  using Guide::Action;
  using Guide::Back;
  struct Row {
    const char* what;
    Guide::FooterFacts facts;
    Back back;
    std::string cancel;
    std::vector<std::pair<std::string, bool>> buttons;  // title, enabled
  };
  // Fills in the favourable case, with a way back, a handle typed in and the engine running, so
  // that a row differs only in the facts it names.
  auto facts = [](Network n, int step, bool added, std::optional<AccountStatus> status,
                  bool canSignIn) {
    Guide::FooterFacts f;
    f.network = n;
    f.step = step;
    f.hasBack = true;
    f.added = added;
    f.status = status;
    f.canSignIn = canSignIn;
    f.handleEmpty = false;
    f.engineRunning = true;
    return f;
  };
  // The helper fixes the handle and the engine state, so the two rows that need them otherwise
  // start from a copy and change one fact. Both expect the usual button, disabled but not hidden.
  Guide::FooterFacts blank = facts(Network::x, 4, false, std::nullopt, true);
  blank.handleEmpty = true;
  Guide::FooterFacts stopped = facts(Network::x, 4, true, AccountStatus::notConnected, true);
  stopped.engineRunning = false;
  // Developer-app networks get the plain "Add Account" even when browser sign-in works, and after
  // adding, sign-in is optional beside Done. X offers Done only once connected, unlike a network
  // without browser sign-in, which offers it at once. An added account that the model does not
  // hold brings the add button back, but not the way back.
  const Row rows[] = {
      {"first page",
       facts(Network::x, 0, false, std::nullopt, true),
       Back::allNetworks,
       "Cancel",
       {{"Continue", true}}},
      {"page 4",
       facts(Network::x, 3, false, std::nullopt, true),
       Back::back,
       "Cancel",
       {{"Continue", true}}},
      {"connect page",
       facts(Network::x, 4, false, std::nullopt, true),
       Back::back,
       "Cancel",
       {{"Add and Open Sign-in Window", true}}},
      {"blank handle", blank, Back::back, "Cancel", {{"Add and Open Sign-in Window", false}}},
      {"no session check",
       facts(Network::threads, 4, false, std::nullopt, false),
       Back::back,
       "Cancel",
       {{"Add Account", true}}},
      {"developer-app network",
       facts(Network::tiktok, 4, false, std::nullopt, true),
       Back::back,
       "Cancel",
       {{"Add Account", true}}},
      {"added, missing from the list",
       facts(Network::x, 4, true, std::nullopt, true),
       Back::none,
       "Close",
       {{"Add and Open Sign-in Window", true}}},
      {"added, developer app",
       facts(Network::facebook, 4, true, AccountStatus::notConnected, true),
       Back::none,
       "Close",
       {{"Open Sign-in Window (Optional)", true}, {"Done", true}}},
      {"added, browser",
       facts(Network::x, 4, true, AccountStatus::signingIn, true),
       Back::none,
       "Close",
       {{"Open Sign-in Window", true}}},
      {"engine stopped", stopped, Back::none, "Close", {{"Open Sign-in Window", false}}},
      {"connected",
       facts(Network::x, 4, true, AccountStatus::connected, true),
       Back::none,
       "Close",
       {{"Done", true}}},
      {"no browser sign-in",
       facts(Network::threads, 4, true, AccountStatus::notConnected, false),
       Back::none,
       "Close",
       {{"Done", true}}},
  };
  for (const Row& r : rows) {
    const Guide::Footer f = Guide::footer(r.facts);
    EXPECT_EQ(f.back, r.back) << r.what;
    EXPECT_EQ(f.cancel, r.cancel) << r.what;
    // Reduced to title and enabled state to match the rows; comparing the vectors also checks the
    // number and order of the buttons.
    std::vector<std::pair<std::string, bool>> buttons;
    for (const auto& b : f.primary) buttons.emplace_back(b.title, b.enabled);
    EXPECT_EQ(buttons, r.buttons) << r.what;
  }
}

// The note is either a card or a plain caption. std::get throws when the other kind is held, so
// each call also checks which kind was chosen.
TEST(Guide, ConnectPageNotesAndPlaceholders) {
  EXPECT_EQ(Guide::handlePlaceholder(Network::fixture), "demo");
  EXPECT_EQ(Guide::handlePlaceholder(Network::threads), "@yourhandle");
  EXPECT_EQ(std::get<std::string>(Guide::formNote(Network::x, true, false)),
            "Next, the sign-in window opens. Sign in there; this page updates by itself.");
  // TikTok gets the developer-app card even with sign-in available and the product's app present;
  // neither flag turns it into the plain caption.
  EXPECT_EQ(std::get<Guide::Note>(Guide::formNote(Network::tiktok, true, true)).identifier,
            "network-developer-app");
  EXPECT_EQ(std::get<Guide::Note>(Guide::formNote(Network::facebook, false, false)).identifier,
            "network-developer-app");
  const Guide::Note soon = std::get<Guide::Note>(Guide::formNote(Network::threads, false, false));
  EXPECT_EQ(soon.identifier, "network-coming-soon");
  // The leading space shows that this sentence is appended to the common text. Threads gets it,
  // while YouTube's note must not mention a developer app.
  EXPECT_NE(soon.text.find(" If you have your own Threads developer app"), std::string::npos);
  EXPECT_EQ(Guide::soonNote(Network::youtube).text.find("developer app"), std::string::npos);
}

// Leaves the API settings at their default, so a test that needs them sets them on the result. The
// detail is optional because the panel falls back to a standard text without it.
Account account(Network network, AccountStatus status, std::optional<std::string> detail = {}) {
  Account a;
  a.id = "acc_1";
  a.network = network;
  a.handle = "bob";
  a.status = status;
  a.statusDetail = std::move(detail);
  return a;
}

// Turns a panel item into one comparable string with its kind in front. Notes are reduced to their
// identifier, so rewording one does not touch the rows. The last line is reached only when the
// item is neither a label nor a note, which leaves the caption.
std::string labelText(const Guide::PanelItem& item) {
  if (const auto* l = std::get_if<Guide::Label>(&item)) return "label:" + l->text + "|" + l->symbol;
  if (const auto* n = std::get_if<Guide::Note>(&item)) return "note:" + n->identifier;
  return "caption:" + std::get<std::string>(item);
}

TEST(Guide, ProgressPanelShowsTheNextStepForTheStatus) {
  struct Row {
    const char* what;
    Account account;
    bool canSignIn;
    bool tiktokApp;
    std::vector<std::string> items;
  };
  // No detail is given, so the panel has to choose its own text, and the enabled API is what makes
  // that text mention the developer app. The settings must be assigned before a field is set
  // through them.
  Account restricted = account(Network::x, AccountStatus::needsYou);
  restricted.api = AccountApi{};
  restricted.api->enabled = true;
  // Connected and needs-you accounts show a single label, and a detail from the engine replaces
  // the standard text. For Facebook the closing note depends on sign-in: post-now when it is
  // available, the developer-app card when not. Checking gives X the same "Not signed in yet" line
  // one expects before a session exists.
  const Row rows[] = {
      {"connected",
       account(Network::x, AccountStatus::connected),
       true,
       false,
       {"label:Signed in. You can draft, schedule and publish to this account.|"
        "checkmark.circle.fill"}},
      {"needs you with detail",
       account(Network::x, AccountStatus::needsYou, "Locked by X."),
       true,
       false,
       {"label:Locked by X.|exclamationmark.triangle.fill"}},
      {"needs you, developer app",
       restricted,
       true,
       false,
       {"label:The network restricted the account or its developer app. Check it on the "
        "network's own site or app, then resume.|exclamationmark.triangle.fill"}},
      {"signing in, developer app",
       account(Network::facebook, AccountStatus::signingIn),
       true,
       false,
       {"label:Sign in in the window that opened. This page updates by itself.|macwindow",
        "caption:Closed the window before signing in? Open it again with the button below.",
        "note:network-post-now"}},
      {"tiktok, product's app",
       account(Network::tiktok, AccountStatus::notConnected),
       true,
       true,
       {"label:Added. Now connect it in Settings > Accounts > @bob > TikTok connection > Connect "
        "with TikTok (through Larkwell, no developer account).|key"}},
      {"facebook, sign-in available",
       account(Network::facebook, AccountStatus::checking),
       true,
       false,
       {"label:Added. Now connect your developer app in Settings > Accounts > @bob > Developer "
        "app.|key",
        "note:network-post-now"}},
      {"browser network",
       account(Network::x, AccountStatus::checking),
       true,
       false,
       {"label:Not signed in yet.|person.crop.circle.badge.questionmark"}},
      {"facebook, no sign-in",
       account(Network::facebook, AccountStatus::notConnected),
       false,
       false,
       {"label:Added. Now connect your developer app in Settings > Accounts > @bob > Developer "
        "app.|key",
        "note:network-developer-app"}},
      {"coming soon",
       account(Network::threads, AccountStatus::notConnected),
       false,
       false,
       {"label:Added. Plan, draft and schedule for it now; publishing waits until Threads support "
        "ships.|calendar",
        "note:network-coming-soon"}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> items;
    for (const auto& item : Guide::statusContent(r.account, r.canSignIn, r.tiktokApp))
      items.push_back(labelText(item));
    EXPECT_EQ(items, r.items) << r.what;
  }
  EXPECT_EQ(Guide::statusTag(AccountStatus::checking), (TagLook{"Checking", Hue::approval}));
  EXPECT_EQ(Guide::statusTag(AccountStatus::notConnected),
            (TagLook{"Not signed in", Hue::secondary}));
}

TEST(Guide, MethodExplanations) {
  // The explanation follows what is implemented, not just the method: with the session check alone
  // it promises only sign-in.
  MethodState web;
  web.method = ConnectionMethod::webUi;
  web.implemented = std::vector<AdapterOperation>{AdapterOperation::sessionCheck};
  EXPECT_EQ(Guide::methodExplanation(web, Network::x, false),
            "Signs you in once in the app's own window and checks the session.");
  // The same state with publish added must switch to the text about operating the website.
  web.implemented->push_back(AdapterOperation::publish);
  EXPECT_EQ(Guide::methodExplanation(web, Network::x, false),
            "Operates the website the way you would: composer, attach, post or schedule.");
  // The implemented list stays unset here; the official API's text is chosen from the method, and
  // for TikTok from the absence of the product's app.
  MethodState api;
  api.method = ConnectionMethod::officialApi;
  EXPECT_EQ(Guide::methodExplanation(api, Network::tiktok, false),
            "Your own developer app and keys, entered in the app and kept in the keyring.");
}

}  // namespace
}  // namespace larkwell
