/*
 * Pins the exact texts of the keys and labels, including the shared Meta prefix and the lower-case
 * network names, since a changed key would no longer match an entry already stored.
 */
#include "core/rules/developer_app_keys.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

TEST(DeveloperAppKeys, RateKeysBlockKeysAndLabels) {
  EXPECT_EQ(DeveloperAppKeys::rateKey(Network::instagram, "123"), "meta:123");
  EXPECT_EQ(DeveloperAppKeys::rateKey(Network::threads, "123"), "meta:123");
  EXPECT_EQ(DeveloperAppKeys::rateKey(Network::facebook, "123"), "meta:123");
  EXPECT_EQ(DeveloperAppKeys::rateKey(Network::x, "123"), "x:123");
  EXPECT_EQ(DeveloperAppKeys::rateKey(Network::tiktok, "abc"), "tiktok:abc");
  EXPECT_EQ(DeveloperAppKeys::blockKey(DeveloperAppBlockScope::network, "x"), "network|x");
  EXPECT_EQ(DeveloperAppKeys::appLabel(Network::threads, "1234567890"), "Meta app \u2026567890");
  EXPECT_EQ(DeveloperAppKeys::appLabel(Network::x, "abc"), "X app \u2026abc");
  // Seven scalars but twelve bytes: the first is dropped, and the six kept ones take eleven bytes.
  EXPECT_EQ(DeveloperAppKeys::appLabel(Network::tiktok, "ab\u00e9\u00e9\u00e9\u00e9\u00e9"),
            "TikTok app \u2026b\u00e9\u00e9\u00e9\u00e9\u00e9");
}

}  // namespace
}  // namespace larkwell
