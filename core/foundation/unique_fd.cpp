#include "core/foundation/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/foundation/errno_error.h"

namespace larkwell {

void UniqueFd::reset(int fd) {
  // close(2) releases the descriptor even when it reports EINTR, so it is never retried.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

PipeFds makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throwLastErrno("Cannot create a pipe");
  return PipeFds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

UniqueFd openFd(const std::filesystem::path& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) throwLastErrno("Cannot open " + path.string());
  return UniqueFd(fd);
}

}  // namespace larkwell
