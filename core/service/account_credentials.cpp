// The developer-app credentials of an account for one engine call, and the
// tokens the engine refreshed during one. Secrets come from and go to the secret
// store only; the account document says only when the tokens expire.
//
// A secret store that cannot answer is never read as "nothing stored": an
// account whose keyring is locked still has its credentials, so its posts wait
// instead of being held for the user.

#include <fmt/format.h>

#include "core/contract/developer_app.h"
#include "core/contract/network.h"
#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {

namespace {

// Whether the bytes are well-formed UTF-8 (repair changes nothing).
bool isUtf8(std::string_view bytes) {
  return Unicode::repair(bytes) == bytes;
}

}  // namespace

std::optional<StoredApiTokens> AccountsArea::readTokens(const std::string& accountId) const {
  const auto bytes = secrets()->get(DeveloperApp::tokensKey(accountId));
  if (!bytes) return std::nullopt;
  try {
    return JSONCoding::decode<StoredApiTokens>(*bytes);
  } catch (const std::exception&) {
    // A record that no longer decodes is no record.
    return std::nullopt;
  }
}

std::optional<StoredApiTokens> AccountsArea::storedTokens(const std::string& accountId) {
  try {
    return readTokens(accountId);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void AccountsArea::storeTokens(const std::string& accountId, const StoredApiTokens& tokens) {
  secrets()->set(DeveloperApp::tokensKey(accountId), JSONCoding::encode(tokens));
}

std::optional<ApiCredentials> AccountsArea::apiCredentials(const Account& account) {
  if (!account.api || !account.api->enabled) return std::nullopt;
  const AccountApi& api = *account.api;
  const auto network = apiNetworkFor(account.network);
  if (!network || !api.clientId)
    throw CoreError(
        RpcErrorCode::invalidState,
        fmt::format("@{} is set to use a developer app, but its ids are missing.", account.handle));
  // SecretStoreError passes: a store that cannot answer is not a missing record.
  std::optional<StoredApiTokens> stored = readTokens(account.id);
  if (!stored)
    throw CoreError(RpcErrorCode::invalidState,
                    fmt::format("@{}: connect the {} first ({}).", account.handle,
                                NetworkCatalog::apiConnectionName(account),
                                NetworkCatalog::apiSettingsPlace(account)));
  // A missing secret is none (some apps have none); a refusal passes, since
  // credentials without their secret would fail as an authorisation.
  std::optional<std::string> secret = secrets()->get(DeveloperApp::clientSecretKey(account.id));
  if (secret && !isUtf8(*secret)) secret.reset();

  ApiCredentials credentials;
  credentials.app.network = *network;
  credentials.app.auth = api.auth;
  credentials.app.clientId = *api.clientId;
  if (!api.broker) credentials.app.clientSecret = std::move(secret);
  credentials.app.redirectUri = api.redirectUri;
  credentials.app.broker = api.broker;
  credentials.tokens = std::move(stored->tokens);
  credentials.userId = api.authorizedUserId;
  credentials.targetId = api.targetId;
  credentials.targetToken = std::move(stored->targetToken);
  return credentials;
}

void AccountsArea::storeRefreshedTokens(const std::string& accountId,
                                        const std::optional<ApiTokens>& tokens) {
  if (!tokens) return;
  try {
    // The stored target token is kept; a record that cannot be read because
    // the store refuses is not overwritten.
    StoredApiTokens record = readTokens(accountId).value_or(StoredApiTokens{});
    record.tokens = *tokens;
    storeTokens(accountId, record);
  } catch (const std::exception& e) {
    // The account keeps its old expiry, so nothing claims a refresh that was lost.
    logQuietly(Actor::engine, "accounts.apiTokenRefreshFailed",
               "The developer app's refreshed token could not be stored: " + redacted(e.what()),
               {.accountId = accountId});
    return;
  }
  try {
    change([&](WriteTx& tx, AfterCommit& after) {
      mutateAccount(tx, accountId, Actor::engine, "accounts.apiTokenRefreshed", [&](Account& a) {
        if (a.api) a.api->tokenExpiresAt = tokens->expiresAt;
        return std::string("The developer app's token was refreshed");
      });
      after.emit(CoreEventKind::accountsChanged, {accountId});
    });
  } catch (...) {
    // Dropped: no event for a change that was not stored.
  }
}

}  // namespace larkwell
