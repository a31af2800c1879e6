#pragma once
// What the accounts views do, apart from drawing: the connection guide's
// add and sign-in, the first-run checklist's finish, and the developer-app
// section's calls with the authorisation in progress. Each action goes to the
// core service through the model's runners (or, where the guide needs the
// answer at once, directly on the main thread) and passes the user as the
// acting party. Main thread only, except the work handed to the runners.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/accounts/account_rules.h"
#include "core/contract/developer_app.h"
#include "core/contract/developer_app_params.h"

namespace larkwell {

class AppModel;
class CoreService;
class UserDefaults;

// Records one first-run analytics event ("onboarding_step" with its "step"
// and "action"). The application's goes to the runtime's analytics client and
// does nothing without a runtime; tests record.
using StepRecorder = std::function<void(const std::string& step, const std::string& action)>;
StepRecorder analyticsSteps(AppModel& model);

// Opens an authorisation page in the browser; false when refused.
using PageOpener = std::function<bool(const std::string& address)>;

// ---- The connection guide ----

// The state of one connection guide: its page, the typed handle, the account
// it added, the last add's error, and whether the product's TikTok app is
// available.
class GuideFlow {
 public:
  GuideFlow(AppModel& model, Network network, bool hasBack, StepRecorder steps);

  Network network() const { return network_; }
  int step() const { return step_; }
  const std::string& handle() const { return handle_; }
  void setHandle(std::string handle) { handle_ = std::move(handle); }
  const std::optional<std::string>& accountId() const { return accountId_; }
  const std::optional<std::string>& error() const { return error_; }
  bool tiktokApp() const { return tiktokApp_; }
  void setTiktokApp(bool available) { tiktokApp_ = available; }
  // The added account as the model holds it now.
  std::optional<Account> account() const;

  bool canSignIn() const;
  Guide::Footer footer() const;
  void proceed();
  void back();
  // Adds the typed account through the service on this thread; on success
  // reloads the model's accounts, records the event and, for a network that
  // signs in through the browser alone, asks for the sign-in window.
  void add();
  // Records the event and asks the engine for the account's sign-in window.
  void requestSignIn(const std::string& accountId);

 private:
  AppModel& model_;
  Network network_;
  bool hasBack_;
  StepRecorder steps_;
  int step_ = 0;
  std::string handle_;
  std::optional<std::string> accountId_;
  std::optional<std::string> error_;
  bool tiktokApp_ = false;
};

// ---- The first-run checklist ----

// Ends the checklist: sets the done flag, records "first_draft" as
// "completed" when the model has posts and "skipped" otherwise.
void finishOnboarding(AppModel& model, UserDefaults& defaults, const StepRecorder& steps);

// ---- The developer-app section ----

// The authorisation started last and not finished yet, and the address the
// person pasted. Tells `changed` only of real changes.
class ConnectionState {
 public:
  const std::optional<ApiConnectStart>& flow() const { return flow_; }
  const std::string& pasted() const { return pasted_; }
  void setFlow(std::optional<ApiConnectStart> flow);
  void setPasted(std::string pasted);
  // Whether the paste rows show: a flow whose redirect nothing here receives.
  bool pasteRows() const { return flow_ && !flow_->listening; }
  std::function<void()> changed;

 private:
  std::optional<ApiConnectStart> flow_;
  std::string pasted_;
};

// The service calls the developer-app section makes, so a test can record
// their order and answers; ServiceCalls makes them on the core service.
class DeveloperAppCalls {
 public:
  virtual ~DeveloperAppCalls() = default;
  virtual void useLarkwellApp(const std::string& accountId, bool on) = 0;
  virtual ApiConnectStart connect(const std::string& accountId) = 0;
  virtual void finish(const AccountsApiFinishParams& params) = 0;
};

class ServiceCalls final : public DeveloperAppCalls {
 public:
  explicit ServiceCalls(CoreService& service) : service_(service) {}
  void useLarkwellApp(const std::string& accountId, bool on) override;
  ApiConnectStart connect(const std::string& accountId) override;
  void finish(const AccountsApiFinishParams& params) override;

 private:
  CoreService& service_;
};

// The authorisation's calls, in order, off the main thread: the switch to the
// product's TikTok app when asked, the start (whose answer goes to
// `started`), and, when the engine itself receives the redirect, the wait for
// it of `listenSeconds`, after which `finished` runs.
void runConnect(DeveloperAppCalls& calls, const std::string& accountId, bool switchToLarkwellApp,
                int64_t listenSeconds, const std::function<void(const ApiConnectStart&)>& started,
                const std::function<void()>& finished);
// The finish of a pasted address: the address as typed and a 60-second wait.
AccountsApiFinishParams pastedFinish(const std::string& accountId, const ApiConnectStart& flow,
                                     const std::string& pasted);

class DeveloperAppActions {
 public:
  static constexpr int64_t kListenSeconds = 900;

  DeveloperAppActions(AppModel& model, std::shared_ptr<ConnectionState> state, PageOpener open);

  // Starts an authorisation; `tiktokApp`: the product's TikTok app rows show.
  void connect(const Account& account, bool tiktokApp);
  // Finishes the shown flow with the pasted address.
  void finish(const std::string& accountId);
  void check(const std::string& accountId);
  void disconnect(const std::string& accountId);
  void useLarkwellApp(const std::string& accountId, bool on);
  void setEnabled(const std::string& accountId, bool on);
  void setAuth(const std::string& accountId, ApiAuthKind auth);
  // Stores the identifier and, when one was typed, the secret. The secret is
  // taken out of `secret` (left empty) before any work starts.
  void save(const std::string& accountId, const std::string& clientId, std::string& secret);
  // Picks the Page (nothing for none or the stored one), then checks live.
  void setPage(const Account& account, const std::optional<std::string>& pageId);
  void acknowledgePrice(const std::string& accountId);

  // The wait for a redirect the engine receives itself; tests shorten it.
  int64_t listenSeconds = kListenSeconds;

 private:
  // Runs `work` through the model's synchronous runner, then reloads the
  // accounts once it has run.
  void performThenReload(const std::string& accountId, std::optional<std::string> success,
                         std::function<void(CoreService&)> work);

  AppModel& model_;
  std::shared_ptr<ConnectionState> state_;
  PageOpener open_;
};

}  // namespace larkwell
