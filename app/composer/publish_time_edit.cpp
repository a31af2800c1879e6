#include "app/composer/publish_time_edit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QSignalBlocker>

namespace larkwell {

namespace {

constexpr int64_t kMinute = 60'000;

QDateTime localTime(int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms);
}

}  // namespace

PublishTimeEdit::PublishTimeEdit(QWidget* parent) : QDateTimeEdit(parent) {
  setTimeSpec(Qt::LocalTime);
  // The locale's own date and time, less the seconds.
  setDisplayFormat(withoutSeconds(displayFormat()));
  setCalendarPopup(true);
  calendar_ = calendarWidget();
  if (calendar_) {
    QWidget* popup = calendar_->parentWidget();
    popup->installEventFilter(this);
    // The popup's own signals set the field's date; these run after that.
    connect(popup, SIGNAL(newDateSelected(QDate)), this, SLOT(keepPickFromBound()));
    connect(popup, SIGNAL(activated(QDate)), this, SLOT(keepPickFromBound()));
  }
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { boundCalendar(); });
}

void PublishTimeEdit::setBound(Timestamp bound) {
  if (bound == bound_) return;
  bound_ = bound;
  boundCalendar();
  // The arrows' enabled state follows the bound.
  update();
}

QDateTime PublishTimeEdit::earliest() const {
  const int64_t rest = ((bound_.ms % kMinute) + kMinute) % kMinute;
  return localTime(rest == 0 ? bound_.ms : bound_.ms - rest + kMinute);
}

void PublishTimeEdit::stepBy(int steps) {
  QDateTimeEdit::stepBy(steps);
  const QDateTime first = earliest();
  if (dateTime() < first) {
    const Section section = currentSection();
    setDateTime(first);
    setCurrentSection(section);
  }
}

QAbstractSpinBox::StepEnabled PublishTimeEdit::stepEnabled() const {
  StepEnabled enabled = QDateTimeEdit::stepEnabled();
  if (dateTime() <= earliest()) enabled &= ~StepEnabled(StepDownEnabled);
  return enabled;
}

bool PublishTimeEdit::eventFilter(QObject* watched, QEvent* event) {
  if (calendar_ && watched == calendar_->parentWidget() && event->type() == QEvent::Show) {
    boundCalendar();
  }
  return QDateTimeEdit::eventFilter(watched, event);
}

void PublishTimeEdit::keepPickFromBound() {
  const QDateTime first = earliest();
  if (dateTime() < first) setDateTime(first);
}

void PublishTimeEdit::boundCalendar() {
  if (!calendar_ || !calendar_->isVisible()) return;
  // Quiet: a selection moved up to the first day is no pick of the user's.
  const QSignalBlocker quiet(calendar_);
  calendar_->setMinimumDate(localTime(bound_.ms).date());
}

QString PublishTimeEdit::withoutSeconds(const QString& format) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == u'\'') {
      quoted = !quoted;
      out += c;
      continue;
    }
    if (quoted || (c != u's' && c != u'z')) {
      out += c;
      continue;
    }
    // The field, every letter of it, and the separator before it.
    while (i + 1 < format.size() && format[i + 1] == c) ++i;
    while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'') out.chop(1);
  }
  return out;
}

}  // namespace larkwell
