#pragma once
// The one multi-week marketing plan: themes, a cadence per network and dated
// items, each one post to write for one network on one day; and the "plan.*"
// parameters and result. The plan is stored whole under the key/value key
// "plan"; neither it nor its items are rows of a document table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(PlanItemStatus, planned, drafted, done, skipped);

// Planned posts per week on one network; fractions are allowed.
struct PlanCadence {
  Network network = Network::x;
  double postsPerWeek = 0;
  LW_RECORD(PlanCadence, network, postsPerWeek);
};

struct PlanItem {
  std::string id{};  // "pli_" + 20 hex
  Timestamp date{};
  Network network = Network::x;
  std::string theme{};
  std::string idea{};
  std::optional<PostFormat> format{};
  std::optional<std::string> hookId{};
  std::optional<std::string> sourceSwipeId{};
  std::optional<std::string> ideaId{};
  std::optional<std::string> draftPostId{};
  std::optional<std::string> note{};
  PlanItemStatus status = PlanItemStatus::planned;
  LW_RECORD(PlanItem, id, date, network, theme, idea, format, hookId, sourceSwipeId, ideaId,
            draftPostId, note, status);
};

struct MarketingPlan {
  std::string id{};  // "plan_" + 20 hex
  std::string title{};
  std::string goal{};  // free text, not a MarketingGoal
  Timestamp startsOn{};
  int64_t weeks = 0;
  std::vector<std::string> themes{};
  std::vector<PlanCadence> cadence{};
  std::vector<PlanItem> items{};
  Actor createdBy = Actor::user;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  LW_RECORD(MarketingPlan, id, title, goal, startsOn, weeks, themes, cadence, items, createdBy,
            createdAt, updatedAt);
};

// An item of a "plan.save" request; the service assigns id, draft and status,
// and such keys in the input are ignored.
struct PlanItemInput {
  Timestamp date{};
  Network network = Network::x;
  std::string theme{};
  std::string idea{};
  std::optional<PostFormat> format{};
  std::optional<std::string> hookId{};
  std::optional<std::string> sourceSwipeId{};
  std::optional<std::string> ideaId{};
  std::optional<std::string> note{};
  LW_RECORD(PlanItemInput, date, network, theme, idea, format, hookId, sourceSwipeId, ideaId, note);
};

struct PlanGetParams {
  LW_EMPTY_RECORD(PlanGetParams);
};

// No plan when none has been saved; then it encodes as {}.
struct PlanGetResult {
  std::optional<MarketingPlan> plan{};
  LW_RECORD(PlanGetResult, plan);
};

// The whole plan as the caller wants it; empty lists are sent as [].
struct PlanSaveParams {
  std::string title{};
  std::string goal{};
  Timestamp startsOn{};
  int64_t weeks = 0;
  std::vector<std::string> themes{};
  std::vector<PlanCadence> cadence{};
  std::vector<PlanItemInput> items{};
  LW_RECORD(PlanSaveParams, title, goal, startsOn, weeks, themes, cadence, items);
};

// A partial change of one item; an absent field leaves it as it is.
struct PlanUpdateItemParams {
  std::string itemId{};
  std::optional<PlanItemStatus> status{};
  std::optional<std::string> draftPostId{};
  std::optional<Timestamp> date{};
  std::optional<std::string> idea{};
  std::optional<std::string> note{};
  LW_RECORD(PlanUpdateItemParams, itemId, status, draftPostId, date, idea, note);
};

// The coding tables of the records and enumerations above are built once, in
// plan_coding.cpp.
LW_CODING_EXTERN(PlanItemStatus, PlanCadence, PlanItem, MarketingPlan, PlanItemInput, PlanGetParams,
                 PlanGetResult, PlanSaveParams, PlanUpdateItemParams);

}  // namespace larkwell
