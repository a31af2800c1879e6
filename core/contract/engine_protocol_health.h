#pragma once
// The framework's record of the engine process, kept by the engine bridge and
// shown in the system status, the doctor checks and the diagnostics. It is never
// sent to the engine.

#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(EngineState, stopped, starting, running, restarting, failed);

struct EngineHealth {
  EngineState state = EngineState::stopped;
  std::optional<std::string> version;          // hello's engineVersion
  std::optional<std::string> adaptersVersion;  // configure's adaptersVersion
  std::optional<std::string> browser;          // name of configure's browser
  int64_t restarts = 0;                        // restarts scheduled since the framework started
  std::optional<std::string> lastError;
  LW_RECORD(EngineHealth, state, version, adaptersVersion, browser, restarts, lastError);
};

namespace EngineHealthTexts {
inline constexpr std::string_view kNoBrowser = "No Chromium-family browser found.";
inline constexpr std::string_view kHelperMissing =
    "The engine helper is missing from the app bundle. Reinstall Larkwell.";
inline constexpr std::string_view kStoppedAnsweringPrefix = "Engine stopped answering: ";
}  // namespace EngineHealthTexts

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(EngineState, EngineHealth);

}  // namespace larkwell
