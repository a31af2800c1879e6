#pragma once
// The targets an approval holds for the user instead of queueing them.

#include <map>
#include <string>

namespace larkwell {

// A target's identifier to the problem for which approval holds it.
using HeldTargets = std::map<std::string, std::string>;

}  // namespace larkwell
