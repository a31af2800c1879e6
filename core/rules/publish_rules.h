#pragma once
// PublishRules: the per-network text, option and media rules of a post target.
// Pure functions without state, callable from any thread. The regular
// expressions they use are compiled once, on first use, and then shared.
//
// Units: X counts its own weighted length, every other network Unicode scalar
// values; offsets into a text are UTF-16 code units.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/contract/enums.h"

namespace larkwell::PublishRules {

// X's weighted length: NFC text, each link 23, emoji 2, CJK and most other
// scripts 2 per scalar, Latin and common punctuation 1 per scalar.
int64_t xWeightedLength(std::string_view text);

// The length a network counts: X's weighted length on x, the number of Unicode
// scalar values everywhere else.
int64_t count(Network network, std::string_view text);

}  // namespace larkwell::PublishRules
