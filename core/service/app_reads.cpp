#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

std::vector<Post> PostsArea::postsListAll() {
  return boundary([&] {
    return db_.read([](const ReadTx& tx) {
      // The order of postsList, which the wire method keeps with its limit.
      return Docs::fetchSorted<Post>(
          tx, {.orderBy = "scheduledAt IS NULL, scheduledAt, updatedAt DESC"});
    });
  });
}

}  // namespace larkwell
