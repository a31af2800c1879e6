#pragma once
// The rate verdict under the composer's "When" panel: a tinted box with the
// verdict's headline and message, a button that moves the post to the
// suggested time and, when a limit will be hit, one that keeps the time.
// Object names, for automation: "rate-notice", "rate-move", "rate-anyway".

#include <QWidget>

#include <functional>

#include "core/contract/rate.h"

class QPushButton;

namespace larkwell {

class ComposerRateNotice final : public QWidget {
  Q_OBJECT
 public:
  ComposerRateNotice(const PostRateCheck& check, std::function<void(Timestamp)> onMove,
                     std::function<void()> onAnyway, QWidget* parent = nullptr);

  QPushButton* moveButton() const { return move_; }
  QPushButton* anywayButton() const { return anyway_; }

  static const QString kAnywayHelp;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool blocked_;
  QPushButton* move_ = nullptr;
  QPushButton* anyway_ = nullptr;
};

}  // namespace larkwell
