// The developer-app credentials of an account for one engine call, and the
// tokens the engine refreshed during one. Secrets come from and go to the secret
// store only; the account document says only when the tokens expire.

#include <fmt/format.h>

#include "core/contract/network.h"
#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"

namespace larkwell {

namespace {

std::string tokensKey(const std::string& accountId) {
  return accountId + ".tokens";
}

// Whether the bytes are well-formed UTF-8 (repair changes nothing).
bool isUtf8(std::string_view bytes) {
  return Unicode::repair(bytes) == bytes;
}

}  // namespace

std::optional<ApiCredentials> CoreService::apiCredentials(const Account& account) {
  if (!account.api || !account.api->enabled) return std::nullopt;
  const AccountApi& api = *account.api;
  const auto network = apiNetworkFor(account.network);
  if (!network || !api.clientId)
    throw CoreError(
        RpcErrorCode::invalidState,
        fmt::format("@{} is set to use a developer app, but its ids are missing.", account.handle));
  const auto store = secrets();
  std::optional<StoredApiTokens> stored;
  if (auto bytes = store->get(tokensKey(account.id)))
    stored = JSONCoding::decode<StoredApiTokens>(*bytes);
  if (!stored)
    throw CoreError(RpcErrorCode::invalidState,
                    fmt::format("@{}: connect the {} first ({}).", account.handle,
                                NetworkCatalog::apiConnectionName(account),
                                NetworkCatalog::apiSettingsPlace(account)));
  std::optional<std::string> secret;
  try {
    secret = store->get(account.id + ".client-secret");
    if (secret && !isUtf8(*secret)) secret.reset();
  } catch (...) {
    secret.reset();
  }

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

void CoreService::storeRefreshedTokens(const std::string& accountId,
                                       const std::optional<ApiTokens>& tokens) {
  if (!tokens) return;
  try {
    const auto store = secrets();
    StoredApiTokens record;
    try {
      if (auto bytes = store->get(tokensKey(accountId)))
        record = JSONCoding::decode<StoredApiTokens>(*bytes);
    } catch (...) {
      record = StoredApiTokens{};
    }
    record.tokens = *tokens;
    store->set(tokensKey(accountId), JSONCoding::encode(record));
  } catch (...) {
    // A refused secret store loses the refreshed tokens; the account record below still follows.
  }
  try {
    change([&](WriteTx& tx, AfterCommit& after) {
      auto account = Docs::fetch<Account>(tx, accountId);
      if (!account) throw CoreError::notFound("Account", accountId);
      if (account->api) account->api->tokenExpiresAt = tokens->expiresAt;
      Docs::save(tx, *account);
      logOperation(tx, Actor::engine, "accounts.apiTokenRefreshed",
                   "The developer app's token was refreshed", {.accountId = accountId});
      after.emit(CoreEventKind::accountsChanged, {accountId});
    });
  } catch (...) {
    // Dropped: no event for a change that was not stored.
  }
}

}  // namespace larkwell
