#pragma once
// The schedule's small widgets: what every one of them is built with
// (ScheduleContext), the post chip, the post actions menu, the day number,
// the bulk bar, the per-filter empty state and the first-run card. They keep
// no state of their own beyond what they draw: everything they show and
// change is the model's. Main thread only.

#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/app_model_signals.h"
#include "app/schedule/schedule_calendar.h"
#include "app/schedule/schedule_rules.h"
#include "app/ui/accessibility.h"
#include "app/ui/clipboard.h"
#include "app/ui/url_opener.h"
#include "core/foundation/clock.h"

class QLabel;

namespace larkwell {

class EmptyState;

struct ScheduleContext {
  AppModel& model;
  AppModelSignals& signals;
  std::shared_ptr<const AppClock> clock;
  std::shared_ptr<const ScheduleCalendar> calendar;
  const UrlOpener& opener;
  Clipboard& clipboard;
  // The posts the next calendar or list a view opens scrolls to (set by what
  // opens it, taken by what is opened).
  std::vector<std::string> reveal;

  Timestamp now() const { return clock->now(); }
  const ScheduleCalendar& cal() const { return *calendar; }
};

// A glyph of the icon font as a menu or button icon.
QIcon glyphIcon(const char* glyph, const QColor& color);

// Fills `menu` with the post actions for `ids`; each item calls the model
// (or the link opener, or the clipboard) when chosen.
void fillPostActionsMenu(QMenu& menu, ScheduleContext& context,
                         const std::vector<std::string>& ids);

// What a chip's first row shows beside its time. The time keeps its whole
// width; after it the status mark, then the network marks from the first
// network on, each shown whole where the width left over allows, else left
// out.
struct ChipHeader {
  bool statusMark = false;
  int marks = 0;
  bool operator==(const ChipHeader&) const = default;
};
// `chipWidth` the chip's, `timeWidth` the time text's (0 without a time).
ChipHeader chipHeader(double chipWidth, double timeWidth, bool statusMark, int networks);
// The narrowest chip that shows the post's whole time.
double chipWidthForTime(const PostSummary& post);
// The time a chip `chipWidth` wide shows for `t`: the whole time where it
// fits, else for a time on the hour the hour alone ("9 AM"), else none; never
// a cut one.
QString chipTime(const ScheduleCalendar& calendar, Timestamp t, double chipWidth);

class PostChip;

// The chips of a calendar in keyboard order: day by day, each day's posts in
// order. One chip at a time is in the Tab chain (the post last focused while
// it is shown, else the first), so Tab enters and leaves the calendar in one
// step and the arrows move inside it: Left and Right to the nearest day with
// posts, Up and Down through the day's posts and on into the next or previous
// day, Home and End to the first and last post.
class ChipNavigation {
 public:
  // The calendar's chips, replacing the last ones; `onFocus` runs when a chip
  // takes focus (a timeline scrolls it into view).
  void setDays(std::vector<std::vector<PostChip*>> days);
  void setOnFocus(std::function<void(PostChip*)> onFocus) { onFocus_ = std::move(onFocus); }
  // The chip the key moves to from `from`; null when there is none.
  PostChip* neighbour(const PostChip* from, int key) const;
  // The chip in the Tab chain now; null while the calendar shows no post.
  PostChip* current() const;
  // `chip` takes the place in the Tab chain (it took focus).
  void focused(PostChip* chip);
  // After chips were shown or hidden: hidden chips are passed over.
  void refresh() { applyFocusPolicies(); }

 private:
  void applyFocusPolicies();
  // The days' chips that are not hidden, days without any left out.
  std::vector<std::vector<PostChip*>> shownDays() const;

  std::vector<std::vector<PostChip*>> days_;
  std::string currentId_;
  std::function<void(PostChip*)> onFocus_;
};

// One post as a tile: time, status, networks and the beginning of its text.
// Click selects (Ctrl-click toggles; a click that opens the inspector waits
// out the double-click time), double click edits, dragging carries the
// post id as plain text, right click opens the actions. From the keyboard:
// the arrows move (ChipNavigation), Space selects (Ctrl+Space toggles), Return
// does what a double click does, the Menu key and Shift+F10 open the actions.
// Assistive technology reads it as a button named by its label, with a Press
// (focus and select) and a ShowMenu action.
class PostChip final : public QWidget {
  Q_OBJECT
 public:
  PostChip(ScheduleContext& context, PostSummary post, bool showsTime, int lineLimit,
           QWidget* parent = nullptr);

  const PostSummary& post() const { return post_; }
  // The click's effect, as a plain method the tests call.
  void click(Qt::KeyboardModifiers modifiers);
  void doubleClick();
  void setNavigation(ChipNavigation* navigation) { navigation_ = navigation; }
  ChipNavigation* navigation() const { return navigation_; }
  // The actions menu at `globalPos`, for the selection when it holds this
  // post, else for this post.
  void openMenu(QPoint globalPos);
  // The picture dragged under the pointer.
  QPixmap dragPreview() const;
  QSize sizeHint() const override;
  // The height of a chip showing `lineLimit` lines of text.
  static int heightFor(int lineLimit);
  // How much of the chip's width shows from its leading edge, where later
  // chips lie over the rest (0: all of it); its time, marks and text keep
  // to that part.
  void setShownWidth(int width);
  int shownWidth() const { return shownWidth_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  ScheduleContext& context_;
  PostSummary post_;
  bool showsTime_;
  int lineLimit_;
  int shownWidth_ = 0;
  QPoint pressAt_;
  bool pressed_ = false;
  ChipNavigation* navigation_ = nullptr;
  MenuKeys menuKeys_;
  // Set while a plain click that opens the inspector waits out the
  // double-click time; a double click clears it.
  std::shared_ptr<bool> inspectorDue_;
};

// A day of the month, in an accent circle for today.
class DayNumber final : public QWidget {
  Q_OBJECT
 public:
  DayNumber(const ScheduleCalendar& calendar, Timestamp day, bool isToday, bool dimmed,
            QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString digits_;
  bool isToday_;
  bool dimmed_;
};

// The bar over the bottom of the schedule while two or more posts are selected.
class BulkBar final : public QWidget {
  Q_OBJECT
 public:
  explicit BulkBar(ScheduleContext& context, QWidget* parent = nullptr);
  void refresh();
  QPushButton* approveButton() const { return approve_; }
  QPushButton* rejectButton() const { return reject_; }
  QPushButton* clearButton() const { return clear_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScheduleContext& context_;
  QLabel* count_;
  QPushButton* clear_;
  QPushButton* reject_;
  QPushButton* approve_;
  std::vector<std::string> actionable_;
};

// What the schedule shows when the filter holds no posts: plain in the list,
// a floating card over the calendars.
class ScheduleEmptyState final : public QWidget {
  Q_OBJECT
 public:
  ScheduleEmptyState(ScheduleContext& context, PostFilter filter, bool compact,
                     QWidget* parent = nullptr);
  QPushButton* button() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool compact_;
  EmptyState* state_;
};

// The whole pane while the library is still being read: a busy bar under
// "Loading posts…", in place of the calendar, the list or an empty state.
class ScheduleLoading final : public QWidget {
  Q_OBJECT
 public:
  explicit ScheduleLoading(QWidget* parent = nullptr);
};

// The whole pane while there are neither posts nor accounts.
class ScheduleFirstRun final : public QWidget {
  Q_OBJECT
 public:
  explicit ScheduleFirstRun(AppModel& model, QWidget* parent = nullptr);
  QPushButton* button() const;

 private:
  EmptyState* state_;
};

}  // namespace larkwell
