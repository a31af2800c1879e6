#pragma once
// The names of the key/value entries the framework keeps in table kv. Each entry
// holds one value as JSON and is read and written whole with Docs::getValue and
// Docs::setValue. Keys are snake case or dotted lower case. This file is the one
// place that forms these keys; the texts inside them (rate keys, block keys)
// come from core/rules/developer_app_keys.h.

#include <string>
#include <string_view>

#include "core/contract/developer_app_usage.h"

namespace larkwell::KvKeys {

// string: the token agents present when they connect; written on first start.
inline constexpr std::string_view installToken = "install_token";
// string: the install identifier, "ins_" and 24 hexadecimal digits; written on first use.
inline constexpr std::string_view installId = "install_id";
// AppPreferences.
inline constexpr std::string_view preferences = "preferences";
// Array of feedback log entries: time, origin and duplicate key of each report sent.
inline constexpr std::string_view feedbackLog = "feedback.log";
// Array of FeedbackDraft: reports waiting for the user's approval.
inline constexpr std::string_view feedbackAwaiting = "feedback.awaiting";
// Array of FeedbackUpload: reports waiting to be sent.
inline constexpr std::string_view feedbackOutbox = "feedback.outbox";
// The active rate blocks, each under its DeveloperAppKeys::blockKey.
inline constexpr std::string_view rateBlocks = "rate.blocks";
// MarketingPlan: the one marketing plan.
inline constexpr std::string_view plan = "plan";
// BrandContext: the marketing profile.
inline constexpr std::string_view context = "context";

// The times of an account's recent writes and reads.
inline std::string rateCounters(std::string_view accountId) {
  return "rate." + std::string(accountId);
}
// The last known quotas of a developer app (app scope, keyed by its rate key)
// or of an account (account scope, keyed by its id): a map from quota name to
// quota. "quota.<scope>.<key>".
inline std::string quota(DeveloperAppCounterScope scope, std::string_view key) {
  return "quota." + wireString(scope) + "." + std::string(key);
}
// When the account's limits were last read.
inline std::string limitsReadAt(std::string_view accountId) {
  return "limits.at." + std::string(accountId);
}

}  // namespace larkwell::KvKeys
