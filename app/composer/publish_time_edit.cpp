/*
 * Shows a publish time as text the user edits one section at a time, in the date locale's own
 * calendar, with a popup month grid as the other way to choose the day. Keys, pasted text and
 * input-method text collect as digits or letters for the current section, move into the shown
 * fields, and reach the field's value only when those fields name a date that exists. The value is
 * a wall clock reading labelled UTC; the zone turns it into an instant and back, which is how
 * skipped and repeated hours are handled. Each change of text goes through one render step that
 * also records where each piece lies, so cursor and selection logic depends on it having run. The
 * popup shares the field's calendar object and reports a picked day, which the field then fits to
 * the earliest time allowed.
 */
#include "app/composer/publish_time_edit.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace larkwell {

namespace {

constexpr int64_t kMinute = 60'000;

// Rounds towards the past on both sides of the epoch. A plain % keeps the sign in C++, so -1 would
// round up to 0; here -1 gives a remainder of 59999 and the result -60000.
int64_t downToMinute(int64_t ms) {
  return ms - (((ms % kMinute) + kMinute) % kMinute);
}

// ICU and Qt both store UTF-16, so the units are copied as they are. The length is passed because
// getBuffer() does not promise a closing null.
QString toQString(const icu::UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// A two-digit year written with four: where Gregorian stands in for the
// locale's own calendar, "70" could be read in either era; in any other
// calendar the year is written whole, as the views write it.
QString withFullYear(const QString& format) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    // A doubled quote inside quoted text flips the flag twice and so leaves it as it was.
    if (c == u'\'') quoted = !quoted;
    if (quoted || c != u'y') {
      out += c;
      continue;
    }
    qsizetype run = 1;
    while (i + 1 < format.size() && format[i + 1] == u'y') ++i, ++run;
    // Only a run of exactly two is widened; "y" and "yyyy" come out unchanged.
    out += run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
  }
  return out;
}

// Noon of a civil date as an instant on UTC: the day's fields in any
// calendar, far from either midnight.
UDate noonOf(QDate civil) {
  return UDate(QDateTime(civil, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
}

}  // namespace

// A date's fields in the date locale's calendar (ICU's, whichever it is) and
// back, with the locale's texts for it. Months are numbered as they are
// written: a Hebrew common year has no month 6 of its own.
class DateFields {
 public:
  // The era takes part in equality, which lets civil() notice a date that has slipped into another
  // era.
  struct Date {
    int era = 0, year = 0, month = 1, day = 1;
    bool operator==(const Date&) const = default;
  };

  // The calendar is pinned to GMT so that the noon instants used here read back as the same day
  // whatever zone the machine is in. If ICU cannot build the locale's calendar, a Gregorian one
  // takes its place, so calendar_ is set before its type is read.
  explicit DateFields(const std::string& localeName) : locale_(localeName.c_str()) {
    UErrorCode status = U_ZERO_ERROR;
    calendar_.reset(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale_, status));
    if (U_FAILURE(status) || !calendar_) {
      status = U_ZERO_ERROR;
      calendar_ = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), status);
    }
    type_ = calendar_->getType();
    hebrew_ = type_ == "hebrew";
    status = U_ZERO_ERROR;
    // The base name leaves out keywords, so this is the calendar the locale would use by default.
    // With "th_TH@calendar=gregorian" the first calendar is Gregorian and this one Buddhist, the
    // types differ, and own_ becomes false.
    const std::unique_ptr<icu::Calendar> own(
        icu::Calendar::createInstance(icu::Locale(locale_.getBaseName()), status));
    own_ = U_SUCCESS(status) && own && type_ == own->getType();
  }

  const icu::Locale& locale() const { return locale_; }
  // The locale's own calendar, not Gregorian standing in for it.
  bool ownCalendar() const { return own_; }
  bool gregorian() const { return type_ == "gregorian"; }

  // Moves the shared calendar_ to the date and reads the fields off it. Every method that
  // positions calendar_ overwrites what the last one left, so nothing may rely on its state
  // between calls.
  Date of(QDate civil) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(noonOf(civil), status);
    Date d;
    d.era = calendar_->get(UCAL_ERA, status);
    d.year = calendar_->get(UCAL_YEAR, status);
    d.month = ordinal(d.year, calendar_->get(UCAL_MONTH, status));
    d.day = calendar_->get(UCAL_DATE, status);
    return d;
  }

  // None for a month or day the year or month does not have.
  std::optional<QDate> civil(const Date& d) const {
    // A missing month yields 0 days, so the check below turns away any day in it too.
    const int days = daysIn(d.era, d.year, d.month);
    if (d.day < 1 || d.day > days) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    setMonth(d.era, d.year, d.month);
    calendar_->set(UCAL_DATE, d.day);
    const UDate at = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    const QDate date = QDateTime::fromMSecsSinceEpoch(int64_t(at), Qt::UTC).date();
    // ICU calendars are lenient and roll impossible fields over into a neighbouring date. Reading
    // the result back catches this: year 40 of Heisei would land in 2028, which reads as Reiwa 10,
    // so the answer is none.
    if (!date.isValid() || of(date) != d) return std::nullopt;
    return date;
  }

  int monthsIn(int era, int year) const {
    // The Hebrew count comes from the leap rule, because the last month's index is 12 in common
    // and leap years alike and would give 13 for both.
    if (hebrew_) return hebrewLeap(year) ? 13 : 12;
    UErrorCode status = U_ZERO_ERROR;
    setMonth(era, year, 1);
    const int months = calendar_->getActualMaximum(UCAL_MONTH, status) + 1;
    return U_SUCCESS(status) ? months : 12;
  }
  // 0 for a month the year does not have.
  int daysIn(int era, int year, int month) const {
    // Checked before setMonth(), since a lenient calendar given month 14 would answer for a month
    // of the next year.
    if (month < 1 || month > monthsIn(era, year)) return 0;
    UErrorCode status = U_ZERO_ERROR;
    setMonth(era, year, month);
    const int days = calendar_->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
  }
  // The largest count in any year, not in a given one. Typing uses it and mostDays() to decide
  // whether a digit can fit before the year or month is settled.
  int mostMonths() const { return hebrew_ ? 13 : calendar_->getMaximum(UCAL_MONTH) + 1; }
  int mostDays() const { return calendar_->getMaximum(UCAL_DATE); }

  // `civil` written with an ICU pattern ("MMM") or the best pattern for a
  // skeleton ("yMMMM"), in the locale and its calendar.
  QString pattern(QDate civil, const char16_t* pattern) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), locale_, status);
    if (U_FAILURE(status)) return {};
    // A new formatter works in the system's default zone. At UTC+13, noon UTC is already 01:00 of
    // the next day, and the text would name the wrong date.
    format.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    format.format(noonOf(civil), out);
    return toQString(out);
  }
  // The pattern generator is built on the first call and kept for later ones. An ICU failure gives
  // an empty string, so callers show a blank and not an error.
  QString skeleton(QDate civil, const char16_t* skeleton) const {
    UErrorCode status = U_ZERO_ERROR;
    if (!generator_)
      generator_.reset(icu::DateTimePatternGenerator::createInstance(locale_, status));
    if (U_FAILURE(status) || !generator_) return {};
    icu::UnicodeString best = generator_->getBestPattern(skeleton, status);
    if (U_FAILURE(status)) return {};
    // pattern() takes a bare pointer and reads up to the null, hence the terminated buffer; `best`
    // outlives the call.
    return pattern(civil, reinterpret_cast<const char16_t*>(best.getTerminatedBuffer()));
  }
  QString monthName(const Date& d, bool abbreviated) const {
    // Formats the first of the month and not the day in `d`, because that day may not exist there,
    // as with 31 in a month of 30. A month the year lacks has an empty name.
    const auto first = civil({d.era, d.year, d.month, 1});
    if (!first) return {};
    return pattern(*first, abbreviated ? u"MMM" : u"MMMM");
  }

  // Qt's numbering of weekdays (Monday 1 … Sunday 7).
  int firstDayOfWeek() const {
    // ICU counts Sunday as 1 and Monday as 2, so Monday becomes 1, Saturday 6, and Sunday has to
    // be mapped to 7 by hand.
    UErrorCode status = U_ZERO_ERROR;
    const int icu = calendar_->getFirstDayOfWeek(status);
    return icu == UCAL_SUNDAY ? 7 : icu - 1;
  }
  bool weekend(int dayOfWeek) const {
    UErrorCode status = U_ZERO_ERROR;
    const auto icu = UCalendarDaysOfWeek(dayOfWeek == 7 ? UCAL_SUNDAY : dayOfWeek + 1);
    // Anything but a full weekday counts, so a day on which the weekend only begins or ends is a
    // weekend day here.
    return calendar_->getDayOfWeekType(icu, status) != UCAL_WEEKDAY;
  }

 private:
  // Seven years in each cycle of 19 are leap years. For 5784, 7 * 5784 + 1 leaves 0 and the year
  // is leap; for 5785 the remainder is 7 and it is not. The extra + 19 keeps the remainder
  // positive for negative years.
  static bool hebrewLeap(int year) { return ((7 * year + 1) % 19 + 19) % 19 < 7; }
  // ICU numbers the Hebrew months as in a leap year; a common year skips
  // Adar I (index 5).
  int ordinal(int year, int index) const {
    // In a common year index 4 is month 5 and index 6 is month 6, so the numbers run on without a
    // hole; in a leap year index 6 is month 7. index() is the exact inverse, and the two must
    // change together.
    return hebrew_ && !hebrewLeap(year) && index >= 6 ? index : index + 1;
  }
  int index(int year, int month) const {
    return hebrew_ && !hebrewLeap(year) && month >= 6 ? month : month - 1;
  }
  // Places calendar_ on the first of a month at noon. clear() comes first, as fields left by an
  // earlier setTime() could otherwise compete with the new ones; day 1 exists in every month, so
  // the maximum asked for afterwards belongs to this month and not to one rolled into.
  void setMonth(int era, int year, int month) const {
    calendar_->clear();
    calendar_->set(UCAL_ERA, era);
    calendar_->set(UCAL_YEAR, year);
    calendar_->set(UCAL_MONTH, index(year, month));
    calendar_->set(UCAL_DATE, 1);
    calendar_->set(UCAL_HOUR_OF_DAY, 12);
  }

  icu::Locale locale_;
  // Used on the main thread only, as the field is.
  std::unique_ptr<icu::Calendar> calendar_;
  // Mutable because skeleton() is const and fills it on first use.
  mutable std::unique_ptr<icu::DateTimePatternGenerator> generator_;
  std::string type_;
  bool hebrew_ = false;
  bool own_ = true;
};

// One piece of the format: a section, or text shown between them.
struct PublishTimeEdit::Part {
  enum Kind {
    literal,
    year,
    month,
    monthName,
    day,
    weekday,
    hour12,
    hour24,
    minute,
    second,
    msec,
    amPm
  };
  Kind kind = literal;
  // The number of letters in the format, which sets zero padding and short or long names. Years
  // are reduced to 2 or 4 and milliseconds to 3 while parsing.
  int width = 1;
  QString text;
  bool upper = true;

  // The weekday follows from the date, and seconds and milliseconds are written as zeros, so none
  // of them can be entered or stepped.
  bool editable() const {
    return kind != literal && kind != weekday && kind != second && kind != msec;
  }
  // Typing asks this of the current section, which is editable, so in effect it parts the sections
  // that take digits from the month name and am/pm, which take letters.
  bool numeric() const { return kind != monthName && kind != amPm && kind != literal; }
  Section section() const {
    switch (kind) {
      case year:
        return QDateTimeEdit::YearSection;
      case month:
      case monthName:
        return QDateTimeEdit::MonthSection;
      case day:
        return QDateTimeEdit::DaySection;
      case hour12:
      case hour24:
        return QDateTimeEdit::HourSection;
      case minute:
        return QDateTimeEdit::MinuteSection;
      case amPm:
        return QDateTimeEdit::AmPmSection;
      default:
        return QDateTimeEdit::NoSection;
    }
  }
};

// What the text shows: the date in the field's calendar, hour and minute.
struct PublishTimeEdit::Shown {
  // Held apart from the field's value so that it can name a date that does not exist. Someone
  // changing 31 January to 28 February may type the month first, and 31 February has to stand
  // until the day follows.
  DateFields::Date date;
  int hour = 0, minute = 0;
};

// ---- The popup ----

PublishTimePicker::PublishTimePicker(std::shared_ptr<const DateFields> fields, QWidget* parent)
    : QFrame(parent, Qt::Popup), fields_(std::move(fields)) {
  setAccessibleName(QStringLiteral("Calendar"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  auto* header = new QHBoxLayout();
  auto* previous = new QToolButton(this);
  previous->setObjectName(QStringLiteral("picker-previous"));
  // The arrow is chosen from the layout direction at construction: in a right-to-left layout the
  // previous month lies to the right.
  previous->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
  previous->setAccessibleName(QStringLiteral("Previous month"));
  auto* next = new QToolButton(this);
  next->setObjectName(QStringLiteral("picker-next"));
  next->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::LeftArrow : Qt::RightArrow);
  next->setAccessibleName(QStringLiteral("Next month"));
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  header->addWidget(previous);
  header->addWidget(title_, 1);
  header->addWidget(next);
  column->addLayout(header);
  connect(previous, &QToolButton::clicked, this, &PublishTimePicker::showPreviousMonth);
  connect(next, &QToolButton::clicked, this, &PublishTimePicker::showNextMonth);

  auto* grid = new QGridLayout();
  grid->setSpacing(2);
  for (int c = 0; c < 7; ++c) {
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, c);
    weekdays_.push_back(label);
  }
  // Six rows of seven hold any month: with 6 blank cells ahead of it, a month of 31 days needs 37.
  for (int i = 0; i < 42; ++i) {
    auto* day = new QToolButton(this);
    day->setCheckable(true);
    day->setAutoRaise(true);
    day->setMinimumWidth(day->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    grid->addWidget(day, 1 + i / 7, i % 7);
    // The cells are reused from month to month, so a click reads the date from the button's
    // property at that moment and does not capture one. The popup only reports the day; the owner
    // hides it and decides what time results.
    connect(day, &QToolButton::clicked, this, [this, day] {
      const QDate date = day->property("date").toDate();
      if (date.isValid() && date >= minimum_) Q_EMIT picked(date);
    });
    days_.push_back(day);
  }
  column->addLayout(grid);
}

// Only moves the highlight. The page stays where it is until showMonthOf() turns it.
void PublishTimePicker::setSelectedDate(QDate date) {
  selected_ = date;
  rebuild();
}

void PublishTimePicker::setMinimumDate(QDate date) {
  minimum_ = date;
  rebuild();
}

void PublishTimePicker::showMonthOf(QDate date) {
  // Finds the first of the month in the locale's calendar, which can fall in the middle of a
  // Gregorian month. The other paging methods end here too, so shownFirst_ has this single writer.
  DateFields::Date d = fields_->of(date);
  d.day = 1;
  shownFirst_ = fields_->civil(d).value_or(date);
  rebuild();
}

void PublishTimePicker::showNextMonth() {
  // The day after the month's last.
  const DateFields::Date d = fields_->of(shownFirst_);
  // With shownFirst_ on 1 March, adding March's 31 days gives 1 April.
  showMonthOf(shownFirst_.addDays(fields_->daysIn(d.era, d.year, d.month)));
}

void PublishTimePicker::showPreviousMonth() {
  // The day before the first is the last of the previous month, and showMonthOf() goes back to the
  // first of that one.
  showMonthOf(shownFirst_.addDays(-1));
}

QString PublishTimePicker::title() const {
  return title_->text();
}

// Gives null for a valid date that is not on the page shown. The pointer is good for that date
// only until the next rebuild, when the same button may stand for another day.
QToolButton* PublishTimePicker::dayButton(QDate date) const {
  for (QToolButton* day : days_)
    if (day->property("date").toDate() == date) return day;
  return nullptr;
}

std::vector<QDate> PublishTimePicker::daysShown() const {
  std::vector<QDate> out;
  for (QToolButton* day : days_) {
    const QDate date = day->property("date").toDate();
    if (date.isValid()) out.push_back(date);
  }
  return out;
}

void PublishTimePicker::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QFrame::keyPressEvent(event);
}

bool PublishTimePicker::isWeekend(int dayOfWeek) const {
  return fields_->weekend(dayOfWeek);
}

void PublishTimePicker::rebuild() {
  // Until showMonthOf() has chosen a month there is nothing to draw, so a selection or minimum set
  // earlier is simply kept for the first real rebuild.
  if (!shownFirst_.isValid()) return;
  title_->setText(fields_->skeleton(shownFirst_, u"yMMMM"));
  const int first = fields_->firstDayOfWeek();
  for (int c = 0; c < 7; ++c) {
    // Weekday numbers wrap after 7. For a week starting on Sunday, first is 7: column 0 gives (7 -
    // 1 + 0) % 7 + 1 = 7, and column 1 gives 1, Monday.
    const int dayOfWeek = (first - 1 + c) % 7 + 1;
    // A date on that weekday names it.
    const QDate sample = shownFirst_.addDays((dayOfWeek - shownFirst_.dayOfWeek() + 7) % 7);
    weekdays_[c]->setText(fields_->pattern(sample, u"EEEEEE"));
    QPalette palette = weekdays_[c]->palette();
    if (fields_->weekend(dayOfWeek)) palette.setColor(QPalette::WindowText, Qt::red);
    weekdays_[c]->setPalette(palette);
  }
  const DateFields::Date month = fields_->of(shownFirst_);
  const int days = fields_->daysIn(month.era, month.year, month.month);
  // Blank cells before the first. A month that starts on a Wednesday (3) in a week that starts on
  // Sunday (7) gets (3 - 7 + 7) % 7 = 3.
  const int lead = (shownFirst_.dayOfWeek() - first + 7) % 7;
  const QLocale locale;
  // The digits are shifted as single UTF-16 units, so a script whose zero needs two units falls
  // back to ASCII digits.
  const QChar zero = locale.zeroDigit().size() == 1 ? locale.zeroDigit()[0] : QChar(u'0');
  for (int i = 0; i < int(days_.size()); ++i) {
    QToolButton* button = days_[i];
    const int n = i - lead + 1;
    if (n < 1 || n > days) {
      // Clearing the date keeps blank cells out of daysShown() and makes the click handler ignore
      // them.
      button->setProperty("date", QVariant());
      button->setText(QString());
      button->setAccessibleName(QString());
      button->setChecked(false);
      button->setEnabled(false);
      continue;
    }
    const QDate date = shownFirst_.addDays(n - 1);
    QString number = QString::number(n);
    for (QChar& c : number) c = QChar(zero.unicode() + (c.unicode() - u'0'));
    button->setProperty("date", date);
    button->setText(number);
    button->setAccessibleName(fields_->skeleton(date, u"yMMMMEEEEd"));
    // Set on every rebuild, because a click toggles a checkable button by itself and the old mark
    // would otherwise stay on a reused cell.
    button->setChecked(date == selected_);
    // Days before the first that can be picked look unavailable.
    button->setEnabled(!minimum_.isValid() || date >= minimum_);
    const bool weekend = fields_->weekend(date.dayOfWeek());
    button->setProperty("weekend", weekend);
    QPalette palette = button->palette();
    // Weekday colours are taken from the application palette, since the button's own may still be
    // red from the month shown before. Only the active and inactive groups are set; the disabled
    // group keeps its colour, so a weekend day before the minimum still looks unavailable.
    palette.setColor(QPalette::Active, QPalette::ButtonText,
                     weekend
                         ? QColor(Qt::red)
                         : QApplication::palette().color(QPalette::Active, QPalette::ButtonText));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText,
                     palette.color(QPalette::Active, QPalette::ButtonText));
    button->setPalette(palette);
  }
}

// ---- The field ----

PublishTimeEdit::PublishTimeEdit(QWidget* parent) : PublishTimeEdit(std::string(), parent) {}

// value_ carries the wall clock of zone_ but is labelled UTC, so that adding hours or days never
// meets the system zone's clock changes. All QDateTime values in this class follow that rule, and
// only wallOf() and the zone's moment() cross to real instants. fields_ reads dateLocale_, which
// therefore has to be declared before it.
PublishTimeEdit::PublishTimeEdit(const std::string& dateLocale, QWidget* parent)
    : QAbstractSpinBox(parent),
      dateLocale_(dateLocale.empty() ? userDateLocale() : dateLocale),
      fields_(std::make_shared<DateFields>(dateLocale_)),
      zone_(CalendarContext::current()),
      value_(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC),
      shown_(std::make_unique<Shown>()) {
  init();
}

// Defined here and not inline because Part and Shown are complete types only in this source.
PublishTimeEdit::~PublishTimeEdit() = default;

void PublishTimeEdit::init() {
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  QString format = withoutSeconds(locale().dateTimeFormat(QLocale::ShortFormat));
  if (!fields_->gregorian() || !fields_->ownCalendar()) format = withFullYear(format);
  connect(lineEdit(), &QLineEdit::cursorPositionChanged, this,
          [this](int from, int to) { editorCursorMoved(from, to); });
  // A click where the cursor already was moves nothing, yet starts the
  // section anew as well.
  lineEdit()->installEventFilter(this);
  // The format has to come first, since setValue() renders through the parts it creates. The value
  // is set without a signal, as nothing has changed for a listener yet.
  setDisplayFormat(format);
  setValue(value_, false);
}

// Seconds are dropped, so the result is on a whole minute. If the zone cannot give a wall clock,
// the UTC reading is shown instead.
QDateTime PublishTimeEdit::wallOf(Timestamp t) const {
  const auto wall = zone_->wallClock(t);
  if (!wall) return QDateTime::fromMSecsSinceEpoch(t.ms, Qt::UTC);
  return QDateTime(QDate(wall->year, wall->month, wall->day), QTime(wall->hour, wall->minute),
                   Qt::UTC);
}

namespace {

CalendarContext::WallClock wallFields(const QDateTime& shown) {
  const QDate d = shown.date();
  const QTime t = shown.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute()};
}

}  // namespace

void PublishTimeEdit::setMoment(Timestamp t) {
  // The instant itself is remembered beside the wall clock, because in an hour that occurs twice
  // the wall clock alone cannot tell which of the two was meant; moment() consults it.
  set_ = Timestamp::fromMillis(downToMinute(t.ms));
  setValue(wallOf(*set_));
}

Timestamp PublishTimeEdit::moment() const {
  using Repeated = CalendarContext::Repeated;
  const auto wall = wallFields(value_);
  const auto earlier = zone_->moment(wall, Repeated::earlier);
  // With no instant for this wall clock, the last moment set stands in, or the bound if none was
  // set.
  if (!earlier) return set_.value_or(bound_);
  const auto later = zone_->moment(wall, Repeated::later);
  // The later of a repeated time only for the hour the set moment was in, on
  // the later side: a new time there is the earlier, as the calendar's drops.
  if (later && *later != *earlier && set_) {
    const auto setWall = zone_->wallClock(*set_);
    const auto setEarlier = setWall ? zone_->moment(*setWall, Repeated::earlier) : std::nullopt;
    // The set moment was on the later side if its own wall clock also names an earlier instant.
    const bool setIsLater = setEarlier && *setEarlier != *set_;
    // Suppose clocks go back from 2:00 to 1:00 and the second 1:30 was set. Typing 1:45 gives a
    // later instant 15 minutes away, so the second 1:45 is kept. The same edit on another date is
    // far more than three hours away and takes the earlier instant.
    const int64_t apart = later->ms - set_->ms;
    if (setIsLater && apart > -3'600'000 * 3 && apart < 3'600'000 * 3) return *later;
  }
  return *earlier;
}

// Leaves the value as it is, even when it now lies before the bound; the bound takes effect on
// stepping, on picking a day and in the popup.
void PublishTimeEdit::setBound(Timestamp bound) {
  if (bound == bound_) return;
  bound_ = bound;
  boundCalendar();
  // The arrows' enabled state follows the bound.
  update();
}

Timestamp PublishTimeEdit::earliest() const {
  const int64_t down = downToMinute(bound_.ms);
  // Rounds up, because the field holds whole minutes and the one containing the bound has already
  // begun: 10:00:30 gives 10:01, while 10:00:00 stays 10:00.
  return Timestamp::fromMillis(down == bound_.ms ? down : down + kMinute);
}

void PublishTimeEdit::setDateTime(const QDateTime& wall) {
  if (!wall.isValid()) return;
  // The date and time are taken as they read and relabelled UTC; the zone the caller's value
  // carried is not converted.
  setValue(QDateTime(wall.date(), wall.time(), Qt::UTC));
}

void PublishTimeEdit::setDate(QDate date) {
  if (date.isValid()) setValue(QDateTime(date, value_.time(), Qt::UTC));
}

void PublishTimeEdit::setTime(QTime time) {
  if (time.isValid()) setValue(QDateTime(value_.date(), time, Qt::UTC));
}

// Replaces the value and abandons whatever was being typed, including a pending problem. The shown
// fields are refreshed before render(), which reads them, and the signal goes out last so that a
// slot finds the field in its new state. The current section is not touched here.
void PublishTimeEdit::setValue(const QDateTime& wall, bool emitChange) {
  const bool changed = wall != value_;
  value_ = wall;
  shown_->date = fields_->of(wall.date());
  shown_->hour = wall.time().hour();
  shown_->minute = wall.time().minute();
  digits_.clear();
  letters_.clear();
  movedOnByDigit_ = false;
  afterSeparator_ = false;
  problem_.reset();
  render();
  boundCalendar();
  update();
  if (changed && emitChange) Q_EMIT dateTimeChanged(value_);
}

// None while the typed fields name a date that does not exist; callers then keep the last good
// value_.
std::optional<QDateTime> PublishTimeEdit::shownWall() const {
  const auto date = fields_->civil(shown_->date);
  if (!date) return std::nullopt;
  return QDateTime(*date, QTime(shown_->hour, shown_->minute), Qt::UTC);
}

// ---- Format and text ----

void PublishTimeEdit::setDisplayFormat(const QString& format) {
  format_ = format;
  parts_.clear();
  // With an am/pm marker "h" counts to 12, without one it runs to 23; "H" is a 24-hour field
  // either way.
  const bool twelveHour = format.contains(u'a', Qt::CaseInsensitive);
  // Neighbouring pieces of plain text join into one part, so at most one literal lies between two
  // sections.
  auto literal = [this](const QString& text) {
    if (!parts_.empty() && parts_.back().kind == Part::literal) {
      parts_.back().text += text;
    } else {
      Part part;
      part.text = text;
      parts_.push_back(part);
    }
  };
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == u'\'') {
      // Quoted text; '' is a quote.
      qsizetype end = i + 1;
      QString text;
      while (end < format.size()) {
        if (format[end] == u'\'') {
          if (end + 1 < format.size() && format[end + 1] == u'\'') {
            text += u'\'';
            end += 2;
            continue;
          }
          break;
        }
        text += format[end++];
      }
      // An empty pair of quotes stands for one quote character. An unclosed quote takes the rest
      // of the format as text.
      literal(end == i + 1 ? QStringLiteral("'") : text);
      i = end + 1;
      continue;
    }
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    Part part;
    part.width = int(run);
    switch (c.unicode()) {
      case u'd':
        part.kind = run >= 3 ? Part::weekday : Part::day;
        break;
      case u'M':
        part.kind = run >= 3 ? Part::monthName : Part::month;
        break;
      case u'y':
        part.kind = Part::year;
        part.width = run == 2 ? 2 : 4;
        break;
      case u'h':
        part.kind = twelveHour ? Part::hour12 : Part::hour24;
        break;
      case u'H':
        part.kind = Part::hour24;
        break;
      case u'm':
        part.kind = Part::minute;
        break;
      case u's':
        part.kind = Part::second;
        break;
      case u'z':
        part.kind = Part::msec;
        part.width = 3;
        break;
      case u'A':
      case u'a':
        part.kind = Part::amPm;
        part.upper = c == u'A';
        // "AP" and "ap" are one section.
        if (run == 1 && i + 1 < format.size() && format[i + 1].toLower() == u'p') ++run;
        break;
      default:
        // Letters with no meaning here are shown as they stand, as punctuation is.
        literal(QString(run, c));
        i += run;
        continue;
    }
    parts_.push_back(part);
    i += run;
  }
  // editable_ holds indexes into parts_, and current_ is an index into editable_, so reaching the
  // current part takes two steps: parts_[editable_[current_]].
  editable_.clear();
  for (int i = 0; i < int(parts_.size()); ++i)
    if (parts_[i].editable()) editable_.push_back(i);
  // A shorter format must not leave current_ past the end. With no editable section it is 0 and
  // indexes nothing, which is why the code that uses it checks editable_.empty() first.
  current_ = std::clamp(current_, 0, std::max(0, int(editable_.size()) - 1));
  digits_.clear();
  letters_.clear();
  render();
  updateGeometry();
}

// Pads before changing the digits, so the padding is in the locale's script too: 7 at width 2
// becomes "07" and then the local digits. The sign is dropped.
QString PublishTimeEdit::numberText(int value, int width) const {
  QString text = QString::number(std::abs(value)).rightJustified(width, u'0');
  const QString zero = locale().zeroDigit();
  if (zero.size() == 1 && zero[0] != u'0')
    for (QChar& c : text) c = QChar(zero[0].unicode() + (c.unicode() - u'0'));
  return text;
}

QString PublishTimeEdit::partText(const Part& part, const Shown& s) const {
  switch (part.kind) {
    case Part::literal:
      return part.text;
    case Part::year:
      // A year counted in an era of its own (Japanese) is written as it is.
      if (part.width == 2) return numberText(s.date.year % 100, 2);
      return numberText(s.date.year, s.date.year >= 1000 ? 4 : 1);
    case Part::month:
      return numberText(s.date.month, part.width);
    case Part::monthName:
      return fields_->monthName(s.date, part.width == 3);
    case Part::day:
      return numberText(s.date.day, part.width);
    case Part::weekday: {
      // Blank while the date does not exist, since it then falls on no weekday.
      const auto date = fields_->civil(s.date);
      return date ? fields_->pattern(*date, part.width == 3 ? u"EEE" : u"EEEE") : QString();
    }
    case Part::hour12:
      // Hours 0 and 12 are both written 12, and 15 becomes 3.
      return numberText(s.hour % 12 == 0 ? 12 : s.hour % 12, part.width);
    case Part::hour24:
      return numberText(s.hour, part.width);
    case Part::minute:
      return numberText(s.minute, part.width);
    case Part::second:
      return numberText(0, part.width);
    case Part::msec:
      return numberText(0, 3);
    case Part::amPm: {
      const QString text = s.hour < 12 ? locale().amText() : locale().pmText();
      return part.upper ? text.toUpper() : text.toLower();
    }
  }
  return {};
}

// Rebuilds the whole text from the parts and records one span for each, so spans_ has the same
// indexes as parts_. Anything that maps a cursor position to a section depends on these spans
// matching the text last set.
void PublishTimeEdit::render() {
  QString text;
  spans_.clear();
  // -1 matches no part, so every section is written from the shown fields when no digits are
  // waiting.
  const int typing = editable_.empty() || digits_.isEmpty() ? -1 : editable_[current_];
  for (int i = 0; i < int(parts_.size()); ++i) {
    const int start = int(text.size());
    if (i == typing) {
      // The digits as typed, in the locale's script, until the section is left.
      for (const QChar c : digits_) text += numberText(c.digitValue(), 1);
    } else {
      text += partText(parts_[i], *shown_);
    }
    spans_.emplace_back(start, int(text.size()));
  }
  QLineEdit* line = lineEdit();
  // Marks cursor moves made here as the field's own, so that editorCursorMoved() does not take
  // them for a click and restart the section. The old value is put back and not simply cleared,
  // because calls can nest.
  const bool before = std::exchange(rendering_, true);
  {
    const QSignalBlocker quiet(line);
    if (line->text() != text) line->setText(text);
    if (!hasFocus()) {
      // The current section shows as selected only while the field has the
      // focus.
      line->setCursorPosition(0);
    } else if (!editable_.empty()) {
      const auto [start, end] = spans_[editable_[current_]];
      // While typing, the cursor sits after what was entered; otherwise the whole section is
      // selected to show that the next digit replaces it.
      if (!digits_.isEmpty() || !letters_.isEmpty()) {
        line->setCursorPosition(end);
      } else {
        line->setSelection(start, end - start);
      }
    }
  }
  rendering_ = before;
}

PublishTimeEdit::Section PublishTimeEdit::currentSection() const {
  return editable_.empty() ? QDateTimeEdit::NoSection : parts_[editable_[current_]].section();
}

int PublishTimeEdit::sectionCount() const {
  return int(editable_.size());
}

PublishTimeEdit::Section PublishTimeEdit::sectionAt(int index) const {
  if (index < 0 || index >= int(editable_.size())) return QDateTimeEdit::NoSection;
  return parts_[editable_[index]].section();
}

void PublishTimeEdit::setCurrentSection(Section section) {
  for (int i = 0; i < int(editable_.size()); ++i)
    if (parts_[editable_[i]].section() == section) {
      enterSection(i);
      return;
    }
}

void PublishTimeEdit::setSelectedSection(Section section) {
  setCurrentSection(section);
}

// A position between sections belongs to the one before it, and a position before the first
// belongs to the first. Both ends of a span count as inside, so where two sections touch the
// earlier wins.
int PublishTimeEdit::editableAt(int position) const {
  int found = 0;
  for (int i = 0; i < int(editable_.size()); ++i) {
    const auto [start, end] = spans_[editable_[i]];
    if (position >= start && position <= end) return i;
    if (start <= position) found = i;
  }
  return found;
}

// ---- Typing ----

void PublishTimeEdit::enterSection(int index) {
  // Has to run while current_ still names the old section, because the digits are stored into
  // whichever one it names. The date is not judged here: an impossible day may wait while the
  // month is corrected.
  commitTyping();
  current_ = std::clamp(index, 0, std::max(0, int(editable_.size()) - 1));
  digits_.clear();
  letters_.clear();
  render();
}

// Moves the pending digits into the shown fields, and into value_ only if those fields form a real
// date. Otherwise value_ keeps the last date that did, and no signal is sent.
void PublishTimeEdit::commitTyping() {
  letters_.clear();
  if (digits_.isEmpty() || editable_.empty()) return;
  const Part& part = parts_[editable_[current_]];
  const int value = digits_.toInt();
  const int length = int(digits_.size());
  digits_.clear();
  Shown& s = *shown_;
  switch (part.kind) {
    case Part::year:
      if (length <= 2) {
        // The year of those last two digits nearest the one shown before.
        const int century = referenceYear_ / 100;
        // With 2027 shown, typing 99 starts from 2099, 72 years off; 1999 is 28 off and wins over
        // 2199. A tie goes to the later year: 00 typed over 2050 gives 2100, not 2000.
        int best = century * 100 + value;
        for (const int c : {century - 1, century + 1}) {
          const int candidate = c * 100 + value;
          if (std::abs(candidate - referenceYear_) < std::abs(best - referenceYear_) ||
              (std::abs(candidate - referenceYear_) == std::abs(best - referenceYear_) &&
               candidate > best))
            best = candidate;
        }
        s.date.year = best;
      } else {
        s.date.year = value;
      }
      break;
    case Part::month:
      // A lone 0 is accepted as the start of "03"; if the section is left at that point, the old
      // month stays. The day does the same.
      if (value >= 1) s.date.month = value;
      break;
    case Part::day:
      if (value >= 1) s.date.day = value;
      break;
    case Part::hour12:
      // Keeps the half of the day: 4 typed over 15:00 gives 16:00, and 12 gives 12 % 12 + 12 = 12,
      // noon.
      if (value >= 1 && value <= 12) s.hour = value % 12 + (s.hour >= 12 ? 12 : 0);
      break;
    case Part::hour24:
      s.hour = value;
      break;
    case Part::minute:
      s.minute = value;
      break;
    default:
      break;
  }
  const auto wall = shownWall();
  if (wall && *wall != value_) {
    value_ = *wall;
    problem_.reset();
    Q_EMIT dateTimeChanged(value_);
  }
}

// Ends an edit, on Return, on losing the focus and before the popup opens. This is the one place
// where a date that does not exist becomes a problem message; until then it is taken as half
// typed.
void PublishTimeEdit::finishTyping() {
  commitTyping();
  movedOnByDigit_ = false;
  afterSeparator_ = false;
  if (shownWall()) {
    problem_.reset();
    showExistingTime();
  } else {
    const Shown& s = *shown_;
    // daysIn() gives 0 when the month itself is missing from the year, which decides between the
    // two messages.
    const int days = fields_->daysIn(s.date.era, s.date.year, s.date.month);
    if (days == 0) {
      problem_ = QStringLiteral("%1 has no month %2.")
                     .arg(numberText(s.date.year, 1), numberText(s.date.month, 1));
    } else {
      const auto first = fields_->civil({s.date.era, s.date.year, s.date.month, 1});
      const QString month = first ? fields_->skeleton(*first, u"yMMMM") : QString();
      problem_ = QStringLiteral("Day %1 of %2 does not exist: that month has %3 days.")
                     .arg(numberText(s.date.day, 1), month, numberText(days, 1));
    }
  }
  render();
}

void PublishTimeEdit::showExistingTime() {
  // Going to an instant and back changes a wall clock that the zone skips, so a difference means
  // the typed time never occurs and the one it resolves to is shown instead.
  const QDateTime shown = wallOf(moment());
  if (shown != value_) {
    const int section = current_;
    setValue(shown);
    current_ = section;
    render();
  }
}

// Text the user selected by hand decides where typing starts: the first section the selection
// touches. After Select All that is the first section, so pasted text replaces the value from its
// beginning.
void PublishTimeEdit::startAtSelection() {
  QLineEdit* line = lineEdit();
  if (!line->hasSelectedText() || editable_.empty()) return;
  const int start = line->selectionStart();
  const int end = start + int(line->selectedText().size());
  const auto [from, to] = spans_[editable_[current_]];
  if (start == from && end == to) return;
  for (int i = 0; i < int(editable_.size()); ++i) {
    const auto [s, e] = spans_[editable_[i]];
    if (e > start && s < end) {
      enterSection(i);
      movedOnByDigit_ = false;
      afterSeparator_ = false;
      return;
    }
  }
}

void PublishTimeEdit::typeText(const QString& text) {
  // Pasted and input-method text takes the same path as keys. For "3/14/27" in a month/day/year
  // field, 3 fills the month, since 30 would be too large, and moves on; the slash is absorbed, 14
  // fills the day, the next slash is absorbed, and 27 completes the year.
  for (const QChar c : text) typeChar(c);
}

void PublishTimeEdit::typeChar(QChar c) {
  if (editable_.empty()) return;
  startAtSelection();
  if (c.isDigit()) {
    typeDigit(c.digitValue());
  } else if (c.isLetter()) {
    typeLetter(c);
  } else if (c.isPrint()) {
    typeSeparator();
  }
}

void PublishTimeEdit::typeDigit(int digit) {
  afterSeparator_ = false;
  movedOnByDigit_ = false;
  letters_.clear();
  const Part& part = parts_[editable_[current_]];
  if (!part.numeric()) return;
  // Fixed at the first digit, so the year the two digits are measured against is the one shown
  // before typing began.
  if (part.kind == Part::year && digits_.isEmpty()) referenceYear_ = shown_->date.year;
  const QString typed = digits_ + QChar(u'0' + digit);
  const int value = typed.toInt();
  bool full = false;
  if (part.kind == Part::year) {
    if (typed.size() > 4) return;
    // Two digits that could open a year near the one shown wait for two more.
    const int century = referenceYear_ / 100;
    // With 2027 shown, 19, 20 and 21 wait, so that 2028 can be typed in full, while 27 is complete
    // at once.
    const bool opensYear = value >= century - 1 && value <= century + 1;
    full = typed.size() == 4 || (typed.size() == 2 && !opensYear);
  } else {
    int most = 59, least = 0;
    switch (part.kind) {
      case Part::month:
        most = fields_->mostMonths(), least = 1;
        break;
      case Part::day:
        most = fields_->mostDays(), least = 1;
        break;
      case Part::hour12:
        most = 12, least = 1;
        break;
      case Part::hour24:
        most = 23;
        break;
      default:
        break;
    }
    // A digit that does not fit is not taken: it lands in no other section.
    if (typed.size() > 2 || value > most) return;
    if (typed.size() == 2 && value < least) return;
    // A section is full when no further digit could fit: 3 as an hour is, because 30 exceeds 23,
    // but 2 waits for a possible 20 to 23.
    full = typed.size() == 2 || value * 10 > most;
  }
  digits_ = typed;
  if (!full) {
    render();
    return;
  }
  commitTyping();
  if (current_ + 1 < int(editable_.size())) {
    // Set after the move, so that a separator typed next counts as the one already passed and does
    // not skip a section.
    enterSection(current_ + 1);
    movedOnByDigit_ = true;
  } else {
    render();
  }
}

void PublishTimeEdit::typeLetter(QChar letter) {
  afterSeparator_ = false;
  movedOnByDigit_ = false;
  const Part& part = parts_[editable_[current_]];
  // The texts a letter may begin, each with the value it names.
  std::vector<std::pair<QString, int>> texts;
  if (part.kind == Part::amPm) {
    // The English texts are accepted beside the locale's own, so "p" works even where the locale
    // writes something else.
    texts = {{locale().amText(), 0},
             {locale().pmText(), 1},
             {QStringLiteral("am"), 0},
             {QStringLiteral("pm"), 1}};
  } else if (part.kind == Part::monthName) {
    const int months = fields_->monthsIn(shown_->date.era, shown_->date.year);
    for (int m = 1; m <= months; ++m) {
      DateFields::Date d = shown_->date;
      d.month = m;
      texts.emplace_back(fields_->monthName(d, true), m);
      texts.emplace_back(fields_->monthName(d, false), m);
    }
  } else {
    return;
  }
  // Collects the distinct values whose text begins with the letters, ignoring case. A month's
  // short and long names share a value, so matching both counts once.
  auto named = [&](const QString& typed) {
    std::vector<int> values;
    const QString folded = typed.toCaseFolded();
    for (const auto& [text, value] : texts)
      if (text.toCaseFolded().startsWith(folded) &&
          std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
    return values;
  };
  // In English "j" fits January, June and July, "ju" still fits two, and "jul" leaves July. "f"
  // settles February at once, and the "eb" that follows goes on matching it.
  std::vector<int> values = named(letters_ + letter);
  if (!values.empty()) {
    letters_ += letter;
  } else {
    // A letter that goes on no text starts anew; one that begins none is
    // not taken.
    values = named(QString(letter));
    if (values.empty()) return;
    letters_ = QString(letter);
  }
  // Letters that still begin texts of both values wait for the next.
  if (values.size() == 1) {
    Shown& s = *shown_;
    if (part.kind == Part::amPm) {
      // Only the half of the day changes: 15 with am becomes 15 % 12 = 3, and with pm it stays 15.
      s.hour = s.hour % 12 + (values.front() == 1 ? 12 : 0);
    } else {
      s.date.month = values.front();
    }
    // Letters take effect here and not in commitTyping(), which stores only digits. After a month
    // change the old day may not exist, and then value_ waits for it to be corrected.
    const auto wall = shownWall();
    if (wall && *wall != value_) {
      value_ = *wall;
      problem_.reset();
      Q_EMIT dateTimeChanged(value_);
    }
  }
  render();
}

void PublishTimeEdit::typeSeparator() {
  // A run of separators (", ", a mark and a slash) is one.
  if (std::exchange(afterSeparator_, true)) return;
  // The section just filled up and the typing moved on already: this is the
  // separator it passed, as in "3/14/27".
  if (std::exchange(movedOnByDigit_, false)) return;
  // A separator also completes a short entry: "1/" stores January and enters the next section,
  // although 1 alone was waiting for 10 to 12.
  if (current_ + 1 < int(editable_.size())) {
    enterSection(current_ + 1);
  } else {
    commitTyping();
    render();
  }
}

void PublishTimeEdit::editorCursorMoved(int, int to) {
  if (rendering_ || editable_.empty() || lineEdit()->hasSelectedText()) return;
  // A click (or the cursor moved by hand) starts that section anew.
  const int index = editableAt(to);
  movedOnByDigit_ = false;
  afterSeparator_ = false;
  // Nothing has been typed here, so there is nothing to start anew, and the cursor may rest inside
  // the section.
  if (index == current_ && digits_.isEmpty() && letters_.isEmpty()) return;
  const int position = to;
  enterSection(index);
  const bool before = std::exchange(rendering_, true);
  {
    const QSignalBlocker quiet(lineEdit());
    // enterSection() renders and may select the whole section, so the cursor is put back where the
    // click placed it, limited to the new text, which can be shorter.
    lineEdit()->setCursorPosition(std::min(position, int(lineEdit()->text().size())));
  }
  rendering_ = before;
}

bool PublishTimeEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease)
    editorCursorMoved(lineEdit()->cursorPosition(), lineEdit()->cursorPosition());
  return QAbstractSpinBox::eventFilter(watched, event);
}

QValidator::State PublishTimeEdit::validate(QString&, int&) const {
  // Refuses every text, so the line edit's own editing cannot change what is shown. render() uses
  // setText(), which a validator does not hold back.
  return QValidator::Invalid;
}

void PublishTimeEdit::keyPressEvent(QKeyEvent* event) {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
      // A modifier pressed on its own types nothing.
      event->accept();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        showCalendar();
        return;
      }
      [[fallthrough]];
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // The base class asks stepEnabled() before it calls stepBy(), and that answer is based on
      // value_, so pending digits have to be stored first.
      commitTyping();
      QAbstractSpinBox::keyPressEvent(event);
      return;
    case Qt::Key_F4:
      showCalendar();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Ends the typing; the window's default button takes the key too.
      finishTyping();
      // Left unaccepted so that the key goes on to the parent; the typed text is already in value_
      // by then, and a default button acts on the finished time.
      event->ignore();
      Q_EMIT editingFinished();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // True for Right in a left-to-right layout and for Left in a right-to-left one: both go to
      // the next section.
      if ((event->key() == Qt::Key_Right) != rtl) {
        if (current_ + 1 < int(editable_.size())) enterSection(current_ + 1);
      } else if (current_ > 0) {
        enterSection(current_ - 1);
      }
      movedOnByDigit_ = afterSeparator_ = false;
      event->accept();
      return;
    case Qt::Key_Home:
      enterSection(0);
      event->accept();
      return;
    case Qt::Key_End:
      enterSection(int(editable_.size()) - 1);
      event->accept();
      return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      // Takes back the last digit typed; the digits typed next replace the
      // section either way.
      startAtSelection();
      if (!digits_.isEmpty()) {
        // Once the last pending digit is gone, the section shows its earlier value again, because
        // the shown fields are not touched until the digits are stored.
        digits_.chop(1);
      } else {
        letters_.clear();
      }
      movedOnByDigit_ = afterSeparator_ = false;
      render();
      event->accept();
      return;
    case Qt::Key_Escape:
      event->ignore();
      return;
    default:
      break;
  }
  if (event->matches(QKeySequence::Paste)) {
    typeText(QApplication::clipboard()->text());
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    lineEdit()->copy();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    lineEdit()->selectAll();
    event->accept();
    return;
  }
  const QString text = event->text();
  // Shortcuts with Ctrl, Alt or Meta can carry text as well, and that must not be typed into the
  // field.
  const bool plain =
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (plain && !text.isEmpty() && text[0].isPrint()) {
    typeText(text);
    event->accept();
    return;
  }
  event->ignore();
}

void PublishTimeEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Only finished text counts; text still being composed is not shown in the field.
  typeText(event->commitString());
  event->accept();
}

void PublishTimeEdit::focusInEvent(QFocusEvent* event) {
  // The base class may move the cursor or select on focus, which must not look like a click that
  // starts a section anew.
  const bool before = std::exchange(rendering_, true);
  QAbstractSpinBox::focusInEvent(event);
  rendering_ = before;
  // Tab enters at the first section and Shift+Tab at the last, so either way the keyboard passes
  // all of them. Any other reason keeps the section the user was in.
  if (event->reason() == Qt::TabFocusReason) {
    enterSection(0);
  } else if (event->reason() == Qt::BacktabFocusReason) {
    enterSection(int(editable_.size()) - 1);
  } else {
    render();
  }
}

void PublishTimeEdit::focusOutEvent(QFocusEvent* event) {
  // Comes before the base class, which emits editingFinished(), so that listeners read the
  // completed value.
  finishTyping();
  const bool before = std::exchange(rendering_, true);
  QAbstractSpinBox::focusOutEvent(event);
  rendering_ = before;
}

bool PublishTimeEdit::focusNextPrevChild(bool next) {
  // Tab goes through the sections, then on to the next control.
  if (next && current_ + 1 < int(editable_.size())) {
    enterSection(current_ + 1);
    movedOnByDigit_ = afterSeparator_ = false;
    return true;
  }
  if (!next && current_ > 0) {
    enterSection(current_ - 1);
    movedOnByDigit_ = afterSeparator_ = false;
    return true;
  }
  return QAbstractSpinBox::focusNextPrevChild(next);
}

// ---- Steps ----

void PublishTimeEdit::stepBy(int steps) {
  // Stepping works on a local date and wall clock that are moved, taken past skipped times, held
  // to the earliest time and only then stored, so listeners hear of the final value alone.
  commitTyping();
  if (editable_.empty() || steps == 0) return;
  using Kind = Part::Kind;
  const Kind kind = parts_[editable_[current_]].kind;
  const int direction = steps < 0 ? -1 : 1;
  auto momentOf = [this](const QDateTime& wall) {
    return zone_->moment(wallFields(wall)).value_or(bound_);
  };
  // From the fields shown, a day its month does not have moved to the last.
  DateFields::Date d = shown_->date;
  // Lets 31 January step to the last day of February. The month is limited before the day, whose
  // maximum depends on it.
  auto clampDay = [&] {
    d.month = std::clamp(d.month, 1, fields_->monthsIn(d.era, d.year));
    d.day = std::clamp(d.day, 1, std::max(1, fields_->daysIn(d.era, d.year, d.month)));
  };
  clampDay();
  const QTime time(shown_->hour, shown_->minute);
  QDateTime wall(fields_->civil(d).value_or(value_.date()), time, Qt::UTC);
  auto step = [&](int n) {
    switch (kind) {
      case Kind::year:
        d.year += n;
        clampDay();
        wall.setDate(fields_->civil(d).value_or(wall.date()));
        break;
      case Kind::month:
      case Kind::monthName:
        // Months go one at a time, because the number in a year can change from year to year:
        // after month 12 comes month 13 in a Hebrew leap year and month 1 otherwise.
        for (int i = 0; i < std::abs(n); ++i) {
          d.month += direction;
          if (d.month > fields_->monthsIn(d.era, d.year)) {
            ++d.year, d.month = 1;
          } else if (d.month < 1) {
            --d.year, d.month = fields_->monthsIn(d.era, d.year);
          }
        }
        clampDay();
        wall.setDate(fields_->civil(d).value_or(wall.date()));
        break;
      case Kind::day:
        wall = wall.addDays(n);
        break;
      case Kind::hour12:
      case Kind::hour24:
        wall = wall.addSecs(3600LL * n);
        break;
      case Kind::minute:
        wall = wall.addSecs(60LL * n);
        break;
      case Kind::amPm:
        // The other half of the same day.
        if (n % 2 != 0) wall = wall.addSecs(wall.time().hour() < 12 ? 12 * 3600 : -12 * 3600);
        break;
      default:
        break;
    }
    // Keeps the calendar fields in line with the wall clock, since an hour step may cross midnight
    // and this step may be repeated below.
    d = fields_->of(wall.date());
  };
  step(steps);
  // A step of the hour or minute into a time the zone skips goes on over the
  // gap (none is longer than a day of minutes); a step of the date lands on
  // the first time after it.
  if (kind == Kind::hour12 || kind == Kind::hour24 || kind == Kind::minute || kind == Kind::amPm) {
    // A wall clock that does not survive the trip to an instant and back is one the zone skips.
    // Where clocks jump from 2:00 to 3:00, one hour up from 1:30 gives 2:30, which fails, and the
    // loop goes on to 3:30.
    for (int i = 0; i < 24 * 60 && wallOf(momentOf(wall)) != wall; ++i) step(direction);
  } else {
    wall = wallOf(momentOf(wall));
  }
  if (momentOf(wall) < earliest()) wall = wallOf(earliest());
  // A slot on dateTimeChanged could move to another section, so the one being stepped is restored
  // and drawn again.
  const int section = current_;
  setValue(wall);
  current_ = section;
  render();
}

QAbstractSpinBox::StepEnabled PublishTimeEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  StepEnabled enabled = StepUpEnabled;
  // Stepping down ends at the earliest minute, whichever section is current; stepping up has no
  // limit.
  if (moment() > earliest()) enabled |= StepDownEnabled;
  return enabled;
}

// ---- Look ----

namespace {

// One description serves painting, the arrow's click area, the editor's place and the size hint.
// If they differed, clicks or text would no longer match the button drawn.
void comboOption(const QWidget* widget, QStyleOptionComboBox* option) {
  option->initFrom(widget);
  option->editable = true;
  option->frame = true;
  option->subControls =
      QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField | QStyle::SC_ComboBoxArrow;
}

}  // namespace

QRect PublishTimeEdit::arrowRect() const {
  QStyleOptionComboBox option;
  comboOption(this, &option);
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
}

void PublishTimeEdit::placeEditor() {
  QStyleOptionComboBox option;
  comboOption(this, &option);
  lineEdit()->setGeometry(
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this));
}

void PublishTimeEdit::paintEvent(QPaintEvent*) {
  // A field with the calendar's drop-down button, as a date field with a popup.
  QStyleOptionComboBox option;
  comboOption(this, &option);
  QPainter painter(this);
  style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
}

void PublishTimeEdit::resizeEvent(QResizeEvent* event) {
  // The base class places the editor as in a spin box, so it is put back into the combo box's
  // field afterwards; the same holds for changeEvent().
  QAbstractSpinBox::resizeEvent(event);
  placeEditor();
}

void PublishTimeEdit::changeEvent(QEvent* event) {
  QAbstractSpinBox::changeEvent(event);
  placeEditor();
  // Digits and the am/pm texts come from the widget's locale at render time. The format itself
  // stays the one already set.
  if (event->type() == QEvent::LocaleChange) render();
}

void PublishTimeEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && arrowRect().contains(event->position().toPoint())) {
    showCalendar();
  }
  // Every press is accepted and none reaches the base class.
  event->accept();
}

QSize PublishTimeEdit::sizeHint() const {
  // A date field's own measure: the text of its last day and minute beside
  // spin arrows, its height a spin box's.
  const QFontMetrics metrics(font());
  auto written = [this](const Shown& shown) {
    QString text;
    for (const Part& part : parts_) text += partText(part, shown);
    return text;
  };
  const Shown last{fields_->of(QDate(9999, 12, 31)), 23, 59};
  QStyleOptionSpinBox spin;
  initStyleOption(&spin);
  spin.buttonSymbols = UpDownArrows;
  spin.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  QSize hint = style()->sizeFromContents(
      QStyle::CT_SpinBox, &spin,
      QSize(metrics.horizontalAdvance(written(last) + u' ') + 2, lineEdit()->sizeHint().height()),
      this);
  // Wide enough for the widest day and hour of the locale's digits and month
  // names beside the calendar's button, with the line edit's own margins.
  int widest = metrics.horizontalAdvance(text());
  DateFields::Date d = fields_->of(QDate(2028, 12, 28));
  // Tries every month, as the widest name is not known ahead, with a two-digit hour in each half
  // of the day so that both am/pm texts are measured.
  for (int month = 1; month <= fields_->mostMonths(); ++month) {
    d.month = month;
    d.day = 28;
    for (const int hour : {10, 22})
      widest = std::max(widest, metrics.horizontalAdvance(written(Shown{d, hour, 58})));
  }
  QStyleOptionComboBox option;
  comboOption(this, &option);
  option.rect = QRect(QPoint(0, 0), hint);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // What the style takes for the frame and the button, found by laying out a combo box of the
  // hinted size.
  const int around = hint.width() - field.width();
  const int margins = 2 * metrics.horizontalAdvance(u' ') + 4;
  hint.setWidth(std::max(hint.width(), widest + margins + around));
  return hint;
}

QSize PublishTimeEdit::minimumSizeHint() const {
  return sizeHint();
}

// ---- The calendar ----

PublishTimePicker* PublishTimeEdit::calendarWidget() {
  // Made on first use and then kept. As a child of the field it is deleted with it, and it shares
  // fields_, so both always work in the same calendar.
  if (!picker_) {
    picker_ = new PublishTimePicker(fields_, this);
    connect(picker_, &PublishTimePicker::picked, this, [this](QDate date) {
      picker_->hide();
      // A day before the bound's time becomes the earliest; one in a gap the
      // first time after it.
      QDateTime wall(date, value_.time(), Qt::UTC);
      const Timestamp at = zone_->moment(wallFields(wall)).value_or(earliest());
      // With a bound of 15:20 today and 09:00 shown, picking today gives 15:20, while picking
      // tomorrow keeps 09:00.
      wall = at < earliest() ? wallOf(earliest()) : wallOf(at);
      const int section = current_;
      setValue(wall);
      current_ = section;
      render();
      // This focus reason is neither Tab nor Shift+Tab, so focusInEvent() leaves the current
      // section as it is.
      setFocus(Qt::PopupFocusReason);
    });
  }
  return picker_;
}

void PublishTimeEdit::showCalendar() {
  PublishTimePicker* picker = calendarWidget();
  // Pending digits are stored before value_ is read below, so the popup opens on the date just
  // typed.
  finishTyping();
  picker->setSelectedDate(value_.date());
  picker->showMonthOf(value_.date());
  // A bound set before the popup existed has not reached it yet.
  boundCalendar();
  picker->adjustSize();
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    // The inner max() keeps the upper limit from falling below the lower when the popup is wider
    // than the screen, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - picker->width())));
    // With too little room below, the popup opens above the field.
    if (at.y() + picker->height() > room.bottom())
      at.setY(mapToGlobal(QPoint(0, 0)).y() - picker->height());
  }
  picker->move(at);
  picker->show();
}

// Does nothing until the popup exists. setBound() and setValue() both call it, and showCalendar()
// covers the first opening.
void PublishTimeEdit::boundCalendar() {
  // The first day is the bound's; the days before it look unavailable.
  if (picker_) picker_->setMinimumDate(wallOf(bound_).date());
}

// "h:mm:ss AP" becomes "h:mm AP": at the "ss", the colon already written is taken back, and the
// space after it stays. Quoted letters are copied, and a closing quote stops the removal, so
// quoted text before the seconds stays whole.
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
