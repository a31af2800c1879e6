#pragma once
// The data root and every path under it. On Linux the root is
// $XDG_DATA_HOME/larkwell (default ~/.local/share/larkwell), or LW_DATA_DIR when
// that is set and not empty. The engine stand-in and every helper resolve it the
// same way. Reading a path creates nothing; prepare() creates the folders
// owner-only.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace larkwell {

class AppPaths {
 public:
  explicit AppPaths(std::filesystem::path root) : root_(std::move(root)) {}

  // LW_DATA_DIR when set and not empty, used unchanged; otherwise the XDG data
  // folder followed by "larkwell". Never fails.
  static AppPaths resolve(const std::map<std::string, std::string>& environment);
  // The current process environment as a map.
  static std::map<std::string, std::string> processEnvironment();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path store() const { return root_ / "store.sqlite"; }
  std::filesystem::path media() const { return root_ / "media"; }
  // Fitted copies of media files, made when publishing is prepared; previews
  // only read them.
  std::filesystem::path fittedMedia() const { return root_ / "media" / "fitted"; }
  std::filesystem::path profiles() const { return root_ / "profiles"; }
  std::filesystem::path adapters() const { return root_ / "adapters"; }
  std::filesystem::path engineState() const { return root_ / "engine"; }
  std::filesystem::path telemetry() const { return root_ / "telemetry.json"; }
  std::filesystem::path coreAPIInfo() const { return root_ / "core-api.json"; }
  std::filesystem::path socket() const { return root_ / "lw.sock"; }

  // The account's browser profile folder inside profiles(); not created. Account
  // identifiers are generated and contain no separator; anything that could name
  // another folder ("", ".", "..", or a "/") is refused with std::invalid_argument.
  std::filesystem::path profileDirectory(std::string_view accountId) const;

  // Creates the root, media, profiles, adapters and engine folders (with missing
  // parents) as 0700, in that order, then sets the root to 0700. Existing folders
  // keep their mode. The first failure throws std::filesystem::filesystem_error
  // and later folders are not attempted.
  void prepare() const;

  bool operator==(const AppPaths&) const = default;

 private:
  std::filesystem::path root_;
};

}  // namespace larkwell

template <>
struct std::hash<larkwell::AppPaths> {
  size_t operator()(const larkwell::AppPaths& p) const {
    return std::filesystem::hash_value(p.root());
  }
};
