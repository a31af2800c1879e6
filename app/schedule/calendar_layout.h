#pragma once
// Where posts sit on the schedule's calendars, free of any display: the days
// of the anchor's week and the window title and subtitle; the posts of each
// day, the 42 days of a month grid and the order of its weekday header; the
// moves a drop on a day makes (each post to that day at its own time of
// day); and the timeline's geometry (the slots of a day column, the time
// under a point, the hour labels, the now line). All date arithmetic goes
// through a ScheduleCalendar.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/model/model_types.h"
#include "app/model/post_list.h"
#include "app/schedule/schedule_calendar.h"
#include "core/contract/post.h"

namespace larkwell {

class AppModel;

// ---- The schedule view ----

// The filter of a schedule sidebar item; all for any other item.
PostFilter scheduleFilter(const SidebarItem& item);
// The seven days of the week that holds `anchor` (the calendar's first
// weekday begins it), each a start of day; a day the calendar cannot form
// is left out.
std::vector<Timestamp> weekDays(const ScheduleCalendar& calendar, Timestamp anchor);
// "March 2026" (month, list), "Mar 1 – Mar 7" (week), "Wednesday, March 4" (day).
QString scheduleTitle(const ScheduleCalendar& calendar, CalendarMode mode, Timestamp anchor);
// "2 posts" under all (or outside the schedule), "Drafts · 1" under a filter;
// outside the list only timed posts count.
QString scheduleSubtitle(const SidebarItem& selection, CalendarMode mode, const PostRefs& filtered);
// The same for `count` posts counted already.
QString scheduleSubtitle(const SidebarItem& selection, int64_t count);

// ---- The month grid ----

// Timed posts by the start of their day, each day in time order (posts at
// the same time keep their order).
using DayMap = std::map<Timestamp, std::vector<PostSummary>>;
DayMap postsByDay(const ScheduleCalendar& calendar, const PostRefs& posts);
// The same grouping without copying the posts: pointers into `posts`, which
// must outlive the map.
using DayIndex = std::map<Timestamp, std::vector<const PostSummary*>>;
DayIndex postIndexByDay(const ScheduleCalendar& calendar, const PostRefs& posts);
// The 42 days of the grid around the anchor's month: six weeks from the
// calendar's first weekday on or before the 1st.
std::vector<Timestamp> monthGrid(const ScheduleCalendar& calendar, Timestamp anchor);
// The short weekday names beginning with the calendar's first weekday.
QStringList weekdayHeader(const ScheduleCalendar& calendar);

// One post's move to a time.
struct PostMove {
  std::string id;
  Timestamp to;
  bool operator==(const PostMove&) const = default;
};
using PostLookup = std::function<std::optional<PostSummary>(const std::string&)>;
// The moves that bring each listed post to `day` at its own hour and minute
// (09:00 for an untimed post; seconds dropped). Ids without a post, and posts
// that would not move, make none.
std::vector<PostMove> dayMoves(const ScheduleCalendar& calendar, const PostLookup& lookup,
                               const std::vector<std::string>& ids, Timestamp day);
// Carries out dayMoves through the model.
void reschedule(AppModel& model, const ScheduleCalendar& calendar,
                const std::vector<std::string>& ids, Timestamp day);
// A drop of post ids on a day cell: refused (false, nothing moves) on a day
// before today, otherwise every id is moved to the day.
bool dropOnDay(AppModel& model, const ScheduleCalendar& calendar, Timestamp now, Timestamp day,
               const std::vector<std::string>& ids);
// Whether `day` lies before today (drops are refused, no new post starts there).
bool isBeforeToday(const ScheduleCalendar& calendar, Timestamp now, Timestamp day);

// ---- The week and day timeline ----

namespace Timeline {

inline constexpr double kHourHeight = 52;
inline constexpr double kGutterWidth = 52;
inline constexpr int64_t kClusterSeconds = 2700;
inline constexpr int kStepMinutes = 15;
inline constexpr int kLastStep = 1425;
inline constexpr double kChipHeightWeek = 38;
inline constexpr double kChipHeightDay = 46;
inline constexpr double kMinimumChipWidth = 40;
inline constexpr int kFirstHourShown = 8;
// Each hour's label is drawn this far above its hour's line, straddling it.
inline constexpr double kLabelRise = 6;
// Where the timeline first scrolls to: the top of the first shown hour's row,
// so that its label shows whole.
constexpr int firstScrollPosition() {
  return int(kFirstHourShown * kHourHeight - kLabelRise);
}

// A cluster whose posts would each keep less than this much of the column
// (a chip's 3-point bar and a point of its tile) is too dense to draw whole:
// the chips that keep it are drawn and one place counts the rest.
inline constexpr double kNarrowestSlot = 4;

// A post placed in a day column, in points from its top-left corner. A slot
// with `more` counts those posts of its cluster (from `post` on), which are
// too many to draw: the column shows "N more" there.
struct Slot {
  PostSummary post;
  double x = 0;
  double y = 0;
  double width = 0;
  std::vector<std::string> more;
};
// What a column's chips need.
struct Fit {
  // A chip's height: a chip that would run past the day's end is moved up to
  // end there. None when 0.
  double chipHeight = 0;
  // The narrowest place that shows the count of `n` posts whole; a place
  // for a whole chip when unset.
  std::function<double(size_t n)> countWidth;
};
// The column's posts side by side in clusters, cluster by cluster, by their
// wall-clock time on the day: posts less than 45 minutes after a cluster's
// first share its width, each with a slot of its own (later ones over
// earlier ones). Two posts at one wall-clock time (the twice-shown hour of a
// clock going back) share a cluster like any other. A cluster too dense for
// every post to keep kNarrowestSlot of the width counts the rest in its last
// place, wide enough for a whole chip and for the count.
std::vector<Slot> layout(const ScheduleCalendar& calendar, const std::vector<PostSummary>& posts,
                         double width, const Fit& fit = {});
// The quarter hour under `y` (00:00 to 23:45) as the clock reads it on
// `day`, the row's own time whatever the day's clock changes: a time the
// clock skips is the first moment after the gap, one it shows twice the
// earlier of the two.
Timestamp time(const ScheduleCalendar& calendar, Timestamp day, double y);
// The gutter's label of an hour: none at midnight, else "9 AM" (the hour in
// the user's locale).
QString hourLabel(const ScheduleCalendar& calendar, int hour, Timestamp now);
// How far below a column's top the line of `t` lies.
double offset(const ScheduleCalendar& calendar, Timestamp t);

}  // namespace Timeline

}  // namespace larkwell
