#pragma once
// The week and day timeline: an hour gutter beside one 24-hour column a day,
// the day's posts as chips at their wall-clock times (posts close in time
// side by side, each with a chip of its own drawn over the earlier ones; a
// cluster too dense to draw is counted in an "N more" that opens the day, or
// from the day the list, at those posts; a late chip ends at the day's end),
// a line at the current time in today's column, and (for a week) a row of
// day headers. A drop on a column moves the posts to the quarter hour under
// the pointer as that row's clock reads on the day; a double click there
// starts a new post at that time. Each time a mode shows it anew it scrolls
// to 08:00.

#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/schedule/calendar_layout.h"
#include "app/schedule/schedule_widgets.h"

class QPushButton;
class QScrollArea;

namespace larkwell {

class TimelineDayColumn final : public QWidget {
  Q_OBJECT
 public:
  TimelineDayColumn(ScheduleContext& context, Timestamp day, std::vector<PostSummary> posts,
                    bool wide, QWidget* parent = nullptr);

  Timestamp day() const { return day_; }
  // A drop of these post ids at `y` points below the column's top.
  void drop(const std::vector<std::string>& ids, double y);
  // A double click at `y` outside the chips.
  void doubleClick(double y);
  // How far below the top the first of these posts lies; none when the
  // column holds none of them.
  std::optional<double> offsetOf(const std::vector<std::string>& ids) const;
  const std::vector<PostChip*>& chips() const { return chips_; }
  // The "N more" places now shown.
  std::vector<QPushButton*> moreShown() const;
  QWidget* nowLine() const { return nowLine_; }
  bool isTargeted() const { return targeted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void placeChips();
  // The index'th "N more" of the column, made on first use.
  QPushButton* moreButton(size_t index);

  ScheduleContext& context_;
  Timestamp day_;
  std::vector<PostSummary> posts_;
  bool wide_;
  bool weekend_;
  bool targeted_ = false;
  std::vector<PostChip*> chips_;
  std::vector<QPushButton*> more_;
  QWidget* nowLine_ = nullptr;
};

class CalendarTimeline final : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarTimeline(ScheduleContext& context, QWidget* parent = nullptr);
  // Shows these days with their posts; the scroll position stays.
  void setDays(const std::vector<Timestamp>& days, const PostRefs& posts);
  // The days shown.
  const std::vector<Timestamp>& days() const { return days_; }
  const std::vector<TimelineDayColumn*>& columns() const { return columns_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ChipNavigation& navigation() { return navigation_; }
  // The timeline is shown anew (its mode entered): once shown it scrolls to
  // the hour of the first of `reveal` among its posts, else to 08:00.
  void scrollAnew(const std::vector<std::string>& reveal = {});

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void scrollNow();

  ScheduleContext& context_;
  QWidget* header_ = nullptr;
  QScrollArea* scroll_;
  std::vector<TimelineDayColumn*> columns_;
  std::vector<Timestamp> days_;
  ChipNavigation navigation_;
  bool scrolled_ = false;
  int scrollTarget_ = Timeline::firstScrollPosition();
};

}  // namespace larkwell
