#pragma once
// What the sidebar's status rows show, as values: the research run an agent is
// doing (or finished within the hour) with its latest step, the run log's
// texts, and the engine's state while it is not running. Display-free.

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

#include "app/ui/presentation.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/research_runs.h"

namespace larkwell::ActivityRows {

// How long a finished run stays in the row.
inline constexpr std::chrono::hours kFinishedShown{1};

// The running run when there is one, else the first run of `runs` that
// finished within the last hour, else none.
std::optional<Run> shownRun(const std::vector<Run>& runs, const std::optional<Run>& active,
                            Timestamp now);

// "Agent is researching" while running, else "Research finished".
QString title(const Run& run);
// The row's one-line detail: the goal without steps; the last step with its
// count ("Reading posts: 3/10"); a finished run's goal and when it finished
// ("Find hooks · 5 min. ago"); else the last step's message.
QString progressText(const Run& run, Timestamp now);
// The run log's status tag: "Running", "Finished", "Failed", "Cancelled".
QString statusText(RunStatus status);
// A step's count, "3/10", or empty without both numbers.
QString stepCount(const RunStep& step);

// `t` relative to `now` in the locale's words, abbreviated ("5 min. ago",
// "yesterday").
QString relativeTime(Timestamp t, Timestamp now);

// The engine row while the engine is not running.
struct EngineRow {
  QString text;
  Tone tone = Tone::approval;
  QString toolTip;  // the last error, or empty
  bool operator==(const EngineRow&) const = default;
};
std::optional<EngineRow> engineRow(const EngineHealth& health);

}  // namespace larkwell::ActivityRows
