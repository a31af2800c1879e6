#include "core/foundation/discovery_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/foundation/errno_error.h"
#include "core/foundation/unique_fd.h"

namespace larkwell {

namespace {

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throwLastErrno("Cannot write " + path.string());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void CoreAPIInfo::write(const std::filesystem::path& path) const {
  const std::string bytes = JSONCoding::encode(*this);
  const auto temporary = path.parent_path() / ("." + path.filename().string() + ".tmp");

  // Whatever sits at the temporary name (a leftover, or a link planted there) is
  // removed rather than opened; O_EXCL with O_NOFOLLOW then refuses anything that
  // appears at the name in between instead of writing through it.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    throwLastErrno("Cannot remove " + temporary.string());
  }
  UniqueFd file = openFd(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  // The process mask can only take bits away; the mode is set explicitly all the same.
  if (::fchmod(file.get(), 0600) != 0) throwLastErrno("Cannot protect " + temporary.string());
  writeAll(file.get(), bytes, temporary);
  if (::fsync(file.get()) != 0) throwLastErrno("Cannot sync " + temporary.string());
  if (::close(file.release()) != 0) throwLastErrno("Cannot close " + temporary.string());
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    throwLastErrno("Cannot replace " + path.string());
  }
  // Makes the rename itself durable; a folder that cannot be synced is no reason to fail.
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void CoreAPIInfo::remove(const std::filesystem::path& path) {
  ::unlink(path.c_str());
}

}  // namespace larkwell
