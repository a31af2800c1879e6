#include "core/store/storage_error.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/foundation/unicode.h"

namespace larkwell::StorageErrors {

namespace fs = std::filesystem;

namespace {

// Why this process cannot write a file or folder.
enum class Cause { otherOwner, readOnly, readOnlyDisk };

struct Unwritable {
  fs::path path;
  Cause cause;
  uid_t owner;
};

std::string userName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return fmt::format("the user {}", Unicode::clip(found->pw_name));
  return fmt::format("the user with id {}", uid);
}

// Why the existing path cannot be written (for a folder: entered and written),
// or none when it can or is not there. `mustOwn` also counts a path of another
// user that lets everyone write, for a folder whose mode must be set.
std::optional<Unwritable> unwritable(const fs::path& path, bool folder, bool mustOwn = false) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const int mode = folder ? (W_OK | X_OK) : W_OK;
  if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) {
    if (mustOwn && st.st_uid != ::geteuid()) return Unwritable{path, Cause::otherOwner, st.st_uid};
    return std::nullopt;
  }
  if (errno == EROFS) return Unwritable{path, Cause::readOnlyDisk, st.st_uid};
  if (st.st_uid != ::geteuid()) return Unwritable{path, Cause::otherOwner, st.st_uid};
  return Unwritable{path, Cause::readOnly, st.st_uid};
}

std::string quoted(const fs::path& path) {
  return Unicode::clipPath(path.string());
}

// The sentences' endings in a session, and what replaces each when the
// failure stops Larkwell from starting: nothing was being saved then, and
// trying again means starting it again.
constexpr std::string_view kFullInSession =
    " is full, so nothing was saved. Free some space on that disk, then try again.";
constexpr std::string_view kFullAtLaunch =
    " is full, so Larkwell cannot start. Free some space on that disk, then start Larkwell "
    "again.";
constexpr std::string_view kThenInSession = ", then try again.";
constexpr std::string_view kThenAtLaunch = ", then start Larkwell again.";
constexpr std::string_view kDamagedInSession =
    " is damaged and cannot be read. Quit Larkwell and put back a copy of the file from a backup.";
constexpr std::string_view kDamagedAtLaunch =
    " is damaged and cannot be read, so Larkwell cannot open it. Quit Larkwell, put back a copy "
    "of the file from a backup, then start Larkwell again.";

CoreError diskFull(const fs::path& root) {
  return CoreError(
      RpcErrorCode::internalError,
      fmt::format("The disk that holds the data folder {}{}", quoted(root), kFullInSession),
      "The disk that holds the user's Larkwell data is full, so nothing was saved. Ask the user "
      "to free some space on it, then try again.");
}

CoreError cannotWrite(std::string_view subject, const Unwritable& what) {
  std::string why;
  switch (what.cause) {
    case Cause::otherOwner:
      why = fmt::format("it belongs to {}. Make your user its owner (for example with sudo chown)",
                        userName(what.owner));
      break;
    case Cause::readOnly:
      why = "it is read-only. Give your user write permission on it (for example with chmod u+w)";
      break;
    case Cause::readOnlyDisk:
      why =
          "the disk that holds it is mounted read-only. Mount it writable, or keep the data "
          "folder on another disk";
      break;
  }
  return CoreError(
      RpcErrorCode::internalError,
      fmt::format("{} {} cannot be written: {}{}", subject, quoted(what.path), why, kThenInSession),
      "Larkwell cannot write the user's data, so nothing was saved. Ask the user to "
      "make writable what the message names, then try again.");
}

CoreError damaged(const fs::path& file) {
  return CoreError(
      RpcErrorCode::internalError, fmt::format("The library {}{}", quoted(file), kDamagedInSession),
      "The user's Larkwell library file is damaged. Ask the user to restore it from a backup.");
}

CoreError inUse(const fs::path& file) {
  return CoreError(
      RpcErrorCode::internalError,
      fmt::format("Another program is using the library {}, so nothing was changed. Close that "
                  "program{}",
                  quoted(file), kThenInSession),
      "Another program holds the user's Larkwell library, so nothing was changed. Ask the user "
      "to close it, then try again.");
}

bool isFull(int systemErrno) {
  return systemErrno == ENOSPC || systemErrno == EDQUOT;
}

bool isRefused(int systemErrno) {
  return systemErrno == EACCES || systemErrno == EPERM || systemErrno == EROFS;
}

void log(const char* text) {
  std::fprintf(stderr, "storage failure: %s\n", text);
}

// Inside a catch block: throws the words, after logging the failure's own
// text, or rethrows the failure when there are none.
[[noreturn]] void throwWordsOr(std::optional<CoreError> words, const char* failure) {
  if (words) {
    log(failure);
    throw *std::move(words);
  }
  throw;
}

bool isSystemError(const std::error_code& code) {
  return code.category() == std::generic_category() || code.category() == std::system_category();
}

// `at` or the nearest folder above it that is there, going no higher than
// `stop`.
fs::path nearestThere(fs::path at, const fs::path& stop = {}) {
  struct stat st {};
  while (!at.empty() && at != stop && ::lstat(at.c_str(), &st) != 0 && at != at.parent_path())
    at = at.parent_path();
  return at;
}

}  // namespace

std::optional<CoreError> fromDatabase(const DatabaseError& error, const fs::path& file) {
  if (file.empty()) return std::nullopt;  // in memory
  const fs::path root = file.parent_path();
  const int code = error.primaryCode();
  const int system = error.systemErrno();
  if (code == DbCode::full || (code == DbCode::ioError && isFull(system))) return diskFull(root);
  if (code == DbCode::corrupt || code == DbCode::notADatabase) return damaged(file);
  if (code == DbCode::busy) return inUse(file);
  if (code == DbCode::readOnly || code == DbCode::permission || code == DbCode::cantOpen ||
      (code == DbCode::ioError && isRefused(system))) {
    // Only a cause that can be named: a connection opened read-only on
    // purpose, or a read block that tried to write, is the program's fault.
    if (const auto what = unwritable(file, false)) return cannotWrite("The library", *what);
    if (const auto what = unwritable(root, true)) return cannotWrite("The data folder", *what);
  }
  return std::nullopt;
}

std::optional<CoreError> fromFolder(const fs::filesystem_error& error, const fs::path& root) {
  const int system = error.code().value();
  if (!isSystemError(error.code())) return std::nullopt;
  if (isFull(system)) return diskFull(root);
  if (!isRefused(system)) return std::nullopt;
  // The folder that stands in the way: the one whose mode could not be set,
  // or the nearest one there of a folder that could not be made.
  const fs::path at = nearestThere(error.path1());
  const auto what = unwritable(at, true, true);
  if (!what) return std::nullopt;
  return cannotWrite(at == root ? "The data folder" : "The folder", *what);
}

std::optional<CoreError> fromFile(const std::system_error& error, const fs::path& file,
                                  const fs::path& root) {
  const int system = error.code().value();
  if (!isSystemError(error.code())) return std::nullopt;
  if (isFull(system)) return diskFull(root);
  if (!isRefused(system)) return std::nullopt;
  if (const auto what = unwritable(file, false)) return cannotWrite("The file", *what);
  // The nearest folder there, up to the data folder.
  const fs::path at = nearestThere(file.parent_path(), root);
  if (const auto what = unwritable(at, true))
    return cannotWrite(at == root ? "The data folder" : "The folder", *what);
  return std::nullopt;
}

void rethrow(const std::system_error& error, const fs::path& file, const fs::path& root) {
  throwWordsOr(fromFile(error, file, root), error.what());
}

void rethrow(const DatabaseError& error, const fs::path& file) {
  throwWordsOr(fromDatabase(error, file), error.what());
}

std::string atLaunch(std::string_view message) {
  const auto ending = [&](std::string_view inSession, std::string_view launch) {
    if (!message.ends_with(inSession)) return std::optional<std::string>();
    return std::optional<std::string>(
        std::string(message.substr(0, message.size() - inSession.size())) + std::string(launch));
  };
  for (const auto& [inSession, launch] :
       {std::pair{kFullInSession, kFullAtLaunch}, std::pair{kDamagedInSession, kDamagedAtLaunch},
        std::pair{kThenInSession, kThenAtLaunch}}) {
    if (auto words = ending(inSession, launch)) return *words;
  }
  return std::string(message);
}

void prepareDataFolder(const AppPaths& paths) {
  try {
    paths.prepare();
  } catch (const fs::filesystem_error& error) {
    throwWordsOr(fromFolder(error, paths.root()), error.what());
  }
}

}  // namespace larkwell::StorageErrors
