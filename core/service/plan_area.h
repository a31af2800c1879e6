#pragma once
// The plan area of the service: the networks a plan may use, the statuses a
// plan reports from its drafts, and the metrics an own account's read posts
// bring to its published targets.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

class PlanArea final : public ServiceArea {
 public:
  PlanArea(ServiceShared& shared, CoreService& service);
  ~PlanArea();

  // Refuses (invalidParams) the networks a plan may not use: the server-only
  // ones, and the fixture network unless the options allow it.
  void requirePlanNetwork(Network network) const;
  // The plan with each planned or drafted item whose draft post is published
  // reported as done; nothing is stored.
  static MarketingPlan withPostStatus(const ReadTx& tx, MarketingPlan plan);
  // Copies the counts of an own account's read posts onto the matching targets
  // (same account and remote id) of published and failed posts; returns how
  // many targets changed and announces "posts.changed" for their posts.
  int64_t recordOwnMetrics(const std::string& accountId, const std::vector<RemotePost>& posts,
                           Timestamp readAt);
};

}  // namespace larkwell
