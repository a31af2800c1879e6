#pragma once
// AgentSetup: the coding agents that can start the agent bridge (`larkwell-mcp`)
// as a Model Context Protocol server, and the one-step setup that enters the
// bridge in an agent's settings file and copies the shipped skill folders.
//
// For each agent it knows where the settings file and skills folders are (all
// relative to the home folder), whether the agent is installed, whether the
// bridge is configured, whether the shipped skills are installed, and the
// command or settings text that adds the bridge by hand.
//
// Setting up is two steps so the user sees the exact change first: `plan` works
// out the new settings text without writing; `apply` writes it, keeping a
// timestamped backup of every file it replaces beside it, and copies the skills.
//
// A plain value: copies are independent and every call reads the file system
// afresh, so any thread may use its own copy.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/agent_setup_records.h"
#include "core/foundation/json.h"
#include "core/foundation/timestamp.h"

namespace larkwell {

class AgentSetup {
 public:
  using FileChange = AgentFileChange;
  using InstallPlan = AgentInstallPlan;
  using SetupError = AgentSetupError;

  // The key under which the bridge is entered in every agent's settings.
  static constexpr std::string_view serverName = "larkwell";
  // The bridge executable's file name; it is installed beside the application's.
  static constexpr std::string_view bridgeExecutableName = "larkwell-mcp";

  // `applicationsDirs` is followed by home/"Applications", and `pathDirs` by
  // home/".local/bin" and home/".claude/local".
  AgentSetup(std::filesystem::path home, std::string mcpCommand,
             std::optional<std::filesystem::path> skillsSource,
             std::vector<std::filesystem::path> applicationsDirs, std::vector<std::string> pathDirs,
             std::optional<std::string> locationProblem);

  // The setup the application uses: the bridge beside `applicationExecutable`,
  // the skills in the application's resources (<prefix>/share/larkwell/skills
  // for an executable in <prefix>/bin; none when that folder is missing),
  // commands searched in "/usr/local/bin" and "/usr/bin", and the location
  // check of the executable's folder.
  static AgentSetup forApplication(const std::filesystem::path& applicationExecutable,
                                   const std::filesystem::path& home);
  // The bridge executable installed beside the given application executable.
  static std::filesystem::path bridgeExecutable(const std::filesystem::path& applicationExecutable);
  // The running executable (/proc/self/exe), or none when it cannot be read.
  static std::optional<std::filesystem::path> currentExecutable();
  // $HOME when set and not empty, else the user database's entry for this user.
  static std::filesystem::path homeFolder(const std::map<std::string, std::string>& environment);
  // Whether the file system holding `path` is mounted read-only; false when
  // that cannot be read.
  static bool isOnReadOnlyVolume(const std::filesystem::path& path);

  const std::filesystem::path& home() const { return home_; }
  const std::string& mcpCommand() const { return mcpCommand_; }
  const std::optional<std::filesystem::path>& skillsSource() const { return skillsSource_; }
  const std::vector<std::filesystem::path>& applicationsDirs() const { return applicationsDirs_; }
  const std::vector<std::string>& pathDirs() const { return pathDirs_; }
  const std::optional<std::string>& locationProblem() const { return locationProblem_; }

  static std::string displayName(AgentKind kind);
  std::filesystem::path configFile(AgentKind kind) const;
  std::vector<std::filesystem::path> skillsDirs(AgentKind kind) const;

  // The names of the shipped skill folders (those holding a "SKILL.md"), sorted.
  std::vector<std::string> bundledSkillNames() const;

  // One entry per agent, in AgentKind order.
  std::vector<AgentIntegration> detect() const;
  AgentIntegration status(AgentKind kind) const;
  bool appExists(std::string_view name) const;

  // The warning for an application that agents cannot keep starting the bridge
  // from (a temporary copy or a read-only disk image); none when it is fine.
  static std::optional<std::string> locationProblem(std::string_view bundlePath,
                                                    bool onReadOnlyVolume);

  // The shell command that adds the bridge by hand; none for agents set up
  // through their settings file only.
  std::optional<std::string> command(AgentKind kind) const;
  // The settings text that adds the bridge by hand.
  std::string configSnippet(AgentKind kind) const;

  // Whether JSON settings text is an object whose "mcpServers" object has a
  // "larkwell" member (of any value).
  static bool jsonHasServer(std::string_view text);
  // Whether TOML settings text already defines the "larkwell" server, in any
  // form that makes appending its table invalid: a [mcp_servers.larkwell]
  // table (or a table below it), an inline table `larkwell = {…}` under
  // [mcp_servers], or dotted keys such as `mcp_servers.larkwell.command`. Text
  // holding "[mcp_servers.larkwell]" anywhere, a comment included, counts too.
  static bool tomlHasServer(std::string_view text);
  // Indented JSON with sorted keys and unescaped slashes; "{}" when it cannot
  // be written.
  static std::string prettyJSON(const Json& value);

  // Works out the setup of one agent without writing. Throws SetupError for a
  // misplaced application and for a JSON settings file that is not a JSON
  // object.
  InstallPlan plan(AgentKind kind, bool installSkills) const;
  // Performs a plan: for each change, creates the file's folder, copies an
  // existing file to "<name>.larkwell-backup-<seconds of now>" beside it and
  // replaces the file atomically; then copies the skill folders afresh. Answers
  // the backups made, in order. Stops at the first failure and throws it
  // (std::filesystem::filesystem_error); the steps done before stay done.
  std::vector<std::filesystem::path> apply(const InstallPlan& plan, Timestamp now) const;

  bool operator==(const AgentSetup&) const = default;

 private:
  std::filesystem::path home_;
  std::string mcpCommand_;
  std::optional<std::filesystem::path> skillsSource_;
  std::vector<std::filesystem::path> applicationsDirs_;
  std::vector<std::string> pathDirs_;
  std::optional<std::string> locationProblem_;
};

}  // namespace larkwell
