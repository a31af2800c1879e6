/*
 * Checks handle clean-up with a table of typed and pasted forms, and the profile addresses of
 * several networks, including those that have none.
 */
#include "core/rules/handles.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

TEST(Handles, Normalize) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"maker", "maker"},
      {"  @Maker\n", "Maker"},
      {"@@name", "name"},
      {"https://www.instagram.com/some.name/", "some.name"},
      {"https://www.tiktok.com/@name?lang=en", "name"},
      {"https://x.com/maker/status/1", "maker"},
      {"https://x.com//maker", "maker"},
      {"https://x.com/%40maker", "maker"},
      {"https://x.com", ""},
      {"https://x.com/", ""},
      {"https://user@x.com:8443/maker#top", "maker"},
      // No host: kept as typed, apart from the leading "@".
      {"x.com/maker", "x.com/maker"},
      {"mailto:maker", "mailto:maker"},
      {"file:///maker", "file:///maker"},
      {"   ", ""},
      {"@", ""},
  };
  for (const auto& [text, handle] : rows) EXPECT_EQ(Handles::normalize(text), handle) << text;
}

TEST(Handles, ProfileAddresses) {
  // The capital letter must survive, as the handle is inserted unchanged.
  EXPECT_EQ(Handles::profileURL(Network::x, "Maker"), "https://x.com/Maker");
  EXPECT_EQ(Handles::profileURL(Network::instagram, "a.b"), "https://www.instagram.com/a.b/");
  EXPECT_EQ(Handles::profileURL(Network::threads, "a"), "https://www.threads.net/@a");
  EXPECT_EQ(Handles::profileURL(Network::tiktok, "a"), "https://www.tiktok.com/@a");
  EXPECT_EQ(Handles::profileURL(Network::youtube, "a"), "https://www.youtube.com/@a");
  EXPECT_EQ(Handles::profileURL(Network::bluesky, "a.bsky.social"),
            "https://bsky.app/profile/a.bsky.social");
  for (Network none : {Network::nostr, Network::discord, Network::fixture})
    EXPECT_EQ(Handles::profileURL(none, "a"), std::nullopt);
}

}  // namespace
}  // namespace larkwell
