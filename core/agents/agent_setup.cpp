// Planning and applying the setup of one agent: the bridge entered in its
// settings file under "larkwell" with everything else kept, and the shipped
// skill folders copied into its skills folders.

#include "core/agents/agent_setup.h"

#include <set>
#include <system_error>

#include "core/agents/agent_setup_files.h"

namespace larkwell {

namespace fs = std::filesystem;

namespace {

// True for empty text as well, so a settings file holding nothing but whitespace is planned like
// an empty JSON object instead of failing to parse.
bool isBlankText(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// The TOML text with the server's table appended after a blank line.
std::string codexText(const std::optional<std::string>& current, const std::string& snippet) {
  const std::string text = current.value_or("");
  // Returning the text untouched makes it equal to the current text, so plan records no change for
  // this file.
  if (AgentSetup::tomlHasServer(text)) return text;
  std::string separator;
  // Tops up whatever line feeds the text already ends with: "a = 1" gets two and "a = 1\n" gets
  // one, so the table header starts on its own line after one blank line.
  if (text.empty() || text.ends_with("\n\n"))
    separator = "";
  else if (text.ends_with("\n"))
    separator = "\n";
  else
    separator = "\n\n";
  return text + separator + snippet;
}

// Rounds down on both sides of zero, where plain division would round towards it: 1999 ms gives 1,
// -1 ms gives -1 and -1001 ms gives -2.
int64_t wholeSecondsSince1970(Timestamp now) {
  return now.ms >= 0 ? now.ms / 1000 : -((-now.ms + 999) / 1000);
}

}  // namespace

AgentSetupError AgentSetupError::unreadableConfig(const fs::path& path) {
  return AgentSetupError(Kind::unreadableConfig, path,
                         path.string() + " is not valid JSON. Fix it or add the server by hand.");
}

AgentSetupError AgentSetupError::appNotInstalled(const std::string& message) {
  return AgentSetupError(Kind::appNotInstalled, std::nullopt, message);
}

std::string AgentInstallPlan::summary() const {
  std::vector<std::string> lines;
  for (const auto& change : changes) lines.push_back("• " + change.summary);
  if (!skillCopies.empty()) {
    // Several skills share a parent folder; the set names each folder once, in sorted order.
    std::set<std::string> parents;
    for (const auto& copy : skillCopies) parents.insert(copy.parent_path().string());
    std::string joined;
    for (const auto& parent : parents) joined += (joined.empty() ? "" : ", ") + parent;
    lines.push_back("• Install " + std::to_string(skillCopies.size()) + " skill folder(s) into " +
                    joined);
  }
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

AgentSetup::InstallPlan AgentSetup::plan(AgentKind kind, bool installSkills) const {
  if (locationProblem_) throw SetupError::appNotInstalled(*locationProblem_);

  const auto path = configFile(kind);
  const auto current = AgentSetupFiles::readUtf8Text(path);

  std::string after;
  if (kind == AgentKind::codex) {
    after = codexText(current, configSnippet(kind));
  } else {
    Json root = Json::object();
    if (current && !isBlankText(*current)) {
      try {
        root = JSONCoding::parse(*current);
      } catch (const std::exception&) {
        throw SetupError::unreadableConfig(path);
      }
      // Valid JSON such as an array has no place for "mcpServers", so it is refused like text that
      // does not parse.
      if (!root.is_object()) throw SetupError::unreadableConfig(path);
    }
    Json servers = Json::object();
    // Starts from the servers already entered, so the other entries survive; a value that is not
    // an object gives way to a fresh one.
    if (const auto it = root.find("mcpServers"); it != root.end() && it->is_object()) servers = *it;
    Json entry = {{"command", mcpCommand_}, {"args", Json::array()}};
    if (kind == AgentKind::claudeCode) entry["type"] = "stdio";
    // Replaces the whole entry under this name, so members added to it by hand are not carried
    // over.
    servers[std::string(serverName)] = std::move(entry);
    root["mcpServers"] = std::move(servers);
    after = prettyJSON(root) + "\n";
  }

  InstallPlan out;
  out.agent = kind;
  if (!current) {
    out.changes.push_back(FileChange{path, std::nullopt, after,
                                     "Create " + path.string() + " with the Larkwell server"});
  } else if (after != *current) {
    // The comparison is of text: a JSON file that already has this entry but is indented
    // differently still counts as a change.
    out.changes.push_back(FileChange{
        path, current, after,
        "Add the Larkwell server to " + path.string() + " (a backup is kept next to it)"});
  }
  if (installSkills) {
    const auto names = bundledSkillNames();
    // One copy per pair of folder and skill: two folders and three skills make six destinations.
    for (const auto& dir : skillsDirs(kind))
      for (const auto& name : names) out.skillCopies.push_back(dir / name);
  }
  return out;
}

std::vector<fs::path> AgentSetup::apply(const InstallPlan& plan, Timestamp now) const {
  // Taken once, so all backups of one run carry the same stamp.
  const auto stamp = std::to_string(wholeSecondsSince1970(now));
  std::vector<fs::path> backups;

  for (const auto& change : plan.changes) {
    fs::create_directories(change.path.parent_path());
    std::error_code ec;
    if (fs::exists(change.path, ec)) {
      auto backup = change.path;
      backup += ".larkwell-backup-" + stamp;
      // Whatever holds the backup's name (an earlier backup of the same second,
      // or a link) goes; the copy is then created as a new file.
      fs::remove(backup, ec);
      AgentSetupFiles::copyFileKeepingMode(change.path, backup);
      backups.push_back(std::move(backup));
    }
    // Reached only after the backup succeeded, since a failed copy throws first and leaves the
    // settings file as it was.
    AgentSetupFiles::replaceAtomically(change.path, change.after);
  }

  if (skillsSource_) {
    for (const auto& destination : plan.skillCopies) {
      // The destination's last component is the skill's name, as plan built it, and so also names
      // the source folder.
      const auto source = *skillsSource_ / destination.filename();
      fs::create_directories(destination.parent_path());
      std::error_code ec;
      // symlink_status does not follow links, so even a dangling link is found, and remove_all
      // deletes the link, not what it points to. Clearing the destination also drops files a skill
      // no longer ships and keeps the copy from failing on existing ones.
      if (fs::exists(fs::symlink_status(destination, ec))) fs::remove_all(destination);
      fs::copy(source, destination, fs::copy_options::recursive);
    }
  }
  return backups;
}

}  // namespace larkwell
