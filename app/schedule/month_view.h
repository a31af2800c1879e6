#pragma once
// The month grid: a weekday header over six weeks of day cells. A cell shows
// its day number and its first three posts as chips, with a button for the
// rest (a cell too short for them shows those that fit whole, and the button
// counts every other); it takes drops of post ids (each post to that day at
// its own time) and a double click starts a new post at 09:00 of the day.

#include <QWidget>

class QPushButton;

#include <optional>
#include <vector>

#include "app/schedule/calendar_layout.h"
#include "app/schedule/schedule_widgets.h"

namespace larkwell {

class MonthDayCell final : public QWidget {
  Q_OBJECT
 public:
  // `posts` are the day's posts in day order (pointers valid while the cell
  // is built).
  MonthDayCell(ScheduleContext& context, Timestamp day,
               const std::vector<const PostSummary*>& posts, bool isCurrentMonth, int visible,
               QWidget* parent = nullptr);

  Timestamp day() const { return day_; }
  // A drop of these post ids; false when refused (a day before today).
  bool drop(const std::vector<std::string>& ids);
  // A double click outside the chips.
  void doubleClick();
  bool isTargeted() const { return targeted_; }
  QSize sizeHint() const override;
  const std::vector<PostChip*>& chips() const { return chips_; }
  // The button for the posts without a whole chip; null or hidden when
  // there are none.
  QPushButton* moreButton() const { return more_; }
  // How many posts the day holds, shown or not.
  int postCount() const { return total_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ScheduleContext& context_;
  Timestamp day_;
  bool weekend_;
  bool targeted_ = false;

  // Places the day number, the chips that fit whole and the button for the
  // rest.
  void arrange();
  QPushButton* makeMoreButton();

  QWidget* content_;
  DayNumber* number_;
  std::vector<PostChip*> chips_;
  QPushButton* more_ = nullptr;
  int total_ = 0;
};

class MonthView final : public QWidget {
  Q_OBJECT
 public:
  MonthView(ScheduleContext& context, QWidget* parent = nullptr);
  // Rebuilds the grid for the model's anchor date with the filter's posts.
  void showPosts(PostFilter filter);
  // Shows a change of the model's posts: only the days whose posts it
  // touches are built again. The grid and filter are those shown, or it
  // rebuilds the grid.
  void apply(const PostsChange& change, PostFilter filter);
  MonthDayCell* cell(Timestamp day) const;
  const std::vector<MonthDayCell*>& cells() const { return cells_; }
  ChipNavigation& navigation() { return navigation_; }

 private:
  // A cell of the grid at `index` with the day's posts.
  MonthDayCell* makeCell(size_t index, const std::vector<const PostSummary*>& posts);
  // Gives the navigation the chips of every cell, day by day.
  void updateNavigation();

  ScheduleContext& context_;
  ChipNavigation navigation_;
  QWidget* header_;
  QWidget* grid_ = nullptr;
  std::vector<MonthDayCell*> cells_;
  // What the grid shows: its days, from the first to the end of the last,
  // under which filter, and the day that was today.
  std::vector<Timestamp> days_;
  Timestamp begin_;
  Timestamp end_;
  PostFilter filter_ = PostFilter::all;
  std::optional<Timestamp> shownMonth_;
  std::optional<int> month_;
  std::optional<Timestamp> today_;
};

// The post ids a drag carries: one per line of its plain text.
std::vector<std::string> droppedIds(const QString& text);

}  // namespace larkwell
