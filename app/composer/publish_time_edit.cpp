#include "app/composer/publish_time_edit.h"

#include <unicode/locid.h>

#include <QCalendar>
#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextCharFormat>

#include <algorithm>
#include <utility>

namespace larkwell {

namespace {

constexpr int64_t kMinute = 60'000;

int64_t downToMinute(int64_t ms) {
  return ms - (((ms % kMinute) + kMinute) % kMinute);
}

// Qt's calendar for the one the views compute in.
QCalendar pickerCalendar(CalendarSystem system) {
  switch (system) {
    case CalendarSystem::persian:
      return QCalendar(QCalendar::System::Jalali);
    case CalendarSystem::islamicCivil:
      return QCalendar(QCalendar::System::IslamicCivil);
    case CalendarSystem::gregorian:
      break;
  }
  return QCalendar(QCalendar::System::Gregorian);
}

// A two-digit year written with four: where Gregorian stands in for the
// locale's own calendar, "70" could be read in either era.
QString withFullYear(const QString& format) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == u'\'') quoted = !quoted;
    if (quoted || c != u'y') {
      out += c;
      continue;
    }
    qsizetype run = 1;
    while (i + 1 < format.size() && format[i + 1] == u'y') ++i, ++run;
    out += run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
  }
  return out;
}

CalendarContext::WallClock wallFields(const QDateTime& shown) {
  const QDate d = shown.date();
  const QTime t = shown.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute()};
}

}  // namespace

PublishTimeEdit::PublishTimeEdit(QWidget* parent)
    : QDateTimeEdit(parent), zone_(CalendarContext::current()) {
  // The field's value is the wall-clock time itself: UTC has no gap or repeat
  // for Qt to resolve on its own.
  setTimeSpec(Qt::UTC);
  // The views' calendar, and the locale's own date and time less the seconds.
  setCalendar(pickerCalendar(zone_->system()));
  QString format = withoutSeconds(displayFormat());
  if (!isOwnCalendarOf(icu::Locale::getDefault().getName())) format = withFullYear(format);
  setDisplayFormat(format);
  setCalendarPopup(true);
  calendar_ = calendarWidget();
  if (calendar_) {
    calendar_->setCalendar(calendar());
    QWidget* popup = calendar_->parentWidget();
    popup->installEventFilter(this);
    // The popup's own signals set the field's date; these run after that.
    connect(popup, SIGNAL(newDateSelected(QDate)), this, SLOT(keepPickFromBound()));
    connect(popup, SIGNAL(activated(QDate)), this, SLOT(keepPickFromBound()));
  }
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { boundCalendar(); });
  connect(this, &QAbstractSpinBox::editingFinished, this, [this] { showExistingTime(); });
}

QDateTime PublishTimeEdit::wallOf(Timestamp t) const {
  const auto wall = zone_->wallClock(t);
  if (!wall) return QDateTime::fromMSecsSinceEpoch(t.ms, Qt::UTC);
  return QDateTime(QDate(wall->year, wall->month, wall->day), QTime(wall->hour, wall->minute),
                   Qt::UTC);
}

void PublishTimeEdit::setMoment(Timestamp t) {
  set_ = Timestamp::fromMillis(downToMinute(t.ms));
  setDateTime(wallOf(*set_));
}

Timestamp PublishTimeEdit::moment() const {
  using Repeated = CalendarContext::Repeated;
  const auto wall = wallFields(dateTime());
  const auto earlier = zone_->moment(wall, Repeated::earlier);
  if (!earlier) return set_.value_or(bound_);
  const auto later = zone_->moment(wall, Repeated::later);
  // The later of a repeated time only for the hour the set moment was in, on
  // the later side: a new time there is the earlier, as the calendar's drops.
  if (later && *later != *earlier && set_) {
    const auto setWall = zone_->wallClock(*set_);
    const auto setEarlier = setWall ? zone_->moment(*setWall, Repeated::earlier) : std::nullopt;
    const bool setIsLater = setEarlier && *setEarlier != *set_;
    const int64_t apart = later->ms - set_->ms;
    if (setIsLater && apart > -3'600'000 * 3 && apart < 3'600'000 * 3) return *later;
  }
  return *earlier;
}

void PublishTimeEdit::setBound(Timestamp bound) {
  if (bound == bound_) return;
  bound_ = bound;
  boundCalendar();
  // The arrows' enabled state follows the bound.
  update();
}

Timestamp PublishTimeEdit::earliest() const {
  const int64_t down = downToMinute(bound_.ms);
  return Timestamp::fromMillis(down == bound_.ms ? down : down + kMinute);
}

void PublishTimeEdit::showExistingTime() {
  const QDateTime shown = wallOf(moment());
  if (shown != dateTime()) {
    const Section section = currentSection();
    setDateTime(shown);
    setCurrentSection(section);
  }
}

void PublishTimeEdit::stepBy(int steps) {
  QDateTimeEdit::stepBy(steps);
  // A step of the hour or minute into a time the zone skips goes on over the
  // gap (none is longer than a day of minutes); a step of the date lands on
  // the first time after it.
  const Section section = currentSection();
  if (section == HourSection || section == MinuteSection || section == AmPmSection) {
    const int direction = steps < 0 ? -1 : 1;
    for (int i = 0; i < 24 * 60 && wallOf(moment()) != dateTime(); ++i)
      QDateTimeEdit::stepBy(direction);
  } else {
    showExistingTime();
  }
  if (moment() < earliest()) {
    const Section section = currentSection();
    setDateTime(wallOf(earliest()));
    setCurrentSection(section);
  }
}

QAbstractSpinBox::StepEnabled PublishTimeEdit::stepEnabled() const {
  StepEnabled enabled = QDateTimeEdit::stepEnabled();
  if (moment() <= earliest()) enabled &= ~StepEnabled(StepDownEnabled);
  return enabled;
}

QSize PublishTimeEdit::sizeHint() const {
  QSize hint = QDateTimeEdit::sizeHint();
  // Qt measures its range's ends, not the widest day and hour of the locale's
  // digits, and leaves the line edit's own margins out.
  const QFontMetrics metrics(font());
  int widest = metrics.horizontalAdvance(text());
  for (const QTime time : {QTime(10, 58), QTime(22, 58)}) {
    const QString sample =
        locale().toString(QDateTime(QDate(2028, 12, 28), time), displayFormat(), calendar());
    widest = std::max(widest, metrics.horizontalAdvance(sample));
  }
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.frame = true;
  option.rect = QRect(QPoint(0, 0), hint);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const int around = hint.width() - field.width();
  // The line edit's margins and its cursor.
  const int margins = 2 * metrics.horizontalAdvance(u' ') + 4;
  hint.setWidth(std::max(hint.width(), widest + margins + around));
  return hint;
}

QSize PublishTimeEdit::minimumSizeHint() const {
  return QSize(sizeHint().width(), QDateTimeEdit::minimumSizeHint().height());
}

bool PublishTimeEdit::eventFilter(QObject* watched, QEvent* event) {
  if (calendar_ && watched == calendar_->parentWidget() && event->type() == QEvent::Show) {
    boundCalendar();
  }
  return QDateTimeEdit::eventFilter(watched, event);
}

void PublishTimeEdit::keyPressEvent(QKeyEvent* event) {
  // A modifier pressed on its own (Shift for ":" or "A") types nothing and
  // leaves the typing where it was.
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
      QDateTimeEdit::keyPressEvent(event);
      return;
    default:
      break;
  }
  const Section before = currentSection();
  const QString text = event->text();
  const bool plain =
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  const bool typed = plain && text.size() == 1 && text[0].isPrint();
  if (typed) {
    // Over a selection that is not one section's text (the whole text, a
    // double click's word with the separator's bidi mark), Qt would put the
    // character in place of all of it and refuse the result: typing goes
    // into the first section the selection covers.
    QLineEdit* line = lineEdit();
    if (line->hasSelectedText() && line->selectedText() != sectionText(currentSection())) {
      const QString shown = line->text();
      int start = line->selectionStart();
      const int end = start + int(line->selectedText().size());
      while (start < end && start < shown.size() && !shown[start].isLetterOrNumber()) ++start;
      line->setCursorPosition(start);
      setSelectedSection(currentSection());
    }
    if (text[0].isLetter() && currentSection() == AmPmSection) {
      typeAmPm(text);
      event->accept();
      return;
    }
    if (!text[0].isLetterOrNumber()) {
      // A separator moves on to the next section, unless the section just
      // filled up and Qt moved on already: then it is the one the field
      // passed, as in "3/14/27".
      const bool passed = std::exchange(movedOnByDigit_, false);
      amPmTyped_.clear();
      const int next = currentSectionIndex() + 1;
      if (!passed && next < sectionCount()) setSelectedSection(sectionAt(next));
      event->accept();
      if (currentSection() != before) showExistingTime();
      return;
    }
  }
  amPmTyped_.clear();
  // A Latin digit typed where the locale writes its own is that digit in the
  // locale's script: the field reads either, but shows what it was given.
  const QList<uint> zero = locale().zeroDigit().toUcs4();
  if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9' && zero.size() == 1 &&
      zero[0] != u'0') {
    const char32_t digit = char32_t(zero[0] + (text[0].unicode() - u'0'));
    QKeyEvent local(event->type(), event->key(), event->modifiers(), QString::fromUcs4(&digit, 1),
                    event->isAutoRepeat(), ushort(event->count()));
    QDateTimeEdit::keyPressEvent(&local);
    event->setAccepted(local.isAccepted());
  } else {
    QDateTimeEdit::keyPressEvent(event);
  }
  movedOnByDigit_ = typed && text[0].isDigit() && currentSection() != before;
  // Moving on to another section ends the typing of this one.
  if (currentSection() != before) showExistingTime();
}

void PublishTimeEdit::typeAmPm(const QString& letter) {
  // Which half of the day the letters typed so far begin: the locale's own
  // texts, or "AM" and "PM" as a Latin keyboard types them.
  const QString am = locale().amText().toCaseFolded();
  const QString pm = locale().pmText().toCaseFolded();
  auto half = [&](const QString& typed) -> std::optional<bool> {
    const bool isAm = am.startsWith(typed), isPm = pm.startsWith(typed);
    if (isAm != isPm) return isPm;
    if (QStringLiteral("am").startsWith(typed)) return false;
    if (QStringLiteral("pm").startsWith(typed)) return true;
    return std::nullopt;
  };
  std::optional<bool> afternoon = half((amPmTyped_ + letter).toCaseFolded());
  if (afternoon) {
    amPmTyped_ += letter;
  } else {
    // A letter that goes on no text starts anew; one that begins none is
    // not taken.
    afternoon = half(letter.toCaseFolded());
    if (!afternoon) return;
    amPmTyped_ = letter;
  }
  const QTime shown = time();
  const int hour = shown.hour() % 12 + (*afternoon ? 12 : 0);
  if (hour != shown.hour()) setTime(QTime(hour, shown.minute()));
  setSelectedSection(AmPmSection);
}

bool PublishTimeEdit::focusNextPrevChild(bool next) {
  const Section before = currentSection();
  const bool moved = QDateTimeEdit::focusNextPrevChild(next);
  if (currentSection() != before) showExistingTime();
  return moved;
}

void PublishTimeEdit::keepPickFromBound() {
  if (moment() < earliest()) {
    setDateTime(wallOf(earliest()));
  } else {
    showExistingTime();
  }
}

void PublishTimeEdit::boundCalendar() {
  if (!calendar_ || !calendar_->isVisible()) return;
  // Quiet: a selection moved up to the first day is no pick of the user's.
  const QSignalBlocker quiet(calendar_);
  const QDate first = wallOf(bound_).date();
  calendar_->setMinimumDate(first);
  // The calendar only shades the background of a day out of range; its
  // number is drawn as the palette's unavailable text. The pages it can show
  // reach back at most six weeks before the first day.
  calendar_->setDateTextFormat(QDate(), QTextCharFormat());
  QTextCharFormat unavailable;
  unavailable.setForeground(calendar_->palette().brush(QPalette::Disabled, QPalette::Text));
  for (QDate day = first.addDays(-42); day < first; day = day.addDays(1))
    calendar_->setDateTextFormat(day, unavailable);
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
