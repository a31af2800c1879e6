#pragma once
// The application's secret store: one item per secret on the desktop's Secret
// Service (GNOME Keyring, KWallet and others), through libsecret.
//
// Every item of this store has the schema "app.larkwell.Secret" with two
// attributes, "service" (the store's service name) and "key"; stores with
// different service names never see each other's items. A new item goes into the
// default collection with the label "Larkwell developer app"; updating an item
// changes only its secret, never its label.
//
// "Nothing stored" and "the keyring cannot answer" are kept apart: get() gives
// absent only when no item matches. A Secret Service that is missing, a bus that
// cannot be reached, a collection that stays locked, or any refusal of the
// service throws SecretStoreError; nothing ever falls back to a file. Locked items
// are unlocked through the service's own prompt when it has one.
//
// Each operation opens its own private connection to the bus and closes it when
// done, so the store holds no state, may be used from any thread, and never
// depends on (or ends the process with) the shared session-bus connection.
// Operations block until the service answers; call them off the main thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/secret_store.h"

namespace larkwell {

class KeyringSecretStore final : public SecretStore {
 public:
  static constexpr std::string_view kSchemaName = "app.larkwell.Secret";
  static constexpr std::string_view kItemLabel = "Larkwell developer app";

  // A store for `service` on the Secret Service of the user's session bus.
  explicit KeyringSecretStore(std::string service);
  // A store for `service` on the bus at `busAddress` (a D-Bus address such as
  // "unix:path=/run/user/1000/bus"), for tests and private buses.
  KeyringSecretStore(std::string service, std::string busAddress);

  const std::string& service() const { return service_; }

  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, std::string_view bytes) override;
  void remove(const std::string& key) override;
  std::string kind() const override { return "keyring"; }

 private:
  std::string service_;
  std::optional<std::string> busAddress_;
};

// The name the rest of the system knows the application's secret store by.
using KeychainSecretStore = KeyringSecretStore;

}  // namespace larkwell
