#pragma once
// One running instance per data folder. Two instances on one folder would share
// the store and both run the scheduler (a post could be published twice), and the
// second would take the socket and the discovery file away from the first. The
// lock is an flock on "lw.lock" in the folder: the kernel drops it when the
// process ends, however it ends, so a crash leaves nothing to clean up.

#include <filesystem>

#include "core/foundation/unique_fd.h"

namespace larkwell {

class InstanceLock {
 public:
  // Takes the folder's lock. Throws AlreadyRunning when another instance (or
  // another holder in this process) has it, std::system_error when the lock
  // file cannot be opened.
  static InstanceLock acquire(const std::filesystem::path& folder);

  InstanceLock() = default;
  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&&) noexcept = default;

  bool held() const { return static_cast<bool>(fd_); }
  // Gives the lock up; nothing when not held.
  void release() { fd_.reset(); }

  static std::filesystem::path lockFile(const std::filesystem::path& folder) {
    return folder / "lw.lock";
  }

 private:
  explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace larkwell
