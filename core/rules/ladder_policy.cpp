/*
 * Maps the outcome of a publish operation to the next state of its target and account, derives a
 * post's status from its targets, and supplies the wording for both. resolve starts from a default
 * resolution and fills in what the outcome changes, taking the suspicion and auth details from
 * StopWording. unconfirmedWrite and sentToInbox later read the status, outcome or method kept on
 * the target. Nothing here holds state or reads a clock: the caller passes the time in.
 */
#include "core/rules/ladder_policy.h"

#include <algorithm>
#include <limits>

namespace larkwell {

namespace {

// now plus whole seconds, saturating at the ends of the time line so that an
// absurd retry-after from the engine cannot overflow.
Timestamp plusWholeSeconds(Timestamp now, int64_t seconds) {
  int64_t deltaMs = 0;
  int64_t result = 0;
  // Either step can overflow, and both do so in the direction of seconds, so its sign picks the
  // end to clamp to. In the normal case 900 seconds add 900000 ms.
  if (__builtin_mul_overflow(seconds, int64_t{1000}, &deltaMs) ||
      __builtin_add_overflow(now.ms, deltaMs, &result)) {
    return Timestamp{seconds < 0 ? std::numeric_limits<int64_t>::min()
                                 : std::numeric_limits<int64_t>::max()};
  }
  return Timestamp{result};
}

}  // namespace

namespace LadderPolicy {

TargetResolution resolve(const EngineOperationResult& result, PublishMode mode, Timestamp now) {
  const OutcomeError error{result.outcome, result.message, result.method, now};
  // The wording follows the method this operation used, not whether the account has a developer
  // app enabled.
  const bool viaApp = result.method == ConnectionMethod::officialApi;

  TargetResolution r;
  switch (result.outcome) {
    case OutcomeClass::ok:
    // A warning still counts as success: error stays absent, and the account is set to connected.
    case OutcomeClass::publishedWithWarning:
      r.targetStatus = mode == PublishMode::nativeSchedule ? TargetStatus::scheduledNative
                                                           : TargetStatus::published;
      r.accountStatus = AccountStatus::connected;
      return r;
    case OutcomeClass::shape:
    case OutcomeClass::notImplemented:
      r.targetStatus = TargetStatus::failed;
      r.error = error;
      return r;
    case OutcomeClass::rate:
      r.targetStatus = TargetStatus::rateLimited;
      // With no retry-after the wait is 900 seconds, or 15 minutes. The account is left unchanged,
      // and this is the one outcome that sets autoRetry.
      r.retryAt =
          plusWholeSeconds(now, result.retryAfterSeconds.value_or(defaultRetryAfterSeconds));
      r.error = error;
      r.autoRetry = true;
      return r;
    case OutcomeClass::suspicion:
      r.targetStatus = TargetStatus::needsYou;
      r.accountStatus = AccountStatus::needsYou;
      r.accountDetail = StopWording::suspicionDetail(viaApp);
      r.error = error;
      return r;
    case OutcomeClass::auth:
      r.targetStatus = TargetStatus::needsYou;
      r.accountStatus = AccountStatus::notConnected;
      r.accountDetail = StopWording::authDetail(viaApp);
      r.error = error;
      return r;
    case OutcomeClass::unknownWrite:
      r.targetStatus = TargetStatus::needsYou;
      r.error = error;
      // Only the message changes; the outcome stays unknownWrite, by which unconfirmedWrite later
      // recognises the target. autoRetry stays false, because a repeat could publish the post
      // twice.
      r.error->message =
          "Not confirmed. Check the account's latest posts before retrying. " + result.message;
      return r;
    case OutcomeClass::accountBlocked:
      r.targetStatus = TargetStatus::needsYou;
      r.accountStatus = AccountStatus::needsYou;
      r.accountDetail = "Paused: " + result.message;
      r.error = error;
      return r;
  }
  // Reached only for a value outside the listed outcomes, which is treated as a plain failure.
  r.targetStatus = TargetStatus::failed;
  r.error = error;
  return r;
}

bool unconfirmedWrite(const PostTarget& target) {
  return target.status == TargetStatus::needsYou && target.lastError &&
         target.lastError->outcome == OutcomeClass::unknownWrite;
}

PostStatus derivePostStatus(const std::vector<PostTarget>& targets) {
  // Needed before allDone, since all_of is true for an empty list and would report published.
  if (targets.empty()) return PostStatus::scheduled;
  const auto any = [&](std::initializer_list<TargetStatus> statuses) {
    return std::any_of(targets.begin(), targets.end(), [&](const PostTarget& t) {
      return std::find(statuses.begin(), statuses.end(), t.status) != statuses.end();
    });
  };
  // Removed counts as done, so a published and a removed target together still give published.
  const bool allDone = std::all_of(targets.begin(), targets.end(), [](const PostTarget& t) {
    return t.status == TargetStatus::published || t.status == TargetStatus::removed;
  });
  if (allDone) return PostStatus::published;
  // The order sets the priority: a publishing target hides a failed one until it finishes. A
  // published target beside a rateLimited one reaches the last line and gives scheduled.
  if (any({TargetStatus::publishing})) return PostStatus::publishing;
  if (any({TargetStatus::needsYou, TargetStatus::failed})) return PostStatus::failed;
  return PostStatus::scheduled;
}

std::string label(TargetStatus status) {
  switch (status) {
    case TargetStatus::pending:
      return "Waiting for approval";
    case TargetStatus::queued:
      return "Queued";
    case TargetStatus::scheduledNative:
      return "In network scheduler";
    case TargetStatus::publishing:
      return "Publishing";
    case TargetStatus::published:
      return "Published";
    case TargetStatus::rateLimited:
      return "Waiting (rate limit)";
    case TargetStatus::needsYou:
      return "Needs you";
    case TargetStatus::failed:
      return "Failed";
    case TargetStatus::removed:
      return "Deleted from the network";
  }
  return "";
}

std::string label(const PostTarget& target) {
  // Checked first, because such a target has the status published and would otherwise read
  // "Published".
  if (sentToInbox(target)) return "In your TikTok inbox";
  return label(target.status);
}

// A TikTok target with no options, or with options but no audience, is not direct.
bool tiktokDirect(const PostTarget& target) {
  return target.network == Network::tiktok && target.options &&
         target.options->postMode != PostMode::draft && target.options->audience.has_value();
}

bool sentToInbox(const PostTarget& target) {
  // The method is part of the test, so a publish by another method keeps the plain "Published"
  // label.
  return target.network == Network::tiktok && target.usedMethod == ConnectionMethod::officialApi &&
         target.status == TargetStatus::published && !tiktokDirect(target);
}

}  // namespace LadderPolicy

namespace StopWording {

// Only suspicion and auth depend on viaDeveloperApp, as the user clears these stops in a different
// place for each method.
std::string explanation(OutcomeClass outcome, bool viaDeveloperApp) {
  switch (outcome) {
    case OutcomeClass::ok:
      return "Done.";
    case OutcomeClass::shape:
      return "The network changed something on its side; every method failed.";
    case OutcomeClass::rate:
      return "The network asked to slow down. Larkwell retries later.";
    case OutcomeClass::suspicion:
      return viaDeveloperApp ? "Security check: the account is stopped until you check it on the "
                               "network's own site or app."
                             : "Security check: the account is stopped until you resolve it in the "
                               "browser window.";
    case OutcomeClass::auth:
      return viaDeveloperApp ? "The network refused the developer app's token. Connect the "
                               "developer app again in Settings > Accounts."
                             : "The session expired. Sign in again from Settings > Accounts.";
    case OutcomeClass::unknownWrite:
      return "Not confirmed. Check the account before retrying.";
    case OutcomeClass::notImplemented:
      return "This network does not support this yet.";
    case OutcomeClass::accountBlocked:
      return "The network refuses this account whatever is retried; it is paused until you fix it.";
    case OutcomeClass::publishedWithWarning:
      return "Published, but a reply, a first comment or a thumbnail failed.";
  }
  return "";
}

bool viaDeveloperApp(const Account& account) {
  // A record that exists but is disabled counts as the browser session.
  return account.api && account.api->enabled;
}

std::string resolveWhere(bool viaDeveloperApp) {
  return viaDeveloperApp ? "on the network's own site or app" : "in the browser window";
}

// resolve pairs this text with the account status needsYou, whereas authDetail goes with
// notConnected.
std::string suspicionDetail(bool viaDeveloperApp) {
  return viaDeveloperApp ? "The network restricted the account or its developer app. Check it on "
                           "the network's own site or app, then resume."
                         : "The network showed a security check. Open the browser window and "
                           "resolve it, then resume.";
}

std::string authDetail(bool viaDeveloperApp) {
  return viaDeveloperApp ? "Connect the developer app again" : "Sign in again";
}

}  // namespace StopWording

}  // namespace larkwell
