#pragma once
// PublishTimeEdit: the composer's "Publish at" field, a date with its hour and
// minute (no seconds: the time a person picks or types is a whole minute).
//
// Dates show in the views' calendar (Persian in fa_IR), with a four-digit
// year where Gregorian stands in for the locale's own calendar.
//
// The field holds a wall-clock time; the zone's rules (the system's, as every
// view uses) turn it into an instant and back, so the field never adjusts
// what a person types. A time the zone skips is the first time after the gap
// once the typing ends, and an arrow steps over the gap; a time it repeats is
// the earlier instant, unless the moment last set was the later one and the
// time stays inside that repeated hour (an edit of the minute keeps its
// offset).
//
// Its lower bound is a moment the owner sets (the composer: the moment its
// "When" row was last evaluated). The arrows, the wheel and the calendar never
// go below it: a step or a pick that would lands on the first whole minute at
// or after it, and the calendar draws earlier days as unavailable. Typing is
// not held to it: a limit there would undo a time typed through an earlier
// hour, so the owner judges a typed time once the typing ends.
//
// Typing follows the locale's order and digits (Latin digits are taken as
// the locale's): a separator moves on to the next section, or is passed over
// when the last digit already filled its section; typing over a selection
// (the whole text, a word with a separator) starts at the first section it
// covers; the AM/PM section takes the first letters of
// the locale's texts or of "AM" and "PM". Built and used on the main thread.

#include <QDateTimeEdit>
#include <QPointer>

#include <memory>
#include <optional>

#include "core/foundation/calendar.h"
#include "core/foundation/timestamp.h"

class QCalendarWidget;

namespace larkwell {

class PublishTimeEdit final : public QDateTimeEdit {
  Q_OBJECT
 public:
  explicit PublishTimeEdit(QWidget* parent = nullptr);

  // Shows `t` on the zone's clock (to the minute).
  void setMoment(Timestamp t);
  // The instant the field's time names, at second 0.
  Timestamp moment() const;

  void setBound(Timestamp bound);
  Timestamp bound() const { return bound_; }
  // The first whole minute at or after the bound.
  Timestamp earliest() const;

  void stepBy(int steps) override;
  // No step down from the earliest time or below it.
  StepEnabled stepEnabled() const override;
  // Wide enough for any date and time in the locale's digits beside the
  // calendar's button.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // A display format without its seconds and milliseconds (and the separator
  // before each); quoted text is kept as it is.
  static QString withoutSeconds(const QString& format);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private Q_SLOTS:
  // After a pick in the calendar: a time before the bound becomes the earliest.
  void keepPickFromBound();

 private:
  QDateTime wallOf(Timestamp t) const;
  // A time the zone skips, shown as the first one after the gap.
  void showExistingTime();
  // The calendar's first day is the bound's, and the days before it look
  // unavailable; only while it is shown (the field sets its own range on the
  // calendar at every change of its value).
  void boundCalendar();
  // A letter typed into the AM/PM section: the half of the day whose text
  // (the locale's, or "AM"/"PM") the letters typed there begin.
  void typeAmPm(const QString& letter);

  // The process's zone, which the formats and the views' calendar follow.
  std::shared_ptr<const CalendarContext> zone_;
  std::optional<Timestamp> set_;
  Timestamp bound_;
  QPointer<QCalendarWidget> calendar_;
  // The last digit filled its section and Qt moved on to the next one.
  bool movedOnByDigit_ = false;
  // The letters typed into the AM/PM section so far.
  QString amPmTyped_;
};

}  // namespace larkwell
