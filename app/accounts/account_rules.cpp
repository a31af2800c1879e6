/*
 * Decides the wording, colours, buttons and open step of the accounts views from plain facts such
 * as network, account status and capability flags. Nothing here changes the model or keeps state
 * between calls. The overloads that take an AppModel fetch the supervisor's adapter list and pass
 * it to the overloads that hold the rule. Two questions steer the guide: whether the browser
 * sign-in is implemented, and whether the network posts through a developer app. The footer, the
 * form note and the status panel combine them in matching ways, so a change to one usually needs a
 * look at the others.
 */
#include "app/accounts/account_rules.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/accounts/network_guide.h"
#include "app/model/app_model.h"
#include "core/engine/engine_supervisor.h"
#include "core/rules/network_catalog.h"
#include "core/rules/planner.h"

namespace larkwell {

std::vector<AdapterInfo> adaptersOf(const AppModel& model) {
  // Without a runtime the list is empty, and the rules below then work as if no adapter were
  // present.
  if (!model.runtime()) return {};
  return model.runtime()->supervisor()->adapters();
}

// Sign-in counts as available as soon as one connection method implements the session check,
// whatever else that method can or cannot do.
bool canSignIn(Network network, const std::vector<AdapterInfo>& adapters) {
  for (const MethodCapability& capability : Planner::capabilities(network, adapters)) {
    const auto& ops = capability.implemented;
    if (std::find(ops.begin(), ops.end(), AdapterOperation::sessionCheck) != ops.end()) return true;
  }
  return false;
}

bool canSignIn(const AppModel& model, Network network) {
  return canSignIn(network, adaptersOf(model));
}

Stability stability(Network network, const std::vector<AdapterInfo>& adapters) {
  if (const AdapterInfo* adapter = Adapters::find(adapters, network)) return adapter->stability;
  // With no adapter to ask, a network counts as experimental; the fixture is the exception.
  return network == Network::fixture ? Stability::stable : Stability::experimental;
}

Stability stability(const AppModel& model, Network network) {
  return stability(network, adaptersOf(model));
}

// ---- Onboarding ----

namespace Onboarding {

bool agentDone(const std::vector<AgentIntegration>& status) {
  return std::any_of(status.begin(), status.end(),
                     [](const AgentIntegration& a) { return a.mcpConfigured; });
}

// Needs a connected account; one that has merely been added does not complete the step.
// footerTitle is looser and asks just whether accounts exist.
bool accountDone(const std::vector<Account>& accounts) {
  return std::any_of(accounts.begin(), accounts.end(),
                     [](const Account& a) { return a.status == AccountStatus::connected; });
}

// A choice made by the person wins, including 0, which means that no card is open. Without one,
// the first unfinished step opens: with the agent done and no account connected that is 2, and
// with both done it is 3.
int openStep(std::optional<int> opened, bool agentDone, bool accountDone) {
  if (opened) return *opened;
  if (!agentDone) return 1;
  if (!accountDone) return 2;
  return 3;
}

// Compares with the card that is open now, not with the stored choice, so a card opened by default
// can be closed too. With nothing chosen, the agent done and no account connected, card 2 is open:
// pressing 2 gives 0, pressing 3 gives 3.
int toggled(std::optional<int> opened, int n, bool agentDone, bool accountDone) {
  return n == openStep(opened, agentDone, accountDone) ? 0 : n;
}

std::string footerTitle(bool agentDone, bool hasAccounts, bool hasPosts) {
  // One missing part is enough for "Skip for Now", and a merely added account counts here.
  return agentDone && hasAccounts && hasPosts ? "Done" : "Skip for Now";
}

std::string cardLabel(int number, const std::string& title, bool done) {
  // Puts the done state into the text: number 2 with the title "Account" gives "Step 2: Account,
  // done" when finished and "Step 2: Account" before.
  return fmt::format("Step {}: {}{}", number, title, done ? ", done" : "");
}

AgentKind preselected(const std::vector<AgentIntegration>& status) {
  // The order of the list decides when several agents are detected. With none detected, or an
  // empty list, the fallback below applies.
  for (const AgentIntegration& a : status)
    if (a.detected) return a.agent;
  return AgentKind::claudeCode;
}

std::string tildePath(const std::string& path, const std::string& home) {
  // An empty home would match the start of any path, so it is ruled out first. A path shorter than
  // home does not compare equal and comes back unchanged.
  if (home.empty() || path.compare(0, home.size(), home) != 0) return path;
  // Only a whole folder name: "/home/ann" is not the start of "/home/anna".
  if (path.size() > home.size() && path[home.size()] != '/' && home.back() != '/') return path;
  // With home "/home/ann", "/home/ann/x.json" becomes "~/x.json", and "/home/ann" itself becomes
  // "~".
  return "~" + path.substr(home.size());
}

// The order matters: a problem with the location replaces the instructions altogether, a command
// is preferred where the agent has one, and editing the config file by hand is what remains.
AgentInstructions instructions(const AgentSetup& setup, AgentKind agent) {
  if (const auto& problem = setup.locationProblem())
    return {AgentInstructions::Kind::warning, "", *problem};
  if (const auto command = setup.command(agent))
    return {AgentInstructions::Kind::command, "Run this in Terminal:", *command};
  return {AgentInstructions::Kind::snippet,
          "Add this to " + tildePath(setup.configFile(agent).string(), setup.home().string()) + ":",
          setup.configSnippet(agent)};
}

Hue accountDot(AccountStatus status) {
  switch (status) {
    case AccountStatus::connected:
      return Hue::published;
    case AccountStatus::needsYou:
      return Hue::failed;
    // Both states are under way and resolve by themselves or in the sign-in window, so they share
    // a colour. statusTag pairs statuses with the same hues; keep the two alike.
    case AccountStatus::signingIn:
    case AccountStatus::checking:
      return Hue::approval;
    default:
      return Hue::secondary;
  }
}

}  // namespace Onboarding

// ---- Picker ----

TileTags tileTags(Network network, bool ready, Stability stability, bool larkwellApp) {
  TileTags tags;
  // Set apart from the tag and caption, so a tile that is not ready can carry the experimental
  // mark as well.
  tags.experimental = stability == Stability::experimental;
  if (!ready) {
    // Facebook is set apart because it can already be connected through a developer app;
    // comingNote makes the same exception.
    tags.tag = network == Network::facebook ? TagLook{"Your developer app", Hue::scheduled}
                                            : TagLook{"Coming soon", Hue::secondary};
  } else if (larkwellApp) {
    // Tested before the developer-app caption, which would otherwise hide the way that needs no
    // developer account.
    tags.caption = "Connect with TikTok, no developer account";
  } else if (NetworkGuide::postsViaDeveloperApp(network)) {
    tags.caption = "Posts via your developer app";
  } else if (stability == Stability::stable) {
    // An experimental network that reaches this point gets no caption, just its experimental mark.
    tags.caption = "Sign in with your browser";
  }
  return tags;
}

// ---- Guide ----

namespace Guide {

namespace {

std::string nameOf(Network network) {
  return NetworkCatalog::displayName(network);
}

}  // namespace

std::string dotsLabel(int step) {
  // Steps count from 0 inside the code and from 1 on screen: step 0 reads "Step 1 of" the page
  // count.
  return fmt::format("Step {} of {}", step + 1, kPages);
}

std::string stepLine(int step) {
  // Keeps the index inside kTitles, which must hold a title for each of the kPages pages.
  const int page = std::clamp(step, 0, kPages - 1);
  return dotsLabel(step) + ": " + kTitles[static_cast<size_t>(page)];
}

std::string connectStep(Network network, const std::string& handle, bool tiktokApp) {
  if (network == Network::tiktok) return NetworkGuide::tiktokConnectStep(handle, tiktokApp);
  // Adds the "@" itself, so it expects a bare handle: "shop" gives "Settings > Accounts > @shop >
  // Developer app". The result is a fragment that callers set into their own sentences, without a
  // full stop.
  return "Settings > Accounts > @" + handle + " > Developer app";
}

std::string methodTitle(ConnectionMethod method) {
  switch (method) {
    case ConnectionMethod::inPage:
      return "In-page";
    case ConnectionMethod::webUi:
      return "Web UI";
    case ConnectionMethod::officialApi:
      return "Official API";
  }
  // Reached just for a value outside the enum. The switch has no default, so a compiler that
  // checks enum switches can point out a method added later.
  return {};
}

std::string methodExplanation(const MethodState& state, Network network, bool tiktokApp) {
  switch (state.method) {
    case ConnectionMethod::inPage:
      return "Reads and some writes from inside your signed-in page, with the page's own session.";
    case ConnectionMethod::webUi:
      // Compares the whole list: the session check must be the one implemented operation. A second
      // operation beside it, or no list at all, gives the general text below.
      if (state.implemented &&
          *state.implemented == std::vector<AdapterOperation>{AdapterOperation::sessionCheck})
        return "Signs you in once in the app's own window and checks the session.";
      return "Operates the website the way you would: composer, attach, post or schedule.";
    case ConnectionMethod::officialApi:
      // `tiktokApp` counts for TikTok alone; with another network it changes nothing, here and in
      // the notes below.
      if (network == Network::tiktok && tiktokApp)
        return "TikTok's API through Larkwell (no developer account), or your own TikTok "
               "developer app; tokens stay in the keyring.";
      return "Your own developer app and keys, entered in the app and kept in the keyring.";
  }
  return {};
}

Note developerAppNote(Network network, bool tiktokApp) {
  Note note{"", "key", Hue::scheduled, "network-developer-app"};
  if (network == Network::tiktok) {
    // The first text leads with the Larkwell connection and names the person's own app as the
    // alternative; the second knows just the own app. Both say that the browser sign-in is
    // optional, in line with the footer's button.
    note.text =
        tiktokApp
            ? "Connect with TikTok through Larkwell, with no developer account or keys: add the "
              "account here, then Settings > Accounts > TikTok connection > Connect with TikTok, "
              "sign in on TikTok's page and approve Larkwell. Prefer your own TikTok developer "
              "app? Choose it there instead. The browser sign-in window is optional: TikTok "
              "often refuses sign-ins it does not recognise."
            : "TikTok posts through your own TikTok developer app (experimental): add the "
              "account here, then Settings > Accounts > TikTok connection and enter your app's "
              "ids. Ask your agent to guide you; it checks each step. The browser sign-in window "
              "is optional: TikTok often refuses sign-ins it does not recognise.";
    return note;
  }
  const std::string name = nameOf(network);
  note.text = name +
              " posts through your own developer app (experimental): add the account here, then "
              "turn on Settings > Accounts > Developer app and enter your app's ids. Ask your "
              "agent to guide you; it checks each step. The browser sign-in window is optional: "
              "posting through the browser comes in an update, and " +
              name + " often refuses sign-ins it does not recognise.";
  return note;
}

Note soonNote(Network network) {
  const std::string name = nameOf(network);
  std::string text =
      name +
      " is coming in an update: sign-in, reading and publishing for it are being built now. You "
      "can add the account today to plan, draft and schedule; nothing goes out to " +
      name + " until support ships, and the app says so on every post.";
  // Support for the network itself may still be coming while its developer app can already be
  // connected, so this sentence is added to the note rather than replacing it.
  if (NetworkCatalog::hasDeveloperApp(network)) {
    text += " If you have your own " + name +
            " developer app, you can connect it now: add the account, then Settings > Accounts > "
            "Developer app. Your agent can guide you.";
  }
  return Note{text, "hammer", Hue::approval, "network-coming-soon"};
}

Note comingNote(Network network) {
  // Passing false is harmless to the text, since developerAppNote looks at the flag for TikTok and
  // this call is for Facebook.
  return network == Network::facebook ? developerAppNote(network, false) : soonNote(network);
}

Note postNowNote(Network network, const std::string& handle, bool tiktokApp) {
  // Built by the same function the status labels use, so both send the person to the same place in
  // Settings.
  const std::string step = connectStep(network, handle, tiktokApp);
  Note note{"", "key", Hue::scheduled, "network-post-now"};
  if (network == Network::tiktok && tiktokApp) {
    note.text =
        "Posting to TikTok works through Larkwell, with or without this sign-in and with no "
        "developer account: close this guide, then " +
        step + ".";
  } else {
    const std::string name = nameOf(network);
    note.text = "Posting to " + name + " works today through your own " + name +
                " developer app, with or without this sign-in: close this guide, then " + step +
                ". Ask your agent to guide you; it checks each step.";
  }
  return note;
}

// The first four points hold for any network, with the name filled into the first. TikTok gets a
// fifth, because its posts do not depend on this sign-in.
std::vector<Bullet> signInBullets(Network network, bool tiktokApp) {
  const std::string name = nameOf(network);
  std::vector<Bullet> bullets = {
      {"Larkwell opens " + name +
           "'s own sign-in page in a separate browser window with its own profile, one per "
           "account.",
       "macwindow", Hue::accent},
      {"You type your password and two-step code there, as on any website. They never pass "
       "through Larkwell or your agent.",
       "lock", Hue::accent},
      {"Once you are signed in, the window closes by itself and the account shows Connected. The "
       "session stays in that profile, so you do not sign in again next time.",
       "checkmark.seal", Hue::accent},
      {"It never reads cookies or data from your everyday browser, and it needs no Accessibility "
       "or screen-recording permission.",
       "hand.raised", Hue::secondary},
  };
  if (network == Network::tiktok) {
    // The first part has to be a std::string: two character literals cannot be joined with +.
    bullets.push_back({std::string("For TikTok this sign-in is optional: posts go through "
                                   "TikTok's API, connected in Settings > Accounts > TikTok "
                                   "connection") +
                           (tiktokApp ? " (through Larkwell, no developer account)" : "") + ".",
                       "key", Hue::scheduled});
  }
  return bullets;
}

std::string signInTerms(Network network) {
  return "Larkwell automates your own signed-in session at human pace. " + nameOf(network) +
         "'s terms limit automation outside its official API; you act on your own account and "
         "approve every post.";
}

std::string stabilityText(Stability stability) {
  if (stability == Stability::stable) return "Stable means the flows are tested and change rarely.";
  return "Experimental means it works by operating the website like a person, and the website "
         "can change without notice. When it does, a post fails safely with a clear reason and "
         "an update to the network adapters fixes it, usually without a new app version.";
}

// Strips spaces and tabs at both ends and leaves those in the middle. GuideFlow uses it to decide
// whether anything was typed; the service receives the handle as typed.
std::string trimmedHandle(const std::string& handle) {
  const auto first = handle.find_first_not_of(" \t");
  // Blank input has no first character to keep, and the arithmetic below would be meaningless with
  // npos.
  if (first == std::string::npos) return {};
  const auto last = handle.find_last_not_of(" \t");
  // For two spaces, "@shop" and a tab, first is 2 and last is 6, so five characters are taken and
  // "@shop" remains.
  return handle.substr(first, last - first + 1);
}

// Derives the footer from the facts alone. The chain for the primary buttons runs from the
// earliest state to the last, and each branch relies on the ones before it having been ruled out.
Footer footer(const FooterFacts& f) {
  Footer out;
  // On the first page the way back leads out of the guide, and exists just when the guide was
  // opened with one. On later pages it goes one page back until an account is added.
  if (f.step == 0 && f.hasBack) {
    out.back = Back::allNetworks;
  } else if (f.step > 0 && !f.added) {
    out.back = Back::back;
  }
  out.cancel = f.added ? "Close" : "Cancel";
  const bool devApp = NetworkGuide::postsViaDeveloperApp(f.network);
  // The sign-in window comes from the engine, so the button is greyed while the engine is not
  // running or the account has work pending.
  const bool signInEnabled = !f.busy && f.engineRunning;
  if (f.step < kPages - 1) {
    // Pages before the last offer nothing but this, whatever the account's state.
    out.primary = {{"Continue", Action::proceed}};
  } else if (!f.added || !f.status) {
    // The label has to agree with GuideFlow::add, which opens the window when sign-in is possible
    // and the network does not post through a developer app. This branch also covers an added
    // account the model does not hold, as its status is then unknown.
    Button add{!f.canSignIn || devApp ? "Add Account" : "Add and Open Sign-in Window", Action::add};
    add.enabled = !f.handleEmpty;
    out.primary = {add};
  } else if (*f.status != AccountStatus::connected && f.canSignIn && devApp) {
    // Signing in is optional here, so "Done" stands beside it and remains usable while the sign-in
    // button is disabled.
    out.primary = {{"Open Sign-in Window (Optional)", Action::signIn, false, false, signInEnabled},
                   {"Done", Action::done}};
  } else if (*f.status != AccountStatus::connected && f.canSignIn) {
    // Here sign-in is the way to connect, so it stands alone. It stays on offer while a sign-in is
    // under way, which lets the person reopen a window they closed; statusContent refers to this
    // button.
    out.primary = {{"Open Sign-in Window", Action::signIn, true, false, signInEnabled}};
  } else {
    // Left for a connected account, or for a network where there is no sign-in to offer.
    out.primary = {{"Done", Action::done}};
  }
  return out;
}

std::string handlePlaceholder(Network network) {
  return network == Network::fixture ? "demo" : "@yourhandle";
}

// Returns a boxed note when there is something to explain first, and a plain line when the sign-in
// window simply comes next. The developer-app test precedes the plain line because GuideFlow::add
// opens no window for those networks.
std::variant<Note, std::string> formNote(Network network, bool canSignIn, bool tiktokApp) {
  if (canSignIn && NetworkGuide::postsViaDeveloperApp(network))
    return developerAppNote(network, tiktokApp);
  if (canSignIn)
    return std::string(
        "Next, the sign-in window opens. Sign in there; this page updates by itself.");
  return comingNote(network);
}

TagLook statusTag(AccountStatus status) {
  switch (status) {
    case AccountStatus::notConnected:
      return {"Not signed in", Hue::secondary};
    case AccountStatus::signingIn:
      return {"Signing in", Hue::approval};
    case AccountStatus::connected:
      return {"Connected", Hue::published};
    case AccountStatus::needsYou:
      return {"Needs you", Hue::failed};
    case AccountStatus::checking:
      return {"Checking", Hue::approval};
  }
  // For a value outside the enum: an empty tag instead of undefined behaviour.
  return {};
}

// Connected, needs-you and signing-in accounts are answered inside the switch. The remaining
// statuses leave it and are told apart by what the network supports.
std::vector<PanelItem> statusContent(const Account& account, bool canSignIn, bool tiktokApp) {
  const Network network = account.network;
  const std::string name = nameOf(network);
  const std::string step = connectStep(network, account.handle, tiktokApp);
  const bool devApp = NetworkGuide::postsViaDeveloperApp(network);
  const char* const done = "checkmark.circle.fill";
  switch (account.status) {
    case AccountStatus::connected:
      // For TikTok and Facebook a browser session is not enough to post, so the label goes on to
      // name the place where the API is connected.
      if (network == Network::tiktok)
        return {Label{"Signed in. To post, connect in " + step + ".", done, Hue::published}};
      if (network == Network::facebook)
        return {Label{"Signed in. Posting to " + name +
                          " through the browser comes in an update; to post now, connect your "
                          "own developer app in " +
                          step + ".",
                      done, Hue::published}};
      return {Label{"Signed in. You can draft, schedule and publish to this account.", done,
                    Hue::published}};
    case AccountStatus::needsYou: {
      std::string text;
      // The detail stored with the account is the most specific and wins. Otherwise an enabled API
      // connection points to the network's own site, and a browser session points to the window
      // with the security check.
      if (account.statusDetail) {
        text = *account.statusDetail;
      } else if (account.api && account.api->enabled) {
        text =
            "The network restricted the account or its developer app. Check it on the network's "
            "own site or app, then resume.";
      } else {
        text =
            "The network showed a security check. Open the browser window and resolve it, then "
            "resume.";
      }
      return {Label{text, "exclamationmark.triangle.fill", Hue::failed}};
    }
    case AccountStatus::signingIn: {
      std::vector<PanelItem> items = {
          Label{"Sign in in the window that opened. This page updates by itself.", "macwindow",
                std::nullopt},
          std::string("Closed the window before signing in? Open it again with the button below.")};
      // The sign-in can be skipped on these networks, so the other way to post is shown while the
      // window is still open.
      if (devApp) items.push_back(postNowNote(network, account.handle, tiktokApp));
      return items;
    }
    default:
      break;
  }
  // Not signed in, or being checked.
  if (canSignIn && devApp && network == Network::tiktok)
    return {Label{"Added. Now connect it in " + step + ".", "key", std::nullopt}};
  // TikTok has returned above with its label alone; the other developer-app networks also get the
  // note that posting works without the sign-in.
  if (canSignIn && devApp)
    return {Label{"Added. Now connect your developer app in " + step + ".", "key", std::nullopt},
            postNowNote(network, account.handle, tiktokApp)};
  // Sign-in is the sole way on from here, and the stored detail, if there is one, replaces the
  // general sentence. An account being checked gets this text too.
  if (canSignIn)
    return {Label{account.statusDetail.value_or("Not signed in yet."),
                  "person.crop.circle.badge.questionmark", Hue::secondary}};
  // Reached when no browser sign-in is implemented. Facebook can still be connected through a
  // developer app, so it must be caught before the general "waits until support ships" text.
  if (network == Network::facebook)
    return {Label{"Added. Now connect your developer app in " + step + ".", "key", std::nullopt},
            comingNote(network)};
  return {Label{"Added. Plan, draft and schedule for it now; publishing waits until " + name +
                    " support ships.",
                "calendar", std::nullopt},
          comingNote(network)};
}

}  // namespace Guide

}  // namespace larkwell
