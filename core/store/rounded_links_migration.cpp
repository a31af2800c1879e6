#include "core/store/rounded_links_migration.h"

#include <string>
#include <utility>
#include <vector>

#include "core/contract/rounded_ids.h"
#include "core/foundation/json.h"
#include "core/store/docs.h"

namespace larkwell {

// Posts whose JSON mentions a TikTok profile path; the link shape itself is
// checked on each target, so the filter only has to be wide enough. The host
// in this text must stay equal to kTikTokWebHost.
static_assert(kTikTokWebHost == "tiktok.com");

namespace {

// Removes the rounded links from one stored post document; true when it
// changed. Only "targets[].remoteUrl" is looked at: the document is edited as
// JSON, so a post stored before a field was added or renamed is repaired the
// same way, and every other key keeps its value.
bool dropFromDocument(Json& post) {
  const auto targets = post.find("targets");
  if (targets == post.end() || !targets->is_array()) return false;
  bool changed = false;
  for (Json& target : *targets) {
    if (!target.is_object()) continue;
    const auto url = target.find("remoteUrl");
    if (url == target.end() || !url->is_string()) continue;
    if (RoundedIds::isRoundedTikTokLink(url->get<std::string>())) {
      // The link points to no post; remoteId stays as the engine reported it.
      target.erase(url);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

void dropRoundedTikTokLinks(WriteTx& tx) {
  std::vector<std::pair<std::string, std::string>> repaired;  // id, new document
  {
    auto rows =
        tx.statement("SELECT id, json FROM posts WHERE CAST(json AS TEXT) LIKE '%tiktok.com/@%'");
    while (rows->step()) {
      std::string id = rows->columnText(0);
      Json post;
      try {
        post = JSONCoding::parse(rows->columnBytes(1));
      } catch (const DecodeError& e) {
        throw StoredDecodeError(e, "posts", id);
      }
      if (dropFromDocument(post)) repaired.emplace_back(std::move(id), JSONCoding::dump(post));
    }
  }
  // The repair is not a change of the post: revision, updatedAt and the index
  // columns stay, and the row keeps its place.
  for (const auto& [id, json] : repaired)
    tx.execute("UPDATE posts SET json = ? WHERE id = ?", {Blob{json}, id});
}

}  // namespace larkwell
