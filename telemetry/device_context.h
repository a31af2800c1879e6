#pragma once
// What the telemetry kit says about the running application and computer: the
// context map written into every item as "ctx", the default storage folder and
// release name, the application's version and build, and whether a debugger is
// attached. Nothing here keeps state or fails: every source has a fallback.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/json.h"

namespace larkwell::telvar::Context {

// {"app": {"id", "version", "build"}, "os": {"name": "Linux", "version":
// kernel major.minor.patch, "build": the kernel release}, "device": {"model",
// "manufacturer" (DMI; empty text when unreadable), "arch", "simulator":
// false}, "runtime": {"name"}, "locale", "timezone"}.
Json collect();

// "telvar" in the data folder ($XDG_DATA_HOME/larkwell or LW_DATA_DIR), so a
// data folder has one queue and one writer. Not created here.
std::filesystem::path defaultDirectory();
// The application's name, "@", version, "+", build.
std::string defaultRelease();

// The application's identifier: the executable's file name.
std::string applicationId();
// The application's version and build; "0" when the build names none.
std::string version();
std::string build();

// True while another process traces this one (TracerPid in /proc/self/status).
bool debuggerAttached();

// The pieces collect() reads, exposed for tests: "6.1.0-18-amd64" gives
// "6.1.0", "5.15" gives "5.15.0"; the first line of a DMI file, trimmed, or
// empty text; the locale of a process environment (LC_ALL, LC_MESSAGES, LANG:
// "de_DE.UTF-8" gives "de_DE"; "C" or none gives "en_US_POSIX"); whether a
// /proc status text names a tracer.
std::string kernelVersion(std::string_view release);
std::string readFirstLine(const std::filesystem::path& file);
std::string localeIdentifier(const std::map<std::string, std::string>& environment);
bool tracedIn(std::string_view procStatus);

}  // namespace larkwell::telvar::Context
