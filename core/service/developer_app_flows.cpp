// Connecting an account's developer app with OAuth (start in the browser, then
// finish from the redirect the engine catches or the address the user pastes),
// and the check that tells the user and the agent how far the connection is from
// working. Tokens go only to the secret store; the account keeps the authorised
// identity and the newest check.

#include <algorithm>

#include <fmt/format.h>

#include "core/contract/developer_app.h"
#include "core/contract/network.h"
#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"

namespace larkwell {

namespace {

std::string notStartedMessage(const Account& account) {
  return fmt::format("This authorization was not started for @{}. Press Connect again.",
                     account.handle);
}

// Prefers the CoreError message, since this text is stored as the account's last check and shown
// to the user. Other exceptions fall back to what().
std::string errorText(const std::exception& e) {
  if (const auto* core = dynamic_cast<const CoreError*>(&e)) return core->message();
  return e.what();
}

// Leaves done and detail at their defaults. The builders below that return early for an
// unauthorized account rely on that to report an open step.
ApiCheckStep step(ApiCheckStepId id, std::string title) {
  ApiCheckStep s;
  s.id = id;
  s.title = std::move(title);
  return s;
}

// An empty optional equals neither string, so a missing account type counts as not professional.
bool isProfessional(const std::optional<std::string>& type) {
  return type == "BUSINESS" || type == "MEDIA_CREATOR";
}

}  // namespace

// Starts the authorization in the engine, remembers its flow id for the account and returns the
// address to open. No token exists yet at this point; accountsApiFinish must follow with the same
// flow id.
ApiConnectStart CoreService::accountsApiConnect(const AccountsApiConnectParams& params,
                                                Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    const auto engine = runningEngine();
    const auto network = apiNetworkFor(account.network);
    if (!account.api || !network || !account.api->clientId) {
      throw CoreError(RpcErrorCode::invalidState, "Enter the developer app's client id first.");
    }
    const AccountApi& api = *account.api;
    std::optional<std::string> secret;
    // A secret that cannot be read, or that is not well-formed Unicode (repair would change it),
    // is treated as absent. The connection attempt goes on without it.
    try {
      secret = secrets()->get(DeveloperApp::clientSecretKey(account.id));
      if (secret && Unicode::repair(*secret) != *secret) secret.reset();
    } catch (const std::exception&) {
      secret.reset();
    }
    // Tracked after the client id check, so a Connect refused for missing settings does not count
    // as started.
    trackConnect(account.network, ConnectionMethod::officialApi, "started");

    EngineApiAuthorizeStartParams request;
    request.app.network = *network;
    request.app.auth = api.auth;
    request.app.clientId = *api.clientId;
    // With a broker the client secret stays out of the request, and the broker's scopes are asked
    // for instead.
    if (!api.broker) request.app.clientSecret = std::move(secret);
    request.app.redirectUri = api.redirectUri;
    request.app.broker = api.broker;
    if (api.broker) request.scopes = DeveloperApp::brokerScopes();

    EngineApiAuthorizeStartResult started;
    try {
      // When this throws, no flow has been recorded yet, so an earlier pending flow for the
      // account stays as it was.
      started = engine->apiAuthorizeStart(request);
    } catch (...) {
      trackConnect(account.network, ConnectionMethod::officialApi, "failed", "authorize_failed");
      throw;
    }
    // Both maps get the new id, but they live differently. pending is erased once its flow ends,
    // while latest stays, so an older flow can still tell that it was overtaken. After Connect
    // gives A and then B, both hold B, and a finish still waiting on A finds that it is no longer
    // current.
    developerApps_.apiFlows_.withLock([&](DeveloperAppsArea::ApiFlows& flows) {
      flows.pending[account.id] = started.flowId;
      flows.latest[account.id] = started.flowId;
    });
    // Only the operation log is written. The account itself has not changed, so no accountsChanged
    // event is emitted.
    change([&](WriteTx& tx, AfterCommit&) {
      logOperation(tx, actor, "accounts.apiConnect",
                   "Opened the developer app's authorization in the browser",
                   {.accountId = account.id});
    });
    return ApiConnectStart{started.flowId, started.authorizeUrl, started.listening};
  });
}

// Waits for the engine to complete a flow started by accountsApiConnect, then stores the tokens
// and after that the identity. Account data is read before the wait, which can be long, so the
// writes afterwards go through the stored account instead of this copy.
Account CoreService::accountsApiFinish(const AccountsApiFinishParams& params, Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    const auto engine = this->engine();
    if (!engine) {
      throw CoreError(RpcErrorCode::engineUnavailable, "The browser engine is not running.");
    }
    // The flow id must be the one pending for this very account. An id that was replaced by a
    // newer Connect, already finished, or started for another account is refused before the engine
    // is asked.
    const bool pending =
        developerApps_.apiFlows_.withLock([&](const DeveloperAppsArea::ApiFlows& flows) {
          const auto it = flows.pending.find(account.id);
          return it != flows.pending.end() && it->second == params.flowId;
        });
    if (!pending) throw CoreError(RpcErrorCode::invalidState, notStartedMessage(account));

    EngineApiAuthorizeFinishParams request;
    request.flowId = params.flowId;
    request.timeoutSeconds = params.timeoutSeconds.value_or(kDefaultApiFinishTimeoutSeconds);
    request.pastedRedirect = params.pastedRedirect;

    // A later Connect for the same account replaces the pending flow while
    // this one waits for the browser. This flow then leaves the newer entry in
    // place, and a failure of its own is not written over the newer flow's
    // check.
    auto release = [&] {
      // Compare, erase and the latest lookup share one lock, so a new Connect cannot slip in
      // between. The result says whether this flow is still the account's newest; latest is used
      // for that because the pending entry may just have been erased.
      return developerApps_.apiFlows_.withLock([&](DeveloperAppsArea::ApiFlows& flows) {
        const auto it = flows.pending.find(account.id);
        if (it != flows.pending.end() && it->second == params.flowId) flows.pending.erase(it);
        const auto latest = flows.latest.find(account.id);
        return latest != flows.latest.end() && latest->second == params.flowId;
      });
    };

    EngineApiAuthorizeFinishResult finished;
    try {
      finished = engine->apiAuthorizeFinish(request);
    } catch (const std::exception& e) {
      trackConnect(account.network, ConnectionMethod::officialApi, "failed", "not_authorized");
      // Runs before anything is written, since its answer decides what may be written. It also
      // ends the flow: a second finish with the same id is refused and the user has to press
      // Connect again.
      const bool current = release();
      const std::string message = errorText(e);
      try {
        change([&](WriteTx& tx, AfterCommit& after) {
          // An overtaken flow leaves only a log entry: no new lastCheck and no event, because the
          // account is unchanged.
          if (!current) {
            logOperation(tx, actor, "accounts.apiFinish",
                         "The developer app was not authorized (a newer Connect replaced it)",
                         {.accountId = account.id});
            return;
          }
          mutateAccount(tx, account.id, actor, "accounts.apiFinish", [&](Account& a) {
            // The settings may have been removed while the flow was waiting, so they are tested
            // again on the stored account.
            if (a.api)
              a.api->lastCheck =
                  AccountApiCheck{clock_.now(), OutcomeClass::auth, message, std::nullopt};
            return std::string("The developer app was not authorized");
          });
          after.emit(CoreEventKind::accountsChanged, {account.id});
        });
      } catch (...) {
        // Dropped: the engine's error is what the caller needs to see.
      }
      // Rethrows the engine's exception. An error from the inner try has been fully handled by
      // now, so it cannot take its place.
      throw;
    }

    // The answer is not needed on success: the tokens are saved either way, and a newer pending
    // flow keeps its entry.
    release();
    const ApiIdentity& identity = finished.identity;
    // Tokens go first, outside the transaction. If the secret store throws, the account is not
    // marked as authorized without tokens to back it.
    storeTokens(account.id, StoredApiTokens{finished.tokens, identity.targetToken});
    trackConnect(account.network, ConnectionMethod::officialApi, "succeeded");
    Account saved = change([&](WriteTx& tx, AfterCommit& after) {
      Account a = mutateAccount(tx, account.id, actor, "accounts.apiFinish", [&](Account& stored) {
        if (stored.api) {
          AccountApi& api = *stored.api;
          const Timestamp now = clock_.now();
          api.authorizedHandle = identity.handle;
          api.authorizedUserId = identity.userId;
          api.accountType = identity.accountType;
          // Target and pages are replaced only when the engine reports them, so a Page picked
          // earlier survives an answer that leaves them out. The handle, user id and account type
          // above are overwritten regardless.
          if (identity.targetId) api.targetId = identity.targetId;
          if (identity.pages) api.pages = identity.pages;
          api.scopes = finished.tokens.scopes;
          api.tokenExpiresAt = finished.tokens.expiresAt;
          api.connectedAt = now;
          api.lastCheck = AccountApiCheck{now, OutcomeClass::ok,
                                          "Authorized as @" + identity.handle, std::nullopt};
          // While the developer app is switched off, authorizing it says nothing about the browser
          // sign-in, so the account's status is left alone.
          if (api.enabled) {
            stored.status = AccountStatus::connected;
            stored.statusDetail.reset();
          }
        }
        return "Developer app authorized as @" + identity.handle;
      });
      after.emit(CoreEventKind::accountsChanged, {account.id});
      return a;
    });
    return withMethods(std::move(saved));
  });
}

namespace {

ApiCheckStep fieldsStep(const AccountApi& api, bool needsSecret) {
  const bool oauth1 = api.auth == ApiAuthKind::oauth1;
  ApiCheckStep fields =
      step(ApiCheckStepId::appFields, oauth1        ? "API Key and API Key Secret entered"
                                      : needsSecret ? "App id and app secret entered"
                                                    : "Client ID entered");
  // The secret matters only where one is required. With a client id, a required secret and none
  // stored, the step stays open with "The app secret is missing."; if the id is missing too, only
  // the id is mentioned.
  fields.done = api.clientId && (!needsSecret || api.hasClientSecret);
  if (!api.clientId)
    fields.detail = oauth1 ? "No API Key yet." : "No client id yet.";
  else if (!fields.done)
    fields.detail = oauth1 ? "The API Key Secret is missing." : "The app secret is missing.";
  return fields;
}

// authorized must imply that authorizedHandle is set, because it is dereferenced here.
// accountsApiCheck computes the flag that way.
ApiCheckStep authorizedStep(const AccountApi& api, bool authorized) {
  ApiCheckStep s = step(ApiCheckStepId::authorized, "Authorized in the browser");
  s.done = authorized;
  s.detail = authorized ? "@" + *api.authorizedHandle
                        : std::string("Press Connect in Settings > Accounts.");
  return s;
}

// Compares the granted scopes with those the adapter lists, using the separate list for Facebook
// login. Without adapter information nothing is required. If a, b and c are required and only b
// was granted, the detail reads "Missing: a, c".
ApiCheckStep scopesStep(const AccountApi& api, const std::optional<AdapterApiInfo>& info,
                        bool authorized) {
  ApiCheckStep scopes = step(ApiCheckStepId::scopes, "Permissions granted");
  if (!authorized) return scopes;
  std::vector<std::string> required;
  if (api.auth == ApiAuthKind::facebookLogin) {
    if (info && info->facebookLoginScopes) required = *info->facebookLoginScopes;
  } else if (info) {
    required = info->scopes;
  }
  std::vector<std::string> missing;
  for (const std::string& scope : required) {
    if (std::ranges::find(api.scopes, scope) == api.scopes.end()) missing.push_back(scope);
  }
  std::ranges::sort(missing);
  // Has to be tested before missing: with no reported scopes every required one looks missing,
  // although the network may simply not report them.
  if (api.scopes.empty()) {
    scopes.done = true;
    scopes.detail = "The network does not report them; the API check below confirms access.";
  } else if (!missing.empty()) {
    scopes.detail = "Missing: " + fmt::format("{}", fmt::join(missing, ", "));
  } else {
    scopes.done = true;
  }
  return scopes;
}

// The Page (Facebook) or professional account (Instagram) the app posts to.
ApiCheckStep accountTypeStep(const Account& account, const AccountApi& api, bool facebook,
                             bool authorized) {
  ApiCheckStep type =
      step(ApiCheckStepId::accountType, facebook ? "Page picked" : "Professional account");
  if (!authorized) return type;
  // accountType doubles as a marker here: "several_pages" means the user still has to choose, as
  // opposed to having nothing to choose from.
  const bool severalPages = api.accountType == "several_pages";
  const bool facebookLogin = api.auth == ApiAuthKind::facebookLogin;
  // A chosen Page is enough for Facebook. The name is added when the Page is in the stored list;
  // otherwise the step is done without a detail.
  if (facebook && api.targetId) {
    type.done = true;
    if (api.pages) {
      for (const ApiPage& page : *api.pages) {
        if (page.id == *api.targetId) type.detail = "Posts go to " + page.name;
      }
    }
  } else if (facebook) {
    type.detail = severalPages
                      ? fmt::format(
                            "Pick the Page to post to in Settings > Accounts > @{} > Developer "
                            "app.",
                            account.handle)
                      : std::string(
                            "No Facebook Page found: the person who approved must manage a "
                            "Page and give it to the app.");
  } else if (!facebookLogin || api.targetId) {
    // Reached for an Instagram login, or for a Facebook login whose Instagram account is already
    // known. A type of "PERSONAL" would leave the step open with "Instagram reports PERSONAL;
    // switch to a professional account."
    type.done = isProfessional(api.accountType);
    if (!type.done) {
      type.detail = fmt::format("Instagram reports {}; switch to a professional account.",
                                api.accountType.value_or("no account type"));
    }
  } else {
    type.detail = severalPages
                      ? fmt::format(
                            "Pick the Instagram account in Settings > Accounts > @{} > "
                            "Developer app.",
                            account.handle)
                      : std::string(
                            "No Instagram account is linked to the Pages you gave the app: "
                            "link your professional account to a Facebook Page, then press "
                            "Connect Again.");
  }
  return type;
}

ApiCheckStep reachableStep(const AccountApi& api, bool authorized) {
  ApiCheckStep reachable = step(ApiCheckStepId::apiReachable, "The API answers");
  // An ok result from an earlier check does not count once the account is no longer authorized.
  reachable.done = authorized && api.lastCheck && api.lastCheck->outcome == OutcomeClass::ok;
  if (!reachable.done) {
    if (!api.lastCheck)
      reachable.detail = "Not checked yet.";
    else
      reachable.detail =
          api.lastCheck->billing.value_or(false) ? "credits" : api.lastCheck->message;
  }
  return reachable;
}

// What to do next for the first step not done; none when every step is.
std::optional<std::string> nextThing(const std::vector<ApiCheckStep>& steps, const Account& account,
                                     const AccountApi& api) {
  // The order of steps is the order in which the user is guided: only the first open one yields
  // advice, even when later ones are open too.
  const auto open = std::ranges::find_if(steps, [](const ApiCheckStep& s) { return !s.done; });
  if (open == steps.end()) return std::nullopt;
  switch (open->id) {
    case ApiCheckStepId::appFields:
      return "Enter the app's ids in " + NetworkCatalog::apiSettingsPlace(account) + ".";
    case ApiCheckStepId::authorized:
      return "Press Connect and approve the app in the browser.";
    case ApiCheckStepId::scopes:
      return "Give the app the missing permissions, then press Connect again.";
    case ApiCheckStepId::accountType:
      // The detail is set in each case where an authorized account leaves this step open. An
      // unauthorized one leaves it empty, but then the authorized step comes first and is picked
      // instead.
      return open->detail;
    case ApiCheckStepId::apiReachable:
      return api.lastCheck && api.lastCheck->billing.value_or(false)
                 ? "Add credits in the developer console."
                 : "Call accounts_api_check with live=true.";
  }
  return std::nullopt;
}

}  // namespace

// Asks the network through the engine and saves what it reports. Returns the saved account, or
// nothing when no check could be made because the engine is not running or no credentials are
// available; the caller then reports from stored data. An exception from the check itself passes
// through.
std::optional<Account> DeveloperAppsArea::liveApiCheck(const Account& account,
                                                       const AccountApi& api, Actor actor) {
  const auto engine = this->engine();
  std::optional<ApiCredentials> credentials;
  if (engine && engine->health().state == EngineState::running) {
    // Credentials are requested for a copy with the app switched on, so the connection can be
    // checked before the user enables it. The stored enabled flag is not touched.
    Account enabled = account;
    if (!enabled.api) enabled.api = api;
    enabled.api->enabled = true;
    try {
      credentials = service_.apiCredentials(enabled);
    } catch (const std::exception&) {
      credentials.reset();
    }
  }
  if (!credentials) return std::nullopt;

  const EngineApiCheckResult checked =
      engine->apiCheck(EngineApiCheckParams{account.id, std::move(*credentials)});
  // Refreshed tokens must be stored before the set is read back below. Otherwise the target token
  // would be added to the old set, and saving that would undo the refresh.
  service_.storeRefreshedTokens(account.id, checked.refreshedTokens);
  if (checked.identity && checked.identity->targetToken) {
    if (auto current = service_.storedTokens(account.id)) {
      current->targetToken = checked.identity->targetToken;
      try {
        service_.storeTokens(account.id, *current);
      } catch (const std::exception&) {
        // Ignored: the next check or authorisation brings it again.
      }
    }
  }
  return change([&](WriteTx& tx, AfterCommit& after) {
    Account a = service_.mutateAccount(tx, account.id, actor, "accounts.apiCheck", [&](Account& s) {
      if (s.api) {
        // The outcome is recorded whether the check succeeded or not; identity fields change only
        // if the network returned an identity. Unlike after an authorization, a missing account
        // type keeps the old one.
        s.api->lastCheck =
            AccountApiCheck{clock_.now(), checked.outcome, checked.message, checked.billing};
        if (const auto& identity = checked.identity) {
          s.api->authorizedHandle = identity->handle;
          if (identity->accountType) s.api->accountType = identity->accountType;
          if (identity->targetId) s.api->targetId = identity->targetId;
          if (identity->pages) s.api->pages = identity->pages;
        }
      }
      return "Developer app check: " + wireString(checked.outcome);
    });
    after.emit(CoreEventKind::accountsChanged, {account.id});
    return a;
  });
}

// Builds the checklist from stored settings and tokens, after a live check where one is due. An
// account without settings of its own is judged by the network's defaults, and a network without
// either is refused.
ApiCheckResult CoreService::accountsApiCheck(const AccountsApiCheckParams& params, Actor actor) {
  return boundary([&] {
    Account account = accountsGet(params.accountId);
    const auto network = apiNetworkFor(account.network);
    std::optional<AccountApi> settings = account.api ? account.api : defaultApi(account);
    const std::string displayName = NetworkCatalog::displayName(account.network);
    if (!network || !settings) {
      throw CoreError(RpcErrorCode::invalidParams,
                      displayName + " has no developer-app path; use the browser sign-in.");
    }
    AccountApi api = std::move(*settings);
    const auto info = apiInfo(account.network);
    const bool needsSecret = Adapters::secretRequired(info ? &*info : nullptr, account.network,
                                                      api.auth, api.broker.has_value());

    std::optional<StoredApiTokens> tokens = storedTokens(account.id);
    // Without tokens there is nothing to check live. With them, a check runs when asked for, or
    // when none was ever recorded; an account with a lastCheck and no live flag is answered from
    // stored data.
    if (tokens && (params.live.value_or(false) || !api.lastCheck)) {
      if (auto saved = developerApps_.liveApiCheck(account, api, actor)) {
        // Copied before saved is moved from on the next line. If the stored account has no
        // settings, the defaults picked above stay in use.
        if (saved->api) api = *saved->api;
        account = std::move(*saved);
        // Read again because the live check may have refreshed or extended the stored tokens.
        tokens = storedTokens(account.id);
      }
    }

    // Needs both halves: a remembered handle whose tokens are gone, or tokens without a known
    // identity, counts as not authorized.
    const bool authorized = tokens.has_value() && api.authorizedHandle.has_value();
    // nextThing advises on the first open step, so this order matters: app fields, authorization,
    // scopes, then the Page or account type where it applies, and the API answer last. Instagram
    // and Facebook get five steps, other networks four.
    std::vector<ApiCheckStep> steps{fieldsStep(api, needsSecret), authorizedStep(api, authorized),
                                    scopesStep(api, info, authorized)};
    if (*network == ApiNetwork::instagram || *network == ApiNetwork::facebook) {
      steps.push_back(accountTypeStep(account, api, *network == ApiNetwork::facebook, authorized));
    }
    steps.push_back(reachableStep(api, authorized));

    ApiCheckResult result;
    result.accountId = account.id;
    result.network = account.network;
    result.steps = steps;
    result.redirectUri = api.redirectUri;
    // While the app is switched off the result is not ready even if every step is done, and the
    // advice is to switch it on. The steps are still returned, so progress stays visible.
    if (api.enabled) {
      result.mode = ApiCheckMode::developerApp;
      result.ready = std::ranges::all_of(steps, [](const ApiCheckStep& s) { return s.done; });
      result.next = nextThing(steps, account, api);
    } else {
      result.mode = ApiCheckMode::browserProfile;
      result.ready = false;
      result.next =
          fmt::format("Turn on Use my developer app in Settings > Accounts > @{}.", account.handle);
    }
    if (info && info->price) {
      result.price =
          ApiPriceState{info->price->usdPerPost, info->price->usdPerPostWithLink, api.postsMade,
                        api.priceAcknowledgedAt.has_value(), info->price->source};
    }
    return result;
  });
}

}  // namespace larkwell
