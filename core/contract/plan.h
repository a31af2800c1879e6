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
  LW_FIELD_NOTES(LW_NOTE(network, "The social network."),
                 LW_NOTE(postsPerWeek,
                         "Planned posts a week on that network; fractions are allowed."));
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
  LW_FIELD_NOTES(LW_NOTE(date,
                         "The planned day, in UTC with \"Z\", like \"2026-11-24T09:30:00.000Z\"."),
                 LW_NOTE(network, "The social network."),
                 LW_NOTE(theme, "The theme the post belongs to; not empty."),
                 LW_NOTE(idea, "What the post is about; not empty."),
                 LW_NOTE(format, "The post's format: text, thread, image, carousel or video."),
                 LW_NOTE(hookId, "A saved hook to open with, from research_hooks_list."),
                 LW_NOTE(sourceSwipeId, "The swipe item it draws on, from research_swipes_list."),
                 LW_NOTE(ideaId, "The idea it carries out, from research_ideas_list."),
                 LW_NOTE(note, "A note for the user."));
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
  LW_FIELD_NOTES(
      LW_NOTE(title, "The plan's title; not empty."),
      LW_NOTE(goal, "What the plan aims at; not empty."),
      LW_NOTE(startsOn,
              "The plan's first day, in UTC with \"Z\", like \"2026-11-24T09:30:00.000Z\"."),
      LW_NOTE(weeks, "How many weeks the plan runs: 2, 3 or 4."),
      LW_NOTE(themes, "The plan's themes, 1 to 10."),
      LW_NOTE(cadence, "Posts a week per network, for 1 to 5 networks."),
      LW_NOTE(items, "The planned posts, 1 to 120."));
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
  LW_FIELD_NOTES(
      LW_NOTE(itemId, "The plan item's id, from plan_get."),
      LW_NOTE(status, "The item's new status: planned, drafted, done or skipped."),
      LW_NOTE(draftPostId, "The id of the post drafted for the item."),
      LW_NOTE(date, "The new planned day, in UTC with \"Z\", like \"2026-11-24T09:30:00.000Z\"."),
      LW_NOTE(idea, "What the post is about."), LW_NOTE(note, "A note for the user."));
};

// The coding tables of the records and enumerations above are built once, in
// plan_coding.cpp.
LW_CODING_EXTERN(PlanItemStatus, PlanCadence, PlanItem, MarketingPlan, PlanItemInput, PlanGetParams,
                 PlanGetResult, PlanSaveParams, PlanUpdateItemParams);

}  // namespace larkwell
