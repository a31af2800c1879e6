/*
 * Draws the rows below the sidebar's list and keeps them up to date. Each row has a refresh() that
 * reads the model afresh, run once at construction and again on the signal it is connected to, so
 * no row depends on what a signal carries. RowButton supplies the clickable frame for the run and
 * engine rows. AgentActivityRow also owns the run log popup and passes a changed run on to the
 * RunLogView inside it, which rebuilds its widgets from that run.
 */
#include "app/shell/status_rows.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include "app/shell/activity_rows.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/elided_label.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/screen_placement.h"
#include "app/ui/tokens.h"

namespace larkwell {

namespace {

// The secondary text style.
void setSecondary(QLabel& label) {
  QPalette palette = label.palette();
  // The colour is worked out from the label's palette at the time of the call and stored in it.
  palette.setColor(QPalette::WindowText, DS::Text::secondary(label.palette()));
  label.setPalette(palette);
}

QLabel* secondaryLabel(const QFont& font, QWidget* parent) {
  auto* label = PlainText::label(QString(), parent);
  label->setFont(font);
  setSecondary(*label);
  return label;
}

// A filled circle of one tone.
class Dot final : public QWidget {
 public:
  // Decorative: the row's text says the same.
  Dot(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hideFromAccessibility(this);
  }
  void setTone(Tone tone) {
    tone_ = tone;
    update();
  }
  Tone tone() const { return tone_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DS::Palette::tone(tone_, palette()));
    // Centred in whatever rectangle the layout gives: in one 7 wide and 21 high, a dot of 7 is
    // moved down by 10.5 - 3.5 = 7. QRectF keeps the halves that an integer centre would lose.
    painter.drawEllipse(
        QRectF(0, 0, size_, size_)
            .translated(QRectF(rect()).center() - QPointF(size_ / 2.0, size_ / 2.0)));
  }

 private:
  int size_;
  Tone tone_ = Tone::approval;
};

}  // namespace

// ---- Spinner ----

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("In progress"));
  // One tick each 80 ms turns the arc by 30 degrees, so a full turn takes 12 ticks, or 960 ms. The
  // timer runs until the spinner is destroyed, which is how AgentActivityRow ends it.
  startTimer(80);
}

QSize Spinner::sizeHint() const {
  return {size_, size_};
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(DS::Palette::neutral(palette()), 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // The inset leaves room for the 2-pixel pen and its round caps, which would otherwise be clipped
  // at the edge.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  // drawArc counts in sixteenths of a degree, counter-clockwise; the minus sign on the growing
  // angle makes the three-quarter arc turn clockwise.
  painter.drawArc(box, -angle_ * 16, 270 * 16);
}

void Spinner::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + 30) % 360;
  update();
}

// ---- RowButton ----

RowButton::RowButton(QWidget* parent) : QPushButton(parent), row_(new QHBoxLayout(this)) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  row_->setContentsMargins(8, 8, 8, 8);
  row_->setSpacing(8);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize RowButton::sizeHint() const {
  // QPushButton would size itself from its own text and icon, which stay empty here, so both hints
  // come from the layout, margins included.
  return row_->sizeHint();
}

QSize RowButton::minimumSizeHint() const {
  return row_->minimumSize();
}

void RowButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // QPushButton's own paintEvent is not called, so no button face appears. That also drops its
  // focus mark, which is why it is drawn by hand below.
  paintBackground(painter);
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

// ---- RunLogView ----

RunLogView::RunLogView(ShellContext& context, Run run, QWidget* parent)
    : QWidget(parent), context_(context), run_(std::move(run)), layout_(new QVBoxLayout(this)) {
  setFixedSize(380, 320);
  layout_->setSpacing(10);
  setAccessibleName(QStringLiteral("Run log"));
  rebuild();
}

void RunLogView::setRun(Run run) {
  // An unchanged run keeps its widgets, and with them the place the user has scrolled to; a
  // rebuild starts the steps from the top again.
  if (run == run_) return;
  run_ = std::move(run);
  rebuild();
}

void RunLogView::rebuild() {
  while (auto* item = layout_->takeAt(0)) {
    // Deleting a layout item does not delete its widget. deleteLater puts that off to the event
    // loop, so a rebuild set off by a click on the stop button does not destroy the button while
    // its signal is still being delivered.
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }

  // The header row is wrapped in a widget because the clearing loop above removes widgets only: a
  // bare layout added to layout_ would give a null widget() there and leave its labels behind.
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* goal = PlainText::label(QString::fromStdString(run_.goal), header);
  goal->setFont(textStyle(TextStyle::headline));
  goal->setWordWrap(true);
  headerRow->addWidget(goal, 1);
  const bool running = run_.status == RunStatus::running;
  headerRow->addWidget(new Tag(
      ActivityRows::statusText(run_.status),
      running ? ComponentColor(Tone::approval) : ComponentColor(Tone::neutral), nullptr, header));
  layout_->addWidget(header);

  if (run_.summary) {
    auto* summary = secondaryLabel(font(), this);
    PlainText::setText(*summary, QString::fromStdString(*run_.summary));
    summary->setWordWrap(true);
    layout_->addWidget(summary);
  }
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  layout_->addWidget(divider);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setAccessibleName(QStringLiteral("Steps"));
  auto* steps = new QWidget(scroll);
  auto* stepList = new QVBoxLayout(steps);
  stepList->setContentsMargins(0, 0, 0, 0);
  stepList->setSpacing(6);
  // The labels are children of the steps widget, so they go when the scroll area is deleted,
  // though their rows are plain layouts.
  for (const auto& step : run_.steps) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // Times and counts with digits of one width, so that they line up.
    auto* time = new TabularLabel(Format::time(step.at), steps);
    time->setFont(textStyle(TextStyle::caption));
    setSecondary(*time);
    // A fixed width makes the messages start at the same place whatever the time's text.
    time->setFixedWidth(54);
    row->addWidget(time, 0, Qt::AlignTop);
    auto* message = PlainText::label(QString::fromStdString(step.message), steps);
    message->setFont(textStyle(TextStyle::callout));
    message->setWordWrap(true);
    row->addWidget(message, 1, Qt::AlignTop);
    if (const auto count = ActivityRows::stepCount(step); !count.isEmpty()) {
      auto* counted = new TabularLabel(count, steps);
      counted->setFont(textStyle(TextStyle::callout));
      setSecondary(*counted);
      row->addWidget(counted, 0, Qt::AlignTop);
    }
    stepList->addLayout(row);
  }
  // Takes up the spare height, so a short log stays at the top instead of being spread out.
  stepList->addStretch();
  scroll->setWidget(steps);
  layout_->addWidget(scroll, 1);

  if (running) {
    auto* stop = new QPushButton(QStringLiteral("Stop this run"), this);
    stop->setObjectName(QStringLiteral("button.stopRun"));
    QPalette palette = stop->palette();
    palette.setColor(QPalette::ButtonText, DS::Palette::tone(Tone::failed, palette));
    stop->setPalette(palette);
    // The id is copied into the lambdas, so the click cancels the run this button was built for
    // and does not read run_ later.
    connect(stop, &QPushButton::clicked, this, [this, id = run_.id] {
      context_.model.perform({id}, std::nullopt, {}, [id](CoreService& service) {
        service.researchRunsCancel(ResearchRunsCancelParams{id}, Actor::user);
      });
    });
    layout_->addWidget(stop, 0, Qt::AlignLeft);
  }
}

// ---- AgentActivityRow ----

AgentActivityRow::AgentActivityRow(ShellContext& context, QWidget* parent)
    : RowButton(parent), context_(context) {
  setObjectName(QStringLiteral("row.agentActivity"));
  setToolTip(QStringLiteral("Open the run log"));
  auto* texts = new QWidget(this);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  title_ = PlainText::label(QString(), texts);
  title_->setFont(dsCaptionStrong());
  // The detail is cut to the width the sidebar gives it, with an ellipsis.
  detail_ = new ElidedLabel(texts);
  detail_->setFont(dsCaption());
  setSecondary(*detail_);
  detail_->setObjectName(QStringLiteral("label.runDetail"));
  column->addWidget(title_);
  column->addWidget(detail_);
  row()->addWidget(texts, 1);
  connect(this, &QPushButton::clicked, this, &AgentActivityRow::openLog);
  connect(&context_.signals, &AppModelSignals::runsChanged, this, &AgentActivityRow::refresh);
  refresh();
}

void AgentActivityRow::refresh() {
  // The choice of run depends on the clock as well as the model, and the clock is read only during
  // a refresh: text based on elapsed time stands still between refreshes.
  run_ = ActivityRows::shownRun(context_.model.runs(), context_.model.activeRun(), context_.now());
  setVisible(run_.has_value());
  if (!run_) {
    // Closing also deletes the popup, and the two QPointers then become null by themselves, so the
    // next openLog() builds a new one.
    if (popup_) popup_->close();
    return;
  }
  const bool running = run_->status == RunStatus::running;
  const bool spinning = qobject_cast<Spinner*>(icon_) != nullptr;
  // The icon is replaced only when its kind changes, so a running spinner keeps its angle through
  // a refresh. The null test covers a first run that is not running: there spinning and running
  // are both false, and the row would get no icon without it.
  if (!icon_ || spinning != running) {
    delete icon_;
    icon_ = running ? static_cast<QWidget*>(new Spinner(14, this))
                    : new GlyphIcon("sparkles", 14, Tone::research, this);
    row()->insertWidget(0, icon_);
  }
  title_->setText(ActivityRows::title(*run_));
  const auto detail = ActivityRows::progressText(*run_, context_.now());
  detail_->setFullText(detail);
  setAccessibleName(ActivityRows::title(*run_));
  setAccessibleDescription(detail);
  if (log_) log_->setRun(*run_);
  // The layout may want another size for the new texts and icon, so the sidebar's layout is told
  // to ask again.
  updateGeometry();
}

void AgentActivityRow::openLog() {
  // The log is built from run_, so there is nothing to open without one. A second click while the
  // popup exists reuses it and brings it forward.
  if (!run_) return;
  if (!popup_) {
    // A window assistive technology lists, which a Qt::Popup is not: "Stop
    // this run" must be in reach of a screen reader.
    auto* popup = new QFrame(this);
    makePopupWindow(popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setWindowTitle(QStringLiteral("Run log"));
    popup->setAccessibleName(QStringLiteral("Run log"));
    setAccessibleRole(popup, QAccessible::Window);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    log_ = new RunLogView(context_, *run_, popup);
    layout->addWidget(log_);
    popup_ = popup;
  }
  // Must come before the position is worked out, as that uses the popup's height. With a row 48
  // high and a popup of 320, the popup starts (48 - 320) / 2 = -136, that is 136 pixels above the
  // row's top.
  popup_->adjustSize();
  // Beside the row, centred on it as far as the screen allows: the row sits
  // at the bottom of the sidebar.
  showOnScreen(popup_, mapToGlobal(QPoint(width(), (height() - popup_->height()) / 2)));
  popup_->activateWindow();
}

void AgentActivityRow::paintBackground(QPainter& painter) {
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(path, DS::Palette::well(palette()));
}

// ---- EngineStatusRow ----

EngineStatusRow::EngineStatusRow(ShellContext& context, QWidget* parent)
    : RowButton(parent), context_(context) {
  setObjectName(QStringLiteral("row.engineStatus"));
  dot_ = new Dot(7, this);
  label_ = secondaryLabel(dsCaption(), this);
  label_->setWordWrap(true);
  row()->addWidget(dot_, 0, Qt::AlignVCenter);
  row()->addWidget(label_, 1);
  connect(this, &QPushButton::clicked, this, [this] { context_.openWindow(kSettingsWindowId); });
  connect(&context_.signals, &AppModelSignals::engineHealthChanged, this,
          &EngineStatusRow::refresh);
  refresh();
}

void EngineStatusRow::refresh() {
  const auto row = ActivityRows::engineRow(context_.model.engineHealth());
  setVisible(row.has_value());
  // With nothing to report the row is hidden and keeps its old text, which is why stateText()
  // checks for the hidden state before reading the label.
  if (!row) return;
  // dot_ is declared as a plain QWidget because Dot is local to this source file; the cast holds
  // because the constructor stores nothing but a Dot there.
  static_cast<Dot*>(dot_)->setTone(row->tone);
  label_->setText(row->text);
  setAccessibleName(row->text);
  PlainText::setToolTip(*this, row->toolTip);
  updateGeometry();
}

QString EngineStatusRow::stateText() const {
  // isHidden() is true only when the row itself was hidden. isVisible() would also be false while
  // a parent window is not shown, and the text would wrongly come back empty.
  return isHidden() ? QString() : label_->text();
}

// ---- GlyphButton ----

GlyphButton::GlyphButton(const char* glyph, const QString& name, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
  // glyph_ keeps the pointer and not a copy of the characters, so the string must outlive the
  // button, as a literal does.
  setAccessibleName(name);
  // Reached with Tab, while a click leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlyphButton::setBadge(int64_t count) {
  if (count == badge_) return;
  badge_ = count;
  setAccessibleDescription(count > 0 ? QString::number(count) : QString());
  // The width changes between 24 and 36 as the badge comes and goes, so the layout must measure
  // again as well as repaint.
  updateGeometry();
  update();
}

QSize GlyphButton::sizeHint() const {
  return {badge_ > 0 ? 36 : 24, 24};
}

void GlyphButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = DS::Palette::neutral(palette());
  // Drawn in the first 24 pixels whether or not there is a badge, so the glyph does not shift when
  // a count appears; it shrinks by a pixel while pressed.
  paintGlyph(painter, glyph_, QPointF(12, 12), isDown() ? 15 : 16, colour);
  if (badge_ > 0) {
    const QString text = QString::number(badge_);
    QFont font = dsCaptionStrong();
    const QFontMetricsF metrics(font);
    // At least as wide as it is high, so one digit gives a circle. A number 6 wide gives max(14,
    // 14) = 14; one 13 wide gives 21, and in a button of 36 that capsule starts at 15, growing to
    // the left.
    const double w = std::max(14.0, metrics.horizontalAdvance(text) + 8);
    const QRectF capsule(width() - w, 0, w, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DS::Palette::tone(Tone::failed, palette()));
    painter.drawRoundedRect(capsule, 7, 7);
    painter.setPen(palette().color(QPalette::Base));
    painter.setFont(font);
    painter.drawText(capsule, Qt::AlignCenter, text);
  }
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

// ---- SidebarFooter ----

SidebarFooter::SidebarFooter(ShellContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 0);
  row->setSpacing(8);
  // The stretch before the button pushes it to the right edge.
  row->addStretch();
  button_ =
      new GlyphButton("bubble.left.and.text.bubble.right", QStringLiteral("Send Feedback"), this);
  button_->setObjectName(QStringLiteral("button.sendFeedback"));
  button_->setToolTip(
      QStringLiteral("Send feedback: report a problem or share an idea with the team"));
  row->addWidget(button_);
  connect(button_, &QAbstractButton::clicked, this,
          [this] { context_.model.requestFeedbackWindow(std::nullopt); });
  connect(&context_.signals, &AppModelSignals::feedbackQueueChanged, this, &SidebarFooter::refresh);
  refresh();
}

void SidebarFooter::refresh() {
  // The badge counts just the entries waiting for the user, and an empty list gives 0, which
  // removes it.
  button_->setBadge(static_cast<int64_t>(context_.model.feedbackQueue().awaitingUser.size()));
}

}  // namespace larkwell
