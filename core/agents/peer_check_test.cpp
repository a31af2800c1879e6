/*
 * Tests the peer decision at two levels. A table drives decide with made-up credentials and a fake
 * executable lookup, so each refusal can be staged without other users or processes. A socket pair
 * then runs accept, peerSatisfies and the readers against the kernel, with the test process as its
 * own peer.
 */
#include "core/agents/peer_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/foundation/unique_fd.h"

namespace larkwell {
namespace {

constexpr uid_t kOwn = 1000;
const std::filesystem::path kBridgeExe = "/opt/larkwell/bin/larkwell-mcp";

TEST(PeerCheck, DecidesFromCredentials) {
  struct Case {
    const char* name;
    std::optional<PeerCredential> peer;
    PeerPolicy policy;
    std::optional<std::filesystem::path> executable;
    bool accepted;
  };
  const PeerCredential same{42, kOwn, kOwn};
  // Differs from the first credential in the user id alone, so that a refusal can come from
  // nothing else.
  const PeerCredential other{42, kOwn + 1, kOwn};
  const auto pinned = PeerPolicy::codeRequirement(kBridgeExe.string());
  // In the last two rows the lookup returns the very text that is required, so it is the absolute
  // path rule that refuses, not a mismatch. The "(deleted)" row copies what Linux appends to the
  // /proc link once a running program's file is removed or replaced.
  const std::vector<Case> cases = {
      {"credentials unreadable", std::nullopt, PeerPolicy::sameUser(), kBridgeExe, false},
      {"credentials unreadable, pinned", std::nullopt, pinned, kBridgeExe, false},
      {"another user", other, PeerPolicy::sameUser(), kBridgeExe, false},
      {"another user, pinned, right executable", other, pinned, kBridgeExe, false},
      {"same user, any executable", same, PeerPolicy::sameUser(), std::nullopt, true},
      {"same user, pinned executable", same, pinned, kBridgeExe, true},
      {"same user, another executable", same, pinned, "/usr/bin/python3", false},
      {"same user, executable unreadable", same, pinned, std::nullopt, false},
      {"same user, replaced executable", same, pinned,
       std::filesystem::path(kBridgeExe.string() + " (deleted)"), false},
      {"requirement not a path", same, PeerPolicy::codeRequirement("larkwell-mcp"),
       std::filesystem::path("larkwell-mcp"), false},
      {"empty requirement", same, PeerPolicy::codeRequirement(""), std::filesystem::path(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    const bool accepted = Integrity::decide(c.peer, kOwn, c.policy, [&](pid_t pid) {
      asked = true;
      EXPECT_EQ(pid, 42);
      return c.executable;
    });
    EXPECT_EQ(accepted, c.accepted);
    // The executable is looked at only for a peer of the same user under a pin.
    if (!c.peer || c.peer->uid != kOwn || c.policy == PeerPolicy::sameUser()) {
      EXPECT_FALSE(asked);
    }
  }
}

TEST(PeerCheck, PoliciesCompareByKindAndText) {
  EXPECT_EQ(PeerPolicy::sameUser(), PeerPolicy::sameUser());
  EXPECT_EQ(PeerPolicy::codeRequirement("/a"), PeerPolicy::codeRequirement("/a"));
  EXPECT_NE(PeerPolicy::codeRequirement("/a"), PeerPolicy::codeRequirement("/b"));
  // Both hold an empty text, yet one refuses every peer and the other accepts any of the same
  // user, so the kind must take part in the comparison.
  EXPECT_NE(PeerPolicy::codeRequirement(""), PeerPolicy::sameUser());
}

TEST(PeerCheck, ReadsTheRealPeerOfASocket) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  UniqueFd a(fds[0]), b(fds[1]);
  // This process created both ends, so the kernel names it as the peer and its own user id is
  // expected.
  EXPECT_EQ(Integrity::peerUID(a.get()), ::getuid());
  const auto self = Integrity::processExecutable(::getpid());
  ASSERT_TRUE(self);
  EXPECT_TRUE(Integrity::accept(a.get(), PeerPolicy::sameUser()));
  EXPECT_TRUE(Integrity::accept(a.get(), PeerPolicy::codeRequirement(self->string())));
  EXPECT_TRUE(Integrity::peerSatisfies(a.get(), self->string()));
  // An absolute path passes the form check, so this refusal comes from comparing it with the
  // test's own executable.
  EXPECT_FALSE(Integrity::accept(a.get(), PeerPolicy::codeRequirement("/bin/true")));
  // A descriptor that is no socket has no peer.
  const UniqueFd notSocket = openFd("/dev/null", O_RDONLY);
  // getsockopt fails here, so peerCredential gives none and decide refuses even under the most
  // lenient policy.
  EXPECT_FALSE(Integrity::accept(notSocket.get(), PeerPolicy::sameUser()));
}

}  // namespace
}  // namespace larkwell
