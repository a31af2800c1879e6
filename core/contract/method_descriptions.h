#pragma once
// What each method open to agents does and what an agent must know to call it
// well (an agent's drafts wait for the user's approval, times are UTC with "Z",
// the limits a call is refused by). The agent bridge shows it as the tool's
// description; the parameter records' field notes describe the tool's inputs.
// The table lists every method in the order of core_methods.def, checked at
// compile time, so a new method open to agents cannot go undescribed.

#include <string_view>

#include "core/contract/api_methods.h"

namespace larkwell {

// One or two sentences for a method open to agents; empty for one closed to them.
std::string_view methodDescription(CoreMethodName method);

}  // namespace larkwell
