#pragma once
// Handles: what the user types or pastes to name an account on a network, made
// into the bare handle the system stores, and the public profile address of a
// handle on each network. Accounts and tracked research accounts both use it.
// Pure functions.

#include <optional>
#include <string>
#include <string_view>

#include "core/contract/enums.h"

namespace larkwell::Handles {

// The bare handle: white space and line breaks trimmed from both ends; a web
// address with a host ("https://x.com/maker/status/1") replaced by the first
// non-empty component of its path (percent escapes decoded), or by "" when its
// path has none; then every leading "@" removed. A text without a host (a plain
// handle, or "x.com/maker" without a scheme) is kept as it is. Letter case is
// not changed. May return "".
std::string normalize(std::string_view text);

// The https address of the handle's public profile on the network, with the
// handle inserted unchanged; none for networks without public profile pages
// (Nostr, Discord and the fixture network).
std::optional<std::string> profileURL(Network network, std::string_view handle);

}  // namespace larkwell::Handles
