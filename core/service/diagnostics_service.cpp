// The diagnostics bundle: what troubleshooting needs (versions, the engine's
// state, the accounts reduced to network and status, the health checks, the
// recent agent calls and audit operations) with every free text scrubbed, and
// the in-memory log of agent calls it reports.

#include <map>
#include <regex>

#include "core/contract/host_platform.h"
#include "core/foundation/no_destructor.h"
#include "core/foundation/redactor.h"
#include "core/rules/planner.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

constexpr int64_t kDiagnosticOperations = 40;
// These limits are handed to the redactor per kind of text. A detail of 250 characters comes out
// as its first 200 followed by an ellipsis.
constexpr size_t kEngineTextMax = 200;
constexpr size_t kBrowserTextMax = 60;
constexpr size_t kCheckTextMax = 300;
constexpr std::string_view kEngineNotAttached = "The engine is not attached.";
// Audit actions whose detail troubleshooting needs; every other detail is left out.
constexpr std::string_view kKeptDetailPrefixes[] = {
    "publish.", "schedule.", "account.", "engine.", "accounts.checkSession", "accounts.resume"};

// Matches on the start of the action, so the dot in a prefix matters: "account.removed" is kept
// through "account.", but "accounts.apiConfigure" is not, because an "s" stands where the dot
// should be.
bool keepsDetail(std::string_view action) {
  for (std::string_view prefix : kKeptDetailPrefixes)
    if (action.starts_with(prefix)) return true;
  return false;
}

}  // namespace

// Reads the accounts in their usual order and works out methods afresh from the adapters the
// engine reports now. Without an engine the adapter list is empty, and the planner decides from
// that.
std::vector<Account> SystemArea::systemAccounts() {
  std::vector<Account> accounts = db_.read(
      [](const ReadTx& tx) { return Docs::fetchAll<Account>(tx, {.orderBy = kAccountsOrder}); });
  const auto engine = this->engine();
  const std::vector<AdapterInfo> adapters =
      engine ? engine->adapters() : std::vector<AdapterInfo>{};
  for (Account& a : accounts) a.methods = Planner::methodStates(a.network, adapters);
  return accounts;
}

void SystemArea::recordAgentCall(std::string_view method, std::string outcome, int64_t durationMs,
                                 std::optional<int64_t> errorCode) {
  recentCalls_.record(method, std::move(outcome), durationMs, errorCode, clock_.now());
}

// Collects the engine's state, the accounts and the operations first, then copies over a reduced
// and scrubbed form. Leaving checks out makes the bundle run them itself, while an empty list
// means there are none to report.
Diagnostics CoreService::diagnosticsBuild(std::optional<std::vector<DoctorCheck>> checks) {
  const std::optional<std::string> home = homeFolder();
  const auto scrub = [&](std::string_view text, size_t max) {
    return Redactor::redact(text, home, max);
  };

  EngineHealth health;
  if (const auto engine = this->engine()) {
    health = engine->health();
  } else {
    health.state = EngineState::stopped;
    health.restarts = 0;
    health.lastError = std::string(kEngineNotAttached);
  }

  std::vector<Account> accounts;
  // The bundle is wanted most when something is broken, so a failed read costs its own section and
  // not the whole report.
  try {
    accounts = system_.systemAccounts();
  } catch (const std::exception&) {
    // An unreadable account list reports no accounts.
  }
  // Lets an operation name its network in place of the account id.
  std::map<std::string, Network> networkOf;
  for (const Account& a : accounts) networkOf.emplace(a.id, a.network);

  std::vector<Operation> operations;
  try {
    operations = db_.read([](const ReadTx& tx) {
      return Docs::fetchAll<Operation>(tx, {.orderBy = "at DESC", .limit = kDiagnosticOperations});
    });
  } catch (const std::exception&) {
    // An unreadable audit log reports no operations.
  }

  Diagnostics d;
  for (const Operation& op : operations) {
    DiagnosticOperation out;
    out.at = op.at;
    out.action = op.action;
    out.method = op.method;
    out.outcome = op.outcome;
    if (op.accountId) {
      // An operation can outlive its account. The id is then not in the map and the network stays
      // unset, but the operation is still reported.
      if (const auto it = networkOf.find(*op.accountId); it != networkOf.end())
        out.network = it->second;
    }
    if (keepsDetail(op.action)) out.detail = scrub(op.detail, kEngineTextMax);
    d.recentOperations.push_back(std::move(out));
  }

  // false keeps the checks from contacting the product server.
  if (!checks) checks = doctorChecksList(false);

  d.generatedAt = clock_.now();
  d.appVersion = options_.appVersion;
  d.os = currentOperatingSystemText();
  d.arch = std::string(machineArch());
  d.engineState = health.state;
  d.engineRestarts = health.restarts;
  d.engineVersion = health.version;
  d.adaptersVersion = health.adaptersVersion;
  if (health.lastError) d.engineError = scrub(*health.lastError, kEngineTextMax);
  if (health.browser) d.browser = scrub(*health.browser, kBrowserTextMax);

  for (const Account& a : accounts) {
    // Copies just network, status and available methods, so neither the handle nor the id of an
    // account enters this list.
    DiagnosticAccount out;
    out.network = a.network;
    out.status = a.status;
    for (const MethodState& m : a.methods)
      if (m.available) out.methodsAvailable.push_back(m.method);
    d.accounts.push_back(std::move(out));
  }

  // Account identifiers are the one personal trace the redactor does not know.
  static const NoDestructor<std::regex> accountId(R"(\bacc_[A-Za-z0-9]+)");
  const auto scrubCheckText = [&](std::string_view text) {
    // Redaction and shortening come first, then the identifiers are replaced, so the final length
    // can differ from the limit.
    return std::regex_replace(scrub(text, kCheckTextMax), *accountId, "<account>");
  };
  // Works on a copy of each check. Its id, detail, fix lines and tellUser are scrubbed; title,
  // status and needsUser pass through as they are.
  for (DoctorCheck c : *checks) {
    c.id = scrubCheckText(c.id);
    c.detail = scrubCheckText(c.detail);
    for (std::string& line : c.fix) line = scrubCheckText(line);
    if (c.tellUser) c.tellUser = scrubCheckText(*c.tellUser);
    d.checks.push_back(std::move(c));
  }

  d.recentToolCalls = system_.recentCalls_.callsForDiagnostics(home);
  return d;
}

}  // namespace larkwell
