/*
 * Works out which day and which place a post takes on the calendars, and turns a drop or a point
 * back into a time. Days are passed around as start-of-day timestamps, which also key the per-day
 * maps. In Timeline, offset() turns a time into a height and time() turns a height into a quarter
 * hour, both by the wall clock and the same hour height. Nothing is kept between calls, and only
 * reschedule() and dropOnDay() change the model.
 */
#include "app/schedule/calendar_layout.h"

#include <algorithm>
#include <cmath>

#include "app/model/app_model.h"
#include "core/foundation/counted.h"

namespace larkwell {

namespace {

QString filterLabel(PostFilter filter) {
  switch (filter) {
    case PostFilter::needsApproval:
      return QStringLiteral("Needs Approval");
    case PostFilter::scheduled:
      return QStringLiteral("Scheduled");
    case PostFilter::draft:
      return QStringLiteral("Drafts");
    case PostFilter::published:
      return QStringLiteral("Published");
    case PostFilter::failed:
      return QStringLiteral("Failed");
    case PostFilter::all:
      break;
  }
  return {};
}

// An untimed post counts as the earliest possible moment. Equal times compare false both ways,
// which lets a stable sort keep their order.
bool earlier(const PostSummary& a, const PostSummary& b) {
  return a.scheduledAt.value_or(Timestamp::fromMillis(INT64_MIN)) <
         b.scheduledAt.value_or(Timestamp::fromMillis(INT64_MIN));
}

}  // namespace

PostFilter scheduleFilter(const SidebarItem& item) {
  const PostFilter* filter = item.scheduleFilter();
  return filter ? *filter : PostFilter::all;
}

std::vector<Timestamp> weekDays(const ScheduleCalendar& calendar, Timestamp anchor) {
  std::vector<Timestamp> days;
  const auto day = calendar.startOfDay(anchor);
  const auto f = calendar.fields(anchor);
  if (!day || !f) return days;
  // Days since the week began; adding 7 keeps the remainder from going negative. With a first
  // weekday of 2 and an anchor on weekday 1, (1 - 2 + 7) % 7 = 6, so the anchor is the last of the
  // seven days.
  const int offset = (f->weekday - calendar.firstWeekday() + 7) % 7;
  for (int i = 0; i < 7; ++i) {
    if (const auto d = calendar.startOfDayAfter(*day, i - offset)) days.push_back(*d);
  }
  return days;
}

QString scheduleTitle(const ScheduleCalendar& calendar, CalendarMode mode, Timestamp anchor) {
  switch (mode) {
    case CalendarMode::month:
    case CalendarMode::list:
      return calendar.format(anchor, u"yMMMM");
    case CalendarMode::week: {
      const auto days = weekDays(calendar, anchor);
      if (days.empty()) return QStringLiteral("Week");
      return calendar.format(days.front(), u"MMMd") + QStringLiteral(" \u2013 ") +
             calendar.format(days.back(), u"MMMd");
    }
    case CalendarMode::day:
      return calendar.format(anchor, u"EEEEMMMMd");
  }
  return {};
}

QString scheduleSubtitle(const SidebarItem& selection, CalendarMode mode,
                         const PostRefs& filtered) {
  int64_t n = int64_t(filtered.size());
  // Untimed posts have a row in the list but no place on a calendar, so the other modes count
  // again without them.
  if (mode != CalendarMode::list) {
    n = std::count_if(filtered.begin(), filtered.end(),
                      [](const PostSummary& p) { return p.scheduledAt.has_value(); });
  }
  return scheduleSubtitle(selection, n);
}

QString scheduleSubtitle(const SidebarItem& selection, int64_t count) {
  const PostFilter filter = scheduleFilter(selection);
  if (filter == PostFilter::all) return QString::fromStdString(counted(count, "post"));
  return filterLabel(filter) + QStringLiteral(" \u00B7 ") + QString::number(count);
}

DayMap postsByDay(const ScheduleCalendar& calendar, const PostRefs& posts) {
  DayMap map;
  for (const auto& [day, list] : postIndexByDay(calendar, posts)) {
    auto& out = map[day];
    out.reserve(list.size());
    for (const PostSummary* p : list) out.push_back(*p);
  }
  return map;
}

DayIndex postIndexByDay(const ScheduleCalendar& calendar, const PostRefs& posts) {
  DayIndex map;
  // The model lists timed posts in time order: one day's bounds serve the
  // posts that follow within it, so the calendar is asked about once a day.
  std::optional<Timestamp> dayStart;
  std::optional<Timestamp> nextDay;
  for (const PostSummary& post : posts) {
    if (!post.scheduledAt) continue;
    const Timestamp t = *post.scheduledAt;
    // The bounds are half open, so a post exactly at the next midnight starts a new lookup. Posts
    // out of order are still grouped correctly, at the cost of more lookups. A post whose day
    // cannot be formed is left out.
    if (!dayStart || !nextDay || t < *dayStart || t >= *nextDay) {
      dayStart = calendar.startOfDay(t);
      if (!dayStart) continue;
      nextDay = calendar.startOfDayAfter(*dayStart, 1);
    }
    map[*dayStart].push_back(&post);
  }
  for (auto& [day, list] : map) {
    std::stable_sort(list.begin(), list.end(),
                     [](const PostSummary* a, const PostSummary* b) { return earlier(*a, *b); });
  }
  return map;
}

std::vector<Timestamp> monthGrid(const ScheduleCalendar& calendar, Timestamp anchor) {
  auto first = calendar.startOfMonth(anchor);
  if (!first) first = calendar.startOfDay(anchor);
  if (!first) first = anchor;
  const auto f = calendar.fields(*first);
  // If the 1st is weekday 4 and weeks begin on weekday 1, the offset is 3: the grid opens three
  // days before the 1st, which lands at index 3. A day that cannot be formed repeats the first, so
  // there are always 42 entries.
  const int offset = f ? (f->weekday - calendar.firstWeekday() + 7) % 7 : 0;
  std::vector<Timestamp> grid;
  grid.reserve(42);
  for (int i = 0; i < 42; ++i)
    grid.push_back(calendar.startOfDayAfter(*first, i - offset).value_or(*first));
  return grid;
}

QStringList weekdayHeader(const ScheduleCalendar& calendar) {
  const QStringList names = calendar.shortWeekdayNames();
  // Weekdays count from 1 and the names from 0. A first weekday of 2 gives index 1, which moves
  // the first name to the end.
  const int first = calendar.firstWeekday() - 1;
  if (first <= 0 || first >= names.size()) return names;
  return names.mid(first) + names.mid(0, first);
}

std::vector<PostMove> dayMoves(const ScheduleCalendar& calendar, const PostLookup& lookup,
                               const std::vector<std::string>& ids, Timestamp day) {
  std::vector<PostMove> moves;
  for (const std::string& id : ids) {
    const auto post = lookup(id);
    if (!post) continue;
    const Timestamp source =
        post->scheduledAt ? *post->scheduledAt : calendar.settingTime(day, 9, 0).value_or(day);
    const auto f = calendar.fields(source);
    const int hour = f ? f->hour : 9;
    const int minute = f ? f->minute : 0;
    const Timestamp target = calendar.settingTime(day, hour, minute).value_or(day);
    // A post at 14:37:00 dropped on its own day is skipped, while one at 14:37:20 moves to
    // 14:37:00. An untimed post never equals the target, so it always moves.
    if (post->scheduledAt == target) continue;
    moves.push_back({id, target});
  }
  return moves;
}

void reschedule(AppModel& model, const ScheduleCalendar& calendar,
                const std::vector<std::string>& ids, Timestamp day) {
  // All moves are worked out before the first is made, so no lookup sees a half-changed model.
  const auto moves = dayMoves(
      calendar,
      [&model](const std::string& id) -> std::optional<PostSummary> {
        if (const PostSummary* held = model.summary(id)) return *held;
        return std::nullopt;
      },
      ids, day);
  for (const PostMove& move : moves) model.reschedule(move.id, move.to);
}

// Today itself is not before today. When today's start cannot be formed, no day counts as past.
bool isBeforeToday(const ScheduleCalendar& calendar, Timestamp now, Timestamp day) {
  const auto today = calendar.startOfDay(now);
  return today && day < *today;
}

bool dropOnDay(AppModel& model, const ScheduleCalendar& calendar, Timestamp now, Timestamp day,
               const std::vector<std::string>& ids) {
  if (isBeforeToday(calendar, now, day)) return false;
  reschedule(model, calendar, ids, day);
  return true;
}

namespace Timeline {

namespace {

// Seconds after 00:00 as the day's clock shows `t`: where the column puts it.
int64_t wallSeconds(const ScheduleCalendar& calendar, Timestamp t) {
  const auto f = calendar.fields(t);
  if (!f) return 0;
  // Adding a minute before the second remainder handles times before the epoch: -1 ms becomes
  // 59,999 ms, or second 59.
  const int64_t second = ((t.ms % 60'000) + 60'000) % 60'000 / 1000;
  return int64_t(f->hour * 60 + f->minute) * 60 + second;
}

}  // namespace

std::vector<Slot> layout(const ScheduleCalendar& calendar, const std::vector<PostSummary>& posts,
                         double width, const Fit& fit) {
  struct Placed {
    const PostSummary* post;
    int64_t wall;
  };
  std::vector<Placed> sorted;
  sorted.reserve(posts.size());
  for (const PostSummary& post : posts)
    if (post.scheduledAt) sorted.push_back({&post, wallSeconds(calendar, *post.scheduledAt)});
  // By the clock the column is drawn in, then by the moment (the earlier of
  // a twice-shown time first); posts at the same moment keep their order.
  // On a day whose clock runs straight on this is the order of their times.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Placed& a, const Placed& b) {
    if (a.wall != b.wall) return a.wall < b.wall;
    return *a.post->scheduledAt < *b.post->scheduledAt;
  });
  std::vector<std::vector<const PostSummary*>> clusters;
  int64_t clusterStart = 0;
  for (const Placed& placed : sorted) {
    // Measured from the cluster's first post, not its latest. With posts at 9:00, 9:40 and 9:50,
    // the second joins at 2,400 seconds, but the third, at 3,000, opens a new cluster although it
    // is only ten minutes after the second.
    if (!clusters.empty() && placed.wall - clusterStart < kClusterSeconds) {
      clusters.back().push_back(placed.post);
    } else {
      clusters.push_back({placed.post});
      clusterStart = placed.wall;
    }
  }
  const double dayEnd = 24 * kHourHeight;
  std::vector<Slot> slots;
  slots.reserve(sorted.size());
  const auto top = [&](const PostSummary& post) {
    double y = offset(calendar, *post.scheduledAt);
    // The day is 1,248 points high. A 38-point chip at 23:45 would start at 1,235, so it moves up
    // to 1,210.
    if (fit.chipHeight > 0) y = std::max(0.0, std::min(y, dayEnd - fit.chipHeight));
    return y;
  };
  for (const auto& cluster : clusters) {
    const size_t n = cluster.size();
    const double w = width / double(n);
    if (n == 1 || w >= kNarrowestSlot) {
      for (size_t i = 0; i < n; ++i)
        slots.push_back({*cluster[i], double(i) * w, top(*cluster[i]), w, {}});
      continue;
    }
    // Too dense: as many as keep their share, and after them one place wide
    // enough for a whole chip and its text that counts the others.
    const double countWidth =
        std::max(kMinimumChipWidth + 4, fit.countWidth ? fit.countWidth(n) : 0.0);
    // With 26 posts in 100 points and no countWidth, the count needs 44, so (100 - 44) / 4 = 14
    // are drawn and the last place counts 12. The n - 1 cap leaves a post for that place, and the
    // floor at 0 keeps a narrow column from turning a negative number into a huge size.
    const size_t drawn =
        std::min(n - 1, size_t(std::max(0.0, std::floor((width - countWidth) / kNarrowestSlot))));
    for (size_t i = 0; i < drawn; ++i)
      slots.push_back(
          {*cluster[i], double(i) * kNarrowestSlot, top(*cluster[i]), kNarrowestSlot, {}});
    Slot count{*cluster[drawn],
               double(drawn) * kNarrowestSlot,
               top(*cluster[drawn]),
               width - double(drawn) * kNarrowestSlot,
               {}};
    for (size_t i = drawn; i < n; ++i) count.more.push_back(cluster[i]->id);
    slots.push_back(std::move(count));
  }
  return slots;
}

// Rounds to the nearest step, not down: y = 400 is about minute 461.5, or 30.8 steps, which
// becomes 31 and so 07:45. Points above or below the column clamp to 00:00 and 23:45.
Timestamp time(const ScheduleCalendar& calendar, Timestamp day, double y) {
  const double q = std::round(y / kHourHeight * 60.0 / kStepMinutes);
  const int minutes = int(std::clamp(q * kStepMinutes, 0.0, double(kLastStep)));
  // The row's wall-clock time on that date, as the day's chips are placed.
  if (const auto t = calendar.settingTime(day, minutes / 60, minutes % 60)) return *t;
  return day + std::chrono::minutes(minutes);
}

QString hourLabel(const ScheduleCalendar& calendar, int hour, Timestamp now) {
  if (hour == 0) return {};
  const Timestamp at = calendar.settingTime(now, hour, 0).value_or(now);
  return calendar.format(at, u"j");
}

// Uses whole minutes, so 09:30 lies at 9.5 * 52 = 494 whatever its seconds. A time the calendar
// cannot read goes to the top.
double offset(const ScheduleCalendar& calendar, Timestamp t) {
  const auto f = calendar.fields(t);
  if (!f) return 0;
  return double(f->hour * 60 + f->minute) / 60.0 * kHourHeight;
}

}  // namespace Timeline

}  // namespace larkwell
