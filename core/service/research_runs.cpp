// Research: runs, the progress log of one piece of research an agent carries out.

#include <algorithm>

#include <fmt/format.h>

#include "core/foundation/ids.h"
#include "core/service/research_steps.h"

namespace larkwell {

namespace {

constexpr size_t kMaxGoal = 500;
// Bounds what logging leaves behind. Finishing and cancelling add their closing step without
// trimming, so an ended run can hold 501.
constexpr size_t kMaxSteps = 500;
constexpr int64_t kDefaultListed = 20;
constexpr int64_t kMaxListed = 100;

RunStep stepAt(Timestamp at, std::string message) {
  RunStep step;
  step.at = at;
  step.message = std::move(message);
  return step;
}

// Meant to be called inside the change given to mutateRun: the status is then the one read in the
// same transaction, and the throw comes before anything is saved, audited or announced.
void requireRunning(const Run& run) {
  if (run.status != RunStatus::running)
    throw CoreError(RpcErrorCode::invalidState,
                    fmt::format("Run {} is {}.", run.id, wireString(run.status)));
}

}  // namespace

Run ResearchArea::mutateRun(const std::string& id, Actor actor, std::string action,
                            const RunChange& apply) {
  return change([&](WriteTx& tx, AfterCommit& after) {
    Run run = Docs::require<Run>(tx, id);
    apply(run);
    // Taken after apply, so a step just added supplies the audit text. When apply adds none, the
    // text is that of the step before: cancelling a finished run is audited as "Finished".
    std::string detail = run.steps.empty() ? run.goal : run.steps.back().message;
    saveResearch(tx, run, actor, std::move(action), std::move(detail));
    after.emit(CoreEventKind::runsProgress, {run.id});
    return run;
  });
}

Run CoreService::researchRunsStart(const ResearchRunsStartParams& params, Actor actor) {
  return boundary([&] {
    requireText(params.goal, "goal", kMaxGoal);
    return change([&](WriteTx& tx, AfterCommit& after) {
      Run run;
      run.id = Ids::make("run");
      run.goal = params.goal;
      run.status = RunStatus::running;
      run.startedAt = clock_.now();
      // The first step reuses startedAt, so the run and its log begin at the same instant.
      run.steps.push_back(stepAt(run.startedAt, "Started: " + run.goal));
      research_.saveResearch(tx, run, actor, "research.runs.start", "Run: " + run.goal);
      // A new run is announced both as a research change and as progress; later changes go through
      // mutateRun and send progress only.
      after.emit(CoreEventKind::researchChanged, {run.id});
      after.emit(CoreEventKind::runsProgress, {run.id});
      return run;
    });
  });
}

Run CoreService::researchRunsLog(const ResearchRunsLogParams& params, Actor actor) {
  return boundary([&] {
    return research_.mutateRun(params.id, actor, "research.runs.log", [&](Run& run) {
      requireRunning(run);
      RunStep step = stepAt(clock_.now(), params.message);
      step.done = params.done;
      step.total = params.total;
      // The step is added first and the excess then dropped from the front, so the newest step is
      // kept. On a log of 500 the size becomes 501, one step is erased, and the first to go is the
      // "Started" step.
      run.steps.push_back(std::move(step));
      if (run.steps.size() > kMaxSteps)
        run.steps.erase(run.steps.begin(), run.steps.begin() + static_cast<std::ptrdiff_t>(
                                                                   run.steps.size() - kMaxSteps));
    });
  });
}

Run CoreService::researchRunsFinish(const ResearchRunsFinishParams& params, Actor actor) {
  return boundary([&] {
    return research_.mutateRun(params.id, actor, "research.runs.finish", [&](Run& run) {
      requireRunning(run);
      // A missing status means the run ended well.
      run.status = runStatus(params.status.value_or(RunFinishStatus::finished));
      run.summary = params.summary;
      run.finishedAt = clock_.now();
      // The closing step is kept even on a full log.
      run.steps.push_back(
          stepAt(clock_.now(), run.status == RunStatus::failed ? "Failed" : "Finished"));
    });
  });
}

Run CoreService::researchRunsCancel(const ResearchRunsCancelParams& params, Actor actor) {
  return boundary([&] {
    return research_.mutateRun(params.id, actor, "research.runs.cancel", [&](Run& run) {
      // Cancelling an ended run is no error, unlike logging to it or finishing it again. The early
      // return leaves the run as it was, but mutateRun still writes an audit record and sends the
      // event.
      if (run.status != RunStatus::running) return;
      run.status = RunStatus::cancelled;
      run.finishedAt = clock_.now();
      run.steps.push_back(stepAt(clock_.now(), "Cancelled by you"));
    });
  });
}

ResearchRunsListResult CoreService::researchRunsList(const ResearchRunsListParams& params) {
  return boundary([&] {
    // A limit outside the range is moved to its nearest end instead of refused: 0 and -3 list one
    // run, 1000 lists 100, and no limit lists 20.
    const int64_t limit = std::clamp<int64_t>(params.limit.value_or(kDefaultListed), 1, kMaxListed);
    return db_.read([&](const ReadTx& tx) {
      return ResearchRunsListResult{
          Docs::fetchAll<Run>(tx, {.orderBy = "startedAt DESC", .limit = limit})};
    });
  });
}

Run CoreService::researchRunsGet(const std::string& id) {
  return boundary(
      [&] { return db_.read([&](const ReadTx& tx) { return Docs::require<Run>(tx, id); }); });
}

}  // namespace larkwell
