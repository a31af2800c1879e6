/*
 * Pins down how LadderPolicy turns an engine result into target, account and post state, and the
 * exact wording that LadderPolicy and StopWording produce. The resolution test walks the product
 * of outcomes, methods and modes and builds the wanted resolution by hand, so it acts as a second
 * copy of the table. Smaller tests then cover retry timing, post status, labels, TikTok inbox
 * delivery and stop texts. The helpers result() and target() build the inputs, and kTen stands in
 * for the current time so that time-based expectations are exact.
 */
#include "core/rules/ladder_policy.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

using namespace std::chrono_literals;

// The parse result is dereferenced without a check, so the literal must stay a valid timestamp.
const Timestamp kTen = *parseTimestamp("2026-11-24T10:00:00.000Z");

// The default message "boom" reappears inside several expected texts below, so changing it means
// changing those strings too. Without a retryAfter the policy has to fall back on its own delay.
EngineOperationResult result(OutcomeClass outcome, std::optional<ConnectionMethod> method,
                             std::string message = "boom",
                             std::optional<int64_t> retryAfter = std::nullopt) {
  EngineOperationResult r;
  r.operationId = "opr_0123456789abcdef0123";
  r.outcome = outcome;
  r.method = method;
  r.message = std::move(message);
  r.retryAfterSeconds = retryAfter;
  return r;
}

// Every outcome class, through every method and in both modes, against the
// resolution table.
TEST(LadderPolicy, ResolvesEveryOutcomeForEveryMethodAndMode) {
  // The empty entry covers results that name no method.
  const std::vector<std::optional<ConnectionMethod>> methods = {
      std::nullopt, ConnectionMethod::inPage, ConnectionMethod::webUi,
      ConnectionMethod::officialApi};
  for (OutcomeClass outcome : allCases<OutcomeClass>()) {
    for (const auto& method : methods) {
      for (PublishMode mode : allCases<PublishMode>()) {
        // An empty optional never equals a value, so a result without a method is expected to get
        // the browser wording, the same as inPage and webUi.
        const bool viaApp = method == ConnectionMethod::officialApi;
        const OutcomeError error{outcome, "boom", method, kTen};
        // Starts from defaults for each combination. A case sets only what it expects, and the
        // comparison below is on the whole resolution, so a field that resolve() fills
        // unexpectedly also fails the test.
        TargetResolution want;
        // There is no default branch, so a compiler with switch warnings can point at a new
        // outcome class that has no expectation here.
        switch (outcome) {
          case OutcomeClass::ok:
          case OutcomeClass::publishedWithWarning:
            // This is the one place where the mode changes the expectation: a native schedule has
            // only been handed to the network's scheduler, so the target is not published yet.
            want.targetStatus = mode == PublishMode::nativeSchedule ? TargetStatus::scheduledNative
                                                                    : TargetStatus::published;
            want.accountStatus = AccountStatus::connected;
            break;
          case OutcomeClass::shape:
          case OutcomeClass::notImplemented:
            // The account fields stay unset: these outcomes fail the target and say nothing about
            // the account.
            want.targetStatus = TargetStatus::failed;
            want.error = error;
            break;
          case OutcomeClass::rate:
            want.targetStatus = TargetStatus::rateLimited;
            // result() passes no retry delay here, so the fallback of 15 minutes applies: 10:00
            // becomes 10:15.
            want.retryAt = *parseTimestamp("2026-11-24T10:15:00.000Z");
            want.error = error;
            want.autoRetry = true;
            break;
          case OutcomeClass::suspicion:
            want.targetStatus = TargetStatus::needsYou;
            want.accountStatus = AccountStatus::needsYou;
            // The advice depends on the method, because a browser window can only help when the
            // work went through the browser.
            want.accountDetail =
                viaApp ? "The network restricted the account or its developer app. Check it on "
                         "the network's own site or app, then resume."
                       : "The network showed a security check. Open the browser window and "
                         "resolve it, then resume.";
            want.error = error;
            break;
          case OutcomeClass::auth:
            want.targetStatus = TargetStatus::needsYou;
            // A refused login marks the account as not connected, unlike suspicion, which keeps it
            // in the needsYou state.
            want.accountStatus = AccountStatus::notConnected;
            want.accountDetail = viaApp ? "Connect the developer app again" : "Sign in again";
            want.error = error;
            break;
          case OutcomeClass::unknownWrite:
            want.targetStatus = TargetStatus::needsYou;
            want.error = error;
            // The shared error is copied first and only its message replaced. The engine's own
            // message follows the fixed warning, hence the final "boom".
            want.error->message =
                "Not confirmed. Check the account's latest posts before retrying. boom";
            break;
          case OutcomeClass::accountBlocked:
            want.targetStatus = TargetStatus::needsYou;
            want.accountStatus = AccountStatus::needsYou;
            // The engine's message is placed in the account detail here, while the error keeps it
            // without the prefix.
            want.accountDetail = "Paused: boom";
            want.error = error;
            break;
        }
        // The streamed names identify the failing combination, which the loops would otherwise
        // hide.
        EXPECT_EQ(LadderPolicy::resolve(result(outcome, method), mode, kTen), want)
            << wireString(outcome) << " via "
            << (method ? wireString(*method) : std::string("no method")) << " mode "
            << wireString(mode);
      }
    }
  }
}

TEST(LadderPolicy, RateRetryAfter) {
  // Returns the optional retry time, so the comparisons below also fail when no time was set at
  // all.
  const auto at = [](std::optional<int64_t> seconds) {
    return LadderPolicy::resolve(result(OutcomeClass::rate, ConnectionMethod::webUi, "", seconds),
                                 PublishMode::now, kTen)
        .retryAt;
  };
  EXPECT_EQ(at(std::nullopt), kTen + 15min);
  // Zero is a delay in its own right and must not be taken for a missing one, which would give
  // 10:15.
  EXPECT_EQ(at(0), kTen);
  // The delay is in seconds: 3600 of them make 60 minutes, well past the fallback, and are not cut
  // down.
  EXPECT_EQ(at(3600), kTen + 60min);
  // No bounds apply, but an absurd value saturates instead of overflowing.
  EXPECT_EQ(at(std::numeric_limits<int64_t>::max())->ms, std::numeric_limits<int64_t>::max());
}

// The prefix is joined to the message without trimming, so an empty message leaves the space that
// normally separates the two.
TEST(LadderPolicy, UnknownWriteWithEmptyMessageKeepsTheTrailingSpace) {
  const auto r = LadderPolicy::resolve(result(OutcomeClass::unknownWrite, std::nullopt, ""),
                                       PublishMode::now, kTen);
  EXPECT_EQ(r.error->message, "Not confirmed. Check the account's latest posts before retrying. ");
  EXPECT_FALSE(r.accountStatus);  // only the target stops
}

PostTarget target(TargetStatus status, Network network = Network::x) {
  PostTarget t;
  t.network = network;
  t.status = status;
  return t;
}

// Shows which status wins when targets differ. Publishing outranks a failure, a failure or
// needsYou outranks finished and natively scheduled targets, and a queued target holds the post at
// scheduled even beside a published one. Removed targets count as published, and a post without
// targets is scheduled.
TEST(LadderPolicy, DerivesPostStatus) {
  using S = TargetStatus;
  struct Case {
    std::vector<S> statuses;
    PostStatus expected;
  };
  const std::vector<Case> cases = {
      {{}, PostStatus::scheduled},
      {{S::removed, S::removed}, PostStatus::published},
      {{S::published, S::removed}, PostStatus::published},
      {{S::published, S::failed}, PostStatus::failed},
      {{S::publishing, S::failed}, PostStatus::publishing},
      {{S::published, S::queued}, PostStatus::scheduled},
      {{S::rateLimited}, PostStatus::scheduled},
      {{S::needsYou, S::scheduledNative}, PostStatus::failed},
      {{S::pending}, PostStatus::scheduled},
  };
  for (const auto& c : cases) {
    std::vector<PostTarget> targets;
    for (S s : c.statuses) targets.push_back(target(s));
    EXPECT_EQ(LadderPolicy::derivePostStatus(targets), c.expected) << targets.size();
  }
}

TEST(LadderPolicy, Labels) {
  using S = TargetStatus;
  const std::vector<std::pair<S, const char*>> labels = {
      {S::pending, "Waiting for approval"},
      {S::queued, "Queued"},
      {S::scheduledNative, "In network scheduler"},
      {S::publishing, "Publishing"},
      {S::published, "Published"},
      {S::rateLimited, "Waiting (rate limit)"},
      {S::needsYou, "Needs you"},
      {S::failed, "Failed"},
      {S::removed, "Deleted from the network"},
  };
  // Stops the test when a status is added without a label row; the loop below would not notice the
  // gap.
  ASSERT_EQ(labels.size(), allCases<S>().size());
  for (const auto& [status, text] : labels) EXPECT_EQ(LadderPolicy::label(status), text);
}

// One target is changed step by step, so each check depends on the assignments before it. A
// published TikTok target sent through the official API counts as an inbox delivery until its
// options make it a direct post.
TEST(LadderPolicy, TikTokInboxAndDirectPosts) {
  PostTarget t = target(TargetStatus::published, Network::tiktok);
  t.usedMethod = ConnectionMethod::officialApi;
  EXPECT_FALSE(LadderPolicy::tiktokDirect(t));  // no options
  EXPECT_TRUE(LadderPolicy::sentToInbox(t));
  EXPECT_EQ(LadderPolicy::label(t), "In your TikTok inbox");

  // Options being present is not enough: without an audience the post still goes to the inbox.
  t.options = TargetOptions{};
  t.options->allowComments = true;
  EXPECT_FALSE(LadderPolicy::tiktokDirect(t));  // no audience
  EXPECT_EQ(LadderPolicy::label(t), "In your TikTok inbox");

  // The audience tips it to a direct post although postMode is still unset.
  t.options->audience = TikTokAudience::friends;
  EXPECT_TRUE(LadderPolicy::tiktokDirect(t));
  EXPECT_FALSE(LadderPolicy::sentToInbox(t));
  EXPECT_EQ(LadderPolicy::label(t), "Published");

  // A draft goes to the inbox even with an audience chosen; setting publish again restores the
  // direct post.
  t.options->postMode = PostMode::draft;
  EXPECT_FALSE(LadderPolicy::tiktokDirect(t));
  EXPECT_TRUE(LadderPolicy::sentToInbox(t));
  t.options->postMode = PostMode::publish;
  EXPECT_TRUE(LadderPolicy::tiktokDirect(t));

  // The inbox wording is tied to the official API, so the same network and status through the
  // browser gets the plain label.
  PostTarget browser = target(TargetStatus::published, Network::tiktok);
  browser.usedMethod = ConnectionMethod::webUi;
  EXPECT_EQ(LadderPolicy::label(browser), "Published");

  // Nothing has reached the inbox while the target is still queued, whatever method is recorded.
  PostTarget queued = target(TargetStatus::queued, Network::tiktok);
  queued.usedMethod = ConnectionMethod::officialApi;
  EXPECT_FALSE(LadderPolicy::sentToInbox(queued));

  // Carries an audience and the official API, so the network alone must turn both answers to
  // false.
  PostTarget other = target(TargetStatus::published, Network::instagram);
  other.usedMethod = ConnectionMethod::officialApi;
  other.options = TargetOptions{};
  other.options->audience = TikTokAudience::everyone;
  EXPECT_FALSE(LadderPolicy::tiktokDirect(other));
  EXPECT_FALSE(LadderPolicy::sentToInbox(other));
}

TEST(StopWording, Texts) {
  using O = OutcomeClass;
  struct Row {
    O outcome;
    const char* viaApp;
    const char* viaBrowser;
  };
  // Rows with two equal texts state that the method must not matter for that outcome; only
  // suspicion and auth differ.
  const std::vector<Row> rows = {
      {O::ok, "Done.", "Done."},
      {O::shape, "The network changed something on its side; every method failed.",
       "The network changed something on its side; every method failed."},
      {O::rate, "The network asked to slow down. Larkwell retries later.",
       "The network asked to slow down. Larkwell retries later."},
      {O::suspicion,
       "Security check: the account is stopped until you check it on the network's own site or "
       "app.",
       "Security check: the account is stopped until you resolve it in the browser window."},
      {O::auth,
       "The network refused the developer app's token. Connect the developer app again in "
       "Settings > Accounts.",
       "The session expired. Sign in again from Settings > Accounts."},
      {O::unknownWrite, "Not confirmed. Check the account before retrying.",
       "Not confirmed. Check the account before retrying."},
      {O::notImplemented, "This network does not support this yet.",
       "This network does not support this yet."},
      {O::accountBlocked,
       "The network refuses this account whatever is retried; it is paused until you fix it.",
       "The network refuses this account whatever is retried; it is paused until you fix it."},
      {O::publishedWithWarning, "Published, but a reply, a first comment or a thumbnail failed.",
       "Published, but a reply, a first comment or a thumbnail failed."},
  };
  // Forces a row for a newly added outcome class before the texts are compared.
  ASSERT_EQ(rows.size(), allCases<O>().size());
  for (const auto& r : rows) {
    EXPECT_EQ(StopWording::explanation(r.outcome, true), r.viaApp) << wireString(r.outcome);
    EXPECT_EQ(StopWording::explanation(r.outcome, false), r.viaBrowser) << wireString(r.outcome);
  }
  EXPECT_EQ(StopWording::resolveWhere(true), "on the network's own site or app");
  EXPECT_EQ(StopWording::resolveWhere(false), "in the browser window");

  // Three steps: no API record, a record that is not enabled, and an enabled one. Only the last
  // counts as going through the developer app, so the mere presence of a record must not switch
  // the wording.
  Account account;
  EXPECT_FALSE(StopWording::viaDeveloperApp(account));
  account.api = AccountApi{};
  EXPECT_FALSE(StopWording::viaDeveloperApp(account));
  account.api->enabled = true;
  EXPECT_TRUE(StopWording::viaDeveloperApp(account));
}

}  // namespace
}  // namespace larkwell
