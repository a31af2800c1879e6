#pragma once
// Post ideas: one proposed post for one network, linked to the brief, hook and
// swipes it builds on, triaged by the user; and the "research.ideas.*" parameters.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

// Where an idea stands in triage; every idea starts proposed, and creating a
// post from it makes it drafted.
LW_ENUM(IdeaStatus, proposed, accepted, dismissed, drafted);

// Stored in table "ideas".
struct Idea {
  std::string id{};  // "ida_" + 20 hex
  std::optional<std::string> briefId{};
  Network network = Network::x;
  std::optional<std::string> hookId{};
  std::string angle{};
  PostFormat format = PostFormat::text;
  std::optional<std::string> draftText{};
  std::vector<std::string> sourceSwipeIds{};  // always written, [] when none
  IdeaStatus status = IdeaStatus::proposed;
  std::optional<std::string> draftPostId{};
  Actor createdBy = Actor::user;
  Timestamp createdAt{};
  LW_RECORD(Idea, id, briefId, network, hookId, angle, format, draftText, sourceSwipeIds, status,
            draftPostId, createdBy, createdAt);
};

struct ResearchIdeasListParams {
  std::optional<IdeaStatus> status{};
  std::optional<std::string> briefId{};
  LW_RECORD(ResearchIdeasListParams, status, briefId);
  LW_FIELD_NOTES(LW_NOTE(status,
                         "Only ideas in this status: proposed, accepted, dismissed or drafted."),
                 LW_NOTE(briefId, "Only ideas of this brief."));
};

struct ResearchIdeasListResult {
  std::vector<Idea> items{};
  LW_RECORD(ResearchIdeasListResult, items);
};

// A proposal always starts proposed; status, id and creator keys are ignored.
struct ResearchIdeasProposeParams {
  Network network = Network::x;
  std::string angle{};
  PostFormat format = PostFormat::text;
  std::optional<std::string> briefId{};
  std::optional<std::string> hookId{};
  std::optional<std::string> draftText{};
  std::optional<std::vector<std::string>> sourceSwipeIds{};
  LW_RECORD(ResearchIdeasProposeParams, network, angle, format, briefId, hookId, draftText,
            sourceSwipeIds);
  LW_FIELD_NOTES(LW_NOTE(network, "The network the post is meant for."),
                 LW_NOTE(angle, "The idea in a sentence: what the post says and why it works."),
                 LW_NOTE(format, "The post's format: text, thread, image, carousel or video."),
                 LW_NOTE(briefId, "The brief it comes from, from research_briefs_list."),
                 LW_NOTE(hookId, "The hook it opens with, from research_hooks_list."),
                 LW_NOTE(draftText, "A suggested text for the post."),
                 LW_NOTE(sourceSwipeIds, "The swipe items it draws on."));
};

// Only the angle, suggested text and format can be edited; absent keeps them.
struct ResearchIdeasUpdateParams {
  std::string id{};
  std::optional<std::string> angle{};
  std::optional<std::string> draftText{};
  std::optional<PostFormat> format{};
  LW_RECORD(ResearchIdeasUpdateParams, id, angle, draftText, format);
  LW_FIELD_NOTES(LW_NOTE(id, "The idea's id, from research_ideas_list."),
                 LW_NOTE(angle, "The new angle."), LW_NOTE(draftText, "The new suggested text."),
                 LW_NOTE(format, "The new format."));
};

struct ResearchIdeasSetStatusParams {
  std::string id{};
  IdeaStatus status = IdeaStatus::proposed;
  LW_RECORD(ResearchIdeasSetStatusParams, id, status);
};

// The coding tables of the records and enumerations above are built once, in
// research_coding.cpp.
LW_CODING_EXTERN(IdeaStatus, Idea, ResearchIdeasListParams, ResearchIdeasListResult,
                 ResearchIdeasProposeParams, ResearchIdeasUpdateParams,
                 ResearchIdeasSetStatusParams);

}  // namespace larkwell
