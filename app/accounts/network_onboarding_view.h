#pragma once
// The connection guide of one network: five pages (what you need, signing
// in, stable or experimental, what it will do, connect) between a header with
// progress dots and a footer whose buttons follow the guide's state. After the
// account is added, the last page follows the account's status as the model
// reloads it. Shown inside the add-account dialog and the first-run checklist.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/accounts/account_actions.h"
#include "app/model/app_model.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace larkwell {

class AppModel;

class NetworkOnboardingView final : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onBack;  // none: no "All Networks"
    std::function<void(const std::string& accountId)> done;
    std::function<void()> cancel;
  };

  NetworkOnboardingView(AppModel& model, Network network, Actions actions, StepRecorder steps,
                        QWidget* parent = nullptr);
  ~NetworkOnboardingView() override;

  GuideFlow& flow() { return flow_; }
  // The footer's buttons, in order (back, cancel, then the primary ones).
  QList<QPushButton*> buttons() const;
  QPushButton* button(const QString& title) const;
  QLineEdit* handleField() const { return handle_; }
  QLabel* stepLine() const { return stepLine_; }
  // Runs the footer's cancel (Escape).
  void cancel();

 private:
  void refresh();
  void rebuildPage();
  void rebuildFooter();
  QWidget* needsPage();
  QWidget* signInPage();
  QWidget* stabilityPage();
  QWidget* willPage();
  QWidget* connectPage();
  void run(Guide::Action action);
  std::string pageKey() const;

  AppModel& model_;
  Actions actions_;
  GuideFlow flow_;
  AppModel::Subscription observer_;
  QLabel* stepLine_;
  QWidget* dots_;
  QScrollArea* scroll_;
  QHBoxLayout* footer_;
  QLineEdit* handle_ = nullptr;
  std::string shownKey_;
};

}  // namespace larkwell
