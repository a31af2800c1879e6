/*
 * Words the error for a refused keyring call and keeps secrets in a map in memory, where each
 * store method does one short step under the map's lock and returns copies, never references into
 * it.
 */
#include "core/foundation/secret_store.h"

#include <fmt/format.h>

namespace larkwell {

std::string SecretStoreError::describe(int32_t status,
                                       const std::optional<std::string>& platformMessage) {
  std::string detail;
  if (platformMessage && !platformMessage->empty()) {
    detail = *platformMessage;
    // The format below adds its own full stop, so "Denied." does not end in two.
    if (detail.back() == '.') detail.pop_back();
  } else {
    detail = fmt::format("status {}", status);
  }
  return fmt::format("The keyring refused: {}.", detail);
}

// The base class is initialised first, so describe reads the message before it is moved into the
// member.
SecretStoreError::SecretStoreError(int32_t status, std::optional<std::string> platformMessage)
    : std::runtime_error(describe(status, platformMessage)),
      status_(status),
      platformMessage_(std::move(platformMessage)) {}

std::optional<std::string> MemorySecretStore::get(const std::string& key) const {
  return values_.withLock([&](const auto& values) -> std::optional<std::string> {
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  });
}

void MemorySecretStore::set(const std::string& key, std::string_view bytes) {
  // Copied before the lock is taken, to keep the locked step short.
  std::string copy(bytes);
  values_.withLock([&](auto& values) { values.insert_or_assign(key, std::move(copy)); });
}

void MemorySecretStore::remove(const std::string& key) {
  values_.withLock([&](auto& values) { values.erase(key); });
}

std::vector<std::string> MemorySecretStore::keys() const {
  return values_.withLock([](const auto& values) {
    std::vector<std::string> keys;
    keys.reserve(values.size());
    for (const auto& entry : values) keys.push_back(entry.first);
    return keys;
  });
}

}  // namespace larkwell
