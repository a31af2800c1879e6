#pragma once
// Helpers for the schedule's tests: New York (or another zone) in US English
// with a Sunday- or Monday-first calendar, local times in March 2026
// (daylight saving time begins in New York on Sunday the 8th), and posts
// built in one line.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "app/schedule/schedule_calendar.h"
#include "app/schedule/schedule_view.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/ui_test_support.h"
#include "core/contract/post.h"

namespace larkwell::testing {

inline constexpr int kSundayFirst = 1;
inline constexpr int kMondayFirst = 2;

// The locale and zone of every schedule test, and a calendar in them.
class ScheduleFixture {
 public:
  explicit ScheduleFixture(int firstWeekday = kSundayFirst, const char* zone = "America/New_York");
  const ScheduleCalendar& calendar() const { return *calendar_; }
  std::shared_ptr<const ScheduleCalendar> shared() const { return calendar_; }
  // `day` March 2026 (or of `month`) at hour:minute:second in the zone.
  Timestamp local(int day, int hour = 0, int minute = 0, int second = 0, int month = 3) const;

 private:
  ScopedFormatLocale locale_;
  std::shared_ptr<const CalendarContext> zone_;
  std::shared_ptr<const ScheduleCalendar> calendar_;
};

// The schedule view over a model on its own folders (with the stand-in
// engine), at Tuesday 3 March 2026, 20:05 UTC (15:05 in New York), with a
// recording clipboard and a link opener that records instead of opening.
class ScheduleHarness {
 public:
  explicit ScheduleHarness(const char* zone = "America/New_York");
  ~ScheduleHarness();
  AppModel& model() { return shell.model(); }
  ScheduleView& build();
  ScheduleView& view() { return *view_; }
  // Another view over the same model, context and services, built afresh
  // (after build()).
  std::unique_ptr<ScheduleView> buildAnother();
  bool runUntil(const std::function<bool()>& done) { return shell.runUntil(done); }

  ScheduleFixture fixture;
  ShellHarness shell;
  std::shared_ptr<ManualClock> clock;
  RecordingClipboard clipboard;
  std::vector<QUrl> opened;
  UrlOpener opener;

 private:
  std::unique_ptr<AppModelSignals> signals_;
  std::unique_ptr<ShellContext> context_;
  std::unique_ptr<ScheduleView> view_;
};

// A target on the network with the status (and its published address and id).
PostTarget target(Network network, TargetStatus status = TargetStatus::pending,
                  std::optional<std::string> remoteUrl = std::nullopt,
                  std::optional<std::string> remoteId = std::nullopt);
Post post(std::string id, PostStatus status, std::optional<Timestamp> at = std::nullopt,
          std::vector<PostTarget> targets = {}, std::string text = "Launch day");

}  // namespace larkwell::testing
