/*
 * Opens the lock file, tries flock without waiting, and moves the descriptor, and with it the
 * lock, into the returned InstanceLock.
 */
#include "core/agents/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/agents/socket_server.h"
#include "core/foundation/errno_error.h"

namespace larkwell {

InstanceLock InstanceLock::acquire(const std::filesystem::path& folder) {
  const auto path = lockFile(folder);
  UniqueFd fd = openFd(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // A signal says nothing about who holds the lock, so try again.
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) throw AlreadyRunning(folder);
    throwLastErrno("Cannot lock " + path.string());
  }
  return InstanceLock(std::move(fd));
}

}  // namespace larkwell
