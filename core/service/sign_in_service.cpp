// Browser sign-in and session checks: the engine opens the sign-in window on
// the account's own browser profile and reports whether that profile's session
// is signed in; the answer becomes the account's status. Also the audit records
// of the engine's own notifications.

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

// The account is stored and announced as signingIn before the engine is asked for the window, so a
// failure there needs a second change to undo it. That change sets notConnected and does not
// restore the earlier status: a connected account whose window fails to open ends as notConnected.
AccountsRequestSignInResult CoreService::accountsRequestSignIn(
    const AccountsRequestSignInParams& params, Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    trackConnect(account.network, ConnectionMethod::webUi, "started");
    std::shared_ptr<EngineControlling> engine;
    try {
      // Fetched before the first write, so a refusal here leaves the stored account, the audit log
      // and the events untouched. Just the two analytics stages, "started" and "failed", go out.
      engine = runningEngine();
    } catch (const CoreError&) {
      trackConnect(account.network, ConnectionMethod::webUi, "failed", "engine_unavailable");
      throw;
    }

    change([&](WriteTx& tx, AfterCommit& after) {
      mutateAccount(tx, account.id, actor, "accounts.requestSignIn", [](Account& a) {
        a.status = AccountStatus::signingIn;
        a.statusDetail = "Sign-in window open";
        return std::string("Opened the sign-in window");
      });
      after.emit(CoreEventKind::accountsChanged, {account.id});
    });

    try {
      engine->openSignIn(EngineAccountParams{AccountRef::of(account), std::nullopt});
    } catch (const std::exception& e) {
      const std::string message = fmt::format("The sign-in window could not open: {}", e.what());
      trackConnect(account.network, ConnectionMethod::webUi, "failed", "window_failed");
      // By now the signingIn change has committed, so this is a separate change with its own audit
      // record and event. It is recorded under Actor::engine, which lets the log tell the caller's
      // request from the engine's failure.
      change([&](WriteTx& tx, AfterCommit& after) {
        mutateAccount(tx, account.id, Actor::engine, "accounts.requestSignIn", [&](Account& a) {
          a.status = AccountStatus::notConnected;
          a.statusDetail = message;
          return std::string("Sign-in window failed");
        });
        after.emit(CoreEventKind::accountsChanged, {account.id});
      });
      throw CoreError(RpcErrorCode::engineUnavailable, message);
    }
    return AccountsRequestSignInResult{true};
  });
}

Account CoreService::accountsCheckSession(const AccountsCheckSessionParams& params, Actor actor) {
  return boundary([&] {
    const Account account = accountsGet(params.accountId);
    // Taken from the account as read before the engine call, because the change below overwrites
    // the status. It limits the connect analytics to checks that conclude a sign-in; a routine
    // check of a connected account sends none.
    const bool signingIn = account.status == AccountStatus::signingIn;
    const auto engine = runningEngine();

    SessionCheckResult result;
    try {
      // The engine is asked before the write begins. If it throws, the account keeps its status,
      // detail and lastCheckedAt, and no audit record is written.
      result = engine->checkSession(EngineAccountParams{AccountRef::of(account), std::nullopt});
    } catch (...) {
      if (signingIn) trackConnect(account.network, ConnectionMethod::webUi, "failed", "error");
      throw;
    }

    if (signingIn) {
      switch (result.state) {
        case SessionState::signedIn:
          trackConnect(account.network, ConnectionMethod::webUi, "succeeded");
          break;
        case SessionState::signedOut:
          trackConnect(account.network, ConnectionMethod::webUi, "failed", "not_signed_in");
          break;
        case SessionState::needsYou:
          trackConnect(account.network, ConnectionMethod::webUi, "failed", "needs_you");
          break;
      }
    }

    Account saved = change([&](WriteTx& tx, AfterCommit& after) {
      Account changed =
          mutateAccount(tx, account.id, actor, "accounts.checkSession", [&](Account& a) {
            // signedIn clears the detail, so "Sign-in window open" does not linger on a connected
            // account. signedOut stores a fixed text, while needsYou keeps the engine's own words
            // for the user to act on.
            switch (result.state) {
              case SessionState::signedIn:
                a.status = AccountStatus::connected;
                a.statusDetail.reset();
                break;
              case SessionState::signedOut:
                a.status = AccountStatus::notConnected;
                a.statusDetail = "Not signed in";
                break;
              case SessionState::needsYou:
                a.status = AccountStatus::needsYou;
                a.statusDetail = result.detail;
                break;
            }
            // Set for all three answers but not when the engine throws, so it tells when a check
            // last got an answer.
            a.lastCheckedAt = clock_.now();
            return fmt::format("Session: {}. {}", wireString(result.state), result.detail);
          });
      after.emit(CoreEventKind::accountsChanged, {account.id});
      return changed;
    });
    return withMethods(std::move(saved));
  });
}

Account CoreService::accountsResume(const AccountsResumeParams& params, Actor actor) {
  return boundary([&] {
    Account account = accountsGet(params.accountId);
    // Any other status, signingIn included, returns as it is without asking the engine.
    if (account.status != AccountStatus::notConnected && account.status != AccountStatus::needsYou)
      return account;
    Account checked = accountsCheckSession(AccountsCheckSessionParams{account.id}, actor);
    if (checked.status == AccountStatus::connected) {
      // Runs after the check has stored connected, and does nothing when no kick is set.
      if (auto kick = schedulerKick_.current()) kick();
    }
    return checked;
  });
}

// Three kinds become stored operations under the engine's own event time, rate signals go to the
// service, and log events are dropped. A failed write is swallowed, so storage trouble does not
// reach whoever delivers the notification.
void AccountsArea::recordEngineEvent(const EngineEvent& event) {
  switch (event.kind) {
    case EngineEventKind::audit:
    case EngineEventKind::signInClosed:
    case EngineEventKind::browserExited:
      try {
        Operation op;
        op.id = Ids::make("op");
        op.at = event.at;
        op.actor = Actor::engine;
        // The action is built from the wire name: signInClosed gives "engine.sign_in_closed".
        op.action = "engine." + wireString(event.kind);
        op.accountId = event.accountId;
        op.method = event.method;
        op.outcome = event.outcome;
        op.detail = event.message;
        db_.write([&](WriteTx& tx) { Docs::save(tx, op); });
      } catch (...) {
        // The notification goes unrecorded.
      }
      return;
    case EngineEventKind::rateSignal:
      service_.recordRateSignal(event);
      return;
    case EngineEventKind::log:
      return;
  }
}

}  // namespace larkwell
