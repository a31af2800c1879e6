// AgentSetup: where each agent keeps its settings and skills, and what the
// application can tell about an agent without changing anything.

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "core/agents/agent_setup.h"
#include "core/agents/agent_setup_files.h"

namespace larkwell {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a path that can't be examined, say for lack of permission, count
// as absent instead of throwing. Links are followed, so a dangling one is absent too.
bool pathExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isExecutableFile(const fs::path& path) {
  // The regular-file test comes first because a folder with search permission also passes access()
  // with X_OK.
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Escapes text for a TOML basic string: backslashes first, then double quotes.
std::string tomlBasicEscaped(std::string_view text) {
  std::string out;
  // One pass over the input means an added backslash is never escaped again: a\b "c" becomes a\\b
  // \"c\".
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

AgentSetup::AgentSetup(fs::path home, std::string mcpCommand, std::optional<fs::path> skillsSource,
                       std::vector<fs::path> applicationsDirs, std::vector<std::string> pathDirs,
                       std::optional<std::string> locationProblem)
    : home_(std::move(home)),
      mcpCommand_(std::move(mcpCommand)),
      skillsSource_(std::move(skillsSource)),
      applicationsDirs_(std::move(applicationsDirs)),
      pathDirs_(std::move(pathDirs)),
      locationProblem_(std::move(locationProblem)) {
  // The home folders go after the caller's. They are built from home_, since the parameter home
  // has already been moved from.
  applicationsDirs_.push_back(home_ / "Applications");
  pathDirs_.push_back((home_ / ".local/bin").string());
  pathDirs_.push_back((home_ / ".claude/local").string());
}

// ---- The application's setup ----

AgentSetup AgentSetup::forApplication(const fs::path& applicationExecutable, const fs::path& home) {
  // The layout is taken from the executable's place: for /usr/bin/larkwell the folder is /usr/bin
  // and the resources are looked for in /usr/share/larkwell. Only that resources folder has to
  // exist for skillsSource to be set; a missing skills folder inside it shows up later as an empty
  // bundledSkillNames().
  const auto folder = applicationExecutable.parent_path();
  std::optional<fs::path> skillsSource;
  std::error_code ec;
  if (const auto resources = folder.parent_path() / "share" / "larkwell";
      fs::is_directory(resources, ec))
    skillsSource = resources / "skills";
  // No application folders are passed, so the constructor's ~/Applications is the only one
  // searched.
  return AgentSetup(home, bridgeExecutable(applicationExecutable).string(), std::move(skillsSource),
                    {}, {"/usr/local/bin", "/usr/bin"},
                    locationProblem(folder.string(), isOnReadOnlyVolume(folder)));
}

fs::path AgentSetup::bridgeExecutable(const fs::path& applicationExecutable) {
  return applicationExecutable.parent_path() / bridgeExecutableName;
}

// The kernel's link names the running program whatever argv[0] or the working directory say.
// Without a readable /proc there is no answer.
std::optional<fs::path> AgentSetup::currentExecutable() {
  std::error_code ec;
  auto self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self;
}

// Tries HOME, then the user's entry in the password database, then "/", so the result is never an
// empty path when HOME is unset or empty.
fs::path AgentSetup::homeFolder(const std::map<std::string, std::string>& environment) {
  if (const auto it = environment.find("HOME"); it != environment.end() && !it->second.empty())
    return it->second;
  // sysconf answers -1 when the system states no limit, hence the fallback size.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry gives a return of 0 with found left null, so both are checked. pw_dir
  // points into buffer, and the returned path copies it before buffer is destroyed.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return "/";
}

// A path that can't be queried counts as writable, so a failed check never raises a location
// problem.
bool AgentSetup::isOnReadOnlyVolume(const fs::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return false;
  return (info.f_flag & ST_RDONLY) != 0;
}

// ---- Per-agent places ----

std::string AgentSetup::displayName(AgentKind kind) {
  switch (kind) {
    case AgentKind::claudeCode:
      return "Claude Code";
    case AgentKind::claudeDesktop:
      return "Claude Desktop";
    case AgentKind::codex:
      return "Codex";
    case AgentKind::cursor:
      return "Cursor";
  }
  return {};
}

// Claude Code, Claude Desktop and Cursor keep JSON, Codex keeps TOML; status() picks its reader by
// that split, so an agent added here needs the matching choice there.
fs::path AgentSetup::configFile(AgentKind kind) const {
  switch (kind) {
    case AgentKind::claudeCode:
      return home_ / ".claude.json";
    case AgentKind::claudeDesktop:
      return home_ / ".config/Claude/claude_desktop_config.json";
    case AgentKind::codex:
      return home_ / ".codex/config.toml";
    case AgentKind::cursor:
      return home_ / ".cursor/mcp.json";
  }
  return {};
}

std::vector<fs::path> AgentSetup::skillsDirs(AgentKind kind) const {
  switch (kind) {
    case AgentKind::claudeCode:
      return {home_ / ".claude/skills"};
    case AgentKind::claudeDesktop:
      return {};
    // Codex and Cursor share one folder, so skills put there for one count as installed for the
    // other.
    case AgentKind::codex:
    case AgentKind::cursor:
      return {home_ / ".agents/skills"};
  }
  return {};
}

std::vector<std::string> AgentSetup::bundledSkillNames() const {
  std::vector<std::string> names;
  if (!skillsSource_) return names;
  std::error_code ec;
  fs::directory_iterator it(*skillsSource_, ec);
  if (ec) return {};
  for (const auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) return {};
    const auto name = it->path().filename().string();
    // Only an entry holding a SKILL.md is a skill; loose files and other folders are passed over.
    if (pathExists(*skillsSource_ / name / "SKILL.md")) names.push_back(name);
  }
  // Directory order is unspecified, so sorting keeps the answer the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Detection ----

std::vector<AgentIntegration> AgentSetup::detect() const {
  std::vector<AgentIntegration> out;
  for (const auto kind : allCases<AgentKind>()) out.push_back(status(kind));
  return out;
}

// Everything is read from disk on each call and nothing is kept, so a change to the settings or
// folders shows at the next call.
AgentIntegration AgentSetup::status(AgentKind kind) const {
  const auto onPath = [&](std::string_view program) {
    return std::any_of(pathDirs_.begin(), pathDirs_.end(), [&](const std::string& dir) {
      return isExecutableFile(dir + "/" + std::string(program));
    });
  };

  AgentIntegration out;
  out.agent = kind;
  switch (kind) {
    case AgentKind::claudeCode:
      out.detected = pathExists(home_ / ".claude") || onPath("claude");
      break;
    case AgentKind::claudeDesktop:
      out.detected = appExists("Claude.app") || pathExists(home_ / ".config/Claude");
      break;
    case AgentKind::codex:
      out.detected = pathExists(home_ / ".codex") || onPath("codex");
      break;
    case AgentKind::cursor:
      out.detected = appExists("Cursor.app") || pathExists(home_ / ".cursor");
      break;
  }

  // Settings that can't be read as UTF-8 text become an empty string, in which neither reader
  // finds the server.
  const auto text = AgentSetupFiles::readUtf8Text(configFile(kind)).value_or("");
  out.mcpConfigured = kind == AgentKind::codex ? tomlHasServer(text) : jsonHasServer(text);

  const auto names = bundledSkillNames();
  const auto dirs = skillsDirs(kind);
  // all_of is true over an empty range, so without the two empty checks Claude Desktop, which has
  // no skills folder, and a setup that ships no skills would both report skills installed.
  out.skillsInstalled =
      !names.empty() && !dirs.empty() &&
      std::all_of(dirs.begin(), dirs.end(), [&](const auto& dir) {
        return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
          return pathExists(dir / name / "SKILL.md");
        });
      });
  return out;
}

bool AgentSetup::appExists(std::string_view name) const {
  return std::any_of(applicationsDirs_.begin(), applicationsDirs_.end(),
                     [&](const fs::path& dir) { return pathExists(dir / name); });
}

std::optional<std::string> AgentSetup::locationProblem(std::string_view bundlePath,
                                                       bool onReadOnlyVolume) {
  // Tested before the read-only flag, so a path that meets both conditions gets this message. The
  // slashes make it match a whole folder name, not part of one.
  if (bundlePath.find("/AppTranslocation/") != std::string_view::npos)
    return "macOS is running Larkwell from a temporary copy because it was opened before being "
           "moved. Quit it, drag Larkwell into your Applications folder, open it from there, then "
           "connect your agent. Otherwise your agent loses the app after the next launch.";
  if (onReadOnlyVolume)
    return "Larkwell is running from its disk image. Quit it, drag it into your Applications "
           "folder, eject the disk image, open it from Applications, then connect your agent.";
  return std::nullopt;
}

// ---- Setting up by hand ----

std::optional<std::string> AgentSetup::command(AgentKind kind) const {
  switch (kind) {
    case AgentKind::claudeCode:
      return "claude mcp add --scope user --transport stdio " + std::string(serverName) + " -- \"" +
             mcpCommand_ + "\"";
    case AgentKind::codex:
      return "codex mcp add " + std::string(serverName) + " -- \"" + mcpCommand_ + "\"";
    // These two have no command here; configSnippet() gives the text for their settings files.
    case AgentKind::claudeDesktop:
    case AgentKind::cursor:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string AgentSetup::configSnippet(AgentKind kind) const {
  if (kind == AgentKind::codex)
    return "[mcp_servers." + std::string(serverName) + "]\ncommand = \"" +
           tomlBasicEscaped(mcpCommand_) + "\"\nargs = []\n";
  Json entry = {{"command", mcpCommand_}, {"args", Json::array()}};
  // Only Claude Code's entry carries the transport type.
  if (kind == AgentKind::claudeCode) entry["type"] = "stdio";
  return prettyJSON(Json{{"mcpServers", Json{{std::string(serverName), entry}}}});
}

// The key alone decides: {"mcpServers":{"larkwell":null}} counts as configured. Text that doesn't
// parse, or has another shape, counts as not configured.
bool AgentSetup::jsonHasServer(std::string_view text) {
  try {
    const auto root = JSONCoding::parse(text);
    if (!root.is_object()) return false;
    const auto servers = root.find("mcpServers");
    return servers != root.end() && servers->is_object() &&
           servers->contains(std::string(serverName));
  } catch (const std::exception&) {
    return false;
  }
}

std::string AgentSetup::prettyJSON(const Json& value) {
  try {
    return JSONCoding::dumpPretty(value, 2);
  } catch (const std::exception&) {
    return "{}";
  }
}

}  // namespace larkwell
