#include "app/schedule/calendar_timeline.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/schedule/month_view.h"
#include "app/ui/accessibility.h"
#include "app/ui/painting.h"
#include "app/ui/tokens.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

using namespace Timeline;

constexpr int kColumnHeight = int(24 * kHourHeight);

// The hour labels beside the columns, each straddling its hour's line.
class HourGutter final : public QWidget {
 public:
  HourGutter(const ScheduleCalendar& calendar, Timestamp now, QWidget* parent) : QWidget(parent) {
    for (int h = 0; h < 24; ++h) labels_ << hourLabel(calendar, h, now);
    hideFromAccessibility(this);
    telvar::replayDraws(*this, true, false);
    setFixedSize(int(kGutterWidth), kColumnHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QFont font = textStyle(TextStyle::caption2);
    painter.setFont(font);
    painter.setPen(DS::Palette::neutral(palette()));
    const QFontMetricsF metrics(font);
    for (int h = 1; h < 24; ++h) {
      const double top = h * kHourHeight - kLabelRise;
      const double width = tabularWidth(font, labels_[h]);
      paintTabularText(painter, QPointF(44 - width, top + metrics.ascent()), font, labels_[h]);
    }
  }

 private:
  QStringList labels_;
};

// A red dot and line at the current time, moved every minute. It lies over
// its column, drawn by the column's parent so that the dot, which reaches
// over the column's leading edge, shows whole.
class NowLine final : public QWidget {
 public:
  NowLine(ScheduleContext& context, QWidget* column)
      : QWidget(column->parentWidget() ? column->parentWidget() : column),
        context_(context),
        column_(column) {
    setObjectName(QStringLiteral("timeline.now"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
    timer_.setInterval(60 * 1000);
    connect(&timer_, &QTimer::timeout, this, &NowLine::place);
    timer_.start();
  }

  void place() {
    if (!column_) return;
    const double y = offset(context_.cal(), context_.now());
    const QRect column = parentWidget() == column_ ? column_->rect() : column_->geometry();
    setGeometry(column.x() - 3, column.y() + int(std::round(y - 3.5)), column.width() + 3, 7);
    raise();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = DS::Palette::tone(Tone::failed, palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(QRectF(0, 0, 7, 7));
    painter.fillRect(QRectF(7, 2.75, width() - 7, 1.5), red);
  }

 private:
  ScheduleContext& context_;
  QPointer<QWidget> column_;
  QTimer timer_;
};

// A day's short weekday name: in the accent colour for today, else in the
// secondary text colour.
class WeekdayName final : public QWidget {
 public:
  WeekdayName(QString name, bool today, QWidget* parent)
      : QWidget(parent), name_(std::move(name)), today_(today) {
    setObjectName(QStringLiteral("timeline.weekday"));
    hideFromAccessibility(this);
    telvar::replayDraws(*this, true, false);
    setFont(dsNumeric());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(name_))) + 1,
                 int(std::ceil(metrics.height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QPalette pal = palette();
    painter.setPen(today_ ? pal.color(QPalette::Highlight) : DS::Text::secondary(pal));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, name_);
  }

 private:
  QString name_;
  bool today_;
};

// The weekday and day number over a column.
class DayHeader final : public QWidget {
 public:
  DayHeader(const ScheduleCalendar& calendar, Timestamp day, bool today, QWidget* parent)
      : QWidget(parent) {
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(calendar.format(day, u"EEEEMMMd"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    row->addWidget(new WeekdayName(calendar.format(day, u"EEE"), today, this));
    row->addWidget(new DayNumber(calendar, day, today, false, this));
    row->addStretch(1);
  }
};

// The row of day headers, with a line along its bottom edge.
class HeaderRow final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), DS::Palette::hairline(palette()));
  }
};

// The label of a cluster's count, and the width of a count tile showing it
// whole (its padding and border included).
QString moreText(size_t n) {
  return QStringLiteral("%1 more").arg(n);
}

QFont moreFont() {
  QFont font = dsCaption();
  font.setWeight(QFont::Medium);
  return font;
}

double moreWidth(const QString& text) {
  return std::ceil(QFontMetricsF(moreFont()).horizontalAdvance(text)) + 6 + 4 + 2;
}

}  // namespace

// ---- TimelineDayColumn ----

TimelineDayColumn::TimelineDayColumn(ScheduleContext& context, Timestamp day,
                                     std::vector<PostSummary> posts, bool wide, QWidget* parent)
    : QWidget(parent),
      context_(context),
      day_(day),
      posts_(std::move(posts)),
      wide_(wide),
      weekend_(context.cal().isWeekend(day)) {
  setAcceptDrops(true);
  setFixedHeight(kColumnHeight);
  setMinimumWidth(40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(context.cal().format(day, u"EEEEMMMd"));
  setObjectName(QStringLiteral("column.") + context.cal().format(day, u"yyyyMMdd"));
  for (const PostSummary& post : posts_) {
    if (!post.scheduledAt) continue;
    chips_.push_back(new PostChip(context_, post, true, wide_ ? 2 : 1, this));
  }
  if (context.cal().sameDay(day, context.now())) {
    auto* line = new NowLine(context_, this);
    nowLine_ = line;
  }
  placeChips();
}

void TimelineDayColumn::placeChips() {
  const double height = wide_ ? kChipHeightDay : kChipHeightWeek;
  Fit fit;
  fit.chipHeight = height;
  fit.countWidth = [](size_t n) { return moreWidth(moreText(n)) + 4; };
  const auto slots = Timeline::layout(context_.cal(), posts_, width(), fit);
  std::vector<bool> placed(chips_.size(), false);
  size_t moreUsed = 0;
  for (size_t s = 0; s < slots.size(); ++s) {
    const Slot& slot = slots[s];
    // 2 points in from the slot's leading edge, 4 narrower, never below the
    // narrowest chip: a narrow slot's chip reaches over the next ones, which
    // are drawn over it.
    const QRect place(int(slot.x + 2), int(slot.y),
                      int(std::max(slot.width - 4, kMinimumChipWidth)), int(height));
    // What shows of it: up to the next chip of its cluster (a cluster's
    // slots run left to right) where that one lies over it, else up to the
    // column's edge.
    const bool followed =
        s + 1 < slots.size() && slots[s + 1].x > slot.x && int(slots[s + 1].y) < place.bottom();
    const int shown = std::min(
        place.width(), followed ? int(slots[s + 1].x + 2) - place.x() : width() - place.x());
    if (!slot.more.empty()) {
      QPushButton* more = moreButton(moreUsed++);
      // A column too narrow for the words shows the number alone.
      const QString text = moreText(slot.more.size());
      more->setText(moreWidth(text) <= place.width() ? text : QString::number(slot.more.size()));
      more->setAccessibleName(text);
      QStringList ids;
      for (const std::string& id : slot.more) ids << QString::fromStdString(id);
      more->setProperty("postIds", ids);
      more->setGeometry(place);
      more->show();
      more->raise();
      continue;
    }
    for (size_t i = 0; i < chips_.size(); ++i) {
      PostChip* chip = chips_[i];
      if (placed[i] || chip->post().id != slot.post.id) continue;
      placed[i] = true;
      chip->setGeometry(place);
      chip->setShownWidth(shown < place.width() ? shown : 0);
      chip->show();
      // Later slots cover earlier ones.
      chip->raise();
      break;
    }
  }
  for (size_t i = moreUsed; i < more_.size(); ++i) more_[i]->hide();
  for (size_t i = 0; i < chips_.size(); ++i)
    if (!placed[i]) chips_[i]->hide();
  if (!chips_.empty() && chips_.front()->navigation()) chips_.front()->navigation()->refresh();
  if (nowLine_) static_cast<NowLine*>(nowLine_)->place();
}

std::optional<double> TimelineDayColumn::offsetOf(const std::vector<std::string>& ids) const {
  std::optional<double> top;
  for (const PostSummary& post : posts_) {
    if (!post.scheduledAt || std::find(ids.begin(), ids.end(), post.id) == ids.end()) continue;
    const double y = offset(context_.cal(), *post.scheduledAt);
    top = top ? std::min(*top, y) : y;
  }
  return top;
}

std::vector<QPushButton*> TimelineDayColumn::moreShown() const {
  std::vector<QPushButton*> out;
  for (QPushButton* more : more_)
    if (!more->isHidden()) out.push_back(more);
  return out;
}

QPushButton* TimelineDayColumn::moreButton(size_t index) {
  while (more_.size() <= index) {
    auto* more = new QPushButton(this);
    more->setObjectName(QStringLiteral("timeline.more"));
    more->setCursor(Qt::PointingHandCursor);
    more->setFont(moreFont());
    // A tile like a chip's, over the chips it lies on; colours in rgba(): a
    // colour's name() leaves out its alpha.
    const auto rgba = [](const QColor& c) {
      return QStringLiteral("rgba(%1, %2, %3, %4)")
          .arg(c.red())
          .arg(c.green())
          .arg(c.blue())
          .arg(c.alpha());
    };
    const QPalette pal = palette();
    more->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 5px; "
                                       "background: %2; padding: 2px 4px 0 6px; "
                                       "text-align: left top; color: %3; }")
                            .arg(rgba(DS::Palette::hairline(pal)), rgba(pal.color(QPalette::Base)),
                                 rgba(DS::Text::secondary(pal))));
    // The week opens the day, whose wider column shows more; the day opens
    // the list, which shows every post of it. Either comes to these posts.
    connect(more, &QPushButton::clicked, this, [this, more] {
      std::vector<std::string> ids;
      for (const QString& id : more->property("postIds").toStringList())
        ids.push_back(id.toStdString());
      context_.reveal = std::move(ids);
      context_.model.setAnchorDate(day_);
      context_.model.setCalendarMode(wide_ ? CalendarMode::list : CalendarMode::day);
    });
    more_.push_back(more);
  }
  return more_[index];
}

void TimelineDayColumn::drop(const std::vector<std::string>& ids, double y) {
  const Timestamp t = Timeline::time(context_.cal(), day_, y);
  AppModel& model = context_.model;
  for (const std::string& id : ids) model.reschedule(id, t);
}

void TimelineDayColumn::doubleClick(double y) {
  const Timestamp t = Timeline::time(context_.cal(), day_, y);
  if (t > context_.now()) context_.model.newPost(t);
}

void TimelineDayColumn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette pal = palette();
  if (targeted_) {
    painter.fillRect(rect(), DS::Palette::target(pal));
  } else if (weekend_) {
    painter.fillRect(rect(), DS::Palette::well(pal));
  }
  const QColor line = DS::Palette::hairline(pal);
  painter.fillRect(QRect(0, 0, 1, height()), line);
  for (int h = 0; h < 24; ++h) painter.fillRect(QRect(0, int(h * kHourHeight), width(), 1), line);
}

void TimelineDayColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChips();
}

void TimelineDayColumn::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (nowLine_) static_cast<NowLine*>(nowLine_)->place();
}

void TimelineDayColumn::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasText()) return;
  targeted_ = true;
  update();
  event->acceptProposedAction();
}

void TimelineDayColumn::dragLeaveEvent(QDragLeaveEvent*) {
  targeted_ = false;
  update();
}

void TimelineDayColumn::dropEvent(QDropEvent* event) {
  targeted_ = false;
  update();
  if (!event->mimeData()->hasText()) return;
  drop(droppedIds(event->mimeData()->text()), event->position().y());
  event->acceptProposedAction();
}

void TimelineDayColumn::mouseDoubleClickEvent(QMouseEvent* event) {
  doubleClick(event->position().y());
}

// ---- CalendarTimeline ----

CalendarTimeline::CalendarTimeline(ScheduleContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("schedule.timeline"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setAccessibleName(QStringLiteral("Timeline"));
  column->addWidget(scroll_, 1);
  navigation_.setOnFocus([this](PostChip* chip) { scroll_->ensureWidgetVisible(chip, 0, 24); });
}

void CalendarTimeline::setDays(const std::vector<Timestamp>& days, const PostRefs& posts) {
  const ScheduleCalendar& cal = context_.cal();
  const Timestamp now = context_.now();
  days_ = days;
  const int scrollValue = scroll_->verticalScrollBar()->value();
  // Replaced parts go once control is back in the event loop: a drop or a
  // menu on them may be what changed the model. Keyboard focus in them waits
  // on the view and comes back to the same post among the new ones.
  QWidget* focus = QApplication::focusWidget();
  const bool hadFocus = focus && scroll_->widget() && scroll_->widget()->isAncestorOf(focus);
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  if (header_) {
    header_->hide();
    header_->deleteLater();
    header_ = nullptr;
  }
  columns_.clear();
  if (days.size() >= 2) {
    header_ = new HeaderRow(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 6, scroll_->verticalScrollBar()->sizeHint().width(), 6);
    row->setSpacing(0);
    row->addSpacing(int(kGutterWidth));
    for (Timestamp day : days)
      row->addWidget(new DayHeader(cal, day, cal.sameDay(day, now), header_), 1);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, header_);
  }
  const DayMap byDay = postsByDay(cal, posts);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->setAlignment(Qt::AlignTop);
  row->addWidget(new HourGutter(cal, now, content));
  for (Timestamp day : days) {
    const auto found = byDay.find(day);
    auto* c = new TimelineDayColumn(
        context_, day, found == byDay.end() ? std::vector<PostSummary>{} : found->second,
        days.size() == 1, content);
    row->addWidget(c, 1);
    columns_.push_back(c);
  }
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(content);
  scroll_->verticalScrollBar()->setValue(scrollValue);
  if (!scrolled_ && isVisible()) scrollNow();
  std::vector<std::vector<PostChip*>> chips;
  for (TimelineDayColumn* c : columns_) {
    // By time, whatever order the columns stack them in.
    std::vector<PostChip*> day = c->chips();
    std::stable_sort(day.begin(), day.end(), [](const PostChip* a, const PostChip* b) {
      return a->post().scheduledAt < b->post().scheduledAt;
    });
    for (PostChip* chip : day) chip->setNavigation(&navigation_);
    chips.push_back(std::move(day));
  }
  navigation_.setDays(std::move(chips));
  if (hadFocus) {
    if (PostChip* chip = navigation_.current()) chip->setFocus(Qt::OtherFocusReason);
  }
}

void CalendarTimeline::scrollAnew(const std::vector<std::string>& reveal) {
  std::optional<double> at;
  for (const TimelineDayColumn* c : columns_) {
    if (const auto y = c->offsetOf(reveal)) at = at ? std::min(*at, *y) : *y;
  }
  // The row of the hour that holds the first of those posts, its label whole.
  scrollTarget_ = at ? std::max(0, int(std::floor(*at / kHourHeight) * kHourHeight - kLabelRise))
                     : firstScrollPosition();
  scrolled_ = false;
  if (isVisible()) scrollNow();
}

void CalendarTimeline::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!scrolled_) scrollNow();
}

void CalendarTimeline::scrollNow() {
  // Shown before its first days: it scrolls once they are in.
  QWidget* content = scroll_->widget();
  if (!content) return;
  scrolled_ = true;
  content->adjustSize();
  // The first hour's row is drawn above its line so that its label straddles
  // it: the top of that row, label and all, is what shows first.
  QScrollBar* bar = scroll_->verticalScrollBar();
  bar->setRange(0, std::max(bar->maximum(), scrollTarget_));
  bar->setValue(scrollTarget_);
}

}  // namespace larkwell
