#pragma once
// What the settings window shows and sends, free of any display: the tabs and
// the one picked at start-up, the General tab's form (hours, rules and
// networks read from what the user typed, and an update made of only the
// fields the user changed), the account list's order and labels, the rate-cap
// steppers, the agent sections, the update status words and the one-field
// preference updates of the toggles.

#include <QString>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/presentation.h"
#include "core/agents/agent_setup.h"
#include "core/contract/account.h"
#include "core/contract/brand_context.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/preferences.h"
#include "core/contract/update_status.h"

namespace larkwell {

// A UTF-8 text as a QString.
inline QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// A past moment relative to now in the locale's short, named form ("5 min.
// ago", "yesterday").
QString relativeTimeText(Timestamp at, Timestamp now);

// ---- The window's tabs ----

namespace SettingsTabs {

// The tags in tab order.
inline constexpr std::string_view kGeneral = "general";
inline constexpr std::string_view kAccounts = "accounts";
inline constexpr std::string_view kApps = "apps";
inline constexpr std::string_view kAgents = "agents";
inline constexpr std::string_view kUpdates = "updates";
inline constexpr std::string_view kPrivacy = "privacy";
// The variable that names the tab the window opens on.
inline constexpr std::string_view kDebugTabVariable = "LW_DEBUG_SETTINGS_TAB";

struct Tab {
  std::string_view tag;
  QString title;
};
const std::vector<Tab>& all();
// The index of the tab tagged `tag`; General's for none or a tag of no tab.
int indexOf(const std::optional<std::string>& tag);

}  // namespace SettingsTabs

// ---- General ----

// The General tab's fields as the user edits them: texts as typed, the
// hours and rules as their text.
struct ProfileForm {
  std::string productName;
  std::string productUrl;
  std::string pitch;
  std::string audience;
  std::optional<MarketingGoal> goal;
  std::optional<MarketingStage> stage;
  std::string brandVoice;
  std::set<PublicNetwork> networks;
  std::string hoursPerWeek;
  std::string rules;
  bool operator==(const ProfileForm&) const = default;
};

namespace GeneralRules {

inline const QString kHoursError = QStringLiteral("Hours per week must be a number.");
inline const QString kSaved = QStringLiteral("Saved");

// The profile copied into the fields; hours in the current locale with at
// most one fraction digit.
ProfileForm formFor(const BrandContext& context);
// A number in the current locale (ICU's default) with at most one fraction
// digit and no grouping: 5, 7.5, or 7,5 under a decimal comma.
std::string formatHours(double hours);

// The hours field read as a number: spaces and tabs trimmed from both ends,
// "," read as ".". Empty text is no value; text that is no finite number is
// `valid` false.
struct Hours {
  bool valid = true;
  std::optional<double> value;
};
Hours parseHours(std::string_view text);
// One rule per line; pieces trimmed of spaces and tabs, empty ones dropped.
std::vector<std::string> parseRules(std::string_view text);
// The ticked networks in catalogue order, whatever order they were ticked in.
std::vector<PublicNetwork> networksInOrder(const std::set<PublicNetwork>& networks);
// The networks that get a checkbox: the user-visible ones that are public
// networks, in catalogue order.
std::vector<PublicNetwork> checkboxNetworks();

// What Save sends: only the fields that differ from `loaded`, so a change an
// agent made to another field while the form was open is kept. `error` is
// set (and nothing may be sent) when changed hours do not read as a number.
struct SaveRequest {
  ContextUpdateParams params;
  std::optional<QString> error;
};
SaveRequest saveRequest(const ProfileForm& loaded, const ProfileForm& edited);

// Picker rows: "Not set" for none, then the cases in declaration order.
std::vector<std::pair<QString, std::optional<MarketingGoal>>> goalChoices();
std::vector<std::pair<QString, std::optional<MarketingStage>>> stageChoices();

// The engine state's wire name with its first letter in upper case.
QString engineStatusWord(EngineState state);

}  // namespace GeneralRules

// ---- Accounts ----

namespace AccountRules {

struct Label {
  QString text;
  Tone tone = Tone::neutral;
};

// The accounts of the user-visible networks, network by network in catalogue
// order, each network's in the model's order.
std::vector<Account> ordered(const std::vector<Account>& accounts);
Label status(AccountStatus status);
Label stability(Stability stability);
QString methodLabel(ConnectionMethod method);
QString operationLabel(AdapterOperation operation);
// The implemented operations when that list is given and not empty, else
// every operation, joined with ", ".
QString operationList(const MethodState& method);
// "@bob on X, Connected".
QString rowAccessibleName(const Account& account);
// The account the detail shows: the selected one while the model has it,
// else the model's first.
std::optional<Account> detailAccount(const std::optional<std::string>& selection,
                                     const std::vector<Account>& accounts);

bool postsThroughDeveloperApp(const Account& account);
struct SignInButton {
  QString title;
  bool prominent = true;
};
SignInButton signInButton(const Account& account);
QString detailFooter(const Account& account);
QString removeTitle(const Account& account);
inline const QString kRemoveMessage = QStringLiteral(
    "This deletes its browser profile from this computer. Posts already published stay on the "
    "network.");

// A stepper over a whole number: a range and a step; a step past either end
// stops at it.
struct Stepper {
  int64_t min = 0;
  int64_t max = 0;
  int64_t step = 1;
  int64_t stepped(int64_t value, int delta) const;
};
inline constexpr Stepper kPostsPerDay{1, 50, 1};
inline constexpr Stepper kReadsPerHour{5, 300, 5};
// Edits seconds, shown as whole minutes.
inline constexpr Stepper kSecondsBetweenWrites{0, 7200, 60};
// Whole minutes, the remainder dropped (90 s shows 1).
int64_t minutesShown(int64_t seconds);
// The three stepper labels of the caps.
QString postsPerDayLabel(const RateCaps& caps);
QString readsPerHourLabel(const RateCaps& caps);
QString minutesBetweenPostsLabel(const RateCaps& caps);

}  // namespace AccountRules

// ---- Agents ----

namespace AgentRules {

inline const QString kIntro = QStringLiteral(
    "Larkwell includes a local MCP server. Your agent uses it to research, draft and propose "
    "posts. Everything it proposes waits for your approval in the Schedule tab.");

struct TagLook {
  QString text;
  Tone tone = Tone::neutral;
};
// One agent's section.
struct Section {
  QString header;
  QString found;  // "Found on this computer" or "Not found"
  bool detected = false;
  TagLook connected;
  std::optional<TagLook> skills;  // only for agents with a skills folder
  // The manual set-up, hidden under a location problem: a command, or a
  // settings snippet and the file it goes in.
  std::optional<QString> command;
  std::optional<QString> snippet;
  std::optional<QString> addTo;  // "Add this to <path>"
  QString button;
  bool buttonEnabled = true;
};
Section section(const AgentIntegration& integration, const AgentSetup& setup);
QString setUpToast(AgentKind kind);

// The install confirmation.
QString confirmationTitle(const AgentSetup::InstallPlan& plan);
QString confirmationSummary(const AgentSetup::InstallPlan& plan);
bool canWriteFiles(const AgentSetup::InstallPlan& plan);

}  // namespace AgentRules

// ---- Updates ----

namespace UpdateRules {

QString statusWord(const UpdateComponentStatus& component);
// The Install button shows while either component is available or ready.
bool installShown(const UpdateStatus& status);
bool automaticChecksOn(const std::optional<AppPreferences>& preferences);

}  // namespace UpdateRules

// ---- Privacy and the toggles' preference writes ----

namespace PrivacyRules {

inline const QString kInternalInstall =
    QStringLiteral("This computer is marked as one of the team's own. Nothing is sent from it.");
inline const QString kUsageFooter = QStringLiteral(
    "Counts of actions, which tools your agent called (name, result and duration, never what it "
    "sent), error reports with redacted messages, and the app, Linux and chip versions, tied to a "
    "random install id. Never post text, media, handles, account ids, cookies or tokens. Turning "
    "it off stops sending right away, here, in the agent connection and in the browser engine.");
inline const QString kFeedbackFooter = QStringLiteral(
    "Your agent reports problems straight to the team, with redacted diagnostics. With this on, "
    "its reports wait in the Send Feedback window until you press Send.");

bool shareUsageOn(const std::optional<AppPreferences>& preferences);
bool askBeforeOn(const std::optional<AppPreferences>& preferences);
bool internalShown(const std::optional<AppPreferences>& preferences);

// Each toggle writes exactly one field.
PreferencesUpdateParams shareUsage(bool on);
PreferencesUpdateParams askBefore(bool on);
PreferencesUpdateParams automaticChecks(bool on);

}  // namespace PrivacyRules

}  // namespace larkwell
