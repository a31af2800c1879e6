#pragma once
// A temporary home folder for agent setup tests, where the real home is never
// read, and the setup the tests build over it.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/agents/agent_setup.h"

namespace larkwell::testing {

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lw-agents-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return root_ / relative;
  }

  // Writes a file (and its folders) and gives it the mode.
  std::filesystem::path write(const std::filesystem::path& relative, const std::string& text,
                              std::filesystem::perms mode = std::filesystem::perms(0644)) const {
    const auto p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(p, mode);
    return p;
  }

  void mkdir(const std::filesystem::path& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  static unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
  }

 private:
  std::filesystem::path root_;
};

// Where the tests' installed agent bridge lives.
inline constexpr const char* kBridgePath = "/opt/larkwell/bin/larkwell-mcp";

// A setup over the temporary home: the bridge at kBridgePath, no application or
// extra PATH folders unless given.
inline AgentSetup makeSetup(const TempHome& home,
                            std::optional<std::filesystem::path> skills = std::nullopt,
                            std::vector<std::string> pathDirs = {}) {
  return AgentSetup(home.path(), kBridgePath, std::move(skills), {}, std::move(pathDirs),
                    std::nullopt);
}

}  // namespace larkwell::testing
