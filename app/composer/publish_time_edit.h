#pragma once
// PublishTimeEdit: the composer's "Publish at" field, a date with its hour and
// minute (no seconds: the time a person picks or types is a whole minute).
//
// The field owns its typing. Its sections and their order are the locale's
// short date and time format less the seconds; its dates are in the calendar
// of its date locale (an ICU locale name with its calendar, the user's by
// default), read and written through ICU's calendar whichever it is, with a
// four-digit year in any calendar but Gregorian and where Gregorian stands in
// for the locale's own calendar.
//
// The field holds a wall-clock time; the zone's rules (the system's, as every
// view uses) turn it into an instant and back. Nothing shown is rewritten
// while a person types: the digits of a section stay as typed until the
// section is full or left, and only the value that ends the typing (Return,
// or the focus leaving) is judged. There a time the zone skips becomes the
// first time after the gap, and a day its month does not have is refused in
// words (problem()), never moved to another day: the value stays the last
// real time until the text names one. An arrow steps over the gap; a time
// the zone repeats is the earlier instant, unless the moment last set was
// the later one and the time stays inside that repeated hour (an edit of the
// minute keeps its offset).
//
// Its lower bound is a moment the owner sets (the composer: the moment its
// "When" row was last evaluated). The arrows, the wheel and the calendar never
// go below it: a step or a pick that would lands on the first whole minute at
// or after it, and the calendar draws earlier days as unavailable. Typing is
// not held to it: a limit there would undo a time typed through an earlier
// hour, so the owner judges a typed time once the typing ends.
//
// Typing follows the locale's order; any script's digits are taken and shown
// in the locale's. A section moves on once no further digit fits it; a
// separator moves on to the next section, or is passed over when the last
// digit already moved on (a run of separators counts once). A digit that
// does not fit its section is not taken, and none lands in another section.
// A year where two digits are shown takes four as well ("2027"), the first
// two being its century. Typing over a selection (the whole text, a word with
// a separator) starts at the first section it covers; a click starts the
// section under it anew. The AM/PM section takes the letters of the locale's
// texts or of "AM" and "PM", waiting while they still begin both halves.
// Built and used on the main thread.

#include <QAbstractSpinBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFrame>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/calendar.h"
#include "core/foundation/timestamp.h"

class QLabel;
class QToolButton;

namespace larkwell {

class DateFields;

// The field's popup: a month of days in the field's calendar, with the locale's
// first day of the week and its weekend marked, and the days before the first
// one it may pick drawn as unavailable. Each day is a button named by its date.
class PublishTimePicker final : public QFrame {
  Q_OBJECT
 public:
  PublishTimePicker(std::shared_ptr<const DateFields> fields, QWidget* parent);

  // The day shown as chosen, and the first one that can be picked (civil dates).
  void setSelectedDate(QDate date);
  QDate selectedDate() const { return selected_; }
  void setMinimumDate(QDate date);
  QDate minimumDate() const { return minimum_; }
  // The month shown: the one holding `date`.
  void showMonthOf(QDate date);
  // One month on or back.
  void showNextMonth();
  void showPreviousMonth();

  // The month and year shown ("March 2570"); the button of a day shown in
  // the grid (none for one outside the month shown).
  QString title() const;
  QToolButton* dayButton(QDate date) const;
  // The civil dates of the month shown, in order.
  std::vector<QDate> daysShown() const;
  // Whether the column of that weekday is the locale's weekend (Qt::DayOfWeek).
  bool isWeekend(int dayOfWeek) const;

 Q_SIGNALS:
  void picked(QDate date);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuild();

  std::shared_ptr<const DateFields> fields_;
  QDate selected_;
  QDate minimum_;
  QDate shownFirst_;  // the first day of the month shown
  QLabel* title_ = nullptr;
  std::vector<QLabel*> weekdays_;
  std::vector<QToolButton*> days_;
};

class PublishTimeEdit final : public QAbstractSpinBox {
  Q_OBJECT
 public:
  using Section = QDateTimeEdit::Section;

  explicit PublishTimeEdit(QWidget* parent = nullptr);
  // `dateLocale`: an ICU locale name with its calendar keyword
  // ("th_TH@calendar=buddhist"); empty: the user's.
  explicit PublishTimeEdit(const std::string& dateLocale, QWidget* parent = nullptr);
  ~PublishTimeEdit() override;

  // Shows `t` on the zone's clock (to the minute).
  void setMoment(Timestamp t);
  // The instant the field's time names, at second 0.
  Timestamp moment() const;

  void setBound(Timestamp bound);
  Timestamp bound() const { return bound_; }
  // The first whole minute at or after the bound.
  Timestamp earliest() const;

  // The wall-clock time (its civil, Gregorian date; Qt::UTC, which has no gap
  // or repeat of its own).
  QDateTime dateTime() const { return value_; }
  void setDateTime(const QDateTime& wall);
  QDate date() const { return value_.date(); }
  QTime time() const { return value_.time(); }
  void setDate(QDate date);
  void setTime(QTime time);

  // Qt's date format letters (d, M, yy, yyyy, h, H, m, AP, ...).
  QString displayFormat() const { return format_; }
  void setDisplayFormat(const QString& format);
  const std::string& dateLocale() const { return dateLocale_; }

  Section currentSection() const;
  int currentSectionIndex() const { return current_; }
  int sectionCount() const;
  Section sectionAt(int index) const;
  void setCurrentSection(Section section);
  // That section current, its text selected.
  void setSelectedSection(Section section);

  // The words that refuse the text the typing last ended on (a day its month
  // does not have); none while the text names a real time.
  std::optional<QString> problem() const { return problem_; }

  // The popup (made at the first use).
  PublishTimePicker* calendarWidget();
  void showCalendar();

  void stepBy(int steps) override;
  // No step down from the earliest time or below it.
  StepEnabled stepEnabled() const override;
  // Wide enough for any date and time in the locale's digits beside the
  // calendar's button.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The text is the field's own: no outside edit is taken as it stands.
  QValidator::State validate(QString& input, int& pos) const override;

  // A display format without its seconds and milliseconds (and the separator
  // before each); quoted text is kept as it is.
  static QString withoutSeconds(const QString& format);

 Q_SIGNALS:
  void dateTimeChanged(const QDateTime& wall);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Part;
  struct Shown;

  void init();
  QDateTime wallOf(Timestamp t) const;
  // The value, set from outside or by a step or pick: shown, typing reset.
  void setValue(const QDateTime& wall, bool emitChange = true);
  // The typed fields as a wall-clock time; none while they name no day.
  std::optional<QDateTime> shownWall() const;
  // The digits typed in the current section into its field, and the value
  // from the fields where they name a time.
  void commitTyping();
  // Ends the typing: the value judged as a whole.
  void finishTyping();
  // A time the zone skips, shown as the first one after the gap.
  void showExistingTime();
  void enterSection(int index);
  void typeText(const QString& text);
  void typeChar(QChar c);
  void typeDigit(int digit);
  void typeLetter(QChar letter);
  void typeSeparator();
  // The sections a selection covers: typing starts at the first of them.
  void startAtSelection();
  void render();
  void editorCursorMoved(int from, int to);
  int editableAt(int textPosition) const;
  QString numberText(int value, int width) const;
  QString partText(const Part& part, const Shown& shown) const;
  void boundCalendar();
  void placeEditor();
  QRect arrowRect() const;

  std::string dateLocale_;
  std::shared_ptr<const DateFields> fields_;
  // The process's zone, which the formats and the views' calendar follow.
  std::shared_ptr<const CalendarContext> zone_;
  std::optional<Timestamp> set_;
  Timestamp bound_;
  QString format_;
  std::vector<Part> parts_;
  // Indexes into parts_ of the sections a person types in, in order.
  std::vector<int> editable_;
  QDateTime value_;
  std::unique_ptr<Shown> shown_;
  int current_ = 0;
  // The digits typed into the current section since it was entered.
  QString digits_;
  // The letters typed into the current (AM/PM or month name) section.
  QString letters_;
  // The last digit filled its section and the typing moved on by itself.
  bool movedOnByDigit_ = false;
  // The last character typed was a separator.
  bool afterSeparator_ = false;
  // The year two digits name a year near (the value's when the typing began).
  int referenceYear_ = 0;
  std::optional<QString> problem_;
  // Text positions of each part as last shown.
  std::vector<std::pair<int, int>> spans_;
  bool rendering_ = false;
  QPointer<PublishTimePicker> picker_;
};

}  // namespace larkwell
