#include "core/store/rounded_links_migration.h"

#include "core/contract/rounded_ids.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

// Posts whose JSON mentions a TikTok profile path; the link shape itself is
// checked on each target, so the filter only has to be wide enough. The host
// in this text must stay equal to kTikTokWebHost.
static_assert(kTikTokWebHost == "tiktok.com");

void dropRoundedTikTokLinks(WriteTx& tx) {
  const auto posts =
      Docs::fetchAll<Post>(tx, {.where = "CAST(json AS TEXT) LIKE '%tiktok.com/@%'"});
  for (auto post : posts) {
    bool changed = false;
    for (auto& target : post.targets) {
      if (RoundedIds::isRoundedTikTokLink(target.remoteUrl)) {
        // The link points to no post; remoteId stays as the engine reported it.
        target.remoteUrl.reset();
        changed = true;
      }
    }
    // The repair is not a change of the post: revision and updatedAt stay.
    if (changed) Docs::save(tx, post);
  }
}

}  // namespace larkwell
