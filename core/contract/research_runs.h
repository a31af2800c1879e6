#pragma once
// Research runs: the log of one piece of research an agent carries out, with
// its progress steps and how it ended; and the "research.runs.*" parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell {

// Steps are added only while a run is running; it ends once.
LW_ENUM(RunStatus, running, finished, failed, cancelled);

// The outcomes a caller may end a run with; each becomes the RunStatus case of
// the same name.
LW_ENUM(RunFinishStatus, finished, failed);

// One progress line; done and total are independent of each other.
struct RunStep {
  Timestamp at{};
  std::string message{};
  std::optional<int64_t> done{};
  std::optional<int64_t> total{};
  LW_RECORD(RunStep, at, message, done, total);
};

// Stored in table "runs", steps included.
struct Run {
  std::string id{};  // "run_" + 20 hex
  std::string goal{};
  RunStatus status = RunStatus::running;
  std::vector<RunStep> steps{};  // oldest first
  std::optional<std::string> summary{};
  Timestamp startedAt{};
  std::optional<Timestamp> finishedAt{};  // absent while running
  LW_RECORD(Run, id, goal, status, steps, summary, startedAt, finishedAt);
};

// The run status a finish outcome gives.
inline RunStatus runStatus(RunFinishStatus finish) {
  return finish == RunFinishStatus::failed ? RunStatus::failed : RunStatus::finished;
}

struct ResearchRunsStartParams {
  std::string goal{};
  LW_RECORD(ResearchRunsStartParams, goal);
  LW_FIELD_NOTES(LW_NOTE(goal, "What the run sets out to learn, shown to the user; not empty."));
};

struct ResearchRunsLogParams {
  std::string id{};
  std::string message{};
  std::optional<int64_t> done{};
  std::optional<int64_t> total{};
  LW_RECORD(ResearchRunsLogParams, id, message, done, total);
  LW_FIELD_NOTES(LW_NOTE(id, "The run's id, from research_runs_start."),
                 LW_NOTE(message, "The progress line, shown to the user; not empty."),
                 LW_NOTE(done, "How many steps are done."),
                 LW_NOTE(total, "How many steps there are in all."));
};

// An absent status ends the run as finished.
struct ResearchRunsFinishParams {
  std::string id{};
  std::string summary{};
  std::optional<RunFinishStatus> status{};
  LW_RECORD(ResearchRunsFinishParams, id, summary, status);
  LW_FIELD_NOTES(LW_NOTE(id, "The run's id, from research_runs_start."),
                 LW_NOTE(summary, "What the run found, shown to the user."),
                 LW_NOTE(status, "finished (when absent) or failed."));
};

struct ResearchRunsCancelParams {
  std::string id{};
  LW_RECORD(ResearchRunsCancelParams, id);
};

struct ResearchRunsListParams {
  std::optional<int64_t> limit{};
  LW_RECORD(ResearchRunsListParams, limit);
  LW_FIELD_NOTES(LW_NOTE(limit, "How many runs: 1 to 100, 20 when absent."));
};

struct ResearchRunsListResult {
  std::vector<Run> items{};
  LW_RECORD(ResearchRunsListResult, items);
};

struct ResearchRunsGetParams {
  std::string id{};
  LW_RECORD(ResearchRunsGetParams, id);
  LW_FIELD_NOTES(LW_NOTE(id, "The run's id, from research_runs_list or research_runs_start."));
};

// The coding tables of the records and enumerations above are built once, in
// research_coding.cpp.
LW_CODING_EXTERN(RunStatus, RunFinishStatus, RunStep, Run, ResearchRunsStartParams,
                 ResearchRunsLogParams, ResearchRunsFinishParams, ResearchRunsCancelParams,
                 ResearchRunsListParams, ResearchRunsListResult, ResearchRunsGetParams);

}  // namespace larkwell
