#pragma once
// ScheduleView: the main window's detail while the sidebar shows the
// schedule. A toolbar (previous, today, next; the mode switch; New Post and
// the inspector toggle) with the title and subtitle, over the posts of the
// sidebar's filter as a month grid, a week or day timeline or a list; the
// filter's empty state over an empty calendar, the bulk bar over the bottom
// while several posts are selected, and the first-run card while there are
// neither posts nor accounts. It keeps no state: it redraws from the model.

#include <QWidget>

#include <memory>
#include <optional>

#include "app/schedule/schedule_widgets.h"
#include "app/shell/shell_context.h"

class QButtonGroup;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace larkwell {

class CalendarTimeline;
class MonthView;
class PostListView;

class ScheduleView final : public QWidget {
  Q_OBJECT
 public:
  // What the view uses besides the shell's context; each left empty takes
  // the application's own (the desktop's link handler and clipboard, the
  // model's calendar in the user's locale).
  struct Services {
    const UrlOpener* opener = nullptr;
    Clipboard* clipboard = nullptr;
    std::shared_ptr<const ScheduleCalendar> calendar;
  };

  ScheduleView(ShellContext& shell, QWidget* parent = nullptr);
  ScheduleView(ShellContext& shell, Services services, QWidget* parent = nullptr);
  ~ScheduleView() override;

  ScheduleContext& context() { return *context_; }
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }
  // The content shown now (the month grid, a timeline, the list or the
  // first-run card) and the compact empty state over it, if any.
  QWidget* content() const { return content_; }
  QWidget* overlay() const { return overlay_; }
  BulkBar* bulkBar() const { return bulkBar_; }
  MonthView* monthView() const { return month_; }
  CalendarTimeline* timeline() const { return timeline_; }
  PostListView* listView() const { return list_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildToolbar(QWidget* bar);
  // Shows the model anew: texts, content and overlays.
  void refresh();
  // Shows a change of the posts: the texts from the model's counts, and in
  // the content only what shows the posts it touches; anew when the change
  // does not follow what is shown.
  void postsChanged();
  void showTexts();
  void showOverlay();
  void placeOverlays();

  std::unique_ptr<UrlOpener> ownOpener_;
  std::unique_ptr<ScheduleContext> context_;
  QLabel* titleLabel_;
  QLabel* subtitleLabel_;
  QButtonGroup* modes_;
  QToolButton* inspector_;
  QWidget* body_;
  QStackedLayout* stack_;
  QWidget* content_ = nullptr;
  QWidget* overlay_ = nullptr;
  std::optional<PostFilter> overlayFilter_;
  BulkBar* bulkBar_;
  MonthView* month_ = nullptr;
  CalendarTimeline* timeline_ = nullptr;
  std::optional<CalendarMode> timelineMode_;
  PostListView* list_ = nullptr;
  QWidget* firstRun_ = nullptr;
  QWidget* loading_ = nullptr;
  QString title_;
  QString subtitle_;
  bool refreshing_ = false;
  // The generation of the model's posts shown.
  uint64_t shownPosts_ = 0;
};

}  // namespace larkwell
