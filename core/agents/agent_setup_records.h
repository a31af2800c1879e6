#pragma once
// The plan of an agent's setup: the settings file change the user confirms and
// the skill folders that are copied with it. The agents and their integration
// state are contract records (system_status.h).

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/contract/system_status.h"
#include "core/foundation/json.h"

namespace larkwell {

// One settings file as the setup would leave it; identified by its path.
struct AgentFileChange {
  std::filesystem::path path;
  std::optional<std::string> before;  // none when the file is missing or not UTF-8 text
  std::string after;                  // the complete new text
  std::string summary;                // one sentence for the user

  std::string id() const { return path.string(); }
  bool operator==(const AgentFileChange&) const = default;
};

// Everything one setup does, worked out before anything is written.
struct AgentInstallPlan {
  AgentKind agent = AgentKind::claudeCode;
  std::vector<AgentFileChange> changes;            // at most one
  std::vector<std::filesystem::path> skillCopies;  // destination folders

  // One bulleted line per change, then one for the skill copies; empty for an
  // empty plan.
  std::string summary() const;
  bool operator==(const AgentInstallPlan&) const = default;
};

// Why a setup cannot be planned. The description is the text shown to the user.
class AgentSetupError : public std::runtime_error {
 public:
  enum class Kind { unreadableConfig, appNotInstalled };

  // "<path> is not valid JSON. Fix it or add the server by hand."
  static AgentSetupError unreadableConfig(const std::filesystem::path& path);
  // The location warning itself.
  static AgentSetupError appNotInstalled(const std::string& message);

  Kind kind() const { return kind_; }
  // The settings file of unreadableConfig; none for appNotInstalled.
  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  AgentSetupError(Kind kind, std::optional<std::filesystem::path> path, const std::string& text)
      : std::runtime_error(text), kind_(kind), path_(std::move(path)) {}

  Kind kind_;
  std::optional<std::filesystem::path> path_;
};

}  // namespace larkwell

template <>
struct std::hash<larkwell::AgentFileChange> {
  size_t operator()(const larkwell::AgentFileChange& c) const {
    size_t seed = std::filesystem::hash_value(c.path);
    larkwell::coding::hashCombine(seed, c.before ? std::hash<std::string>{}(*c.before) : 0);
    larkwell::coding::hashCombine(seed, std::hash<std::string>{}(c.after));
    larkwell::coding::hashCombine(seed, std::hash<std::string>{}(c.summary));
    return seed;
  }
};

template <>
struct std::hash<larkwell::AgentInstallPlan> {
  size_t operator()(const larkwell::AgentInstallPlan& p) const {
    size_t seed = larkwell::hashValue(p.agent);
    for (const auto& c : p.changes)
      larkwell::coding::hashCombine(seed, std::hash<larkwell::AgentFileChange>{}(c));
    for (const auto& s : p.skillCopies)
      larkwell::coding::hashCombine(seed, std::filesystem::hash_value(s));
    return seed;
  }
};
