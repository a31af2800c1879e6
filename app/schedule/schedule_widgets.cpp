/*
 * Builds the widgets of the post calendar: chips that stand for posts, the day numbers, the bar
 * for acting on a selection, and the cards and pages shown when there is nothing to list. User
 * input ends in calls on the AppModel held by ScheduleContext, and chips repaint themselves when
 * its signals report a new selection or new pending ids. Sizing and painting share the chip
 * constants, so a change to one inset affects both what is measured and what is drawn.
 * ChipNavigation links the chips of a view into days, so that one chip at a time is the tab stop
 * and the arrow keys move between the rest.
 */
#include "app/schedule/schedule_widgets.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/shell/toast_view.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/presentation.h"
#include "app/ui/tokens.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

constexpr double kChipRadius = 5;
constexpr double kMarkSize = 11;
// The first row's insets, and the room each mark takes with its gap.
constexpr double kChipLeading = 8;
constexpr double kChipTrailing = 5;
// A step is a mark plus 2 of space, so two neighbouring marks sit 13 apart. PostChip::paintEvent
// walks leftward by these same amounts, so a changed step, gap or status room must hold in both
// chipHeader's fitting and the painting.
constexpr double kMarkStep = kMarkSize + 2;
constexpr double kMarksGap = 2;
constexpr double kStatusStep = 14;
constexpr double kTimeGap = 2;

// The room the status mark and `marks` network marks take from the
// trailing edge.
double trailingRoom(bool statusMark, int marks) {
  // Two marks beside a status mark need 2 * 13 + 2 + 14 = 42. The extra gap is counted once for
  // the whole group, and not at all when no network mark is shown.
  return marks * kMarkStep + (marks > 0 ? kMarksGap : 0) + (statusMark ? kStatusStep : 0);
}

QColor faded(QColor color, double alpha) {
  // Scales the alpha the colour already has instead of replacing it: a colour at 0.5 faded by 0.5
  // ends at 0.25.
  color.setAlphaF(float(color.alphaF() * alpha));
  return color;
}

// Up to `maxLines` lines of `text` wrapped to the rectangle's width, the last
// one cut with an ellipsis when text is left over; returns the height used.
double paintLines(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                  int maxLines, const QColor& color) {
  const QFontMetricsF metrics(font);
  // Line breaks become spaces first, so a post with many short paragraphs fills its few lines with
  // text instead of ending each one early.
  const QString flat = PlainText::breaksAsSpaces(text);
  QTextLayout layout(flat, font);
  QTextOption option;
  // Wraps at word ends where it can, but splits a word wider than the rectangle, such as a long
  // link, which would otherwise run past the edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::pair<int, int>> lines;  // start, length
  // Only the line ranges are kept, because the drawing below needs to replace the last line with
  // an elided one. The rectangle's height is not consulted: maxLines alone bounds the result, and
  // callers clip.
  while (int(lines.size()) < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(rect.width());
    lines.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  painter.setFont(font);
  painter.setPen(color);
  double y = rect.top();
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    // The last line takes all the remaining text, not just its own range. With two lines starting
    // at 0 and 14, the second piece runs from 14 to the end of the post, so elidedText sees the
    // leftover and adds the ellipsis; text that already fits comes back unchanged.
    QString piece = last ? flat.mid(lines[i].first) : flat.mid(lines[i].first, lines[i].second);
    if (last) piece = metrics.elidedText(piece.trimmed(), Qt::ElideRight, rect.width());
    // drawText takes a baseline, while y is the top of the line, hence the ascent.
    painter.drawText(QPointF(rect.left(), y + metrics.ascent()), piece.trimmed());
    y += metrics.height();
  }
  return y - rect.top();
}

// A mini progress indicator: three quarters of a ring.
void paintProgress(QPainter& painter, QPointF center, double size, const QColor& color) {
  QPen pen(color, 1.5);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRectF ring(center.x() - size / 2, center.y() - size / 2, size, size);
  // Angles are in sixteenths of a degree and negative spans run clockwise: the arc starts at
  // twelve o'clock and goes 270 degrees round to nine o'clock.
  painter.drawArc(ring, 90 * 16, -270 * 16);
}

// Carries out one menu entry. The kinds that act on a single post read ids.front(), so their items
// must hold at least one id; approve, reject and deletePosts pass on the whole list.
void runItem(ScheduleContext& context, const PostMenuItem& item) {
  using Kind = PostMenuItem::Kind;
  AppModel& model = context.model;
  switch (item.kind) {
    case Kind::approve:
      model.approve(item.ids, false, false);
      break;
    case Kind::reject:
      model.reject(item.ids);
      break;
    case Kind::edit:
      // The post is looked up when the entry is chosen, not when the menu is built, so the
      // composer gets the current content, and nothing happens if the post has gone meanwhile.
      if (const auto p = model.post(item.ids.front()))
        model.setComposer(ComposerRequest::editingPost(*p));
      break;
    case Kind::retry:
      model.retry(item.ids.front());
      break;
    case Kind::deleteFromNetwork:
      model.setNetworkDeleteRequest(item.ids.front());
      break;
    case Kind::copyText:
      if (const auto p = model.post(item.ids.front()))
        context.clipboard.setText(QString::fromStdString(p->text));
      break;
    case Kind::deletePosts:
      model.deletePosts(item.ids);
      break;
    case Kind::openOnNetwork:
      context.opener.open(item.address);
      break;
    case Kind::divider:
      break;
  }
}

}  // namespace

QIcon glyphIcon(const char* glyph, const QColor& color) {
  QPixmap pixmap(32, 32);
  // 32 device pixels at a ratio of 2 make a 16 by 16 logical canvas, which is why the glyph is
  // centred on (8, 8) with size 16. The ratio has to be set before the painter opens for those
  // coordinates to apply.
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paintGlyph(painter, glyph, QPointF(8, 8), 16, color);
  return QIcon(pixmap);
}

void fillPostActionsMenu(QMenu& menu, ScheduleContext& context,
                         const std::vector<std::string>& ids) {
  const auto items =
      postActionsMenu(ids, [&context](const std::string& id) -> std::optional<PostSummary> {
        // Copies the summary out, so the menu items are built from values and not from a pointer
        // into the model.
        if (const PostSummary* held = context.model.summary(id)) return *held;
        return std::nullopt;
      });
  // Named for assistive technology, which lists it among the windows.
  menu.setAccessibleName(QStringLiteral("Post actions"));
  const QPalette palette = menu.palette();
  for (const PostMenuItem& item : items) {
    if (item.kind == PostMenuItem::Kind::divider) {
      menu.addSeparator();
      continue;
    }
    const QColor color =
        item.destructive ? DS::Palette::tone(Tone::failed, palette) : palette.color(QPalette::Text);
    QAction* action = menu.addAction(glyphIcon(item.glyph, color), PlainText::title(item.text));
    // The name carries the numeric value of the kind, so reordering the enum renames the actions
    // for whatever looks them up by object name.
    action->setObjectName(QStringLiteral("postAction.%1").arg(int(item.kind)));
    // The item is captured by value because the local list is gone by the time an action is
    // triggered. The context is captured by reference and must outlive the menu; the menu as
    // receiver ends the connection when it is destroyed.
    QObject::connect(action, &QAction::triggered, &menu,
                     [&context, item] { runItem(context, item); });
  }
}

ChipHeader chipHeader(double chipWidth, double timeWidth, bool statusMark, int networks) {
  // Shares out the first row by priority: the time is taken off first, then the status mark is
  // fitted, then as many network marks as remain. A chip 100 wide with a time of 40 has 100 - 8 -
  // 5 - 42 = 45 left; the status mark takes 14, two marks bring the total to 42, and a third would
  // need 55, so two are shown. Without a time its gap is not charged either.
  const double room =
      chipWidth - kChipLeading - kChipTrailing - (timeWidth > 0 ? timeWidth + kTimeGap : 0);
  ChipHeader out;
  out.statusMark = statusMark && trailingRoom(true, 0) <= room;
  // At most five network marks are shown however many networks the post has, and a negative count
  // is treated as none.
  const int most = std::clamp(networks, 0, 5);
  while (out.marks < most && trailingRoom(out.statusMark, out.marks + 1) <= room) ++out.marks;
  return out;
}

double chipWidthForTime(const PostSummary& post) {
  // The narrowest chip for which chipTime still returns the whole time: the same two insets are
  // added here that chipTime takes off. Rounding the text width up keeps a fractional width from
  // falling just short. A post without a scheduled time needs no room and gives 0.
  if (!post.scheduledAt) return 0;
  return kChipLeading +
         std::ceil(tabularWidth(dsCaptionStrong(), Format::time(*post.scheduledAt))) +
         kChipTrailing;
}

QString chipTime(const ScheduleCalendar& calendar, Timestamp t, double chipWidth) {
  const QFont strong = dsCaptionStrong();
  // Tries the full time, then the bare hour, then gives an empty string. The caller counts an
  // empty result as zero width, which leaves that room to the marks.
  const double room = chipWidth - kChipLeading - kChipTrailing;
  const QString whole = Format::time(t);
  if (tabularWidth(strong, whole) <= room) return whole;
  // The hour alone only where it is the whole time: "9 AM" for 9:30 would
  // name another time.
  const auto f = calendar.fields(t);
  if (f && f->minute == 0) {
    const QString hour = calendar.format(t, u"j");
    if (tabularWidth(strong, hour) <= room) return hour;
  }
  return {};
}

// ---- ChipNavigation ----

void ChipNavigation::setDays(std::vector<std::vector<PostChip*>> days) {
  // Takes the chips day by day, in reading order, and drops days without any. The pointers are not
  // owned, so a view that replaces its chips has to pass the new set before the old pointers are
  // used again. currentId_ is kept on purpose: being an id and not a pointer, it finds the same
  // post's chip after a rebuild.
  days_.clear();
  for (auto& day : days)
    if (!day.empty()) days_.push_back(std::move(day));
  applyFocusPolicies();
}

// The days as the keyboard sees them, without hidden chips and without days left empty by that. No
// inner list is ever empty, which neighbour() relies on when it calls front(), back() and size() -
// 1. isHidden() is true only for chips hidden explicitly, so the result also holds before the
// window is on screen.
std::vector<std::vector<PostChip*>> ChipNavigation::shownDays() const {
  std::vector<std::vector<PostChip*>> out;
  for (const auto& day : days_) {
    std::vector<PostChip*> shown;
    for (PostChip* chip : day)
      if (!chip->isHidden()) shown.push_back(chip);
    if (!shown.empty()) out.push_back(std::move(shown));
  }
  return out;
}

// The chip that should be the tab stop: the one last focused, or the first shown chip if that post
// is absent or hidden. Null only when no chip is shown.
PostChip* ChipNavigation::current() const {
  PostChip* first = nullptr;
  for (const auto& day : shownDays()) {
    for (PostChip* chip : day) {
      if (!first) first = chip;
      if (chip->post().id == currentId_) return chip;
    }
  }
  return first;
}

void ChipNavigation::focused(PostChip* chip) {
  bool known = false;
  for (const auto& day : days_)
    known = known || std::find(day.begin(), day.end(), chip) != day.end();
  // A chip outside the current days is ignored, so a late focus event from one that was replaced
  // cannot move the tab stop.
  if (!known) return;
  currentId_ = chip->post().id;
  // The id must be updated before this call, since the policies are worked out from current().
  applyFocusPolicies();
  if (onFocus_) onFocus_(chip);
}

void ChipNavigation::applyFocusPolicies() {
  PostChip* stop = current();
  // Exactly one shown chip accepts Tab, so Tab enters and leaves the calendar in one step instead
  // of visiting every post. The others keep ClickFocus, and setFocus() from the arrow keys still
  // works on them.
  for (const auto& day : days_)
    for (PostChip* chip : day)
      chip->setFocusPolicy(chip == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

PostChip* ChipNavigation::neighbour(const PostChip* from, int key) const {
  // Finds where `from` lies among the shown chips and steps from there. Null means there is
  // nowhere to go, which covers the calendar's edges, keys that do not navigate, and a chip that
  // is hidden or not listed.
  const auto days = shownDays();
  if (days.empty()) return nullptr;
  size_t d = 0;
  size_t i = 0;
  bool found = false;
  for (size_t day = 0; day < days.size() && !found; ++day) {
    for (size_t at = 0; at < days[day].size(); ++at) {
      if (days[day][at] != from) continue;
      d = day;
      i = at;
      found = true;
      break;
    }
  }
  if (!found) return nullptr;
  switch (key) {
    case Qt::Key_Left:
      if (d == 0) return nullptr;
      // Keeps the position within the day, or takes the last chip of a shorter day: from index 4
      // into a day of two chips it lands on index 1. Days without shown chips are already gone
      // from the list, so they are skipped.
      return days[d - 1][std::min(i, days[d - 1].size() - 1)];
    case Qt::Key_Right:
      if (d + 1 == days.size()) return nullptr;
      return days[d + 1][std::min(i, days[d + 1].size() - 1)];
    case Qt::Key_Up:
      if (i > 0) return days[d][i - 1];
      // Up and Down run through all the days as one list: above a day's first chip comes the last
      // chip of the day before.
      return d == 0 ? nullptr : days[d - 1].back();
    case Qt::Key_Down:
      if (i + 1 < days[d].size()) return days[d][i + 1];
      return d + 1 == days.size() ? nullptr : days[d + 1].front();
    case Qt::Key_Home:
      return days.front().front();
    case Qt::Key_End:
      return days.back().back();
    default:
      return nullptr;
  }
}

// ---- PostChip ----

PostChip::PostChip(ScheduleContext& context, PostSummary post, bool showsTime, int lineLimit,
                   QWidget* parent)
    : QWidget(parent),
      context_(context),
      post_(std::move(post)),
      showsTime_(showsTime),
      lineLimit_(std::max(1, lineLimit)) {
  setObjectName(QStringLiteral("chip.") + QString::fromStdString(post_.id));
  telvar::replayDraws(*this, true, false);
  setAccessibleRole(this, QAccessible::Button);
  setAccessibleName(chipAccessibleLabel(post_));
  PlainText::setToolTip(*this, chipToolTipText(post_));
  setAccessibleActions(this, QAccessible::Button,
                       {{QAccessibleActionInterface::pressAction(),
                         [this] {
                           // Does what a mouse click does, focus included, but without the wait in
                           // mouseReleaseEvent.
                           setFocus(Qt::OtherFocusReason);
                           click(Qt::NoModifier);
                         }},
                        // Later: the menu runs its own loop, which would hold the caller's request.
                        {QAccessibleActionInterface::showMenuAction(), [this] {
                           QTimer::singleShot(0, this,
                                              [this] { openMenu(mapToGlobal(rect().center())); });
                         }}});
  // Reachable by click only, until ChipNavigation picks this chip as the tab stop.
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleSelected(this, context_.model.selectedPostIds().contains(post_.id));
  // The chip is the receiver, so the connection ends with it. The accessible state has to be set
  // along with the repaint, as painting alone tells assistive technology nothing.
  connect(&context_.signals, &AppModelSignals::selectedPostIdsChanged, this, [this] {
    setAccessibleSelected(this, context_.model.selectedPostIds().contains(post_.id));
    update();
  });
  connect(&context_.signals, &AppModelSignals::pendingIdsChanged, this,
          qOverload<>(&QWidget::update));
}

QSize PostChip::sizeHint() const {
  return QSize(120, heightFor(lineLimit_));
}

void PostChip::setShownWidth(int width) {
  // Tells the chip how much of its width is not covered. Only the content follows this value: the
  // background, borders and hit area keep the full widget, and zero or less means that nothing is
  // covered.
  if (width == shownWidth_) return;
  shownWidth_ = width;
  update();
}

int PostChip::heightFor(int lineLimit) {
  // Has to mirror the layout in paintEvent: 3 above, the first row, 1 between the rows, the text
  // lines, 3 below. With both fonts 14 high and a limit of two lines that is 3 + 14 + 1 + 28 + 3 =
  // 49.
  const double first = std::max(QFontMetricsF(dsCaptionStrong()).height(), kMarkSize);
  const double text = QFontMetricsF(dsCaption()).height() * lineLimit;
  return int(std::ceil(3 + first + 1 + text + 3));
}

void PostChip::click(Qt::KeyboardModifiers modifiers) {
  AppModel& model = context_.model;
  // With Ctrl the post is toggled in the selection and the inspector is left as it is. erase()
  // returns 0 when the id was not selected, and in that case it is added.
  if (modifiers & Qt::ControlModifier) {
    auto ids = model.selectedPostIds();
    if (!ids.erase(post_.id)) ids.insert(post_.id);
    model.setSelectedPostIds(std::move(ids));
    return;
  }
  model.setSelectedPostIds({post_.id});
  model.setShowInspector(true);
}

void PostChip::doubleClick() {
  // The chip holds only a summary, so the full post is fetched for the composer. Posts that cannot
  // be edited, or that the model no longer returns, leave everything as it was.
  if (!isEditable(post_)) return;
  if (const auto whole = context_.model.post(post_.id))
    context_.model.setComposer(ComposerRequest::editingPost(*whole));
}

// Paints from the model's state at this moment, not from cached flags, so selection and pending
// changes need no more than an update(). Order matters: background and bar, then the first row,
// the text, and the borders on top.
void PostChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette pal = palette();
  const ChipLook look = ChipLook::of(post_.status);
  const bool selected = context_.model.selectedPostIds().contains(post_.id);
  const bool pending = context_.model.pendingIds().contains(post_.id);
  const bool dark = appearanceOf(pal) == Appearance::dark;
  // Applies to all that follows, so a chip with an action under way is dimmed as a whole.
  if (pending) painter.setOpacity(0.6);

  const QRectF bounds = QRectF(rect());
  // What the chip shows (its time, marks and text) keeps to the part of it
  // that later chips leave uncovered.
  const double shown =
      shownWidth_ > 0 ? std::min(double(shownWidth_), bounds.width()) : bounds.width();
  QPainterPath shape;
  shape.addRoundedRect(bounds, kChipRadius, kChipRadius);
  painter.fillPath(shape, pal.color(QPalette::Window));
  painter.fillPath(shape, look.fill(dark, pal));
  if (look.hasBar()) {
    painter.save();
    // The bar is a plain rectangle, and the clip gives it the chip's rounded left corners. save()
    // and restore() keep that clip from affecting the rows drawn later.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, 0, 3, bounds.height()), look.accent(pal));
    painter.restore();
  }

  // First row: time, status mark, network marks. The time is never cut;
  // the marks after it give way.
  const QFont strong = dsCaptionStrong();
  const double rowHeight = std::max(QFontMetricsF(strong).height(), kMarkSize);
  const double top = 3;
  const double left = kChipLeading;
  // Whole or not at all: a narrow chip shows the hour alone, or no time.
  const QString time = showsTime_ && post_.scheduledAt
                           ? chipTime(context_.cal(), *post_.scheduledAt, shown)
                           : QString();
  const auto networks = chipNetworks(post_);
  // Pending stands in for the status glyph, so a post whose status has no glyph still gets a mark
  // while it waits.
  const bool hasMark = pending || look.glyph();
  const ChipHeader header = chipHeader(shown, time.isEmpty() ? 0 : tabularWidth(strong, time),
                                       hasMark, int(networks.size()));
  // Lays the marks out from the trailing edge, last network first, so they read in list order from
  // left to right. At 100 wide with two marks they start at 84 and 71, `right` ends at 67 after
  // the group's gap, and the status mark is centred on 62.
  double right = shown - kChipTrailing;
  for (int i = header.marks - 1; i >= 0; --i) {
    right -= kMarkSize;
    NetworkMark::paintMark(painter, networks[size_t(i)],
                           QPointF(right, top + (rowHeight - kMarkSize) / 2), kMarkSize, true, pal);
    right -= kMarkStep - kMarkSize;
  }
  if (header.marks > 0) right -= kMarksGap;
  if (header.statusMark) {
    const QPointF markCenter(right - 5, top + rowHeight / 2);
    if (pending) {
      paintProgress(painter, markCenter, 9, DS::Palette::neutral(pal));
    } else {
      paintGlyph(painter, look.glyph(), markCenter, 11, look.accent(pal));
    }
  }
  if (!time.isEmpty()) {
    painter.setPen(look.timeColor(pal));
    painter.save();
    painter.setClipRect(QRectF(left, top, std::max(0.0, shown - kChipTrailing - left), rowHeight));
    paintTabularText(painter, QPointF(left, top + QFontMetricsF(strong).ascent()), strong, time);
    painter.restore();
  }

  // Second row: the text.
  QFont caption = dsCaption();
  caption.setStrikeOut(post_.status == PostStatus::rejected);
  const QColor textColor =
      post_.status == PostStatus::published || post_.status == PostStatus::rejected
          ? DS::Palette::neutral(pal)
          : pal.color(QPalette::WindowText);
  const double textTop = top + rowHeight + 1;
  const double textWidth = shown - left - 5;
  // A strip too narrow for even an ellipsis shows no text rather than a
  // piece of a letter.
  if (textWidth >= QFontMetricsF(caption).horizontalAdvance(QChar(0x2026))) {
    painter.save();
    // The text rectangle below is given a nominal height of 1000, so it is this clip that holds
    // the lines inside the chip and off the lowest 2 pixels.
    painter.setClipRect(QRectF(0, 0, shown, bounds.height() - 2));
    paintLines(painter, QRectF(left, textTop, textWidth, 1000), textOf(post_), caption, lineLimit_,
               textColor);
    painter.restore();
  }

  // Border, and a ring inside it while the chip has keyboard focus.
  painter.setBrush(Qt::NoBrush);
  if (hasFocus()) {
    QPen ring(pal.color(QPalette::Highlight), 1);
    ring.setDashPattern({2, 2});
    painter.setPen(ring);
    // Inset by 3.5, the ring covers 3 to 4 pixels from the edge and stays clear of the selection
    // border, which covers the outer 2, so both can be seen together.
    painter.drawRoundedRect(bounds.adjusted(3.5, 3.5, -3.5, -3.5), kChipRadius - 2,
                            kChipRadius - 2);
  }
  // Selection takes precedence over the draft's dashed outline: a selected draft shows only the
  // solid border.
  if (selected) {
    painter.setPen(QPen(pal.color(QPalette::Highlight), 2));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), kChipRadius - 1, kChipRadius - 1);
  } else if (post_.status == PostStatus::draft) {
    QPen pen(faded(DS::Palette::neutral(pal), 0.55), 1);
    pen.setDashPattern({3, 2});
    painter.setPen(pen);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius - 0.5,
                            kChipRadius - 0.5);
  }
}

QPixmap PostChip::dragPreview() const {
  const QFont caption = dsCaption();
  const double lineHeight = QFontMetricsF(caption).height();
  // Two caption lines with 6 around them; at a line height of 14 the picture is 180 by 40.
  const QSizeF size(180, 6 + 2 * lineHeight + 6);
  QPixmap pixmap(QSize(int(size.width()), int(std::ceil(size.height()))));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
  painter.fillPath(shape, faded(palette().color(QPalette::Window), 0.92));
  paintLines(painter, QRectF(6, 6, size.width() - 12, size.height() - 12), textOf(post_), caption,
             2, palette().color(QPalette::WindowText));
  return pixmap;
}

void PostChip::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressAt_ = event->position().toPoint();
    pressed_ = true;
  }
  event->accept();
}

void PostChip::mouseMoveEvent(QMouseEvent* event) {
  // The press must have begun on this chip and the left button still be down. Posts that cannot be
  // edited never start a drag, but still count as clicked on release.
  if (!pressed_ || !(event->buttons() & Qt::LeftButton) || !isEditable(post_)) return;
  if ((event->position().toPoint() - pressAt_).manhattanLength() <
      QApplication::startDragDistance())
    return;
  // Cleared before exec(), which runs its own event loop, so a release that arrives during or
  // after the drag is not taken for a click.
  pressed_ = false;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  // The drop target receives the post's id as plain text and nothing else.
  data->setText(QString::fromStdString(post_.id));
  drag->setMimeData(data);
  drag->setPixmap(dragPreview());
  drag->exec(Qt::MoveAction);
}

void PostChip::mouseReleaseEvent(QMouseEvent* event) {
  if (pressed_ && event->button() == Qt::LeftButton) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    AppModel& model = context_.model;
    // With Ctrl, or with the inspector already open, no column will appear and shift the grid, so
    // the click can act at once.
    if ((modifiers & Qt::ControlModifier) || model.showInspector()) {
      click(modifiers);
    } else {
      // The click opens the inspector column, which narrows the calendar and
      // would move this chip from under the second press of a double click:
      // it takes effect once the double-click time has passed without one.
      if (inspectorDue_) *inspectorDue_ = false;
      auto due = std::make_shared<bool>(true);
      inspectorDue_ = due;
      // The receiver is the signals object and the id is copied, so the click still takes effect
      // if the chip is destroyed while the timer runs. The shared flag outlives the chip for the
      // same reason, and lets a double click call the action off.
      QTimer::singleShot(QApplication::doubleClickInterval(), &context_.signals,
                         [&model, id = post_.id, due] {
                           if (!*due) return;
                           model.setSelectedPostIds({id});
                           model.setShowInspector(true);
                         });
    }
  }
  pressed_ = false;
  event->accept();
}

void PostChip::mouseDoubleClickEvent(QMouseEvent* event) {
  // The release that ends a double click still follows; with pressed_ cleared it does not count as
  // another click.
  pressed_ = false;
  if (event->button() == Qt::LeftButton) {
    if (inspectorDue_) *inspectorDue_ = false;
    doubleClick();
  }
  event->accept();
}

void PostChip::openMenu(QPoint globalPos) {
  // Not the chip's child: an action may rebuild the grid around the chip.
  QMenu menu;
  fillPostActionsMenu(menu, context_, contextMenuIds(context_.model.selectedPostIds(), post_.id));
  // exec() returns once the menu closes, by which time an action may have destroyed this chip, so
  // nothing that uses the chip may be added after it.
  if (!menu.isEmpty()) menu.exec(globalPos);
}

void PostChip::contextMenuEvent(QContextMenuEvent* event) {
  menuKeys_.contextMenu(this, event, [this](QPoint at) { openMenu(at); });
}

void PostChip::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Drops the other modifiers, above all the keypad one, so that Enter on the number pad passes
  // the test for no modifier below.
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // The menu keys come first, so a combination they use never reaches the handling below.
  if (menuKeys_.keyPress(this, event, [this](QPoint at) { openMenu(at); })) return;
  // Space acts as a click and Ctrl+Space toggles the selection. Any other modifier lets the key
  // fall through to the base class.
  if (key == Qt::Key_Space && (modifiers & ~Qt::ControlModifier) == Qt::NoModifier) {
    event->accept();
    click(modifiers);
    return;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
    event->accept();
    doubleClick();
    return;
  }
  if (modifiers == Qt::NoModifier) {
    if (navigation_) {
      if (PostChip* next = navigation_->neighbour(this, key)) {
        event->accept();
        // Moving the focus is enough: the other chip's focusInEvent reports to the navigation,
        // which then moves the tab stop.
        next->setFocus(Qt::OtherFocusReason);
        return;
      }
    }
    // At the calendar's edge the arrows stay in it.
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void PostChip::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (navigation_) navigation_->focused(this);
  // The focus ring is painted from hasFocus(), so gaining and losing focus both need a repaint.
  update();
}

void PostChip::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

// ---- DayNumber ----

DayNumber::DayNumber(const ScheduleCalendar& calendar, Timestamp day, bool isToday, bool dimmed,
                     QWidget* parent)
    : QWidget(parent), isToday_(isToday), dimmed_(dimmed) {
  // The locale's own digits, as the rest of the date is written.
  digits_ = calendar.format(day, u"d");
  setAccessibleRole(this, QAccessible::StaticText);
  setAccessibleName((isToday ? QStringLiteral("Today, ") : QString()) +
                    calendar.format(day, u"MMMd"));
  telvar::replayDraws(*this, true, false);
}

QSize DayNumber::sizeHint() const {
  QFont font = dsNumeric();
  // Leaves 4 on each side of the digits but never goes below 22, so one and two digit days usually
  // get the same box: digits 12 wide still give 22, digits 20 wide give 28.
  const double width = tabularWidth(font, digits_) + 8;
  return QSize(std::max(22, int(std::ceil(width))), 22);
}

void DayNumber::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette pal = palette();
  QFont font = dsNumeric();
  if (isToday_) font.setWeight(QFont::DemiBold);
  const QRectF box(0, (height() - 22) / 2.0, std::max(22, sizeHint().width()), 22);
  QColor color = pal.color(QPalette::WindowText);
  if (isToday_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(pal.color(QPalette::Highlight));
    const double d = std::max(22.0, box.width());
    // The disc stays a circle when the digits need more than 22: at a width of 30 it is drawn 30
    // high and starts 4 above the box, so its centre does not move.
    painter.drawEllipse(QRectF(box.left(), box.top() - (d - 22) / 2, d, d));
    color = Qt::white;
  } else if (dimmed_) {
    color = faded(DS::Palette::neutral(pal), 0.7);
  }
  painter.setPen(color);
  const double width = tabularWidth(font, digits_);
  const QFontMetricsF metrics(font);
  paintTabularText(painter,
                   QPointF(box.center().x() - width / 2,
                           box.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                   font, digits_);
}

// ---- BulkBar ----

BulkBar::BulkBar(ScheduleContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("schedule.bulkBar"));
  setAccessibleRole(this, QAccessible::ToolBar);
  setAccessibleName(QStringLiteral("Selected posts"));
  // A toast about what the bar did must not hide the bar.
  setProperty(ToastView::kKeepClearProperty, true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(12);
  count_ = new QLabel(this);
  QFont meta = dsMeta();
  meta.setWeight(QFont::Medium);
  count_->setFont(meta);
  count_->setTextFormat(Qt::PlainText);
  row->addWidget(count_);
  row->addStretch(1);
  clear_ = new QPushButton(QStringLiteral("Clear"), this);
  clear_->setFlat(true);
  reject_ = new QPushButton(this);
  approve_ = new QPushButton(this);
  approve_->setDefault(true);
  QPalette red = reject_->palette();
  red.setColor(QPalette::ButtonText, DS::Palette::tone(Tone::failed, red));
  reject_->setPalette(red);
  row->addWidget(clear_);
  row->addWidget(reject_);
  row->addWidget(approve_);
  connect(clear_, &QPushButton::clicked, this, [this] { context_.model.setSelectedPostIds({}); });
  // Reads actionable_ when clicked, so the button acts on the list from the latest refresh() and
  // not on the one present at construction.
  connect(reject_, &QPushButton::clicked, this, [this] { context_.model.reject(actionable_); });
  connect(approve_, &QPushButton::clicked, this,
          [this] { context_.model.approve(actionable_, false, false); });
  // The two action buttons are created without text; this first call gives them their titles and
  // decides whether the bar is visible.
  refresh();
}

// Brings the bar in line with the selection. The constructor connects no selection signal, so
// titles and ids are as current as the last call. The ids are stored together with the titles and
// the count, so the buttons act on the same state that the labels describe.
void BulkBar::refresh() {
  const BulkBarState state = bulkBar(context_.model.selectedPosts());
  actionable_ = state.actionable;
  count_->setText(state.count);
  reject_->setText(state.rejectTitle);
  reject_->setAccessibleName(state.rejectTitle);
  approve_->setText(state.approveTitle);
  approve_->setAccessibleName(state.approveTitle);
  reject_->setEnabled(state.actionsEnabled);
  approve_->setEnabled(state.actionsEnabled);
  setVisible(state.shown);
  // Comes last because the new texts change the width the bar needs.
  adjustSize();
}

void BulkBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(DS::Palette::hairline(palette()), 1));
  painter.setBrush(palette().color(QPalette::Window));
  painter.drawRoundedRect(box, 12, 12);
}

// ---- Empty states ----

ScheduleEmptyState::ScheduleEmptyState(ScheduleContext& context, PostFilter filter, bool compact,
                                       QWidget* parent)
    : QWidget(parent), compact_(compact) {
  setObjectName(QStringLiteral("schedule.emptyState"));
  const ScheduleEmptyText text = scheduleEmptyText(filter);
  std::function<void()> action;
  switch (text.action) {
    case ScheduleEmptyText::Action::newPost:
      // These actions run on a later click and hold the context by reference, so it must outlive
      // this widget.
      action = [&context] { context.model.newPost(std::nullopt); };
      break;
    case ScheduleEmptyText::Action::copyPrompt:
      action = [&context] {
        context.clipboard.setText(kAgentPrompt);
        context.model.showToast(kPromptCopied.toStdString(), false);
      };
      break;
    case ScheduleEmptyText::Action::showAll:
      action = [&context] {
        context.model.setSidebarSelection(SidebarItem::schedule(PostFilter::all));
      };
      break;
  }
  state_ =
      new EmptyState(text.title, text.glyph, text.message, text.button, std::move(action), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(compact ? 20 : 0, compact ? 16 : 0, compact ? 20 : 0,
                             compact ? 16 : 0);
  layout->addWidget(state_);
  if (compact) {
    setMaximumSize(420, 260);
    // The effect takes its shape from what is painted, so the shadow follows the rounded card
    // drawn in paintEvent.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 4);
    shadow->setColor(DS::Elevation::floatColor());
    setGraphicsEffect(shadow);
  }
}

QPushButton* ScheduleEmptyState::button() const {
  return state_->button();
}

QSize ScheduleEmptyState::sizeHint() const {
  const QSize hint = QWidget::sizeHint();
  // As a card the width is kept between 360 and 420 and the height at 260 or less: a hint of 300
  // by 280 becomes 360 by 260. These limits match the maximum size set in the constructor.
  return compact_ ? QSize(std::min(420, std::max(360, hint.width())), std::min(260, hint.height()))
                  : hint;
}

void ScheduleEmptyState::paintEvent(QPaintEvent*) {
  // Only the compact form is a card with its own background; the full-size form lets the view
  // behind it show.
  if (!compact_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(DS::Palette::hairline(palette()), 0.5));
  painter.setBrush(palette().color(QPalette::Window));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

ScheduleLoading::ScheduleLoading(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("schedule.loading"));
  auto* label = new QLabel(QStringLiteral("Loading posts…"), this);
  label->setAlignment(Qt::AlignCenter);
  auto* bar = new QProgressBar(this);
  // No range: a busy bar, as the read's length is not known.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(200);
  bar->setAccessibleName(QStringLiteral("Loading posts"));
  auto* layout = new QVBoxLayout(this);
  // Equal stretches above and below keep the label and bar in the middle at any height.
  layout->addStretch();
  layout->addWidget(label, 0, Qt::AlignHCenter);
  layout->addWidget(bar, 0, Qt::AlignHCenter);
  layout->addStretch();
}

ScheduleFirstRun::ScheduleFirstRun(AppModel& model, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("schedule.firstRun"));
  state_ = new EmptyState(
      QStringLiteral("Plan your first week"), "calendar.badge.plus",
      QStringLiteral(
          "Connect your agent and an account. Nothing goes out until you approve it here."),
      QStringLiteral("Get Started"), [&model] { model.setShowOnboarding(true); }, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(state_);
}

QPushButton* ScheduleFirstRun::button() const {
  return state_->button();
}

}  // namespace larkwell
