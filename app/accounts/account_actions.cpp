/*
 * Turns what a person does in the accounts views into core service calls and brings the results
 * back to the model. GuideFlow adds an account synchronously, then leaves the sign-in to the
 * model's runner. DeveloperAppActions hands its work to the model's runners and posts what must
 * change afterwards through the main-thread poster. The authorisation in progress lives in a
 * shared ConnectionState: connect stores the started flow there, and finish does nothing until
 * both that flow and a pasted address are present. Work can outlive the call that started it, so
 * the closures copy their ids and hold the state weakly.
 */
#include "app/accounts/account_actions.h"

#include <utility>

#include "app/accounts/network_guide.h"
#include "app/model/app_model.h"
#include "core/analytics/analytics_client.h"
#include "core/service/core_service.h"

namespace larkwell {

namespace {

// The model's accounts from the service; the current list stays when the
// read fails.
void reloadAccounts(AppModel& model) {
  if (!model.runtime()) return;
  try {
    // The read comes before setAccounts, so an exception leaves the model untouched.
    model.setAccounts(model.runtime()->service()->accountsList().items);
  } catch (const std::exception&) {
  }
}

}  // namespace

// The recorder keeps a reference to the model, so it must not outlive it. The runtime is looked up
// on each call, so a recorder made before the runtime exists starts recording once there is one.
StepRecorder analyticsSteps(AppModel& model) {
  return [&model](const std::string& step, const std::string& action) {
    if (!model.runtime()) return;
    model.runtime()->analytics()->capture(AnalyticsEvent::onboardingStep,
                                          {{"step", step}, {"action", action}});
  };
}

// ---- GuideFlow ----

GuideFlow::GuideFlow(AppModel& model, Network network, bool hasBack, StepRecorder steps)
    : model_(model), network_(network), hasBack_(hasBack), steps_(std::move(steps)) {}

// Looks the account up by id on each call instead of keeping a copy, so a status that changes
// during sign-in shows in the guide.
std::optional<Account> GuideFlow::account() const {
  if (!accountId_) return std::nullopt;
  return model_.account(*accountId_);
}

bool GuideFlow::canSignIn() const {
  return larkwell::canSignIn(model_, network_);
}

// Gathers the facts anew on each call and leaves the choice of buttons to Guide::footer, which
// knows nothing of the model.
Guide::Footer GuideFlow::footer() const {
  Guide::FooterFacts facts;
  facts.network = network_;
  facts.step = step_;
  facts.hasBack = hasBack_;
  facts.added = accountId_.has_value();
  // The status stays unset when the model does not hold the added account, and Guide::footer
  // treats that apart from "not connected".
  if (const auto a = account()) facts.status = a->status;
  facts.canSignIn = canSignIn();
  facts.handleEmpty = Guide::trimmedHandle(handle_).empty();
  facts.busy = accountId_ && model_.pendingIds().contains(*accountId_);
  facts.engineRunning = model_.engineHealth().state == EngineState::running;
  return Guide::footer(facts);
}

void GuideFlow::proceed() {
  // Pages count from 0, so the last one is kPages - 1 and a further call there changes nothing.
  if (step_ < Guide::kPages - 1) ++step_;
}

void GuideFlow::back() {
  // Once an account has been added there is no way back to the earlier pages. Guide::footer hides
  // the button under the same condition, so keep the two in step.
  if (step_ > 0 && !accountId_) --step_;
}

void GuideFlow::add() {
  if (!model_.runtime()) return;
  // Cleared before the call, so that an earlier failure does not stay on show beside a new try.
  error_.reset();
  Account added;
  try {
    // The service trims and normalises the handle itself.
    added =
        model_.runtime()->service()->accountsAdd(AccountsAddParams{network_, handle_}, Actor::user);
  } catch (const std::exception& e) {
    // Leaves before accountId_ is set: the guide still counts as "not added", and the typed handle
    // stays for another try.
    error_ = e.what();
    return;
  }
  // Brings the new account into the model, where account() and footer() look for it by id.
  reloadAccounts(model_);
  accountId_ = added.id;
  if (steps_) steps_("add_account", "completed");
  // Where posting goes through a developer app the browser sign-in is optional, so the window is
  // left to the footer's button. The label "Add and Open Sign-in Window" in Guide::footer depends
  // on the same two conditions.
  if (canSignIn() && !NetworkGuide::postsViaDeveloperApp(network_)) requestSignIn(added.id);
}

void GuideFlow::requestSignIn(const std::string& accountId) {
  // Recorded when the window is asked for, before the work runs, so the event says nothing about
  // whether the sign-in succeeds.
  if (model_.runtime() && steps_) steps_("sign_in", "shown");
  model_.performAsync({accountId}, std::nullopt, [accountId](CoreService& service) {
    service.accountsRequestSignIn(AccountsRequestSignInParams{accountId}, Actor::user);
  });
}

// ---- Checklist ----

void finishOnboarding(AppModel& model, UserDefaults& defaults, const StepRecorder& steps) {
  // The flag is set first and without conditions: the checklist ends even when there is no runtime
  // or recorder to take the event.
  defaults.setFlag(std::string(AppModel::kOnboardingDoneKey), true);
  if (model.runtime() && steps)
    steps("first_draft", model.posts().empty() ? "skipped" : "completed");
}

// ---- Connection ----

void ConnectionState::setFlow(std::optional<ApiConnectStart> flow) {
  if (flow == flow_) return;
  flow_ = std::move(flow);
  // Runs after the new value is stored, so a listener that reads flow() sees it. Clearing an
  // already empty flow stops at the comparison above and tells nobody.
  if (changed) changed();
}

void ConnectionState::setPasted(std::string pasted) {
  if (pasted == pasted_) return;
  pasted_ = std::move(pasted);
  if (changed) changed();
}

void ServiceCalls::useLarkwellApp(const std::string& accountId, bool on) {
  service_.accountsApiUseLarkwellApp(AccountsApiUseLarkwellAppParams{accountId, on}, Actor::user);
}

ApiConnectStart ServiceCalls::connect(const std::string& accountId) {
  return service_.accountsApiConnect(AccountsApiConnectParams{accountId}, Actor::user);
}

void ServiceCalls::finish(const AccountsApiFinishParams& params) {
  service_.accountsApiFinish(params, Actor::user);
}

// An exception from one call ends the sequence and goes to the caller: a failed switch starts no
// authorisation, and a failed wait does not run `finished`.
void runConnect(DeveloperAppCalls& calls, const std::string& accountId, bool switchToLarkwellApp,
                int64_t listenSeconds, const std::function<void(const ApiConnectStart&)>& started,
                const std::function<void()>& finished) {
  if (switchToLarkwellApp) calls.useLarkwellApp(accountId, true);
  const ApiConnectStart start = calls.connect(accountId);
  if (started) started(start);
  // Without listening, the flow handed to `started` stays open, and the person completes it with a
  // pasted address through pastedFinish.
  if (!start.listening) return;
  AccountsApiFinishParams params;
  params.accountId = accountId;
  params.flowId = start.flowId;
  params.timeoutSeconds = listenSeconds;
  calls.finish(params);
  if (finished) finished();
}

// The flow id ties the pasted address to the authorisation that was started, so `flow` must be the
// one the address came from.
AccountsApiFinishParams pastedFinish(const std::string& accountId, const ApiConnectStart& flow,
                                     const std::string& pasted) {
  AccountsApiFinishParams params;
  params.accountId = accountId;
  params.flowId = flow.flowId;
  params.pastedRedirect = pasted;
  params.timeoutSeconds = 60;
  return params;
}

DeveloperAppActions::DeveloperAppActions(AppModel& model, std::shared_ptr<ConnectionState> state,
                                         PageOpener open)
    : model_(model), state_(std::move(state)), open_(std::move(open)) {}

void DeveloperAppActions::connect(const Account& account, bool tiktokApp) {
  const std::string id = account.id;
  // The switch is needed when the account has no API settings yet or they do not have the broker
  // on. An account already using it skips that call.
  const bool mustSwitch = tiktokApp && !(account.api && account.api->broker);
  // The work runs on the model's workers (the listening wait may take
  // minutes); each change of the connection goes back to the main thread.
  const auto onMain = model_.mainPoster();
  // Held weakly because the wait can last 900 seconds by default. If the section has gone by then,
  // lock() gives null and the answer is dropped.
  std::weak_ptr<ConnectionState> state = state_;
  PageOpener open = open_;
  // Copied to a local, like the opener above, because naming a member inside the [=] lambda would
  // capture `this`, and the work may outlive this object.
  const int64_t listen = listenSeconds;
  model_.performAsync({id}, std::nullopt, [=](CoreService& service) {
    ServiceCalls calls(service);
    runConnect(
        calls, id, mustSwitch, listen,
        [=](const ApiConnectStart& start) {
          // `start` is a reference into runConnect's frame. The inner [=] copies the value, so it
          // is still there when the main thread gets to it.
          onMain([=] {
            const auto s = state.lock();
            // With the section gone, the browser page is not opened either.
            if (!s) return;
            s->setFlow(start);
            // Text pasted for an earlier flow does not belong to this one.
            s->setPasted("");
            if (open) open(start.authorizeUrl);
          });
        },
        [=] {
          onMain([=] {
            // Reached once the wait has returned normally. If it throws, the flow stays in the
            // state.
            if (const auto s = state.lock()) s->setFlow(std::nullopt);
          });
        });
  });
}

void DeveloperAppActions::finish(const std::string& accountId) {
  if (!state_->flow() || state_->pasted().empty()) return;
  // Built here because the state belongs to the main thread. The worker gets its own copy, so
  // later typing does not alter a call under way.
  const AccountsApiFinishParams params = pastedFinish(accountId, *state_->flow(), state_->pasted());
  const auto onMain = model_.mainPoster();
  std::weak_ptr<ConnectionState> state = state_;
  model_.performAsync({accountId}, "Connected", [=](CoreService& service) {
    ServiceCalls(service).finish(params);
    onMain([=] {
      if (const auto s = state.lock()) s->setFlow(std::nullopt);
    });
  });
}

void DeveloperAppActions::check(const std::string& accountId) {
  model_.performAsync({accountId}, std::nullopt, [accountId](CoreService& service) {
    service.accountsApiCheck(AccountsApiCheckParams{accountId, true}, Actor::user);
  });
}

// Reloads after failure as well as success, since work that throws may already have changed
// something in the service.
void DeveloperAppActions::performThenReload(const std::string& accountId,
                                            std::optional<std::string> success,
                                            std::function<void(CoreService&)> work) {
  // The reload follows the work, so it reads the list the work changed.
  AppModel* const model = &model_;
  // Holds a plain pointer to the model, which must therefore outlive the posted reload. The list
  // is read on the main thread, not where the work runs.
  auto reload = [model, onMain = model_.mainPoster()] {
    onMain([model] { reloadAccounts(*model); });
  };
  model_.perform({accountId}, std::move(success), {},
                 [reload, work = std::move(work)](CoreService& service) {
                   try {
                     work(service);
                   } catch (...) {
                     reload();
                     // Rethrows the same exception, so the runner still learns that the work
                     // failed.
                     throw;
                   }
                   reload();
                 });
}

void DeveloperAppActions::disconnect(const std::string& accountId) {
  performThenReload(accountId, std::nullopt, [accountId](CoreService& service) {
    service.accountsApiDisconnect(AccountsApiDisconnectParams{accountId}, Actor::user);
  });
}

void DeveloperAppActions::useLarkwellApp(const std::string& accountId, bool on) {
  model_.performAsync({accountId}, std::nullopt, [accountId, on](CoreService& service) {
    ServiceCalls(service).useLarkwellApp(accountId, on);
  });
}

void DeveloperAppActions::setEnabled(const std::string& accountId, bool on) {
  performThenReload(accountId, std::nullopt, [accountId, on](CoreService& service) {
    // Fills in the id and the one setting being changed; the other fields keep their defaults.
    // setAuth and setPage do likewise.
    AccountsApiConfigureParams params;
    params.accountId = accountId;
    params.enabled = on;
    service.accountsApiConfigure(params, Actor::user);
  });
}

void DeveloperAppActions::setAuth(const std::string& accountId, ApiAuthKind auth) {
  performThenReload(accountId, std::nullopt, [accountId, auth](CoreService& service) {
    AccountsApiConfigureParams params;
    params.accountId = accountId;
    params.auth = auth;
    service.accountsApiConfigure(params, Actor::user);
  });
}

void DeveloperAppActions::save(const std::string& accountId, const std::string& clientId,
                               std::string& secret) {
  AccountsApiConfigureParams params;
  params.accountId = accountId;
  params.clientId = clientId;
  // Moves the secret into the parameters and empties the caller's string, even if the work then
  // fails, so a new try needs it typed again. With nothing typed, clientSecret stays unset.
  if (!secret.empty()) params.clientSecret = std::exchange(secret, std::string());
  performThenReload(accountId, "Saved", [params = std::move(params)](CoreService& service) {
    service.accountsApiConfigure(params, Actor::user);
  });
}

void DeveloperAppActions::setPage(const Account& account,
                                  const std::optional<std::string>& pageId) {
  if (!pageId) return;
  // Choosing the stored Page again makes no call. An account without API settings has nothing to
  // compare and goes on.
  if (account.api && account.api->targetId == pageId) return;
  const std::string id = account.id;
  const std::string page = *pageId;
  model_.performAsync({id}, "Page picked", [id, page](CoreService& service) {
    AccountsApiConfigureParams params;
    params.accountId = id;
    params.targetId = page;
    service.accountsApiConfigure(params, Actor::user);
    // Runs in the same piece of work so that it follows the new Page. If configuring throws, the
    // check is skipped.
    service.accountsApiCheck(AccountsApiCheckParams{id, true}, Actor::user);
  });
}

void DeveloperAppActions::acknowledgePrice(const std::string& accountId) {
  performThenReload(accountId, "Price confirmed", [accountId](CoreService& service) {
    service.accountsApiAcknowledgePrice(AccountsApiAcknowledgePriceParams{accountId}, Actor::user);
  });
}

}  // namespace larkwell
