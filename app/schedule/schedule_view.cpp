/*
 * Shows the schedule as a toolbar over one page at a time, picked from the model's state. The
 * toolbar changes the model, whose signals lead back to refresh(), and that chooses, builds and
 * fills the page. Changes to posts go to postsChanged(), which updates the current page in place
 * when it can and otherwise falls back to refresh(). The two share shownPosts_, the generation of
 * posts on screen, and refreshing_, which keeps signals raised by their own work from starting
 * them again. The empty state and the bulk bar float over the page and are placed by hand.
 */
#include "app/schedule/schedule_view.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/schedule/calendar_layout.h"
#include "app/schedule/calendar_timeline.h"
#include "app/schedule/month_view.h"
#include "app/schedule/post_list_view.h"
#include "app/ui/accessibility.h"
#include "app/ui/tokens.h"

namespace larkwell {

namespace {

// The order of the toolbar's segments, which the picker's tooltip repeats as Ctrl+1 to Ctrl+4.
const CalendarMode kModes[] = {CalendarMode::month, CalendarMode::week, CalendarMode::day,
                               CalendarMode::list};

// Capitalises the mode's wire name, so "week" becomes "Week". The name must not be empty, as its
// first character is replaced.
QString modeTitle(CalendarMode mode) {
  QString raw = QString::fromStdString(wireString(mode));
  raw[0] = raw[0].toUpper();
  return raw;
}

// With an empty text the button shows its icon alone and its accessible name is empty too, so the
// caller has to set one, as for Previous, Next and Inspector. The icon takes its colour from the
// parent's palette once, when the button is made.
QToolButton* toolButton(const QString& text, const char* glyph, const QString& help,
                        QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setAccessibleName(text);
  button->setToolTip(help);
  button->setAutoRaise(true);
  if (glyph) {
    button->setIcon(glyphIcon(glyph, parent->palette().color(QPalette::ButtonText)));
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                              : Qt::ToolButtonTextBesideIcon);
  }
  return button;
}

}  // namespace

ScheduleView::ScheduleView(ShellContext& shell, QWidget* parent)
    : ScheduleView(shell, Services{}, parent) {}

// Each service left null gets a default, so callers pass just the ones they replace.
ScheduleView::ScheduleView(ShellContext& shell, Services services, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("schedule"));
  setAccessibleName(QStringLiteral("Schedule"));
  // Services hold a bare pointer, so the view itself keeps the default opener alive.
  if (!services.opener) {
    ownOpener_ = std::make_unique<UrlOpener>();
    services.opener = ownOpener_.get();
  }
  if (!services.clipboard) services.clipboard = &Clipboard::system();
  if (!services.calendar)
    services.calendar = std::make_shared<const ScheduleCalendar>(shell.model.calendar());
  // Made before any child widget, because the toolbar, the bulk bar and the pages all work through
  // it.
  context_ = std::unique_ptr<ScheduleContext>(new ScheduleContext{shell.model,
                                                                  shell.signals,
                                                                  shell.clock,
                                                                  services.calendar,
                                                                  *services.opener,
                                                                  *services.clipboard,
                                                                  {}});

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("schedule.toolbar"));
  setAccessibleRole(bar, QAccessible::ToolBar);
  bar->setAccessibleName(QStringLiteral("Schedule toolbar"));
  buildToolbar(bar);
  column->addWidget(bar);
  auto* line = new QWidget(this);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  // Its own role: a widget without one fills with its parent's, and the
  // detail column's is Base, which would paint the line white.
  line->setBackgroundRole(QPalette::Window);
  QPalette linePalette = line->palette();
  linePalette.setColor(QPalette::Window, DS::Palette::hairline(linePalette));
  line->setPalette(linePalette);
  hideFromAccessibility(line);
  column->addWidget(line);
  body_ = new QWidget(this);
  body_->setAccessibleName(QStringLiteral("Posts"));
  stack_ = new QStackedLayout(body_);
  stack_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(body_, 1);
  // A child of the body but not a page of the stack, so it can lie over whichever page is current;
  // placeOverlays() gives it its geometry.
  bulkBar_ = new BulkBar(*context_, body_);

  AppModelSignals& s = shell.signals;
  for (auto signal : {&AppModelSignals::accountsChanged, &AppModelSignals::sidebarSelectionChanged,
                      &AppModelSignals::calendarModeChanged, &AppModelSignals::anchorDateChanged}) {
    connect(&s, signal, this, &ScheduleView::refresh);
  }
  connect(&s, &AppModelSignals::postsChanged, this, &ScheduleView::postsChanged);
  // A new selection leaves the page alone. The bar is refreshed first because its visibility and
  // size decide how it is placed.
  connect(&s, &AppModelSignals::selectedPostIdsChanged, this, [this] {
    bulkBar_->refresh();
    placeOverlays();
  });
  connect(&s, &AppModelSignals::showInspectorChanged, this, [this] {
    // Without the blocker, setting the button would emit toggled and write the value straight back
    // to the model.
    const QSignalBlocker quiet(inspector_);
    inspector_->setChecked(context_->model.showInspector());
  });
  refresh();
}

// A schedule that is its own window, or has none, leaves the title alone.
ScheduleView::~ScheduleView() {
  // The window's own title comes back with whatever replaces the schedule.
  if (QWidget* top = window(); top && top != this) top->setWindowTitle(QStringLiteral("Larkwell"));
}

// Runs once, from the constructor, after context_ is set.
void ScheduleView::buildToolbar(QWidget* bar) {
  AppModel& model = context_->model;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);

  const QString navigationHelp = QStringLiteral("Previous / Today / Next (Ctrl+[ Ctrl+T Ctrl+])");
  auto* previous = toolButton(QString(), "chevron.left", navigationHelp, bar);
  previous->setAccessibleName(QStringLiteral("Previous"));
  auto* today = toolButton(QStringLiteral("Today"), nullptr, navigationHelp, bar);
  auto* next = toolButton(QString(), "chevron.right", navigationHelp, bar);
  next->setAccessibleName(QStringLiteral("Next"));
  // The lambda may outlive this function: capturing the local reference binds to the model itself,
  // not to a local copy.
  connect(previous, &QToolButton::clicked, this, [&model] { model.step(-1); });
  // Takes today from the context's clock, so a test's clock decides what today is.
  connect(today, &QToolButton::clicked, this,
          [this] { context_->model.setAnchorDate(context_->now()); });
  connect(next, &QToolButton::clicked, this, [&model] { model.step(1); });
  row->addWidget(previous);
  row->addWidget(today);
  row->addWidget(next);
  row->addSpacing(8);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titleLabel_ = new QLabel(bar);
  titleLabel_->setObjectName(QStringLiteral("schedule.title"));
  // Plain text keeps Qt from reading anything in the title as markup.
  titleLabel_->setTextFormat(Qt::PlainText);
  titleLabel_->setFont(dsSection());
  subtitleLabel_ = new QLabel(bar);
  subtitleLabel_->setObjectName(QStringLiteral("schedule.subtitle"));
  subtitleLabel_->setTextFormat(Qt::PlainText);
  subtitleLabel_->setFont(dsCaption());
  QPalette secondary = subtitleLabel_->palette();
  secondary.setColor(QPalette::WindowText, DS::Palette::neutral(secondary));
  subtitleLabel_->setPalette(secondary);
  titles->addWidget(titleLabel_);
  titles->addWidget(subtitleLabel_);
  row->addLayout(titles);
  row->addStretch(1);

  auto* picker = new QWidget(bar);
  picker->setObjectName(QStringLiteral("schedule.mode"));
  setAccessibleRole(picker, QAccessible::PageTabList);
  picker->setAccessibleName(QStringLiteral("View"));
  picker->setToolTip(QStringLiteral("Month Ctrl+1 · Week Ctrl+2 · Day Ctrl+3 · List Ctrl+4"));
  picker->setFixedWidth(260);
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  modes_ = new QButtonGroup(this);
  modes_->setExclusive(true);
  for (CalendarMode mode : kModes) {
    auto* segment = new QToolButton(picker);
    segment->setText(modeTitle(mode));
    segment->setAccessibleName(modeTitle(mode));
    segment->setCheckable(true);
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    segments->addWidget(segment);
    // The mode's number is the button's id, which lets the toggle handler turn an id back into a
    // mode and showTexts() find the segment of a mode.
    modes_->addButton(segment, int(mode));
  }
  // State changes, not clicks: assistive technology toggles without one.
  connect(modes_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // Switching emits twice, once for the segment going off and once for the one coming on; only
    // the latter sets the mode. During a refresh the segment is following the model, so nothing is
    // written back.
    if (on && !refreshing_) context_->model.setCalendarMode(static_cast<CalendarMode>(id));
  });
  row->addWidget(picker);
  row->addStretch(1);

  auto* newPost = toolButton(QStringLiteral("New Post"), "square.and.pencil",
                             QStringLiteral("New post (Ctrl+N)"), bar);
  newPost->setAutoRaise(false);
  connect(newPost, &QToolButton::clicked, this, [this] { context_->model.newPost(std::nullopt); });
  row->addWidget(newPost);
  inspector_ = toolButton(QString(), "sidebar.trailing",
                          QStringLiteral("Show or hide the inspector (Ctrl+Alt+I)"), bar);
  inspector_->setAccessibleName(QStringLiteral("Inspector"));
  inspector_->setCheckable(true);
  // Set before the connection below, so the initial state isn't sent to the model as a change.
  inspector_->setChecked(model.showInspector());
  connect(inspector_, &QToolButton::toggled, this,
          [this](bool on) { context_->model.setShowInspector(on); });
  row->addWidget(inspector_);
}

// Both callers set refreshing_ first: checking a segment here emits idToggled, which would
// otherwise go to the model as the user's choice.
void ScheduleView::showTexts() {
  const AppModel& model = context_->model;
  const SidebarItem selection = model.sidebarSelection();
  const CalendarMode mode = model.calendarMode();
  title_ = scheduleTitle(context_->cal(), mode, model.anchorDate());
  // No count while the library is read: it is not known yet.
  subtitle_ = model.postsLoading()
                  ? QString()
                  : scheduleSubtitle(selection, model.postCount(scheduleFilter(selection),
                                                                mode != CalendarMode::list));
  titleLabel_->setText(title_);
  subtitleLabel_->setText(subtitle_);
  if (QWidget* top = window(); top && top != this) top->setWindowTitle(title_);
  if (auto* segment = modes_->button(int(mode))) segment->setChecked(true);
}

namespace {

// Scrolls the list to the first of its rows showing one of `ids`, once the
// list is laid out.
void revealInList(PostListView& list, const std::vector<std::string>& ids) {
  // Holds its own copy of the ids, because the caller clears the original before the deferred call
  // runs.
  const auto scroll = [ids](PostListView& list) {
    QTableView* table = list.table();
    const int rows = table->model()->rowCount();
    // Goes by the order of the rows, not of the ids, so with several ids the topmost matching row
    // wins. If none matches, the list stays where it is.
    for (int row = 0; row < rows; ++row) {
      if (std::find(ids.begin(), ids.end(), list.idAt(row)) == ids.end()) continue;
      table->scrollTo(table->model()->index(row, 0), QAbstractItemView::PositionAtTop);
      return;
    }
  };
  scroll(list);
  // Its scroll range is known once it has its size.
  QTimer::singleShot(0, &list, [&list, scroll] { scroll(list); });
}

// The end of the last of `days` (each a start of day).
Timestamp endOfDays(const ScheduleCalendar& cal, const std::vector<Timestamp>& days) {
  // `days` must not be empty. The latest is searched for, so their order doesn't matter.
  const Timestamp last = *std::max_element(days.begin(), days.end());
  // Asks the calendar for the next start of day instead of adding 24 hours, since a day on which
  // the clocks change is longer or shorter: 8 March 2026 has 23 hours in New York. If there is no
  // such start, the last day's own start is returned.
  return cal.startOfDayAfter(last, 1).value_or(last);
}

}  // namespace

// Builds the state from the model: texts, then the page, then what floats over it. Pages are made
// when first needed; most stay in the stack for the next time, but the list is dropped when left
// and the timeline when its mode changes.
void ScheduleView::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  AppModel& model = context_->model;
  // Remembers which posts this fill shows, so postsChanged() can tell whether the next change
  // follows directly.
  shownPosts_ = model.postsChange().generation;
  const ScheduleCalendar& cal = context_->cal();
  const PostFilter filter = scheduleFilter(model.sidebarSelection());
  const CalendarMode mode = model.calendarMode();
  const Timestamp anchor = model.anchorDate();
  showTexts();

  QWidget* next = nullptr;
  // Asked before the first-run case, because a library still being read may have no posts or
  // accounts yet and would pass for a new one.
  if (model.postsLoading()) {
    if (!loading_) {
      loading_ = new ScheduleLoading(body_);
      stack_->addWidget(loading_);
    }
    next = loading_;
  } else if (model.posts().empty() && model.accounts().empty()) {
    if (!firstRun_) {
      firstRun_ = new ScheduleFirstRun(model, body_);
      stack_->addWidget(firstRun_);
    }
    next = firstRun_;
  } else if (mode == CalendarMode::month) {
    if (!month_) {
      month_ = new MonthView(*context_, body_);
      stack_->addWidget(month_);
    }
    month_->showPosts(filter);
    next = month_;
  } else if (mode == CalendarMode::week || mode == CalendarMode::day) {
    // Each mode has a timeline of its own, which scrolls to 08:00 when shown.
    if (timeline_ && timelineMode_ != mode) {
      stack_->removeWidget(timeline_);
      // Deletion waits for the event loop, and content_ still holds the old address until the end
      // of this function. Freed at once, that address could go to the new timeline, which would
      // then seem to be on screen already and not scroll.
      timeline_->deleteLater();
      timeline_ = nullptr;
    }
    if (!timeline_) {
      timeline_ = new CalendarTimeline(*context_, body_);
      timelineMode_ = mode;
      stack_->addWidget(timeline_);
    }
    // Stays empty in day mode when the calendar has no start for the anchor's day. The timeline
    // then gets no posts, and the search for the earliest day, which needs at least one, is
    // skipped.
    std::vector<Timestamp> days;
    if (mode == CalendarMode::week) {
      days = weekDays(cal, anchor);
    } else if (const auto day = cal.startOfDay(anchor)) {
      days = {*day};
    }
    // The shown days' posts alone.
    timeline_->setDays(days, days.empty()
                                 ? PostRefs()
                                 : model.posts(filter, *std::min_element(days.begin(), days.end()),
                                               endOfDays(cal, days)));
    // Entering the mode (from another, or from this one's own again after
    // another) scrolls anew; stepping within it keeps the place.
    if (content_ != timeline_) {
      timeline_->scrollAnew(context_->reveal);
      context_->reveal.clear();
    }
    next = timeline_;
  } else {
    if (!list_) {
      list_ = new PostListView(*context_, body_);
      stack_->addWidget(list_);
    }
    list_->setPosts(filter == PostFilter::all ? PostRefs(model.posts()) : model.posts(filter));
    // The request is used up here, so later refreshes don't scroll the list away from where the
    // user has put it.
    if (!context_->reveal.empty()) {
      revealInList(*list_, context_->reveal);
      context_->reveal.clear();
    }
    next = list_;
  }
  content_ = next;
  stack_->setCurrentWidget(next);
  // Comes after the switch of pages, so removing the list doesn't make the stack pick another
  // current page by itself.
  if (list_ && next != list_) {
    // The list's sort lives while it is on screen: shown again, it starts at
    // time ascending. It lets go of the model's posts at once, since it no
    // longer hears of their changes.
    stack_->removeWidget(list_);
    list_->hide();
    list_->rows()->setPosts({});
    list_->deleteLater();
    list_ = nullptr;
  }
  // Needs content_ to name the new page. Placing comes last, when it is settled which overlays
  // exist and how large they are.
  showOverlay();
  bulkBar_->refresh();
  placeOverlays();
  refreshing_ = false;
}

// Takes the short way for a change that can be applied to the page as it stands, and refresh() for
// the rest.
void ScheduleView::postsChanged() {
  if (refreshing_) return;
  AppModel& model = context_->model;
  const PostsChange& change = model.postsChange();
  // With generation 7 on screen, change 8 can be applied; change 9 would mean that 8 was missed,
  // and the page is filled anew, as it is for a change marked whole.
  const bool follows = !change.whole && change.generation == shownPosts_ + 1;
  // What shows depends on whether there are posts at all: anew when that
  // may have changed.
  const bool sameContent = !model.postsLoading() && content_ && content_ != loading_ &&
                           content_ != firstRun_ &&
                           !(model.posts().empty() && model.accounts().empty());
  if (!follows || !sameContent) {
    refresh();
    return;
  }
  refreshing_ = true;
  shownPosts_ = change.generation;
  const ScheduleCalendar& cal = context_->cal();
  const PostFilter filter = scheduleFilter(model.sidebarSelection());
  showTexts();
  bool applied = true;
  if (content_ == month_) {
    month_->apply(change, filter);
  } else if (content_ == timeline_) {
    // Its days again when the change touches one of them.
    const std::vector<Timestamp> days = timeline_->days();
    bool touched = false;
    if (!days.empty()) {
      const Timestamp from = *std::min_element(days.begin(), days.end());
      const Timestamp to = endOfDays(cal, days);
      // Looks at the post both before and after the change: one moved out of the shown days,
      // deleted, or no longer passing the filter is found by its earlier place, one that arrives
      // by its later place. The days run from the first start up to, but not including, the end.
      for (const HeldPostChange& c : change.posts)
        for (const auto& place : {c.before, c.after})
          touched = touched || (place && place->scheduledAt && *place->scheduledAt >= from &&
                                *place->scheduledAt < to && filterShows(filter, place->status));
      // Keeps the same days and doesn't scroll, so the timeline stays where the user left it.
      if (touched) timeline_->setDays(days, model.posts(filter, from, to));
    }
  } else if (content_ == list_) {
    // The list can turn a change down, which leads to a full refresh below.
    applied = list_->apply(change, filter);
  }
  // Cleared before the fallback, since refresh() returns at once while this is set.
  refreshing_ = false;
  if (!applied) {
    refresh();
    return;
  }
  showOverlay();
  bulkBar_->refresh();
  placeOverlays();
}

// Brings the empty state in line with the filter and the page. The list, the loading page, the
// first-run page and the filter for all posts go without it.
void ScheduleView::showOverlay() {
  const AppModel& model = context_->model;
  const PostFilter filter = scheduleFilter(model.sidebarSelection());
  const CalendarMode mode = model.calendarMode();
  // The compact empty state over an empty calendar under a specific filter.
  const bool wantsOverlay = content_ != firstRun_ && content_ != loading_ &&
                            mode != CalendarMode::list && model.postCount(filter) == 0 &&
                            filter != PostFilter::all;
  // Going from one empty filter to another also removes the old state, as its texts belong to its
  // filter; the block below then makes the new one.
  if (overlay_ && (!wantsOverlay || overlayFilter_ != filter)) {
    // Its own button may be what changed the filter.
    overlay_->hide();
    overlay_->deleteLater();
    overlay_ = nullptr;
    overlayFilter_.reset();
  }
  if (wantsOverlay && !overlay_) {
    overlay_ = new ScheduleEmptyState(*context_, filter, true, body_);
    overlayFilter_ = filter;
    // A child added to a parent that is already visible stays hidden until it is shown.
    overlay_->show();
  }
}

// Works from the body's current size, and raises each overlay because pages added to the stack
// later would otherwise lie above it.
void ScheduleView::placeOverlays() {
  const QSize area = body_->size();
  if (overlay_) {
    // Never larger than the body, then centred: a hint of 300 by 200 in a body of 1000 by 700 goes
    // to (350, 250).
    const QSize hint = overlay_->sizeHint().boundedTo(area);
    overlay_->setGeometry(QRect(
        QPoint((area.width() - hint.width()) / 2, (area.height() - hint.height()) / 2), hint));
    overlay_->raise();
  }
  if (bulkBar_->isVisible()) {
    const QSize hint = bulkBar_->sizeHint();
    // At least 420 wide, but with 12 pixels free on each side: a body of 1000 with a hint of 300
    // gives 420, starting at 290, while a body of 400 gives 376.
    const int width = std::min(area.width() - 24, std::max(hint.width(), 420));
    bulkBar_->setGeometry((area.width() - width) / 2, area.height() - hint.height() - 12, width,
                          hint.height());
    bulkBar_->raise();
  }
}

// The overlays belong to no layout, so they have to be placed again when the size changes.
void ScheduleView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

}  // namespace larkwell
