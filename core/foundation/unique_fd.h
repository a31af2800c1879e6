#pragma once
// UniqueFd: the owner of one file descriptor, closed when the owner goes. Every
// descriptor the framework makes is opened close-on-exec, so a child process
// inherits only what it is explicitly given; the makers below follow that rule
// and are the way to obtain descriptors.

#include <sys/types.h>

#include <filesystem>
#include <utility>

namespace larkwell {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes ownership of `fd` (which may be -1: empty).
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  // Closes the held descriptor (if any) and takes `fd`.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Both ends of a pipe, close-on-exec. Throws std::system_error.
struct PipeFds {
  UniqueFd read;
  UniqueFd write;
};
PipeFds makePipe();

// open(2) with O_CLOEXEC added to `flags`. Throws std::system_error naming the path.
UniqueFd openFd(const std::filesystem::path& path, int flags, mode_t mode = 0);

}  // namespace larkwell
