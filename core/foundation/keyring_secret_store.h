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
// absent only when no item matches or the item holds no bytes. A Secret Service that is missing, a
// bus that cannot be reached, a collection that stays locked, or any refusal of the service throws
// SecretStoreError; nothing ever falls back to a file. Locked items are unlocked through the
// service's own prompt when it has one.
//
// The store uses the user's session bus (DBUS_SESSION_BUS_ADDRESS, or the
// desktop's default) through the connection GLib shares within the process, and
// switches off that connection's "end the process when the bus goes away"; a lost
// bus then fails the next operation. Each operation opens its own proxy and
// session, so the store holds no state and may be used from any thread.
// Operations block until the service answers (or a prompt to unlock is
// answered); call them off the main thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/secret_store.h"

namespace larkwell {

class KeyringSecretStore final : public SecretStore {
 public:
  static constexpr std::string_view kSchemaName = "app.larkwell.Secret";
  static constexpr std::string_view kItemLabel = "Larkwell developer app";

  // A store whose items carry `service`, for example "app.larkwell.developer-apps".
  explicit KeyringSecretStore(std::string service);

  const std::string& service() const { return service_; }

  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, std::string_view bytes) override;
  void remove(const std::string& key) override;
  std::string kind() const override { return "keyring"; }

 private:
  std::string service_;
};

// The name the rest of the system knows the application's secret store by.
using KeychainSecretStore = KeyringSecretStore;

}  // namespace larkwell
