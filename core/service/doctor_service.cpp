// The doctor: an ordered list of health checks over everything that can stop
// posts from going out, each with what was found, the steps that fix it and
// whether the user must act, wrapped in a report with a verdict and a summary.
// The checks only read.

#include <fmt/format.h>

#include "core/contract/host_platform.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell {

namespace {

constexpr std::string_view kBrowserDownload = "https://www.google.com/chrome/";

// Leaves needsUser and tellUser untouched; a check that has to involve the user passes through
// needsUser() afterwards. A check built without `fix` carries an empty list of steps.
DoctorCheck makeCheck(std::string id, std::string title, DoctorCheckStatus status,
                      std::string detail, std::vector<std::string> fix = {}) {
  DoctorCheck c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.status = status;
  c.detail = std::move(detail);
  c.fix = std::move(fix);
  return c;
}

// Sets the flag and its message in one place, so a check built here that needs the user also says
// what to tell them.
void needsUser(DoctorCheck& check, std::string tellUser) {
  check.needsUser = true;
  check.tellUser = std::move(tellUser);
}

// Turns the engine's health into one check. A missing health means that no engine is attached.
DoctorCheck engineCheck(const std::optional<EngineHealth>& health) {
  const std::string id = "engine";
  const std::string title = "Browser engine";
  // A missing health counts as stopped. The running case may therefore dereference `health`
  // without a test, because that state can only have come from a present value.
  const EngineState state = health ? health->state : EngineState::stopped;
  switch (state) {
    case EngineState::running: {
      const int64_t restarts = health->restarts;
      std::string detail = "Running " + health->version.value_or("");
      if (restarts >= 1) detail += fmt::format(", restarted {} time(s)", restarts);
      detail += ".";
      // One or two restarts are mentioned in the detail but still pass; from the third on the
      // check warns. With version 1.4.0, 2 restarts pass as "Running 1.4.0, restarted 2 time(s)."
      // and 3 give the same wording as a warning with a step to take.
      if (restarts < 3) return makeCheck(id, title, DoctorCheckStatus::pass, detail);
      // The doubled braces are fmt escapes and come out single. Steps written as plain strings,
      // such as those in updateCheck(), use single braces because they never go through
      // fmt::format.
      return makeCheck(
          id, title, DoctorCheckStatus::warn, detail,
          {fmt::format("send_feedback {{kind: \"bug\", message: \"engine restarted {} times\"}}",
                       restarts)});
    }
    case EngineState::starting:
    case EngineState::restarting:
      return makeCheck(id, title, DoctorCheckStatus::warn,
                       fmt::format("The engine is {}.",
                                   state == EngineState::starting ? "starting" : "restarting"),
                       {"Wait 15 seconds, then call doctor again."});
    // Both states leave the switch for the shared failure below, which prefers the engine's own
    // last error and falls back to a fixed sentence.
    case EngineState::stopped:
    case EngineState::failed:
      break;
  }
  DoctorCheck c =
      makeCheck(id, title, DoctorCheckStatus::fail,
                health && health->lastError ? *health->lastError : "The engine is not running.",
                {"Ask the user to quit Larkwell (Ctrl-Q) and open it again.", "Call doctor again.",
                 "If it still fails: send_feedback {kind: \"bug\"} with this check."});
  needsUser(c, "Please quit Larkwell and open it again; its browser engine is not running.");
  return c;
}

// Takes a health by reference, not an optional: the caller asks only once the engine is known to
// be running.
DoctorCheck browserCheck(const EngineHealth& health) {
  if (health.browser)
    return makeCheck("browser", "Browser", DoctorCheckStatus::pass,
                     "Using " + *health.browser + " with a separate profile per account.");
  DoctorCheck c =
      makeCheck("browser", "Browser", DoctorCheckStatus::fail,
                "No Chrome, Brave, Edge, Arc or Chromium was found.",
                {fmt::format("Ask the user to install Google Chrome from {}.", kBrowserDownload),
                 "Then ask them to reopen Larkwell and call doctor."});
  needsUser(
      c,
      "Larkwell needs Google Chrome (or Brave, Edge, Arc, Chromium) installed. Please install "
      "one.");
  return c;
}

// The default covers every network other than X and TikTok, so Instagram, for one, gets the Meta
// guide. A network with a guide of its own needs a case here.
std::string developerAppSkill(Network network) {
  switch (network) {
    case Network::x:
      return "skill://larkwell/connect-x-developer-app/SKILL.md";
    case Network::tiktok:
      return "skill://larkwell/connect-tiktok-developer-app/SKILL.md";
    default:
      return "skill://larkwell/connect-meta-developer-app/SKILL.md";
  }
}

// Judges an account by one of two routes. With a developer app enabled, the first block returns in
// both of its outcomes and the sign-in switch below is never reached; the remaining accounts are
// judged by their status alone.
DoctorCheck accountCheck(const Account& account) {
  const std::string network = NetworkCatalog::displayName(account.network);
  const std::string id = "account:" + account.id;
  const std::string title = network + " account";
  if (developerAppEnabled(account)) {
    // Relies on developerAppEnabled() being true only for an account whose `api` is set.
    const AccountApi& api = *account.api;
    // An app that has not been checked yet counts as ready, but a recorded check must have ended
    // ok. The name shown is the authorised handle, or the account's own handle when there is none.
    if (account.status == AccountStatus::connected &&
        (!api.lastCheck || api.lastCheck->outcome == OutcomeClass::ok))
      return makeCheck(
          id, title, DoctorCheckStatus::pass,
          "Developer app connected as @" + api.authorizedHandle.value_or(account.handle) + ".");
    // Picks the wording only; the status is warn either way. An absent check or an absent billing
    // flag reads as not out of credits.
    const bool outOfCredits = api.lastCheck && api.lastCheck->billing.value_or(false);
    DoctorCheck c =
        makeCheck(id, title, DoctorCheckStatus::warn,
                  outOfCredits ? "The developer account is out of credits."
                               : "The developer app is not ready.",
                  {fmt::format("accounts_api_check {{accountId: \"{}\"}}", account.id),
                   "Follow " + developerAppSkill(account.network) + " from the step it names."});
    needsUser(c, "Finish connecting your " + NetworkCatalog::apiConnectionName(account) + " in " +
                     NetworkCatalog::apiSettingsPlace(account) + ".");
    return c;
  }
  switch (account.status) {
    case AccountStatus::connected:
      return makeCheck(id, title, DoctorCheckStatus::pass, "Signed in.");
    // Info counts neither as failed nor as warned, so a session still being checked changes
    // neither the verdict nor the summary.
    case AccountStatus::signingIn:
    case AccountStatus::checking:
      return makeCheck(id, title, DoctorCheckStatus::info, "Checking the session.");
    // The one account state that fails, and so makes the whole report not ok. The first step tells
    // the caller to stop, since only the user can clear the security check.
    case AccountStatus::needsYou: {
      DoctorCheck c = makeCheck(
          id, title, DoctorCheckStatus::fail,
          account.statusDetail.value_or("The network asked for a security check."),
          {"Do not retry and do not use another method.",
           "Ask the user to resolve it in the browser window (Settings > Accounts > Open Browser "
           "Window), then press Resume."});
      needsUser(c, "Your " + network +
                       " account needs you: the network showed a security check. Open it from "
                       "Settings > Accounts, resolve it, then press Resume.");
      return c;
    }
    case AccountStatus::notConnected:
      break;
  }
  // A signed-out account only warns: it is named in the summary but leaves the report ok.
  DoctorCheck c =
      makeCheck(id, title, DoctorCheckStatus::warn, "Not signed in.",
                {fmt::format("accounts_request_sign_in {{accountId: \"{}\"}}", account.id),
                 "The user signs in in the window that opens; then call doctor again."});
  needsUser(c, "Sign in to your " + network + " account in the window Larkwell opens.");
  return c;
}

// Shared by the app and the adapters, hence the id and title as parameters. Each branch returns,
// so the two strings are moved at most once.
DoctorCheck updateCheck(const UpdateComponentStatus& status, std::string id, std::string title) {
  switch (status.state) {
    case UpdateState::available:
    case UpdateState::readyToInstall:
      return makeCheck(std::move(id), std::move(title), DoctorCheckStatus::warn,
                       fmt::format("Version {} is available (running {}).",
                                   status.available.value_or("?"), status.current),
                       {"update_status {install: true}"});
    case UpdateState::failed:
      return makeCheck(std::move(id), std::move(title), DoctorCheckStatus::warn,
                       status.detail.value_or("The last update check failed."),
                       {"update_status {check: true}"});
    // Every state not named above passes, with the component's own detail taking the place of the
    // "Up to date" text when it has one.
    default:
      return makeCheck(std::move(id), std::move(title), DoctorCheckStatus::pass,
                       status.detail.value_or("Up to date (" + status.current + ")."));
  }
}

}  // namespace

// The order of the pushes is the order in the report and, within failed and warned, in the
// summary. `network` decides whether the server is probed; when false, there is no "network" entry
// at all.
std::vector<DoctorCheck> SystemArea::doctorChecksList(bool network) {
  std::vector<DoctorCheck> checks;
  checks.push_back(makeCheck(
      "app", "Larkwell app", DoctorCheckStatus::pass,
      "Version " + options_.appVersion + " is running on " + currentOperatingSystemText() + "."));

  std::optional<EngineHealth> health;
  // Health is read once, so the engine check and the browser check judge the same moment.
  if (const auto engine = this->engine()) health = engine->health();
  checks.push_back(engineCheck(health));
  // Without a running engine the browser entry is left out rather than failed, so a stopped engine
  // is not reported twice.
  if (health && health->state == EngineState::running) checks.push_back(browserCheck(*health));

  const std::vector<Account> accounts = systemAccounts();
  // Stands in for the loop below, which adds nothing when the list is empty.
  if (accounts.empty()) {
    DoctorCheck c = makeCheck("accounts", "Accounts", DoctorCheckStatus::warn, "No accounts yet.",
                              {"Read skill://larkwell/connect-an-account/SKILL.md.",
                               "Ask the user to add an account in Settings > Accounts."});
    needsUser(c, "Add the social accounts you post from in Larkwell > Settings > Accounts.");
    checks.push_back(std::move(c));
  }
  for (const Account& account : accounts) checks.push_back(accountCheck(account));

  if (network) {
    // An unreachable server only warns, so being offline does not by itself make the report not
    // ok.
    if (serverReachable()) {
      checks.push_back(makeCheck("network", "Connection", DoctorCheckStatus::pass,
                                 "The Larkwell server answers."));
    } else {
      checks.push_back(makeCheck(
          "network", "Connection", DoctorCheckStatus::warn,
          "The Larkwell server could not be reached. Feedback waits until the computer is online; "
          "publishing works without the server.",
          {"Ask the user to check the internet connection.", "Call doctor again later."}));
    }
  }

  const UpdateStatus updates = service_.updateStatus({});
  checks.push_back(updateCheck(updates.app, "updates:app", "App updates"));
  checks.push_back(updateCheck(updates.adapters, "updates:adapters", "Network adapters"));

  // The entry exists only while reports are queued, and as info it stays out of the summary.
  if (const int64_t queued = feedback_.outboxCount(); queued >= 1)
    checks.push_back(makeCheck("feedback", "Feedback", DoctorCheckStatus::info,
                               fmt::format("{} report(s) wait for the connection.", queued)));
  return checks;
}

// Derives verdict and summary from the full list of checks, server probe included.
DoctorReport CoreService::doctor() {
  DoctorReport report;
  report.checks = doctorChecksList(true);
  std::vector<std::string> failed;
  std::vector<std::string> warned;
  for (const DoctorCheck& c : report.checks) {
    if (c.status == DoctorCheckStatus::fail) failed.push_back(c.title);
    if (c.status == DoctorCheckStatus::warn) warned.push_back(c.title);
  }
  if (failed.empty() && warned.empty()) {
    report.summary = "Everything checks out.";
  } else {
    // Failed titles come before warned ones. One failure and two warnings give "1 failed, 2 to
    // look at: Browser engine, X account, App updates."
    std::vector<std::string> titles = failed;
    titles.insert(titles.end(), warned.begin(), warned.end());
    report.summary = fmt::format("{} failed, {} to look at: {}.", failed.size(), warned.size(),
                                 fmt::join(titles, ", "));
  }
  // Warnings are listed in the summary but do not count against the verdict.
  report.ok = failed.empty();
  report.versions.app = options_.appVersion;
  // With no engine attached, both versions stay unset. This health is read after the checks ran,
  // so it may be newer than the one they judged.
  if (const auto engine = this->engine()) {
    const EngineHealth health = engine->health();
    report.versions.engine = health.version;
    report.versions.adapters = health.adaptersVersion;
  }
  report.versions.os = currentOperatingSystemText();
  report.generatedAt = clock_.now();
  report.feedbackHint = std::string(SystemArea::kFeedbackHint);
  return report;
}

// Sends one real request and looks only at whether it throws; the answer is discarded. With no
// server set it returns false without sending anything.
bool SystemArea::serverReachable() {
  const ServiceShared::SystemSettings settings = shared_.settings();
  if (!settings.server) return false;
  // The adapter feed is the lightest request the server answers with success.
  AdapterFeedRequest probe;
  probe.deviceId = settings.deviceId.value_or("");
  probe.appVersion = options_.appVersion;
  probe.adaptersVersion = "built-in";
  try {
    settings.server->adapterFeed(probe);
    // Reached only when the call did not throw. Any std::exception, whatever its cause, ends as
    // false, so the caller gets a warning instead of an error.
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace larkwell
