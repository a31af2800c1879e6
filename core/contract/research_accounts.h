#pragma once
// Accounts of other people (or the user's own) followed for research, and the
// parameters and results of the tracked-account methods "research.accounts.*".
// The refresh result, which carries read posts and saved swipes, is in
// research_refresh.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

// The engagement count a tracked account's baseline and outlier scores use.
LW_ENUM(BaselineMetric, views, likes);

// Why an account is followed.
LW_ENUM(TrackedAccountRole, competitor, inspiration, own);

// An account followed for research; stored in table "tracked_accounts".
struct TrackedAccount {
  std::string id{};  // "trk_" + 20 hex
  Network network = Network::x;
  std::string handle{};  // as normalised when tracked
  std::optional<std::string> url{};
  TrackedAccountRole role = TrackedAccountRole::competitor;
  std::optional<int64_t> followers{};
  std::optional<double> postsPerWeek{};
  // Typical per-post value of baselineMetric; outlier scores are measured against it.
  std::optional<double> baseline{};
  BaselineMetric baselineMetric = BaselineMetric::views;
  std::optional<double> bestOutlier30d{};
  std::optional<std::string> note{};
  Actor addedBy = Actor::user;
  Timestamp createdAt{};
  std::optional<Timestamp> lastCheckedAt{};
  LW_RECORD(TrackedAccount, id, network, handle, url, role, followers, postsPerWeek, baseline,
            baselineMetric, bestOutlier30d, note, addedBy, createdAt, lastCheckedAt);
};

// "research.accounts.list"; no network lists every network.
struct ResearchAccountsListParams {
  std::optional<Network> network{};
  LW_RECORD(ResearchAccountsListParams, network);
  LW_FIELD_NOTES(LW_NOTE(network, "Only accounts of this network; absent lists every network."));
};

struct ResearchAccountsListResult {
  std::vector<TrackedAccount> items{};
  LW_RECORD(ResearchAccountsListResult, items);
};

// "research.accounts.track". The service sets the metric, the best outlier and
// the check time, and derives url when it is absent.
struct ResearchAccountsTrackParams {
  Network network = Network::x;
  std::string handle{};
  std::optional<std::string> url{};
  TrackedAccountRole role = TrackedAccountRole::competitor;
  std::optional<int64_t> followers{};
  std::optional<double> postsPerWeek{};
  std::optional<double> baseline{};
  std::optional<std::string> note{};
  LW_RECORD(ResearchAccountsTrackParams, network, handle, url, role, followers, postsPerWeek,
            baseline, note);
  LW_FIELD_NOTES(LW_NOTE(network, "The social network."),
                 LW_NOTE(handle, "The account's handle on the network, without \"@\"; not empty."),
                 LW_NOTE(url,
                         "The account's profile address; derived from the handle when absent."),
                 LW_NOTE(role, "Why it is tracked: competitor, inspiration or own."),
                 LW_NOTE(followers, "Its follower count, if known."),
                 LW_NOTE(postsPerWeek, "How often it posts, if known."),
                 LW_NOTE(baseline,
                         "Its typical engagement per post, against which outliers are scored."),
                 LW_NOTE(note, "A note for the user."));
};

// "research.accounts.update": an absent field leaves the stored value as it is.
struct ResearchAccountsUpdateParams {
  std::string id{};
  std::optional<TrackedAccountRole> role{};
  std::optional<int64_t> followers{};
  std::optional<double> postsPerWeek{};
  std::optional<double> baseline{};
  std::optional<double> bestOutlier30d{};
  std::optional<std::string> note{};
  std::optional<Timestamp> lastCheckedAt{};
  LW_RECORD(ResearchAccountsUpdateParams, id, role, followers, postsPerWeek, baseline,
            bestOutlier30d, note, lastCheckedAt);
  LW_FIELD_NOTES(LW_NOTE(id, "The tracked account's id, from research_accounts_list."),
                 LW_NOTE(role, "Why it is tracked: competitor, inspiration or own."),
                 LW_NOTE(followers, "Its follower count."),
                 LW_NOTE(postsPerWeek, "How often it posts."),
                 LW_NOTE(baseline,
                         "Its typical engagement per post, against which outliers are scored."),
                 LW_NOTE(bestOutlier30d, "Its best outlier score of the last 30 days."),
                 LW_NOTE(note, "A note for the user."),
                 LW_NOTE(lastCheckedAt,
                         "When its figures were last checked, in UTC with \"Z\", like "
                         "\"2026-11-24T09:30:00.000Z\"."));
};

struct ResearchAccountsUntrackParams {
  std::string id{};
  LW_RECORD(ResearchAccountsUntrackParams, id);
  LW_FIELD_NOTES(LW_NOTE(id, "The tracked account's id, from research_accounts_list."));
};

// Always true on success; failures are errors.
struct ResearchAccountsUntrackResult {
  bool ok = true;
  LW_RECORD(ResearchAccountsUntrackResult, ok);
};

// "research.accounts.refresh"; absent limits take the refresh's defaults.
struct ResearchAccountsRefreshParams {
  std::string id{};
  std::optional<int64_t> limit{};
  std::optional<int64_t> saveTop{};
  std::optional<double> minOutlier{};
  LW_RECORD(ResearchAccountsRefreshParams, id, limit, saveTop, minOutlier);
  LW_FIELD_NOTES(LW_NOTE(id, "The tracked account's id, from research_accounts_list."),
                 LW_NOTE(limit, "How many of its latest posts to read; 20 when absent."),
                 LW_NOTE(saveTop,
                         "How many of the best outliers to save as swipes; 3 when absent."),
                 LW_NOTE(minOutlier,
                         "The least outlier score (engagement against the account's baseline) a "
                         "post needs to be saved; 1.5 when absent."));
};

// The coding tables of the records and enumerations above are built once, in
// research_coding.cpp.
LW_CODING_EXTERN(BaselineMetric, TrackedAccountRole, TrackedAccount, ResearchAccountsListParams,
                 ResearchAccountsListResult, ResearchAccountsTrackParams,
                 ResearchAccountsUpdateParams, ResearchAccountsUntrackParams,
                 ResearchAccountsUntrackResult, ResearchAccountsRefreshParams);

}  // namespace larkwell
