#pragma once
// Secrets that must never sit in the database, a log or a file in the clear (a
// developer app's client secret, an account's access and refresh tokens) live in
// a SecretStore: a small map from a text key to bytes.
//
// The application uses KeyringSecretStore (keyring_secret_store.h), on the
// desktop's Secret Service; tests and anything that must not touch the keyring use
// MemorySecretStore. Keys in use are an account identifier followed by
// ".client-secret" or ".tokens".
//
// Values are bytes held in std::string; they need not be text. No store writes a
// value into an error message or a log line.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/foundation/locked.h"

namespace larkwell {

// A failure of the store behind a SecretStore, never "nothing stored". Its message
// is "The keyring refused: ", the store's own text for the failure (or "status "
// and the status in decimal when there is none), and ".".
class SecretStoreError : public std::runtime_error {
 public:
  // `status` is the store's own code for the failure; `platformMessage` its text,
  // when it has one. One trailing "." of that text is dropped so the message ends
  // with exactly one.
  SecretStoreError(int32_t status, std::optional<std::string> platformMessage);

  int32_t status() const { return status_; }
  const std::optional<std::string>& platformMessage() const { return platformMessage_; }

  // The message as described above; the same text as what().
  static std::string describe(int32_t status, const std::optional<std::string>& platformMessage);

 private:
  int32_t status_;
  std::optional<std::string> platformMessage_;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The bytes stored under the key, or absent when nothing is. Absent only means
  // "nothing stored": a store that cannot answer throws SecretStoreError.
  virtual std::optional<std::string> get(const std::string& key) const = 0;
  // Stores the bytes under the key, replacing what was there. Throws
  // SecretStoreError; a failed set leaves the previous value in place.
  virtual void set(const std::string& key, std::string_view bytes) = 0;
  // Removes what is stored under the key; removing a missing key succeeds. Throws
  // SecretStoreError.
  virtual void remove(const std::string& key) = 0;
  // A short name of the kind of store, for diagnostics: "keyring" or "memory".
  virtual std::string kind() const = 0;
};

// Keeps secrets in process memory for as long as the store lives. Never fails;
// safe for concurrent use.
class MemorySecretStore final : public SecretStore {
 public:
  MemorySecretStore() = default;

  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, std::string_view bytes) override;
  void remove(const std::string& key) override;
  std::string kind() const override { return "memory"; }

  // The keys currently stored, in no defined order.
  std::vector<std::string> keys() const;

 private:
  Locked<std::unordered_map<std::string, std::string>> values_;
};

}  // namespace larkwell
