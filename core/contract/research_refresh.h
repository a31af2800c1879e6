#pragma once
// What a tracked-account refresh returns: the posts it read, each with its
// outlier score and the swipe saved from it, and the swipes it saved.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/account_remote.h"
#include "core/contract/research_accounts.h"
#include "core/contract/research_swipes.h"
#include "core/foundation/json.h"

namespace larkwell {

// One post read from a tracked account during a refresh; not stored.
struct ResearchPost {
  RemotePost post{};
  std::optional<double> outlierScore{};  // absent when no score could be computed
  std::optional<std::string> savedSwipeId{};
  LW_RECORD(ResearchPost, post, outlierScore, savedSwipeId);
};

// "research.accounts.refresh"; posts and saved are written as [] when empty.
struct ResearchAccountsRefreshResult {
  TrackedAccount account{};  // as stored after the refresh
  int64_t postsRead = 0;
  std::vector<ResearchPost> posts{};
  std::vector<SwipeItem> saved{};
  LW_RECORD(ResearchAccountsRefreshResult, account, postsRead, posts, saved);
};

// The coding tables of the records and enumerations above are built once, in
// research_coding.cpp.
LW_CODING_EXTERN(ResearchPost, ResearchAccountsRefreshResult);

}  // namespace larkwell
