/*
 * Draws one account as a pill-shaped toggle button and describes it to assistive technology. The
 * account and plan given to the constructor supply the name, description and tooltip there, and
 * the account is read again at each paint. The checked state lives in QAbstractButton and hovering
 * in a flag; both change only colours and the end glyph, so a change asks for a repaint and no new
 * layout. Size and painting use the same constants and label font, and must stay in step.
 */
#include "app/composer/account_chip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/composer/composer_texts.h"
#include "app/ui/components.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/presentation.h"
#include "app/ui/tokens.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

constexpr double kMark = 16;
constexpr double kGap = 6;
constexpr double kDot = 6;
constexpr double kSymbol = 9;
constexpr double kLead = 6;
constexpr double kTrail = 10;
constexpr double kVertical = 5;

// The chip as a person meets it: a toggle button named by the account, its
// value whether the account is selected, its description the chip's line.
class ChipAccessible final : public QAccessibleWidget {
 public:
  explicit ChipAccessible(AccountChip* chip) : QAccessibleWidget(chip, QAccessible::Button) {
    addControllingSignal(QStringLiteral("toggled(bool)"));
  }
  // The cast holds because chipFactory() creates this interface only for objects matched as
  // AccountChip.
  AccountChip* chip() const { return static_cast<AccountChip*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      return chip()->isChecked() ? QStringLiteral("Selected") : QStringLiteral("Not selected");
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = chip()->isChecked();
    s.selected = chip()->isChecked();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  // A press goes through click(), so it toggles the chip and emits the same signals as the mouse
  // does.
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      chip()->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
};

// Null means that this factory does not serve the object, and Qt goes on to the others.
QAccessibleInterface* chipFactory(const QString& key, QObject* object) {
  if (key == QLatin1String(AccountChip::staticMetaObject.className()) && object &&
      object->isWidgetType())
    return new ChipAccessible(static_cast<AccountChip*>(object));
  return nullptr;
}

// The static local runs its initializer once, so the factory is installed with the first chip and
// not again for later ones.
void installChipFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(chipFactory);
    return true;
  }();
  (void)installed;
}

// Both connected and notConnected end in the neutral colour, but paintEvent() draws no dot for a
// connected account.
QColor statusDot(AccountStatus status, const QPalette& palette) {
  switch (status) {
    case AccountStatus::needsYou:
      return DS::Palette::failed.resolve(palette);
    case AccountStatus::signingIn:
    case AccountStatus::checking:
      return DS::Palette::approval.resolve(palette);
    case AccountStatus::notConnected:
    case AccountStatus::connected:
      break;
  }
  return DS::Palette::neutral(palette);
}

}  // namespace

AccountChip::AccountChip(Account account, TargetPlan plan, bool on, QWidget* parent)
    : QAbstractButton(parent), account_(std::move(account)), plan_(plan) {
  // Comes before the accessible texts are set, since with accessibility active setting them can
  // already make Qt ask for the chip's interface.
  installChipFactory();
  setCheckable(true);
  // Set before toggled is connected below, so the starting state causes no extra update. The body
  // reads account_, as the parameter has been moved from.
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("composer-account-") + NetworkStyle::id(account_.network) + '-' +
                QString::fromStdString(account_.handle));
  const QString detail = QString::fromStdString(Composer::chipDetail(account_, plan_));
  setAccessibleName(QString::fromStdString(Composer::chipLabel(account_)));
  setAccessibleDescription(detail);
  setToolTip(PlainText::toolTip(detail));
  // Paints the account's handle: session replay covers it.
  telvar::replayDraws(*this, true, false);
  connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

double AccountChip::fillOpacity() const {
  if (isChecked()) return 0.13;
  return hovering_ ? 0.07 : 0.035;
}

QFont AccountChip::labelFont() const {
  return dsMeta(font());
}

QString AccountChip::handleText() const {
  return QStringLiteral("@") + QString::fromStdString(account_.handle);
}

// Adds up the same pieces in the same order as paintEvent(). With a handle 50 wide, a connected
// chip takes 6 + 16 + 6 + 50 + 6 + 9 + 10 = 103; the status dot and its gap make it 115. A piece
// added in one place only would push the glyph off the end.
QSize AccountChip::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  double width = kLead + kMark + kGap + metrics.horizontalAdvance(handleText());
  if (account_.status != AccountStatus::connected) width += kGap + kDot;
  width += kGap + kSymbol + kTrail;
  const double height = std::max(kMark, metrics.height()) + 2 * kVertical;
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void AccountChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  // Moved in by half a pixel so that the 1-pixel border covers whole pixels and is not cut at the
  // widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = box.height() / 2;

  QColor fill = isChecked() ? pal.color(QPalette::Highlight) : pal.color(QPalette::WindowText);
  fill.setAlphaF(float(fillOpacity()));
  QColor border = DS::Palette::hairline(pal);
  if (isChecked()) {
    border = pal.color(QPalette::Highlight);
    border.setAlphaF(0.7f);
  }
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, radius, radius);
  if (hasFocus()) {
    QColor ring = pal.color(QPalette::Highlight);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    // Drawn inside the border with the radius reduced by the same 1, so both curves stay parallel.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }

  const double middle = height() / 2.0;
  double x = kLead;
  NetworkMark::paintMark(painter, account_.network, QPointF(x, middle - kMark / 2), kMark, false,
                         pal);
  x += kMark + kGap;

  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(pal.color(QPalette::WindowText));
  const double textWidth = metrics.horizontalAdvance(handleText());
  // One pixel of slack keeps a fractional width from clipping the last letter. It is left out of
  // x, so the layout still matches sizeHint().
  painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   handleText());
  x += textWidth + kGap;

  if (account_.status != AccountStatus::connected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusDot(account_.status, pal));
    painter.drawEllipse(QRectF(x, middle - kDot / 2, kDot, kDot));
    x += kDot + kGap;
  }

  const QColor symbol = isChecked() ? pal.color(QPalette::Highlight) : DS::Palette::neutral(pal);
  paintGlyph(painter, isChecked() ? "checkmark" : "plus", QPointF(x + kSymbol / 2, middle),
             kSymbol + 2, symbol);
}

void AccountChip::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void AccountChip::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace larkwell
