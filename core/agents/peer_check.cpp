/*
 * Decides whether the process at the other end of a socket may be served. Its user id must equal
 * ours; under a codeRequirement policy its executable path must then match too. accept reads the
 * real credentials and passes them with the /proc lookup to decide, which makes no system call of
 * its own. A credential or path that is needed but cannot be read ends in refusal.
 */
#include "core/agents/peer_check.h"

#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

#ifndef LW_PEER_EXECUTABLE
#define LW_PEER_EXECUTABLE ""
#endif

namespace larkwell {

PeerPolicy PeerPolicy::configured() {
  constexpr std::string_view executable = LW_PEER_EXECUTABLE;
  if (executable.empty()) return sameUser();
  return codeRequirement(std::string(executable));
}

}  // namespace larkwell

namespace larkwell::Integrity {

namespace {

bool executableMatches(const std::optional<PeerCredential>& peer, const std::string& requirement,
                       const ExecutableLookup& executableOf) {
  const std::filesystem::path required(requirement);
  // A requirement that names no absolute path cannot be met by any process.
  if (!peer || requirement.empty() || !required.is_absolute()) return false;
  const auto actual = executableOf(peer->pid);
  // Only the required path is normalized, as text: "/opt/x/../bin/a" compares as "/opt/bin/a".
  // Symbolic links in it are not resolved, so a requirement spelled through a link does not match
  // the real path that /proc reports.
  return actual && *actual == required.lexically_normal();
}

}  // namespace

bool decide(const std::optional<PeerCredential>& peer, uid_t ownUid, const PeerPolicy& policy,
            const ExecutableLookup& executableOf) {
  if (!peer || peer->uid != ownUid) return false;
  if (policy.kind() == PeerPolicy::Kind::sameUser) return true;
  return executableMatches(peer, policy.requirement(), executableOf);
}

bool accept(int fd, const PeerPolicy& policy) {
  return decide(peerCredential(fd), ::getuid(), policy, processExecutable);
}

// Looks at the executable alone; unlike accept, it does not compare user ids.
bool peerSatisfies(int fd, const std::string& requirement) {
  return executableMatches(peerCredential(fd), requirement, processExecutable);
}

std::optional<PeerCredential> peerCredential(int fd) {
  ucred cred{};
  socklen_t length = sizeof(cred);
  // A short answer counts as failure, since fields left at zero would read as user 0.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred)) {
    return std::nullopt;
  }
  return PeerCredential{cred.pid, cred.uid, cred.gid};
}

std::optional<uint32_t> peerUID(int fd) {
  const auto cred = peerCredential(fd);
  if (!cred) return std::nullopt;
  return static_cast<uint32_t>(cred->uid);
}

std::optional<std::filesystem::path> processExecutable(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::error_code ec;
  // With the error code, a process that has already exited gives none instead of an exception.
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  return target;
}

}  // namespace larkwell::Integrity
