#pragma once
// Research briefs: one research question answered with a summary, optional
// funnel counts and an ordered list of findings that cite swipes as evidence;
// and the "research.briefs.*" parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

// What sort of statement a finding is.
LW_ENUM(FindingKind, fromData, interpretation);

// Counts of the research behind a brief; all four are required in a funnel.
struct BriefFunnel {
  int64_t postsChecked = 0;
  int64_t outliers = 0;
  int64_t hooks = 0;
  int64_t ideas = 0;
  LW_RECORD(BriefFunnel, postsChecked, outliers, hooks, ideas);
  LW_FIELD_NOTES(LW_NOTE(postsChecked, "Posts read."),
                 LW_NOTE(outliers, "Outliers found among them."), LW_NOTE(hooks, "Hooks saved."),
                 LW_NOTE(ideas, "Ideas proposed."));
};

// One finding, stored only inside its brief.
struct Finding {
  std::string id{};  // "fnd_" + 20 hex
  std::string text{};
  FindingKind kind = FindingKind::fromData;
  std::vector<std::string> evidenceSwipeIds{};
  LW_RECORD(Finding, id, text, kind, evidenceSwipeIds);
};

// A finding as a caller gives it, before it has an identifier.
struct FindingInput {
  std::string text{};
  FindingKind kind = FindingKind::fromData;
  std::vector<std::string> evidenceSwipeIds{};
  LW_RECORD(FindingInput, text, kind, evidenceSwipeIds);
  LW_FIELD_NOTES(
      LW_NOTE(text, "The finding, in a sentence or two; not empty."),
      LW_NOTE(kind, "from_data for what the numbers show, interpretation for a reading of them."),
      LW_NOTE(evidenceSwipeIds, "The swipe items that back it, at most 4."));
};

// Stored in table "briefs".
struct Brief {
  std::string id{};  // "brf_" + 20 hex
  std::string title{};
  std::string question{};
  std::string summary{};
  std::optional<BriefFunnel> funnel{};
  std::vector<Finding> findings{};  // in the order they were added
  std::optional<std::string> runId{};
  bool read = false;
  Actor createdBy = Actor::user;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  LW_RECORD(Brief, id, title, question, summary, funnel, findings, runId, read, createdBy,
            createdAt, updatedAt);
};

struct ResearchBriefsListParams {
  LW_EMPTY_RECORD(ResearchBriefsListParams);
};

struct ResearchBriefsListResult {
  std::vector<Brief> items{};
  LW_RECORD(ResearchBriefsListResult, items);
};

struct ResearchBriefsGetParams {
  std::string id{};
  LW_RECORD(ResearchBriefsGetParams, id);
  LW_FIELD_NOTES(LW_NOTE(id, "The brief's id, from research_briefs_list."));
};

struct ResearchBriefsCreateParams {
  std::string title{};
  std::string question{};
  std::string summary{};
  std::optional<BriefFunnel> funnel{};
  std::optional<std::string> runId{};
  std::optional<std::vector<FindingInput>> findings{};
  LW_RECORD(ResearchBriefsCreateParams, title, question, summary, funnel, runId, findings);
  LW_FIELD_NOTES(
      LW_NOTE(title, "The brief's title; not empty."),
      LW_NOTE(question, "The question the research answers; fixed once created."),
      LW_NOTE(summary, "The answer, in a few sentences."),
      LW_NOTE(
          funnel,
          "How much research stands behind the brief: posts checked, outliers, hooks and ideas."),
      LW_NOTE(runId, "The research run that produced it, from research_runs_start."),
      LW_NOTE(findings, "Its findings, at most 20."));
};

// A brief's question is fixed at creation, so it cannot be updated.
struct ResearchBriefsUpdateParams {
  std::string id{};
  std::optional<std::string> title{};
  std::optional<std::string> summary{};
  std::optional<BriefFunnel> funnel{};
  LW_RECORD(ResearchBriefsUpdateParams, id, title, summary, funnel);
  LW_FIELD_NOTES(LW_NOTE(id, "The brief's id, from research_briefs_list."),
                 LW_NOTE(title, "The new title."), LW_NOTE(summary, "The new summary."),
                 LW_NOTE(funnel, "The new funnel counts; all four are required."));
};

struct ResearchBriefsAddFindingParams {
  std::string briefId{};
  FindingInput finding{};
  LW_RECORD(ResearchBriefsAddFindingParams, briefId, finding);
  LW_FIELD_NOTES(LW_NOTE(briefId, "The brief's id, from research_briefs_list."),
                 LW_NOTE(finding, "The finding to add."));
};

struct ResearchBriefsRemoveParams {
  std::string id{};
  LW_RECORD(ResearchBriefsRemoveParams, id);
  LW_FIELD_NOTES(LW_NOTE(id, "The brief's id, from research_briefs_list."));
};

struct ResearchBriefsRemoveResult {
  bool ok = true;
  LW_RECORD(ResearchBriefsRemoveResult, ok);
};

struct ResearchBriefsMarkReadParams {
  std::string id{};
  LW_RECORD(ResearchBriefsMarkReadParams, id);
};

// The coding tables of the records and enumerations above are built once, in
// research_coding.cpp.
LW_CODING_EXTERN(FindingKind, BriefFunnel, Finding, FindingInput, Brief, ResearchBriefsListParams,
                 ResearchBriefsListResult, ResearchBriefsGetParams, ResearchBriefsCreateParams,
                 ResearchBriefsUpdateParams, ResearchBriefsAddFindingParams,
                 ResearchBriefsRemoveParams, ResearchBriefsRemoveResult,
                 ResearchBriefsMarkReadParams);

}  // namespace larkwell
