#pragma once
// LadderPolicy: what the final outcome of a publish operation means for the
// post target and its account (next status, retry time, last error, whether
// the account stops until the user acts), how a post's status follows from its
// targets, and the short labels of target states. StopWording: the fixed
// sentences that explain an outcome to the user, worded for an account that
// publishes through its developer app or through its browser session.
// Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/engine_protocol_publish.h"
#include "core/contract/enums.h"
#include "core/contract/post.h"

namespace larkwell {

// What a finished publish means for its target and account. Never stored.
struct TargetResolution {
  TargetStatus targetStatus = TargetStatus::queued;
  std::optional<AccountStatus> accountStatus;  // absent leaves the account unchanged
  std::optional<std::string> accountDetail;    // shown with accountStatus
  std::optional<Timestamp> retryAt;            // only for the rate class
  std::optional<OutcomeError> error;           // the target's new last error; absent on success
  bool autoRetry = false;                      // picked up again once retryAt has passed
  bool operator==(const TargetResolution&) const = default;
};

namespace LadderPolicy {

// Seconds a rate-limited target waits when the engine names no retry-after.
inline constexpr int64_t defaultRetryAfterSeconds = 900;

TargetResolution resolve(const EngineOperationResult& result, PublishMode mode, Timestamp now);

// The post's status from its targets' statuses; never draft, needs approval or
// rejected, which the service sets itself.
PostStatus derivePostStatus(const std::vector<PostTarget>& targets);

// A target whose last write may have reached the network without confirmation.
// Only the user's explicit retry sends it again: an edit, a move or an approval
// leaves it waiting, so that the post can never go out twice.
bool unconfirmedWrite(const PostTarget& target);

// The short label of a state ("Published", "Waiting (rate limit)", ...).
std::string label(TargetStatus status);
// The label of a target: "In your TikTok inbox" for a TikTok post that went to
// the creator's inbox, else the label of its status.
std::string label(const PostTarget& target);

// A TikTok target with options naming an audience and not in draft mode: a
// post straight to the profile.
bool tiktokDirect(const PostTarget& target);
// A TikTok target published through the official interface that was not a
// direct post: it went to the creator's inbox.
bool sentToInbox(const PostTarget& target);

}  // namespace LadderPolicy

namespace StopWording {

// The sentence that explains an outcome class.
std::string explanation(OutcomeClass outcome, bool viaDeveloperApp);
// True when the account has a developer-app record that is enabled.
bool viaDeveloperApp(const Account& account);
// Where the user resolves a stop: the network's own site or app, or the browser window.
std::string resolveWhere(bool viaDeveloperApp);
std::string suspicionDetail(bool viaDeveloperApp);
std::string authDetail(bool viaDeveloperApp);

}  // namespace StopWording

}  // namespace larkwell
