#pragma once
// The one table of signal names, built from <csignal>'s constants (never from
// literal numbers, which differ between platforms).

#include <optional>
#include <string_view>

namespace larkwell {

// "SIGKILL" for SIGKILL; none for a number the table does not hold.
std::optional<std::string_view> signalName(int signal);

// SIGKILL for "SIGKILL" (exact, case-sensitive); none for an unknown name.
std::optional<int> signalNumber(std::string_view name);

}  // namespace larkwell
