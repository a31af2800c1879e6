#include "core/analytics/telemetry_settings.h"

#include "core/agents/agent_setup_files.h"

namespace larkwell::TelemetrySettings {

std::string encode(bool enabled, const std::string& installId) {
  return JSONCoding::dump(Json{{"enabled", enabled}, {"installId", installId}});
}

void write(const std::filesystem::path& file, bool enabled, const std::string& installId) {
  namespace fs = std::filesystem;
  constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
  // The replacement takes the mode of the file it replaces: narrowing an older,
  // wider file first means the new bytes are never readable by others, not even
  // between the rename and the final mode. A failure here is caught by the last
  // step.
  std::error_code ignored;
  if (fs::is_regular_file(fs::symlink_status(file, ignored)))
    fs::permissions(file, kOwnerOnly, fs::perm_options::replace, ignored);
  AgentSetupFiles::replaceAtomically(file, encode(enabled, installId));
  fs::permissions(file, kOwnerOnly, fs::perm_options::replace);
}

void write(const AppPaths& paths, const AnalyticsClient& analytics, const std::string& installId) {
  write(paths.telemetry(), analytics.isEnabled(), installId);
}

}  // namespace larkwell::TelemetrySettings
