#pragma once
// AccountChip: the capsule button that stands for one account in the
// composer's "Post to" section. A click adds the account to the post or
// takes it out; the chip never refuses one, whatever the account's status or
// plan. It shows the network's mark, "@handle", a dot while the account is
// not simply connected, and a check mark or a plus. Its tooltip and
// accessible description say the network, the status and the route
// (Composer::chipDetail); it reads as "@maker on Threads", valued "Selected"
// or "Not selected".

#include <QAbstractButton>

#include "core/contract/account.h"
#include "core/rules/planner.h"

namespace larkwell {

class AccountChip final : public QAbstractButton {
  Q_OBJECT
 public:
  AccountChip(Account account, TargetPlan plan, bool on, QWidget* parent = nullptr);

  const Account& account() const { return account_; }
  const TargetPlan& plan() const { return plan_; }
  bool hovering() const { return hovering_; }
  // The capsule's fill opacity: accent 0.13 when on; else 0.07 under the
  // pointer and 0.035 without it.
  double fillOpacity() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QFont labelFont() const;
  QString handleText() const;

  Account account_;
  TargetPlan plan_;
  bool hovering_ = false;
};

}  // namespace larkwell
