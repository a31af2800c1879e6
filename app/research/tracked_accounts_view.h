#pragma once
// The tracked accounts: a table sorted by its comparators (handle first,
// case ignored), each row's menu opening the profile (web addresses only),
// showing the saved posts, refreshing or untracking it; a toolbar button and
// the empty state open the sheet that tracks an account by hand, which
// guesses the network from a pasted address.

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "app/research/research_context.h"
#include "app/research/research_rules.h"

class QLabel;
class QStackedLayout;

namespace larkwell {

class TrackedTableModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  static inline const QStringList kTitles = {
      QStringLiteral("Account"),     QStringLiteral("Role"),
      QStringLiteral("Followers"),   QStringLiteral("Posts / week"),
      QStringLiteral("Usual"),       QStringLiteral("Best outlier (30 d)"),
      QStringLiteral("Last checked")};

  TrackedTableModel(std::function<Timestamp()> now, QObject* parent = nullptr);
  void setAccounts(std::vector<TrackedAccount> accounts);
  const std::vector<TrackedSort>& order() const { return order_; }
  void clickColumn(TrackedColumn column);
  const std::vector<TrackedAccount>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::function<Timestamp()> now_;
  std::vector<TrackedAccount> rows_;
  std::vector<TrackedSort> order_ = {TrackedSort{}};
};

class AddTrackedAccountSheet final : public QDialog {
  Q_OBJECT
 public:
  AddTrackedAccountSheet(ResearchContext& context, QWidget* parent = nullptr);
  QLineEdit* input() const { return input_; }
  QComboBox* network() const { return network_; }
  QComboBox* role() const { return role_; }
  QPushButton* trackButton() const { return track_; }
  // The last failure's message ("" while none).
  QString error() const;
  void add();

 private:
  ResearchContext& context_;
  QLineEdit* input_;
  QComboBox* network_;
  QComboBox* role_;
  QLabel* error_;
  QPushButton* track_;
};

class TrackedAccountsView final : public QWidget {
  Q_OBJECT
 public:
  TrackedAccountsView(ResearchContext& context, ResearchChrome& chrome, QWidget* parent = nullptr);
  QTableView* table() const { return table_; }
  TrackedTableModel* tableModel() const { return model_; }
  QWidget* emptyState() const { return empty_; }
  // The menu of the account (empty when none matches).
  std::unique_ptr<QMenu> rowMenu(const std::string& trackedId);
  AddTrackedAccountSheet* openSheet();

 private:
  void refresh();

  ResearchContext& context_;
  ResearchChrome& chrome_;
  TrackedTableModel* model_;
  QTableView* table_;
  QStackedLayout* stack_;
  QWidget* empty_ = nullptr;
};

}  // namespace larkwell
