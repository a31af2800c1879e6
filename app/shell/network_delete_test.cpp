/*
 * Checks the exact wording of the title, action and message for posts built from small target
 * lists. Each table row goes through all three functions with one shared account lookup, so a row
 * shows how filtering, sorting, handle lookup and the choice of route combine.
 */
#include "app/shell/network_delete.h"

#include <gtest/gtest.h>

#include "app/ui/ui_test_support.h"
#include "core/contract/contract_test_support.h"

namespace larkwell {
namespace {

using testing::postTarget;
using testing::postWith;

// The remote id has a default so that a copy passes the published filter; passing nullopt makes
// one that the filter drops.
PostTarget copy(std::string id, Network network, ConnectionMethod method,
                std::optional<std::string> remoteId = "r") {
  auto target = postTarget(std::move(id), network, TargetStatus::published);
  target.usedMethod = method;
  target.remoteId = std::move(remoteId);
  return target;
}

// The lambda captures the map by value, so the lookup stays usable after this function has
// returned.
NetworkDelete::AccountLookup accounts(std::map<std::string, std::string> handles) {
  return [handles](const std::string& id) -> std::optional<Account> {
    const auto found = handles.find(id);
    if (found == handles.end()) return std::nullopt;
    Account account;
    account.id = id;
    account.handle = found->second;
    return account;
  };
}

class NetworkDeleteTexts : public ::testing::Test {
  testing::ScopedFormatLocale locale_{"en_US", "America/New_York"};
};

// In the first row the targets are X then Instagram: the networks come out sorted, while the
// handles keep target order as @a and @b. In the second, inPage and webUi both count as not
// officialApi, so the browser phrase stands alone.
TEST_F(NetworkDeleteTexts, NamesNetworksSortedAndAccountsInTargetOrder) {
  // The expected handles rely on postTarget giving target "a" the account id "acc_a". Target
  // "gone" has no entry here, so its message names the network instead.
  const auto lookup = accounts({{"acc_a", "a"}, {"acc_b", "b"}, {"acc_c", "c"}});
  const struct {
    const char* name;
    std::vector<PostTarget> targets;
    const char* title;
    const char* action;
    const char* message;
  } cases[] = {
      {"X by @a, Instagram by @b",
       {copy("a", Network::x, ConnectionMethod::officialApi),
        copy("b", Network::instagram, ConnectionMethod::webUi)},
       "Delete this post from Instagram and X?",
       "Delete from Instagram and X",
       "It is removed from @a and @b through your developer app or your signed-in browser "
       "session. This cannot be undone."},
      {"two copies on one network",
       {copy("a", Network::x, ConnectionMethod::inPage),
        copy("c", Network::x, ConnectionMethod::webUi)},
       "Delete this post from X?",
       "Delete from X",
       "It is removed from @a and @c through your signed-in browser session. This cannot be "
       "undone."},
      {"an unknown account and a copy without a remote id",
       {copy("gone", Network::threads, ConnectionMethod::officialApi),
        copy("a", Network::x, ConnectionMethod::webUi, std::nullopt),
        postTarget("b", Network::instagram, TargetStatus::failed)},
       "Delete this post from Threads?",
       "Delete from Threads",
       "It is removed from Threads through your developer app. This cannot be undone."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto post = postWith("p", c.targets);
    EXPECT_EQ(NetworkDelete::title(post), QString::fromUtf8(c.title));
    EXPECT_EQ(NetworkDelete::actionTitle(post), QString::fromUtf8(c.action));
    EXPECT_EQ(NetworkDelete::message(post, lookup), QString::fromUtf8(c.message));
  }
}

TEST_F(NetworkDeleteTexts, WithoutThePostTheTitleIsPlain) {
  EXPECT_EQ(NetworkDelete::title(std::nullopt), QStringLiteral("Delete this post?"));
}

}  // namespace
}  // namespace larkwell
