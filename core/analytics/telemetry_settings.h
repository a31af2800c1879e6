#pragma once
// The telemetry settings file, "telemetry.json" in the data root: whether
// telemetry is on and the install identifier, for the executables that ship
// beside the application. One compact JSON object with sorted keys,
// {"enabled":true,"installId":"ins_…"}, owner-only (0600). The runtime rewrites
// it at every start and whenever the user's privacy preferences change.

#include <filesystem>
#include <string>

#include "core/analytics/analytics_client.h"
#include "core/foundation/app_paths.h"

namespace larkwell::TelemetrySettings {

// The file's bytes.
std::string encode(bool enabled, const std::string& installId);

// Replaces `file` atomically (a temporary file renamed over it, never writing
// through a link) and leaves it 0600, also when it existed with wider
// permissions. Throws std::filesystem::filesystem_error; a failed write leaves
// the previous file as it was.
void write(const std::filesystem::path& file, bool enabled, const std::string& installId);

// Writes the data root's file with the gate's verdict on the client's current
// settings.
void write(const AppPaths& paths, const AnalyticsClient& analytics, const std::string& installId);

}  // namespace larkwell::TelemetrySettings
