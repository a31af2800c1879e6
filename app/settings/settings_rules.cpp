/*
 * Turns settings data into display texts and flags, and user edits back into update parameters.
 * The General form makes a round trip: formFor fills a ProfileForm, the user edits a copy, and
 * saveRequest compares that copy with the loaded one, so the loaded form must be kept unchanged
 * until Save. Changed hours, rules and networks pass through parseHours, parseRules and
 * networksInOrder on the way out. NetworkStyle::userVisible sets the order of both the network
 * checkboxes and the account list. The functions keep no mutable state, but the time and hours
 * texts depend on ICU's default locale.
 */
#include "app/settings/settings_rules.h"

#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/rules/network_catalog.h"

namespace larkwell {

namespace {

// Returns a view into the caller's buffer, so the result is valid only as long as that buffer.
// Newlines and carriage returns stay; blank or empty input gives an empty view.
std::string_view trimHorizontal(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Picks the largest unit that fits the distance and hands ICU a signed whole count of it. For 90 s
// the minute is the first unit that fits, 90 / 60 = 1.5 is cut to 1, and ICU formats -1 minute.
// Gives an empty string when ICU reports a failure.
QString relativeTimeText(Timestamp at, Timestamp now) {
  const double seconds = static_cast<double>(now.ms - at.ms) / 1000.0;
  struct Unit {
    double seconds;
    URelativeDateTimeUnit unit;
  };
  // Must stay sorted from largest to smallest, because the loop below stops at the first unit that
  // fits. Months count as 30 days and years as 365, so 360 days comes out as 12 months.
  static constexpr Unit kUnits[] = {
      {365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
      {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
      {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE},
      {1.0, UDAT_REL_UNIT_SECOND}};
  // Distances under one second match no unit in the loop, so the smallest unit is the starting
  // choice.
  Unit chosen = kUnits[std::size(kUnits) - 1];
  for (const Unit& unit : kUnits) {
    // The absolute value lets a moment later than now find its unit too.
    if (std::abs(seconds) >= unit.seconds) {
      chosen = unit;
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_SHORT,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString text;
  // ICU takes negative offsets as the past, while seconds is positive for a past moment, hence the
  // minus. Truncating rather than rounding means a unit counts only once it is complete: 13 days
  // is 1 week, not 2.
  formatter.format(-std::trunc(seconds / chosen.seconds), chosen.unit, text, status);
  if (U_FAILURE(status)) return {};
  // Both sides hold UTF-16, so the buffer is copied without conversion. The length is passed
  // explicitly because an ICU buffer need not end in a null character.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ---- SettingsTabs ----

namespace SettingsTabs {

const std::vector<Tab>& all() {
  // The position in this table is the tab index that indexOf returns. General has to stay first,
  // since indexOf answers 0 whenever it finds no match. The table is built once, on first use, so
  // references to it stay valid.
  static const std::vector<Tab> tabs = {
      {kGeneral, QStringLiteral("General")},     {kAccounts, QStringLiteral("Accounts")},
      {kApps, QStringLiteral("Developer Apps")}, {kAgents, QStringLiteral("Agents")},
      {kUpdates, QStringLiteral("Updates")},     {kPrivacy, QStringLiteral("Privacy")},
  };
  return tabs;
}

// The match is exact and case-sensitive: "privacy" gives 5, while "Privacy" falls through to 0.
int indexOf(const std::optional<std::string>& tag) {
  if (!tag) return 0;
  const auto& tabs = all();
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].tag == *tag) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace SettingsTabs

// ---- GeneralRules ----

namespace GeneralRules {

// The output has to be readable by parseHours. Grouping is off for that reason: a German "1.234,5"
// would turn into "1.234.5" there and be rejected, whereas "1234,5" reads as 1234.5. If ICU fails,
// std::to_string supplies a plain number with six fraction digits.
std::string formatHours(double hours) {
  using namespace icu::number;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = NumberFormatter::withLocale(icu::Locale::getDefault())
                                      .precision(Precision::minMaxFraction(0, 1))
                                      .grouping(UNUM_GROUPING_OFF)
                                      .formatDouble(hours, status)
                                      .toString(status);
  std::string out;
  if (U_FAILURE(status)) return std::to_string(hours);
  text.toUTF8String(out);
  return out;
}

// Absent optional texts, networks and hours become empty fields, so the form does not tell an
// absent text from an empty one. Rules are joined with newlines, the separator parseRules splits
// on.
ProfileForm formFor(const BrandContext& context) {
  ProfileForm form;
  form.productName = context.productName;
  form.productUrl = context.productUrl.value_or("");
  form.pitch = context.pitch.value_or("");
  form.audience = context.audience;
  form.goal = context.goal;
  form.stage = context.stage;
  form.brandVoice = context.brandVoice;
  // The set drops the stored order; networksInOrder puts the networks back in a fixed order when
  // they are sent.
  if (context.networks) form.networks = {context.networks->begin(), context.networks->end()};
  if (context.hoursPerWeek) form.hoursPerWeek = formatHours(*context.hoursPerWeek);
  for (size_t i = 0; i < context.postingRules.size(); ++i) {
    if (i > 0) form.rules += '\n';
    form.rules += context.postingRules[i];
  }
  return form;
}

// Commas become dots whatever the locale, so both "7,5" and "7.5" read as 7.5. The sign is not
// restricted here: "-1" is valid and gives -1.
Hours parseHours(std::string_view text) {
  // A copy is needed because the commas are overwritten in place.
  std::string number(trimHorizontal(text));
  // A default Hours is valid with no value, which saveRequest treats as an emptied field and not
  // as an error.
  if (number.empty()) return {};
  for (char& c : number) {
    if (c == ',') c = '.';
  }
  // from_chars reads no sign of its own but a minus; a leading plus is a sign too.
  std::string_view digits = number;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Parsing must use up the whole text: "12h" stops at the h and "1,2,3", now "1.2.3", stops at
  // the second dot, so both fail. The finite check is needed because from_chars accepts "inf" and
  // "nan".
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return {false, std::nullopt};
  return {true, value};
}

std::vector<std::string> parseRules(std::string_view text) {
  std::vector<std::string> rules;
  size_t start = 0;
  // The bound includes text.size() so that the piece after a final newline is visited too; substr
  // allows that position and yields an empty piece, which is dropped. Empty text takes one pass
  // and gives no rules.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    // Without this replacement, end + 1 would wrap from npos to 0 and the loop would start over
    // forever.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trimHorizontal(text.substr(start, end - start));
    if (!piece.empty()) rules.emplace_back(piece);
    start = end + 1;
  }
  return rules;
}

// A user-visible network for which publicNetworkFor gives nothing is skipped, so it gets no
// checkbox.
std::vector<PublicNetwork> checkboxNetworks() {
  std::vector<PublicNetwork> out;
  for (Network network : NetworkStyle::userVisible()) {
    if (auto p = publicNetworkFor(network)) out.push_back(*p);
  }
  return out;
}

// Walks the checkbox list and tests membership, instead of iterating the set, whose order is that
// of the enum values. A network in the set that has no checkbox is left out of the result.
std::vector<PublicNetwork> networksInOrder(const std::set<PublicNetwork>& networks) {
  std::vector<PublicNetwork> out;
  for (PublicNetwork network : checkboxNetworks()) {
    if (networks.contains(network)) out.push_back(network);
  }
  return out;
}

// Each field is compared in its form representation. Stored hours of 2.25 show as "2.2", and
// because the texts are compared, an untouched field does not send 2.2 over the stored 2.25.
SaveRequest saveRequest(const ProfileForm& loaded, const ProfileForm& edited) {
  SaveRequest request;
  // Hours are handled first because they alone can fail; on an error the function returns before
  // any parameter is filled. Hours the user did not touch are not parsed at all, so they cannot
  // block a save.
  if (edited.hoursPerWeek != loaded.hoursPerWeek) {
    const Hours hours = parseHours(edited.hoursPerWeek);
    if (!hours.valid) {
      request.error = kHoursError;
      return request;
    }
    // Emptied hours send nothing, so the service keeps what it had.
    request.params.hoursPerWeek = hours.value;
  }
  ContextUpdateParams& p = request.params;
  // An assigned field counts as sent even when it is empty: a cleared text goes out as an empty
  // string, which differs from leaving the parameter unset.
  if (edited.productName != loaded.productName) p.productName = edited.productName;
  if (edited.productUrl != loaded.productUrl) p.productUrl = edited.productUrl;
  if (edited.pitch != loaded.pitch) p.pitch = edited.pitch;
  if (edited.audience != loaded.audience) p.audience = edited.audience;
  // "Not set" sends no value, so picking it leaves the stored choice alone.
  if (edited.goal != loaded.goal) p.goal = edited.goal;
  if (edited.stage != loaded.stage) p.stage = edited.stage;
  if (edited.brandVoice != loaded.brandVoice) p.brandVoice = edited.brandVoice;
  // Unticking every network sends an empty list, not an absent one; clearing the rules works the
  // same way.
  if (edited.networks != loaded.networks) p.networks = networksInOrder(edited.networks);
  if (edited.rules != loaded.rules) p.postingRules = parseRules(edited.rules);
  return request;
}

std::vector<std::pair<QString, std::optional<MarketingGoal>>> goalChoices() {
  return {{QStringLiteral("Not set"), std::nullopt},
          {QStringLiteral("Grow followers"), MarketingGoal::followers},
          {QStringLiteral("Get site visits"), MarketingGoal::traffic},
          {QStringLiteral("Get signups"), MarketingGoal::signups},
          {QStringLiteral("Launch"), MarketingGoal::launch}};
}

std::vector<std::pair<QString, std::optional<MarketingStage>>> stageChoices() {
  return {{QStringLiteral("Not set"), std::nullopt},
          {QStringLiteral("Not launched yet"), MarketingStage::preLaunch},
          {QStringLiteral("Just launched"), MarketingStage::launched},
          {QStringLiteral("Growing"), MarketingStage::growing}};
}

// The empty check protects the access to the first character.
QString engineStatusWord(EngineState state) {
  QString word = qs(wireString(state));
  if (!word.isEmpty()) word[0] = word[0].toUpper();
  return word;
}

}  // namespace GeneralRules

// ---- AccountRules ----

namespace AccountRules {

// Looping over networks outside and accounts inside groups the accounts while keeping their given
// order within a network. Accounts of a network that is not user-visible match no pass and are
// dropped.
std::vector<Account> ordered(const std::vector<Account>& accounts) {
  std::vector<Account> out;
  for (Network network : NetworkStyle::userVisible()) {
    for (const Account& account : accounts) {
      if (account.network == network) out.push_back(account);
    }
  }
  return out;
}

// The switch has no default, so compilers that warn about unhandled enum values can point here
// when a status is added. A value outside the cases gets an empty text in the neutral tone.
Label status(AccountStatus status) {
  switch (status) {
    case AccountStatus::notConnected:
      return {QStringLiteral("Not signed in"), Tone::neutral};
    case AccountStatus::signingIn:
      return {QStringLiteral("Signing in"), Tone::approval};
    case AccountStatus::connected:
      return {QStringLiteral("Connected"), Tone::published};
    case AccountStatus::needsYou:
      return {QStringLiteral("Needs you"), Tone::failed};
    case AccountStatus::checking:
      return {QStringLiteral("Checking"), Tone::approval};
  }
  return {};
}

// Any value other than stable is shown as experimental.
Label stability(Stability stability) {
  if (stability == Stability::stable) return {QStringLiteral("Stable"), Tone::published};
  return {QStringLiteral("Experimental"), Tone::approval};
}

QString methodLabel(ConnectionMethod method) {
  return qs(NetworkCatalog::methodLabel(method));
}

QString operationLabel(AdapterOperation operation) {
  switch (operation) {
    case AdapterOperation::sessionCheck:
      return QStringLiteral("session check");
    case AdapterOperation::readLatest:
      return QStringLiteral("read");
    case AdapterOperation::readAccount:
      return QStringLiteral("read other accounts");
    case AdapterOperation::publish:
      return QStringLiteral("publish");
    case AdapterOperation::nativeSchedule:
      return QStringLiteral("native schedule");
    case AdapterOperation::delete_:
      return QStringLiteral("delete");
  }
  return {};
}

// An implemented list that is present but empty counts as not given, so the row falls back to the
// full operations list instead of showing nothing.
QString operationList(const MethodState& method) {
  const auto& list =
      method.implemented && !method.implemented->empty() ? *method.implemented : method.operations;
  QStringList labels;
  for (AdapterOperation operation : list) labels << operationLabel(operation);
  return labels.join(QStringLiteral(", "));
}

QString rowAccessibleName(const Account& account) {
  return QStringLiteral("@") + qs(account.handle) + QStringLiteral(" on ") +
         qs(NetworkCatalog::displayName(account.network)) + QStringLiteral(", ") +
         status(account.status).text;
}

// An id that is no longer in the list falls back in the same way as no selection. The fallback is
// the first of the accounts passed in, which need not be the first row that ordered produces.
std::optional<Account> detailAccount(const std::optional<std::string>& selection,
                                     const std::vector<Account>& accounts) {
  if (selection) {
    for (const Account& account : accounts) {
      if (account.id == *selection) return account;
    }
  }
  if (accounts.empty()) return std::nullopt;
  return accounts.front();
}

// Both parts are needed: an account can carry API settings that are switched off, and then it is
// treated like one without them.
bool postsThroughDeveloperApp(const Account& account) {
  return account.api && account.api->enabled;
}

// For an account that posts through a developer app the website sign-in is optional, as
// detailFooter tells the user, so its button is not prominent. Only the connected status switches
// the title to opening the browser; checking or needing attention still reads as a sign-in.
SignInButton signInButton(const Account& account) {
  const bool connected = account.status == AccountStatus::connected;
  if (postsThroughDeveloperApp(account)) {
    return {connected ? QStringLiteral("Open Browser Window")
                      : QStringLiteral("Sign In to the Website\u2026"),
            false};
  }
  return {connected ? QStringLiteral("Open Browser Window") : QStringLiteral("Sign In\u2026"),
          true};
}

QString detailFooter(const Account& account) {
  if (postsThroughDeveloperApp(account)) {
    return QStringLiteral("This account posts through its ") +
           qs(NetworkCatalog::apiConnectionName(account)) +
           QStringLiteral(
               " (below); signing in to the website is optional. Passwords and codes are typed "
               "only in the browser window, never through your agent.");
  }
  return QStringLiteral(
      "Passwords and codes are typed only in the browser window. They never pass through your "
      "agent.");
}

QString removeTitle(const Account& account) {
  return QStringLiteral("Remove @") + qs(account.handle) + QStringLiteral("?");
}

// The value is not snapped to a multiple of step: with a step of 60, 90 goes to 150. Clamping
// comes after the addition, so 30 minus 60 becomes 0 when min is 0. std::clamp requires min not to
// exceed max.
int64_t Stepper::stepped(int64_t value, int delta) const {
  return std::clamp(value + static_cast<int64_t>(delta) * step, min, max);
}

int64_t minutesShown(int64_t seconds) {
  return seconds / 60;
}

QString postsPerDayLabel(const RateCaps& caps) {
  return QStringLiteral("Posts per day: %1").arg(caps.postsPerDay);
}

QString readsPerHourLabel(const RateCaps& caps) {
  return QStringLiteral("Reads per hour: %1").arg(caps.readsPerHour);
}

QString minutesBetweenPostsLabel(const RateCaps& caps) {
  return QStringLiteral("Minutes between posts: %1")
      .arg(minutesShown(caps.minSecondsBetweenWrites));
}

}  // namespace AccountRules

// ---- AgentRules ----

namespace AgentRules {

// Skills stay unset when the agent has no skills folder, which differs from the "No skills" tag
// for a folder without them.
Section section(const AgentIntegration& integration, const AgentSetup& setup) {
  Section s;
  s.header = qs(AgentSetup::displayName(integration.agent));
  s.detected = integration.detected;
  s.found =
      integration.detected ? QStringLiteral("Found on this computer") : QStringLiteral("Not found");
  s.connected = integration.mcpConfigured ? TagLook{QStringLiteral("Connected"), Tone::published}
                                          : TagLook{QStringLiteral("Not connected"), Tone::neutral};
  if (!setup.skillsDirs(integration.agent).empty()) {
    s.skills = integration.skillsInstalled
                   ? TagLook{QStringLiteral("Skills installed"), Tone::published}
                   : TagLook{QStringLiteral("No skills"), Tone::neutral};
  }
  // A location problem leaves command, snippet and addTo all unset, and the same condition
  // disables the button below. Otherwise an agent gets either a command or a snippet with its
  // target file, never both.
  if (!setup.locationProblem()) {
    if (auto command = setup.command(integration.agent)) {
      s.command = qs(*command);
    } else {
      s.snippet = qs(setup.configSnippet(integration.agent));
      s.addTo = QStringLiteral("Add this to ") + qs(setup.configFile(integration.agent).string());
    }
  }
  s.button = integration.mcpConfigured ? QStringLiteral("Reinstall\u2026")
                                       : QStringLiteral("Set Up for Me\u2026");
  s.buttonEnabled = !setup.locationProblem();
  return s;
}

QString setUpToast(AgentKind kind) {
  return qs(AgentSetup::displayName(kind)) +
         QStringLiteral(" is set up. Restart it to load Larkwell.");
}

QString confirmationTitle(const AgentSetup::InstallPlan& plan) {
  return QStringLiteral("Set up ") + qs(AgentSetup::displayName(plan.agent)) + QStringLiteral("?");
}

// An empty plan summary is taken to mean that nothing would change.
QString confirmationSummary(const AgentSetup::InstallPlan& plan) {
  const std::string summary = plan.summary();
  if (summary.empty()) return QStringLiteral("Nothing to change: it is already set up.");
  return qs(summary);
}

// Either kind of work is enough, so a plan that only copies skills still counts.
bool canWriteFiles(const AgentSetup::InstallPlan& plan) {
  return !plan.changes.empty() || !plan.skillCopies.empty();
}

}  // namespace AgentRules

// ---- UpdateRules ----

namespace UpdateRules {

// Only the available state uses the version; value_or avoids reading an unset optional when none
// was given.
QString statusWord(const UpdateComponentStatus& component) {
  switch (component.state) {
    case UpdateState::upToDate:
      return QStringLiteral("Up to date");
    case UpdateState::checking:
      return QStringLiteral("Checking\u2026");
    case UpdateState::available:
      return QStringLiteral("Version ") + qs(component.available.value_or("")) +
             QStringLiteral(" available");
    case UpdateState::downloading:
      return QStringLiteral("Downloading\u2026");
    case UpdateState::readyToInstall:
      return QStringLiteral("Ready to install");
    case UpdateState::installing:
      return QStringLiteral("Installing\u2026");
    case UpdateState::blocked:
      return QStringLiteral("Waiting for a running operation");
    case UpdateState::unavailable:
      return QStringLiteral("Not available in this build");
    case UpdateState::failed:
      return QStringLiteral("Check failed");
  }
  return {};
}

// App and adapters are checked separately, so one of them can show the button while the other is
// busy or failed.
bool installShown(const UpdateStatus& status) {
  auto offers = [](UpdateState s) {
    return s == UpdateState::available || s == UpdateState::readyToInstall;
  };
  return offers(status.app.state) || offers(status.adapters.state);
}

// Absent preferences count as on.
bool automaticChecksOn(const std::optional<AppPreferences>& preferences) {
  return !preferences || preferences->automaticUpdateChecks;
}

}  // namespace UpdateRules

// ---- PrivacyRules ----

namespace PrivacyRules {

// The stored field is an opt-out, so the toggle shows its opposite, and absent preferences read as
// sharing on. shareUsage applies the same inversion when writing; the two have to change together.
bool shareUsageOn(const std::optional<AppPreferences>& preferences) {
  return !preferences || !preferences->analyticsOptOut;
}

// Unlike shareUsageOn, this reads as off while there are no preferences.
bool askBeforeOn(const std::optional<AppPreferences>& preferences) {
  return preferences && preferences->askBeforeFeedback;
}

bool internalShown(const std::optional<AppPreferences>& preferences) {
  return preferences && preferences->internalInstall;
}

// Fields left unset are not part of the update, so flipping one toggle does not write the others.
PreferencesUpdateParams shareUsage(bool on) {
  PreferencesUpdateParams p;
  p.analyticsOptOut = !on;
  return p;
}

PreferencesUpdateParams askBefore(bool on) {
  PreferencesUpdateParams p;
  p.askBeforeFeedback = on;
  return p;
}

PreferencesUpdateParams automaticChecks(bool on) {
  PreferencesUpdateParams p;
  p.automaticUpdateChecks = on;
  return p;
}

}  // namespace PrivacyRules

}  // namespace larkwell
