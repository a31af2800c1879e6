#pragma once
// One publishing attempt as the scheduler sees it: the target that is due, what
// the attempt starts with, and what preparing its files gave.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/engine_protocol_publish.h"
#include "core/contract/enums.h"
#include "core/contract/post.h"

namespace larkwell {

// A target that is due, and how it is sent.
struct DueTarget {
  std::string postId;
  std::string targetId;
  std::string accountId;
  PublishMode mode = PublishMode::now;
  bool operator==(const DueTarget&) const = default;
};

// Which posts a recovery of interrupted attempts reads. A post holding a
// "publishing" target normally has the status "publishing", found through the
// index at once; a post saved otherwise (another target retried while one was
// under way) is found only by looking through every waiting post's document.
enum class RecoveryScope { publishingPosts, waitingPosts };

// What an attempt starts with: the post and target as saved, the account as read.
struct PublishStart {
  Post post;
  PostTarget target;
  Account account;
};

// The files to hand to the engine: one per media item, in the post's order,
// and the target's cover, never fitted.
struct PreparedPublish {
  std::vector<MediaInput> media;
  std::optional<MediaInput> cover;
  bool operator==(const PreparedPublish&) const = default;
};

// Either ready with the files, or held with the sentence the user sees.
struct PrepareOutcome {
  std::optional<PreparedPublish> ready;
  std::string heldReason;  // set when not ready
  bool isReady() const { return ready.has_value(); }
};

}  // namespace larkwell
