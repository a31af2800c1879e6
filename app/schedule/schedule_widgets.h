#pragma once
// The schedule's small widgets: what every one of them is built with
// (ScheduleContext), the post chip, the post actions menu, the day number,
// the bulk bar, the per-filter empty state and the first-run card. They keep
// no state of their own beyond what they draw: everything they show and
// change is the model's. Main thread only.

#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/app_model_signals.h"
#include "app/schedule/schedule_calendar.h"
#include "app/schedule/schedule_rules.h"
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

  Timestamp now() const { return clock->now(); }
  const ScheduleCalendar& cal() const { return *calendar; }
};

// A glyph of the icon font as a menu or button icon.
QIcon glyphIcon(const char* glyph, const QColor& color);

// Fills `menu` with the post actions for `ids`; each item calls the model
// (or the link opener, or the clipboard) when chosen.
void fillPostActionsMenu(QMenu& menu, ScheduleContext& context,
                         const std::vector<std::string>& ids);

// One post as a tile: time, status, networks and the beginning of its text.
// Click selects (Ctrl-click toggles), double click edits, dragging carries the
// post id as plain text, right click opens the actions.
class PostChip final : public QWidget {
  Q_OBJECT
 public:
  PostChip(ScheduleContext& context, Post post, bool showsTime, int lineLimit,
           QWidget* parent = nullptr);

  const Post& post() const { return post_; }
  // The click's effect, as a plain method the tests call.
  void click(Qt::KeyboardModifiers modifiers);
  void doubleClick();
  // The picture dragged under the pointer.
  QPixmap dragPreview() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  ScheduleContext& context_;
  Post post_;
  bool showsTime_;
  int lineLimit_;
  QPoint pressAt_;
  bool pressed_ = false;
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
