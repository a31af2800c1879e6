#pragma once
// RateNotice: a rate-limit verdict explained in a small tinted box, with the
// two ways out its owner offers: move to the suggested time, or (only when the
// verdict is that a limit will be hit) keep the time anyway. The owner names
// the buttons and decides what they do. Object names, for automation:
// "rate-notice", "rate-move", "rate-anyway".

#include <QWidget>

#include <functional>

#include "app/inspector/inspector_rules.h"

class QPushButton;

namespace larkwell {

class RateNotice final : public QWidget {
  Q_OBJECT
 public:
  // An empty action leaves its button out.
  RateNotice(const PostRateCheck& check, const QString& moveVerb, const QString& anywayTitle,
             std::function<void(Timestamp)> onMove, std::function<void()> onAnyway,
             QWidget* parent = nullptr);

  const RateNoticeLook& look() const { return look_; }
  QPushButton* moveButton() const { return move_; }
  QPushButton* anywayButton() const { return anyway_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RateNoticeLook look_;
  QPushButton* move_ = nullptr;
  QPushButton* anyway_ = nullptr;
};

}  // namespace larkwell
