#pragma once
// CharacterBudgets: the row under the composer's text box that shows, per
// network the post goes to, how much of the network's character limit its
// text uses: the network's badge, a ring filling clockwise from the top and
// the figure ("120/2,200", "12 over"). With no account chosen it is one hint
// line. The items wrap onto further rows rather than widen the editor's
// column. It only informs; each item is one accessible element named by its
// spoken label. Main thread only.

#include <QWidget>

#include <vector>

#include "app/composer/composer_column.h"

class QLabel;

namespace larkwell {

class FlowLayout;

// One network's badge, ring and figure, painted as one item.
class BudgetItem final : public QWidget {
  Q_OBJECT
 public:
  explicit BudgetItem(Composer::Budget budget, QWidget* parent = nullptr);
  const Composer::Budget& budget() const { return budget_; }
  // The ring's colour in this palette.
  QColor ringColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont figureFont() const;
  Composer::Budget budget_;
};

class CharacterBudgets final : public QWidget {
  Q_OBJECT
 public:
  explicit CharacterBudgets(QWidget* parent = nullptr);
  // Counts again when the targets (or the locale that writes the figures)
  // changed; the items are rebuilt only when what they show changed.
  void setTargets(std::vector<std::pair<Network, std::string>> targets);
  const std::vector<Composer::Budget>& budgets() const { return budgets_; }
  const std::vector<BudgetItem*>& items() const { return items_; }
  QLabel* hint() const { return hint_; }

 private:
  std::vector<Composer::Budget> budgets_;
  // What budgets_ was counted from: a refresh that changes neither (the rate
  // check's, a chip's state) counts nothing.
  std::vector<std::pair<Network, std::string>> targets_;
  std::string locale_;
  bool shown_ = false;
  FlowLayout* row_;
  QLabel* hint_;
  std::vector<BudgetItem*> items_;
};

}  // namespace larkwell
