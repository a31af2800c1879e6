/*
 * Shows the model's current toast as a capsule over a host widget and keeps it in place as the
 * text, the font or the host's size changes. The model's signal leads to refresh(), which decides
 * whether this view takes the toast, fills in the glyph and text, has place() work out size and
 * position, and starts a fade and a slide. A click clears the toast in the model, and the signal
 * that follows starts the fade out. An empty shownId_ means that nothing is shown or that the
 * toast is on its way out.
 */
#include "app/shell/toast_view.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

namespace {

constexpr int kBottomMargin = 18;
constexpr int kGap = 8;  // between the toast and a widget it keeps clear
constexpr int kSlide = 24;
constexpr int kSideMargin = 24;
// A limit for the room, not for the capsule, which may be narrower when its message is short. In a
// host narrower than 168 the toast takes up part of the side margins.
constexpr int kMinWidth = 120;
constexpr double kMaxRadius = 17;

}  // namespace

ToastView::ToastView(ShellContext& context, QWidget* host, Scope scope)
    : QWidget(host), context_(context), host_(host), scope_(scope) {
  setObjectName(QStringLiteral("toast"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(6);
  label_ = PlainText::label(QString(), this);
  label_->setFont(dsMeta());
  label_->setWordWrap(true);
  row->addWidget(label_, 1);
  // Should the text need more lines than measured (another font or glyph
  // once shown), the capsule grows to them.
  label_->installEventFilter(this);
  // refresh() and fadeOut() cast graphicsEffect() to this type unchecked, so it has to be in place
  // before refresh() runs below.
  auto* effect = new QGraphicsOpacityEffect(this);
  effect->setOpacity(1.0);
  setGraphicsEffect(effect);
  // A child gets no event when its parent is resized, so the toast watches the host for it.
  host_->installEventFilter(this);
  connect(&context_.signals, &AppModelSignals::toastChanged, this, &ToastView::refresh);
  hide();
  refresh();
}

// Still gives the text during a fade out, since the view is hidden at the end of it.
QString ToastView::message() const {
  return isHidden() ? QString() : label_->text();
}

void ToastView::refresh() {
  const auto& toast = context_.model.toast();
  auto* effect = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
  // A fade stopped before its end does not emit finished, so an interrupted fade out does not hide
  // the view.
  if (animation_) animation_->stop();
  // claims() is asked for a toast that is not shown here yet. One already shown stays when another
  // window comes to the front.
  if (!toast || (toast->id != shownId_ && !claims())) {
    shownId_.clear();
    fadeOut();
    return;
  }
  isError_ = toast->isError;
  // Deleting the old glyph also takes it out of the layout, so the new one can go in at index 0,
  // ahead of the label.
  delete glyph_;
  glyph_ = new GlyphIcon(isError_ ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", 14,
                         isError_ ? ComponentColor(Tone::failed)
                                  : ComponentColor::fixed(palette().color(QPalette::WindowText)),
                         this);
  static_cast<QHBoxLayout*>(layout())->insertWidget(0, glyph_);
  label_->setText(QString::fromStdString(toast->message));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, isError_ ? DS::Palette::tone(Tone::failed, palette)
                                                  : this->palette().color(QPalette::WindowText));
  label_->setPalette(palette);
  setAccessibleName(toast->message.empty() ? QStringLiteral("Message")
                                           : QString::fromStdString(toast->message));
  // Worked out before shownId_ takes the new id, as the two would be equal afterwards. A first
  // toast starts fully transparent, one that follows a shown toast at 0.3.
  const bool replacing = !shownId_.empty() && shownId_ != toast->id;
  shownId_ = toast->id;
  // While a slide runs, place() changes just its end value. Stopped here, it lets place() move the
  // toast to its resting position, from which the new slide takes both its ends.
  if (slide_) slide_->stop();
  place();
  show();
  raise();
  // A new toast (or one replacing another) comes in from the bottom edge.
  effect->setOpacity(replacing ? 0.3 : 0.0);
  auto* fade = new QPropertyAnimation(effect, "opacity", this);
  fade->setDuration(DS::Motion::kQuickMillis);
  fade->setEasingCurve(DS::Motion::quickCurve());
  fade->setEndValue(1.0);
  animation_ = fade;
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  auto* slide = new QPropertyAnimation(this, "pos", this);
  slide->setDuration(DS::Motion::kQuickMillis);
  slide->setEasingCurve(DS::Motion::quickCurve());
  slide->setStartValue(pos() + QPoint(0, kSlide));
  slide->setEndValue(pos());
  slide_ = slide;
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastView::fadeOut() {
  if (isHidden()) return;
  auto* effect = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
  // Fades out, then hides.
  auto* fade = new QPropertyAnimation(effect, "opacity", this);
  fade->setDuration(DS::Motion::kQuickMillis);
  fade->setEasingCurve(DS::Motion::quickCurve());
  // Without a start value the fade sets off from the present opacity, so a toast dismissed at 0.6
  // while coming in does not flash up first.
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, this, [this] {
    // A toast that arrived in the meantime has set shownId_ again, and the view must then stay.
    if (shownId_.empty()) hide();
  });
  animation_ = fade;
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ToastView::claims() const {
  const QWidget* active = QApplication::activeWindow();
  if (active && active == window()) return true;
  // From here on the main scope decides: it takes the toast when no window is active, or when the
  // active one, such as a plain dialog, has no toast view.
  if (scope_ != Scope::main) return false;
  // Another window that shows toasts itself is in front.
  return !active || !active->findChild<ToastView*>();
}

void ToastView::place() {
  // At most the host's width less a margin on each side; wrapped below that.
  const int room = std::max(kMinWidth, host_->width() - 2 * kSideMargin);
  const QMargins margins = layout()->contentsMargins();
  const int glyph = glyph_ ? glyph_->sizeHint().width() + layout()->spacing() : 0;
  const int chrome = margins.left() + margins.right() + glyph;
  // The message on one line, with a pixel to spare for rounding.
  const int natural =
      chrome + int(std::ceil(QFontMetricsF(label_->font()).horizontalAdvance(label_->text()))) + 2;
  const int width = std::min(room, natural);
  // As many lines as the label needs at the width it gets.
  const int lines = label_->heightForWidth(std::max(1, width - chrome));
  const int height = std::max(margins.top() + margins.bottom() +
                                  std::max({lines, glyph_ ? glyph_->sizeHint().height() : 0,
                                            label_->fontMetrics().height()}),
                              heightForWidth(width));
  resize(width, height);
  QPoint at((host_->width() - width) / 2, host_->height() - height - kBottomMargin);
  // Above whatever it would cover that asks to be left clear, the lowest first.
  std::vector<QRect> clear;
  for (const QWidget* w : host_->findChildren<QWidget*>())
    if (w != this && w->property(kKeepClearProperty).toBool() && w->isVisible())
      clear.emplace_back(w->mapTo(host_, QPoint(0, 0)), w->size());
  // Going upwards lets a toast lifted off one bar be tested against the next. With bars 44 high at
  // 344 and 290, a toast 34 high goes from 348 to 302, meets the upper bar and ends at 248. In the
  // other order it would stop at 302, on top of that bar.
  std::sort(clear.begin(), clear.end(),
            [](const QRect& a, const QRect& b) { return a.bottom() > b.bottom(); });
  for (const QRect& r : clear)
    if (r.intersects(QRect(at, QSize(width, height)))) at.setY(r.top() - height - kGap);
  // A running slide sets the position at each step and would undo a move(), so its target is
  // changed instead.
  if (slide_ && slide_->state() == QAbstractAnimation::Running) {
    slide_->setEndValue(at);
  } else {
    move(at);
  }
}

void ToastView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  // Half a pixel in, so that the outline one pixel wide is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A capsule on one line; rounded corners when the message wraps.
  const double radius = std::min(box.height() / 2, kMaxRadius);
  capsule.addRoundedRect(box, radius, radius);
  QColor fill = palette().color(QPalette::Window);
  fill.setAlphaF(0.94f);
  painter.fillPath(capsule, fill);
  painter.setPen(QPen(DS::Palette::hairline(palette()), 1));
  painter.drawPath(capsule);
}

void ToastView::mouseReleaseEvent(QMouseEvent*) {
  context_.model.setToast(std::nullopt);
}

bool ToastView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Laid out anew (a font or a glyph changed): the capsule follows the lines.
  if (event->type() == QEvent::LayoutRequest && !isHidden() && cutsLines()) place();
  return handled;
}

// Also ends the chain of events: place() resizes the view, which brings new resize and layout
// events, and these stop leading back to place() once the label has its height.
bool ToastView::cutsLines() const {
  return label_->height() < label_->heightForWidth(label_->width());
}

bool ToastView::eventFilter(QObject* watched, QEvent* event) {
  // The host's size decides both wrapping and position, so any resize of it counts, whether or not
  // lines are cut.
  if (watched == host_ && event->type() == QEvent::Resize && !isHidden()) place();
  if (watched == label_ && event->type() == QEvent::Resize && !isHidden() && cutsLines()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace larkwell
