#include "app/schedule/month_view.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui/accessibility.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

// The weekday names over the grid's columns, with a line below.
class WeekdayHeader final : public QWidget {
 public:
  WeekdayHeader(QStringList names, double leadingInset, QWidget* parent)
      : QWidget(parent), names_(std::move(names)), inset_(leadingInset) {
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(names_.join(QStringLiteral(", ")));
    telvar::replayDraws(*this, true, false);
    QFont font = dsCaption();
    font.setWeight(QFont::Medium);
    setFont(font);
    setFixedHeight(int(std::ceil(QFontMetricsF(font).height())) + 12 + 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double share = (width() - inset_) / std::max<double>(1, names_.size());
    painter.setPen(DS::Text::secondary(palette()));
    painter.setFont(font());
    for (int i = 0; i < names_.size(); ++i) {
      painter.drawText(QRectF(inset_ + i * share + 8, 6, share - 8, height() - 13),
                       Qt::AlignLeft | Qt::AlignVCenter, names_[i]);
    }
    painter.fillRect(QRectF(0, height() - 1, width(), 1), DS::Palette::hairline(palette()));
  }

 private:
  QStringList names_;
  double inset_;
};

}  // namespace

std::vector<std::string> droppedIds(const QString& text) {
  std::vector<std::string> ids;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QString id = line.trimmed();
    if (!id.isEmpty()) ids.push_back(id.toStdString());
  }
  return ids;
}

// ---- MonthDayCell ----

MonthDayCell::MonthDayCell(ScheduleContext& context, Timestamp day,
                           const std::vector<const PostSummary*>& posts, bool isCurrentMonth,
                           int visible, QWidget* parent)
    : QWidget(parent), context_(context), day_(day), weekend_(context.cal().isWeekend(day)) {
  const ScheduleCalendar& cal = context.cal();
  setAcceptDrops(true);
  // A day from today on starts a post on it, as a double click does.
  if (isBeforeToday(cal, context.now(), day)) {
    setAccessibleRole(this, QAccessible::Grouping);
  } else {
    setAccessibleActions(this, QAccessible::Grouping,
                         {{QAccessibleActionInterface::pressAction(), [this] { doubleClick(); }}});
  }
  setAccessibleName(cal.format(day, u"EEEEMMMd"));
  setObjectName(QStringLiteral("day.") + cal.format(day, u"yyyyMMdd"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  const bool today = cal.sameDay(day, context.now());
  // Everything the cell shows sits in one child the size of the cell less
  // its grid lines.
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("day.content"));
  number_ = new DayNumber(cal, day, today, !isCurrentMonth, content_);
  const int shown = std::min<int>(visible, int(posts.size()));
  for (int i = 0; i < shown; ++i)
    chips_.push_back(new PostChip(context, *posts[size_t(i)], true, 1, content_));
  // Every cell, whatever it holds, has room for the tight stack's day number
  // and one whole chip: the grid's rows share its height evenly, so the
  // window's minimum height never cuts the first chip of a day.
  setMinimumSize(60, 2 + number_->sizeHint().height() + 1 + PostChip::heightFor(1) + 2 + 1);
  total_ = int(posts.size());
  arrange();
}

QPushButton* MonthDayCell::makeMoreButton() {
  more_ = new QPushButton(content_);
  more_->hide();
  more_->setObjectName(QStringLiteral("day.more"));
  more_->setFlat(true);
  more_->setCursor(Qt::PointingHandCursor);
  QFont font = dsCaption();
  font.setWeight(QFont::Medium);
  more_->setFont(font);
  // In rgba(): a colour's name() leaves out its alpha, which makes the
  // secondary style the plain text colour.
  const QColor ink = DS::Text::secondary(palette());
  more_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 0 0 4px; "
                                      "text-align: left; color: rgba(%1, %2, %3, %4); }")
                           .arg(ink.red())
                           .arg(ink.green())
                           .arg(ink.blue())
                           .arg(ink.alpha()));
  connect(more_, &QPushButton::clicked, this, [this] {
    context_.model.setAnchorDate(day_);
    context_.model.setCalendarMode(CalendarMode::day);
  });
  return more_;
}

QSize MonthDayCell::sizeHint() const {
  // Rows share the grid's height evenly, whatever each day holds.
  return minimumSize();
}

void MonthDayCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void MonthDayCell::arrange() {
  // The grid lines along the trailing and bottom edges stay clear.
  content_->setGeometry(0, 0, std::max(0, width() - 1), std::max(0, height() - 1));
  constexpr int kSide = 4;
  const int width = std::max(0, content_->width() - 2 * kSide);
  const int height = content_->height();
  const QSize number = number_->sizeHint();
  const int chipHeight = PostChip::heightFor(1);
  const int available = int(chips_.size());
  // The button is made the first time a stack has to leave a post out.
  const auto moreHeight = [this] {
    return (more_ ? more_ : makeMoreButton())->sizeHint().height();
  };
  // The day number, the chips and the button for the rest stacked 3 apart
  // inside 4 all round; where that leaves fewer chips whole than a tight
  // stack (1 apart inside 2, the button at the end of the day number's row),
  // the tight one. Only whole chips show: the button counts every post of
  // the day that has none.
  const auto roomyFits = [&](int k) {
    return 4 + number.height() + (k > 0 ? 3 + k * chipHeight + 3 * (k - 1) : 0) +
               (k < total_ ? 3 + moreHeight() : 0) + 4 <=
           height;
  };
  const auto compactFits = [&](int k) {
    return 2 + number.height() + (k > 0 ? 1 + k * chipHeight + (k - 1) : 0) + 2 <= height;
  };
  int roomy = available;
  while (roomy > 0 && !roomyFits(roomy)) --roomy;
  const bool roomyAtAll = roomyFits(roomy);
  int compact = available;
  while (compact > 0 && !compactFits(compact)) --compact;
  const bool tight = !roomyAtAll || compact > roomy;
  const int shown = tight ? compact : roomy;
  const int inset = tight ? 2 : 4;
  const int gap = tight ? 1 : 3;
  number_->setGeometry(kSide, inset, number.width(), number.height());
  int y = inset + number.height() + gap;
  for (int i = 0; i < available; ++i) {
    PostChip* chip = chips_[size_t(i)];
    chip->setVisible(i < shown);
    if (i >= shown) continue;
    chip->setGeometry(kSide, y, width, chipHeight);
    y += chipHeight + gap;
  }
  if (!chips_.empty() && chips_.front()->navigation()) chips_.front()->navigation()->refresh();
  const int hidden = total_ - shown;
  if (hidden <= 0) {
    if (more_) more_->hide();
    return;
  }
  const int buttonHeight = moreHeight();
  more_->setText(QStringLiteral("%1 more").arg(hidden));
  more_->show();
  const int moreWidth = std::min(width, more_->sizeHint().width());
  if (tight) {
    const int x = std::max(kSide + number.width() + 2, kSide + width - moreWidth);
    more_->setGeometry(x, inset + (number.height() - buttonHeight) / 2, moreWidth, buttonHeight);
  } else {
    more_->setGeometry(kSide, y, moreWidth, buttonHeight);
  }
}

bool MonthDayCell::drop(const std::vector<std::string>& ids) {
  return dropOnDay(context_.model, context_.cal(), context_.now(), day_, ids);
}

void MonthDayCell::doubleClick() {
  if (isBeforeToday(context_.cal(), context_.now(), day_)) return;
  context_.model.newPost(context_.cal().settingTime(day_, 9, 0));
}

void MonthDayCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette pal = palette();
  if (targeted_) {
    painter.fillRect(rect(), DS::Palette::target(pal));
  } else if (weekend_) {
    painter.fillRect(rect(), DS::Palette::well(pal));
  }
  const QColor line = DS::Palette::hairline(pal);
  // One device pixel along the trailing and bottom edges: the grid's lines.
  painter.fillRect(QRect(width() - 1, 0, 1, height()), line);
  painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

void MonthDayCell::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasText()) return;
  targeted_ = true;
  update();
  event->acceptProposedAction();
}

void MonthDayCell::dragLeaveEvent(QDragLeaveEvent*) {
  targeted_ = false;
  update();
}

void MonthDayCell::dropEvent(QDropEvent* event) {
  targeted_ = false;
  update();
  if (!event->mimeData()->hasText()) return;
  if (drop(droppedIds(event->mimeData()->text()))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void MonthDayCell::mouseDoubleClickEvent(QMouseEvent*) {
  doubleClick();
}

// ---- MonthView ----

MonthView::MonthView(ScheduleContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("schedule.month"));
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(QStringLiteral("Month"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new WeekdayHeader(weekdayHeader(context.cal()), 0, this);
  column->addWidget(header_);
}

void MonthView::showPosts(PostFilter filter) {
  const ScheduleCalendar& cal = context_.cal();
  const Timestamp anchor = context_.model.anchorDate();
  days_ = monthGrid(cal, anchor);
  const auto [first, last] = std::minmax_element(days_.begin(), days_.end());
  begin_ = *first;
  end_ = cal.startOfDayAfter(*last, 1).value_or(*last);
  filter_ = filter;
  shownMonth_ = cal.startOfMonth(anchor);
  const auto anchorFields = cal.fields(anchor);
  month_ = anchorFields ? std::optional<int>(anchorFields->month) : std::nullopt;
  today_ = cal.startOfDay(context_.now());
  // The grid's span alone: the library's other posts are not read.
  const PostRefs posts = context_.model.posts(filter, begin_, end_);
  const DayIndex days = postIndexByDay(cal, posts);
  static const std::vector<const PostSummary*> kNone;
  // The old grid goes once control is back in the event loop: a drop or a
  // menu on one of its cells may be what changed the model. Keyboard focus
  // in it waits on the view and comes back to the same post in the new one.
  QWidget* focus = QApplication::focusWidget();
  const bool hadFocus = grid_ && focus && grid_->isAncestorOf(focus);
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  if (grid_) {
    grid_->hide();
    grid_->deleteLater();
  }
  cells_.clear();
  grid_ = new QWidget(this);
  auto* layout = new QGridLayout(grid_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (size_t i = 0; i < days_.size(); ++i) {
    const auto found = days.find(days_[i]);
    auto* cell = makeCell(i, found == days.end() ? kNone : found->second);
    layout->addWidget(cell, int(i / 7), int(i % 7));
    cells_.push_back(cell);
  }
  for (int r = 0; r < 6; ++r) layout->setRowStretch(r, 1);
  for (int c = 0; c < 7; ++c) layout->setColumnStretch(c, 1);
  static_cast<QVBoxLayout*>(this->layout())->addWidget(grid_, 1);
  updateNavigation();
  grid_->setVisible(true);
  if (hadFocus) {
    if (PostChip* chip = navigation_.current()) chip->setFocus(Qt::OtherFocusReason);
  }
}

MonthDayCell* MonthView::makeCell(size_t index, const std::vector<const PostSummary*>& posts) {
  const ScheduleCalendar& cal = context_.cal();
  const auto f = cal.fields(days_[index]);
  const bool current = f && month_ && f->month == *month_;
  return new MonthDayCell(context_, days_[index], posts, current, 3, grid_);
}

void MonthView::updateNavigation() {
  std::vector<std::vector<PostChip*>> chips;
  for (MonthDayCell* cell : cells_) {
    chips.push_back(cell->chips());
    for (PostChip* chip : cell->chips()) chip->setNavigation(&navigation_);
  }
  navigation_.setDays(std::move(chips));
}

void MonthView::apply(const PostsChange& change, PostFilter filter) {
  // Beyond a few posts, or on another grid, filter or day: the whole grid.
  constexpr size_t kFewPosts = 64;
  const ScheduleCalendar& cal = context_.cal();
  const bool sameGrid = grid_ && filter == filter_ && !change.whole &&
                        change.posts.size() <= kFewPosts && shownMonth_ &&
                        cal.startOfMonth(context_.model.anchorDate()) == shownMonth_ &&
                        cal.startOfDay(context_.now()) == today_;
  if (!sameGrid) {
    showPosts(filter);
    return;
  }
  // The cells whose day held or now holds a changed post the filter shows.
  std::vector<size_t> touched;
  for (const HeldPostChange& c : change.posts) {
    for (const auto& place : {c.before, c.after}) {
      if (!place || !place->scheduledAt || !filterShows(filter_, place->status)) continue;
      const Timestamp t = *place->scheduledAt;
      if (t < begin_ || t >= end_) continue;
      const auto day = cal.startOfDay(t);
      for (size_t i = 0; day && i < days_.size(); ++i)
        if (days_[i] == *day) touched.push_back(i);
    }
  }
  if (touched.empty()) return;
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  QWidget* focus = QApplication::focusWidget();
  bool hadFocus = false;
  auto* layout = static_cast<QGridLayout*>(grid_->layout());
  static const std::vector<const PostSummary*> kNone;
  for (const size_t i : touched) {
    const Timestamp day = days_[i];
    const Timestamp next = cal.startOfDayAfter(day, 1).value_or(end_);
    const PostRefs posts = context_.model.posts(filter_, day, next);
    const DayIndex index = postIndexByDay(cal, posts);
    const auto found = index.find(day);
    MonthDayCell* old = cells_[i];
    if (focus && old->isAncestorOf(focus) && !hadFocus) {
      hadFocus = true;
      setFocus(Qt::OtherFocusReason);
    }
    // As with the whole grid, the old cell goes once control is back in the
    // event loop.
    MonthDayCell* cell = makeCell(i, found == index.end() ? kNone : found->second);
    delete layout->replaceWidget(old, cell);
    old->hide();
    old->deleteLater();
    cells_[i] = cell;
    cell->show();
  }
  updateNavigation();
  if (hadFocus) {
    if (PostChip* chip = navigation_.current()) chip->setFocus(Qt::OtherFocusReason);
  }
}

MonthDayCell* MonthView::cell(Timestamp day) const {
  for (auto* c : cells_) {
    if (c->day() == day) return c;
  }
  return nullptr;
}

}  // namespace larkwell
