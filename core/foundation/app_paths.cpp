/*
 * Turns an environment map into the data root, checks account identifiers before they become
 * folder names, and creates the folders on disk. Resolving reads the map it is given, and asks the
 * system's user database only when that map has no usable HOME. A folder that cannot be created
 * ends in a filesystem_error with the path and the system's error code.
 */
#include "core/foundation/app_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace larkwell {
namespace fs = std::filesystem;
namespace {

std::string homeFolder(const std::map<std::string, std::string>& env) {
  if (auto it = env.find("HOME"); it != env.end() && !it->second.empty()) return it->second;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The error code is a parameter because errno may change before the exception is built.
[[noreturn]] void fail(const char* what, const fs::path& p, int err) {
  throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

// mkdir -p with 0700 for every folder it creates.
void createFolder(const fs::path& folder) {
  fs::path current;
  for (const auto& part : folder) {
    current /= part;
    // An absolute path starts with the part "/", and a trailing slash adds an empty one: "/a/b/"
    // gives "/", "a", "b" and "". Neither names a folder to create.
    if (part.empty() || part == "/") continue;
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) fail("cannot create folder", current, ENOTDIR);
      continue;
    }
    if (::mkdir(current.c_str(), 0700) != 0) {
      const int err = errno;
      // Another process may create the folder between the stat and the mkdir; that counts as
      // success. The second stat can overwrite errno, hence the saved copy.
      if (err == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      fail("cannot create folder", current, err);
    }
    // The umask may have removed bits; the owner needs all three.
    if (::chmod(current.c_str(), 0700) != 0) fail("cannot set folder mode", current, errno);
  }
}

}  // namespace

std::map<std::string, std::string> AppPaths::processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    // Split at the first '=', so "A=b=c" gives A the value "b=c". Of duplicate names the first is
    // kept.
    env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return env;
}

AppPaths AppPaths::resolve(const std::map<std::string, std::string>& environment) {
  if (auto it = environment.find("LW_DATA_DIR"); it != environment.end() && !it->second.empty())
    return AppPaths(fs::path(it->second));
  fs::path base;
  // The XDG base directory rules ignore a relative XDG_DATA_HOME.
  if (auto it = environment.find("XDG_DATA_HOME");
      it != environment.end() && !it->second.empty() && fs::path(it->second).is_absolute())
    base = it->second;
  else
    base = fs::path(homeFolder(environment)) / ".local" / "share";
  return AppPaths(base / "larkwell");
}

fs::path AppPaths::profileDirectory(std::string_view accountId) const {
  // A NUL is refused as well, since system calls would end the path there.
  if (accountId.empty() || accountId == "." || accountId == ".." ||
      accountId.find('/') != std::string_view::npos ||
      accountId.find('\0') != std::string_view::npos)
    throw std::invalid_argument("An account identifier cannot name a profile folder.");
  return profiles() / std::string(accountId);
}

void AppPaths::prepare() const {
  for (const fs::path& folder : {root_, media(), profiles(), adapters(), engineState()})
    createFolder(folder);
  if (::chmod(root_.c_str(), 0700) != 0) fail("cannot set folder mode", root_, errno);
}

}  // namespace larkwell
