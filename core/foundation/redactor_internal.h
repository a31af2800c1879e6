#pragma once
// Seams of the redactor for its tests; not for other code.

#include <string>
#include <string_view>

namespace larkwell::Redactor::internal {

// The web-address rule alone over `text`, every match replaced: found by the
// linear search the redactor uses, or with `byPattern` by the pattern's own
// search, which is the reference for it (and quadratic on long dotted runs).
std::string replaceWebAddresses(std::string_view text, bool byPattern);

}  // namespace larkwell::Redactor::internal
