#pragma once
// Who may use the agent socket. A peer must run as the same user as this
// process; when the policy names an executable, the peer process must also be
// that executable. The user check and the token greeting are the boundary: there
// is no code signature to check, so the executable path is what a configured
// requirement pins. Integrity is a namespace of functions without state.
//
// The build chooses the policy (PeerPolicy::configured()): the CMake setting
// LW_PEER_EXECUTABLE, empty by default, gives sameUser, so any program of the
// same user that presents the install token is served; set to the installed
// agent bridge's absolute path, it gives codeRequirement of that path. The
// socket server itself starts with sameUser unless told otherwise.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace larkwell {

class PeerPolicy {
 public:
  enum class Kind { codeRequirement, sameUser };

  // Any process of the same user is accepted.
  static PeerPolicy sameUser() { return PeerPolicy(Kind::sameUser, {}); }
  // The same user, running the executable at this absolute path. A text that is
  // not an absolute path refuses every peer.
  static PeerPolicy codeRequirement(std::string requirement) {
    return PeerPolicy(Kind::codeRequirement, std::move(requirement));
  }

  // The policy this build was configured with (see above).
  static PeerPolicy configured();

  Kind kind() const { return kind_; }
  const std::string& requirement() const { return requirement_; }
  bool operator==(const PeerPolicy&) const = default;

 private:
  PeerPolicy(Kind kind, std::string requirement)
      : kind_(kind), requirement_(std::move(requirement)) {}
  Kind kind_;
  std::string requirement_;
};

// The credentials of the process at the other end of a socket, as the kernel
// recorded them when it connected.
struct PeerCredential {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

namespace Integrity {

// The executable of a process, or none when it cannot be read.
using ExecutableLookup = std::function<std::optional<std::filesystem::path>(pid_t)>;

// True when the peer of the connected socket may be served.
bool accept(int fd, const PeerPolicy& policy);

// The decision itself, over credentials already read: refused when they are
// unreadable or of another user than `ownUid`; under codeRequirement the peer's
// executable must then be the required one. `executableOf` is asked only then.
bool decide(const std::optional<PeerCredential>& peer, uid_t ownUid, const PeerPolicy& policy,
            const ExecutableLookup& executableOf);

// Whether the peer process runs the executable the requirement names.
bool peerSatisfies(int fd, const std::string& requirement);

// SO_PEERCRED of the socket, or none when it cannot be read.
std::optional<PeerCredential> peerCredential(int fd);
// The peer's user id, or none.
std::optional<uint32_t> peerUID(int fd);
// The executable of a running process (/proc/<pid>/exe), or none.
std::optional<std::filesystem::path> processExecutable(pid_t pid);

}  // namespace Integrity

}  // namespace larkwell
