#include "app/shell/toast_view.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

namespace {

constexpr int kBottomMargin = 18;
constexpr int kSlide = 24;

}  // namespace

ToastView::ToastView(ShellContext& context, QWidget* host)
    : QWidget(host), context_(context), host_(host) {
  setObjectName(QStringLiteral("toast"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(6);
  label_ = PlainText::label(QString(), this);
  label_->setFont(dsMeta());
  row->addWidget(label_);
  auto* effect = new QGraphicsOpacityEffect(this);
  effect->setOpacity(1.0);
  setGraphicsEffect(effect);
  host_->installEventFilter(this);
  connect(&context_.signals, &AppModelSignals::toastChanged, this, &ToastView::refresh);
  hide();
  refresh();
}

QString ToastView::message() const {
  return isHidden() ? QString() : label_->text();
}

void ToastView::refresh() {
  const auto& toast = context_.model.toast();
  auto* effect = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
  if (animation_) animation_->stop();
  if (!toast) {
    shownId_.clear();
    if (isHidden()) return;
    // Fades out, then hides.
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(DS::Motion::kQuickMillis);
    fade->setEasingCurve(DS::Motion::quickCurve());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
      if (!context_.model.toast()) hide();
    });
    animation_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return;
  }
  isError_ = toast->isError;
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
  adjustSize();
  const bool replacing = !shownId_.empty() && shownId_ != toast->id;
  shownId_ = toast->id;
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
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastView::place() {
  const QSize size = sizeHint();
  resize(size);
  move((host_->width() - size.width()) / 2, host_->height() - size.height() - kBottomMargin);
}

void ToastView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  QColor fill = palette().color(QPalette::Window);
  fill.setAlphaF(0.94f);
  painter.fillPath(capsule, fill);
  painter.setPen(QPen(DS::Palette::hairline(palette()), 1));
  painter.drawPath(capsule);
}

void ToastView::mouseReleaseEvent(QMouseEvent*) {
  context_.model.setToast(std::nullopt);
}

bool ToastView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize && !isHidden()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace larkwell
