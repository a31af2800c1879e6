#pragma once
// PublishTimeEdit: the composer's "Publish at" field, a date with its hour and
// minute (no seconds: the time a person picks or types is a whole minute).
//
// Its lower bound is a moment the owner sets (the composer: the moment its
// "When" row was last evaluated). The arrows, the wheel and the calendar never
// go below it: a step or a pick that would lands on the first whole minute at
// or after it, and the calendar offers no earlier day. Typing is not held to
// it: a limit there would undo a time typed through an earlier hour, so the
// owner judges a typed time once the typing ends. Built and used on the main
// thread.

#include <QDateTimeEdit>
#include <QPointer>

#include "core/foundation/timestamp.h"

class QCalendarWidget;

namespace larkwell {

class PublishTimeEdit final : public QDateTimeEdit {
  Q_OBJECT
 public:
  explicit PublishTimeEdit(QWidget* parent = nullptr);

  void setBound(Timestamp bound);
  Timestamp bound() const { return bound_; }
  // The first whole minute at or after the bound, in local time.
  QDateTime earliest() const;

  void stepBy(int steps) override;
  // No step down from the earliest time or below it.
  StepEnabled stepEnabled() const override;

  // A display format without its seconds and milliseconds (and the separator
  // before each); quoted text is kept as it is.
  static QString withoutSeconds(const QString& format);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  // After a pick in the calendar: a time before the bound becomes the earliest.
  void keepPickFromBound();

 private:
  // The calendar's first day is the bound's; only while it is shown (the
  // field sets its own range on the calendar at every change of its value).
  void boundCalendar();

  Timestamp bound_;
  QPointer<QCalendarWidget> calendar_;
};

}  // namespace larkwell
