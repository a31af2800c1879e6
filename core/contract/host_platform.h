#pragma once
// How the system names the computer it runs on in reports (doctor, diagnostics,
// product analytics): the operating system with its version, and the processor
// architecture the program was built for.

#include <cstddef>
#include <string>
#include <string_view>

namespace larkwell {

// The longest operating-system text; the analytics catalogue allows no more.
inline constexpr std::size_t kOperatingSystemTextMax = 40;

// The distribution and its version from the contents of an os-release file:
// NAME (else ID, else "Linux") followed by a blank and VERSION_ID when there is
// one ("Debian GNU/Linux 12"), cut to kOperatingSystemTextMax user-perceived
// characters. Values may be quoted as the os-release format allows.
std::string operatingSystemText(std::string_view osRelease);

// The same for the running system, from /etc/os-release or, failing that,
// /usr/lib/os-release; "Linux" when neither can be read. Never fails.
std::string currentOperatingSystemText();

// "x86_64", "arm64" or "unknown".
std::string_view machineArch();

}  // namespace larkwell
