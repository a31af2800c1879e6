#pragma once
// The rules behind the first-run checklist, the network picker, the
// connection guide and its progress panel: which card is open, what each
// tile's tags say, which buttons the guide's footer offers, and the texts,
// symbols and colours of its notes and status lines. Plain functions over
// plain values, free of any display; the views only lay out what these say.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/agents/agent_setup.h"
#include "core/contract/account.h"
#include "core/contract/network_adapter.h"
#include "core/contract/system_status.h"

namespace larkwell {

class AppModel;

// The colours the accounts views name; the views resolve them to tokens.
enum class Hue { secondary, accent, approval, scheduled, published, failed };

// ---- What the engine can do for a network ----

// The adapters the engine reported; empty without a runtime.
std::vector<AdapterInfo> adaptersOf(const AppModel& model);
// Whether a network's accounts can sign in through the browser: some method
// implements the session check (the engine's adapter, else the catalogue).
bool canSignIn(Network network, const std::vector<AdapterInfo>& adapters);
bool canSignIn(const AppModel& model, Network network);
// The first adapter's stability for the network; without one, stable for the
// fixture network and experimental for every other.
Stability stability(Network network, const std::vector<AdapterInfo>& adapters);
Stability stability(const AppModel& model, Network network);

// ---- The first-run checklist ----

namespace Onboarding {

inline constexpr const char* kPrompt =
    "Use Larkwell: read my product context, then draft 3 posts for this week for my connected "
    "accounts and propose times. I will approve them in the app.";

bool agentDone(const std::vector<AgentIntegration>& status);
bool accountDone(const std::vector<Account>& accounts);
// The card shown open: the one opened by hand (0: none), else the first step
// not done yet (3 once both others are).
int openStep(std::optional<int> opened, bool agentDone, bool accountDone);
// `opened` after a click on card `n`: the open card collapses to none, any
// other opens.
int toggled(std::optional<int> opened, int n, bool agentDone, bool accountDone);
std::string footerTitle(bool agentDone, bool hasAccounts, bool hasPosts);
// "Step 2: Connect an account, done"
std::string cardLabel(int number, const std::string& title, bool done);
// The first detected agent, else Claude Code.
AgentKind preselected(const std::vector<AgentIntegration>& status);
// The home folder written as "~" at the start of the path.
std::string tildePath(const std::string& path, const std::string& home);

// What step 1 shows for an agent: a warning, a command or a snippet.
struct AgentInstructions {
  enum class Kind { warning, command, snippet };
  Kind kind = Kind::command;
  std::string caption;  // empty for a warning
  std::string text;     // the warning, command or snippet
  bool operator==(const AgentInstructions&) const = default;
};
AgentInstructions instructions(const AgentSetup& setup, AgentKind agent);
// The colour of an account's dot under the network tiles.
Hue accountDot(AccountStatus status);

}  // namespace Onboarding

// ---- The network picker ----

struct TagLook {
  std::string text;
  Hue hue = Hue::secondary;
  bool operator==(const TagLook&) const = default;
};

struct TileTags {
  bool experimental = false;           // the "Experimental" tag first
  std::optional<TagLook> tag;          // then a tag,
  std::optional<std::string> caption;  // or a caption
  bool operator==(const TileTags&) const = default;
};
TileTags tileTags(Network network, bool ready, Stability stability, bool larkwellApp);

// ---- The connection guide ----

namespace Guide {

inline constexpr std::array<const char*, 5> kTitles = {
    "What you need", "Signing in", "Stable or experimental", "What it will do", "Connect"};
inline constexpr int kPages = static_cast<int>(kTitles.size());

// "Step 4 of 5: What it will do"
std::string stepLine(int step);
// "Step 4 of 5"
std::string dotsLabel(int step);

// The settings path where an account's posting is connected.
std::string connectStep(Network network, const std::string& handle, bool tiktokApp);
std::string methodTitle(ConnectionMethod method);
std::string methodExplanation(const MethodState& state, Network network, bool tiktokApp);

// A tinted information card.
struct Note {
  std::string text;
  std::string symbol;
  Hue fill = Hue::scheduled;
  std::string identifier;
  bool operator==(const Note&) const = default;
};
Note developerAppNote(Network network, bool tiktokApp);
Note soonNote(Network network);
Note comingNote(Network network);
Note postNowNote(Network network, const std::string& handle, bool tiktokApp);

// A list item with its symbol and colour.
struct Bullet {
  std::string text;
  std::string symbol;
  Hue hue = Hue::accent;
  bool operator==(const Bullet&) const = default;
};
std::vector<Bullet> signInBullets(Network network, bool tiktokApp);
std::string signInTerms(Network network);
std::string stabilityText(Stability stability);

// The footer: the back control, the cancel title and the primary buttons.
enum class Back { none, allNetworks, back };
enum class Action { proceed, add, signIn, done };
struct Button {
  std::string title;
  Action action = Action::proceed;
  bool prominent = true;
  bool isDefault = true;  // bound to Return
  bool enabled = true;
  bool operator==(const Button&) const = default;
};
struct Footer {
  Back back = Back::none;
  std::string cancel;
  std::vector<Button> primary;
  bool operator==(const Footer&) const = default;
};
struct FooterFacts {
  Network network = Network::x;
  int step = 0;
  bool hasBack = false;  // an "All Networks" action was given
  bool added = false;    // an account was added by this guide
  // The added account as the model holds it; none when it is not there.
  std::optional<AccountStatus> status;
  bool canSignIn = false;
  bool handleEmpty = true;  // the handle is blank once spaces and tabs are trimmed
  bool busy = false;        // the account has work in flight
  bool engineRunning = false;
};
Footer footer(const FooterFacts& facts);
// Spaces and tabs trimmed from both ends.
std::string trimmedHandle(const std::string& handle);

// ---- The connect page ----

std::string handlePlaceholder(Network network);
// The note under the handle field: a card, or a plain caption.
std::variant<Note, std::string> formNote(Network network, bool canSignIn, bool tiktokApp);
TagLook statusTag(AccountStatus status);

// One element of the progress panel.
struct Label {
  std::string text;
  std::string symbol;
  std::optional<Hue> hue;  // none: the primary colour
  bool operator==(const Label&) const = default;
};
using PanelItem = std::variant<Label, std::string, Note>;  // a string is a caption
std::vector<PanelItem> statusContent(const Account& account, bool canSignIn, bool tiktokApp);

}  // namespace Guide

}  // namespace larkwell
