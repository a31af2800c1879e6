#pragma once
// The stored key texts of developer apps: the rate key that names an app across
// the networks it serves, the key of a rate block inside the "rate.blocks"
// entry, and the label people see. The key/value entries themselves are named
// in core/store/kv_keys.h (KvKeys::quota, KvKeys::rateBlocks).

#include <string>
#include <string_view>

#include "core/contract/developer_app_usage.h"
#include "core/contract/enums.h"

namespace larkwell::DeveloperAppKeys {

// "meta:<clientId>" for the Meta family (one app serves Instagram, Threads and
// Facebook), else "<network>:<clientId>".
std::string rateKey(Network network, std::string_view clientId);

// "<scope>|<key>" inside the "rate.blocks" entry.
std::string blockKey(DeveloperAppBlockScope scope, std::string_view key);

// "Meta" for the Meta family, else the network's display name, then " app …"
// and the last six characters of the client id (all of it when shorter).
std::string appLabel(Network network, std::string_view clientId);

}  // namespace larkwell::DeveloperAppKeys
