/*
 * Gathers facts about the running program and its computer from uname, /proc, /sys, /etc and the
 * environment. The parsing functions take text, a path or a map as arguments, so they can be tried
 * with made-up input, while collect and debuggerAttached feed them the real sources. No result is
 * cached: each call reads its sources again, and a source that cannot be read turns into a
 * fallback value.
 */
#include "telemetry/device_context.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/analytics/analytics_config.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/unicode.h"

namespace larkwell::telvar::Context {

namespace {

std::string orZero(const char* text) {
  return text[0] != '\0' ? text : "0";
}

// Sources are tried in order: TZ, /etc/timezone, the target of /etc/localtime, then UTC. A TZ of
// ":/usr/share/zoneinfo/Europe/Berlin" loses its colon and the 20-character folder, leaving
// "Europe/Berlin"; a lone ":" leaves nothing and falls through.
std::string timezoneIdentifier(const std::map<std::string, std::string>& environment) {
  if (const auto it = environment.find("TZ"); it != environment.end() && !it->second.empty()) {
    std::string tz = it->second;
    if (tz.front() == ':') tz.erase(0, 1);
    if (tz.rfind("/usr/share/zoneinfo/", 0) == 0) tz.erase(0, 20);
    if (!tz.empty()) return tz;
  }
  if (auto name = readFirstLine("/etc/timezone"); !name.empty()) return name;
  std::error_code error;
  // Only the link's own text is read, so a relative target works too: everything after "zoneinfo/"
  // is the name.
  const auto link = std::filesystem::read_symlink("/etc/localtime", error);
  if (!error) {
    const std::string text = link.string();
    if (const auto at = text.find("zoneinfo/"); at != std::string::npos) return text.substr(at + 9);
  }
  return "UTC";
}

}  // namespace

std::string kernelVersion(std::string_view release) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : release) {
    if (c >= '0' && c <= '9') {
      current.push_back(c);
    } else if (c == '.' && !current.empty() && parts.size() < 2) {
      parts.push_back(current);
      current.clear();
    } else {
      break;
    }
  }
  if (!current.empty()) parts.push_back(current);
  while (parts.size() < 3) parts.push_back("0");
  parts.resize(3);
  return parts[0] + "." + parts[1] + "." + parts[2];
}

std::string readFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  return Unicode::repair(Unicode::trim(line));
}

std::string localeIdentifier(const std::map<std::string, std::string>& environment) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const auto it = environment.find(name); it != environment.end() && !it->second.empty()) {
      locale = it->second;
      break;
    }
  }
  // The suffix is cut before the comparison, so that "C.UTF-8" is recognised as "C". Without a
  // suffix, the whole text stays.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US_POSIX";
  return locale;
}

bool tracedIn(std::string_view procStatus) {
  std::istringstream in{std::string(procStatus)};
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TracerPid:", 0) != 0) continue;
    // The prefix is 10 characters long, and trimming removes the tab after it. A value of 0 means
    // that no process is tracing.
    const auto value = Unicode::trim(line.substr(10));
    return !value.empty() && value != "0";
  }
  return false;
}

std::string applicationId() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !exe.filename().empty()) return exe.filename().string();
  // The fallback can be shorter than the file name, since Linux limits this name to 15 characters.
  return readFirstLine("/proc/self/comm");
}

std::string version() {
  return orZero(LW_APP_VERSION);
}

std::string build() {
  return orZero(LW_APP_BUILD);
}

std::filesystem::path defaultDirectory() {
  return AppPaths::resolve(AppPaths::processEnvironment()).root() / "telvar";
}

std::string defaultRelease() {
  return applicationId() + "@" + version() + "+" + build();
}

bool debuggerAttached() {
  std::ifstream in("/proc/self/status");
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  return tracedIn(text.str());
}

Json collect() {
  utsname names{};
  const bool known = ::uname(&names) == 0;
  // If uname fails, the empty release makes the version "0.0.0" and the build an empty text.
  const std::string release = known ? names.release : "";
  const auto environment = AppPaths::processEnvironment();
  return Json{
      {"app", {{"id", applicationId()}, {"version", version()}, {"build", build()}}},
      {"os", {{"name", "Linux"}, {"version", kernelVersion(release)}, {"build", release}}},
      {"device",
       {{"model", readFirstLine("/sys/class/dmi/id/product_name")},
        {"manufacturer", readFirstLine("/sys/class/dmi/id/sys_vendor")},
        {"arch", AnalyticsConfig::machineArch()},
        {"simulator", false}}},
      {"runtime", {{"name", "C++"}}},
      {"locale", localeIdentifier(environment)},
      {"timezone", timezoneIdentifier(environment)},
  };
}

}  // namespace larkwell::telvar::Context
