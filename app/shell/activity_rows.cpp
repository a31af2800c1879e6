/*
 * Turns runs, steps and engine health into the texts and tones that a row shows, without touching
 * a widget. shownRun() picks the run, and title() and progressText() describe it, the latter with
 * the help of stepCount() and relativeTime(). The current time is passed in, so results can be
 * repeated; only the wording of relative times also depends on ICU's default locale.
 */
#include "app/shell/activity_rows.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cstdlib>
#include <memory>

namespace larkwell::ActivityRows {

std::optional<Run> shownRun(const std::vector<Run>& runs, const std::optional<Run>& active,
                            Timestamp now) {
  if (active) return active;
  const auto since = now - kFinishedShown;
  for (const auto& run : runs) {
    // The comparison is strict. At 12:00 a run that finished at 11:01 is shown and one that
    // finished at exactly 11:00 is not. The scan does not look for the latest, so the order of the
    // list decides between several.
    if (run.finishedAt && *run.finishedAt > since) return run;
  }
  return std::nullopt;
}

QString title(const Run& run) {
  return run.status == RunStatus::running ? QStringLiteral("Agent is researching")
                                          : QStringLiteral("Research finished");
}

QString stepCount(const RunStep& step) {
  // Tests whether the numbers are present, not whether they are zero: 0 of 10 gives "0/10".
  if (!step.done || !step.total) return {};
  return QString::number(*step.done) + QLatin1Char('/') + QString::number(*step.total);
}

// The order of the checks sets the priority. No steps comes first because back() on an empty
// vector is undefined. Counts come before the finish time, so a finished run whose last step is 2
// of 2 still shows the count.
QString progressText(const Run& run, Timestamp now) {
  const auto goal = QString::fromStdString(run.goal);
  if (run.steps.empty()) return goal;
  const auto& last = run.steps.back();
  const auto message = QString::fromStdString(last.message);
  if (last.done && last.total) return message + QStringLiteral(": ") + stepCount(last);
  if (run.status != RunStatus::running && run.finishedAt) {
    return goal + QStringLiteral(" · ") + relativeTime(*run.finishedAt, now);
  }
  return message;
}

QString statusText(RunStatus status) {
  auto text = QString::fromStdString(wireString(status));
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

QString relativeTime(Timestamp t, Timestamp now) {
  // The largest unit that fits the distance, counted toward zero.
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(t - now).count();
  const int64_t distance = std::llabs(seconds);
  struct Unit {
    int64_t seconds;
    URelativeDateTimeUnit unit;
  };
  // Must stay in descending order, as the first unit that fits wins. Months are 30 days and years
  // 365, so 364 days count as 12 months.
  static constexpr Unit kUnits[] = {
      {365 * 86400, UDAT_REL_UNIT_YEAR}, {30 * 86400, UDAT_REL_UNIT_MONTH},
      {7 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
      {3600, UDAT_REL_UNIT_HOUR},        {60, UDAT_REL_UNIT_MINUTE},
  };
  double offset = static_cast<double>(seconds);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const auto& u : kUnits) {
    if (distance >= u.seconds) {
      // Integer division drops the remainder and keeps the sign that tells past from future: 90
      // minutes ago is -5400 / 3600 = -1.
      offset = static_cast<double>(seconds / u.seconds);
      unit = u.unit;
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_SHORT,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString out;
  if (U_SUCCESS(status)) formatter.format(offset, unit, out, status);
  if (U_FAILURE(status)) return {};
  // Both sides hold UTF-16, so no conversion is needed. The length is passed because the buffer
  // need not end in a null.
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

std::optional<EngineRow> engineRow(const EngineHealth& health) {
  EngineRow row;
  switch (health.state) {
    case EngineState::running:
      return std::nullopt;
    case EngineState::stopped:
      row.text = QStringLiteral("Browser engine stopped");
      break;
    case EngineState::starting:
      row.text = QStringLiteral("Starting the browser engine…");
      break;
    case EngineState::restarting:
      row.text = QStringLiteral("Restarting the browser engine…");
      break;
    case EngineState::failed:
      row.text = QStringLiteral("Browser engine unavailable");
      break;
  }
  row.tone = health.state == EngineState::failed ? Tone::failed : Tone::approval;
  if (health.lastError) row.toolTip = QString::fromStdString(*health.lastError);
  return row;
}

}  // namespace larkwell::ActivityRows
