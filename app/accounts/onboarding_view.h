#pragma once
// The first-run checklist: a window-modal dialog of 660 by 740 points with
// three numbered cards (connect your agent, connect an account, create your
// first draft) whose done marks are derived from the model on every change.
// Picking a network shows that network's connection guide in place of the
// checklist until the guide ends. The dialog ends only through Done / Skip
// for Now or "Write a Post", which set the done flag in the user's defaults.

#include <QAbstractButton>
#include <QDialog>

#include <optional>

#include "app/accounts/account_actions.h"
#include "app/model/app_model.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace larkwell {

class AppModel;
class Clipboard;
class NetworkOnboardingView;
class UserDefaults;

// A step's header: the number (or a check mark), the title, "Done" or
// "Added, not signed in yet", and a chevron that turns when the card is open.
class StepHeader final : public QAbstractButton {
  Q_OBJECT
 public:
  StepHeader(int number, const QString& title, bool done, bool partial, bool expanded,
             QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool isExpanded() const { return expanded_; }
  bool isDone() const { return done_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int number_;
  QString title_;
  bool done_;
  bool partial_;
  bool expanded_;
};

class OnboardingView final : public QDialog {
  Q_OBJECT
 public:
  OnboardingView(AppModel& model, UserDefaults& defaults, Clipboard& clipboard,
                 StepRecorder steps = {}, QWidget* parent = nullptr);
  ~OnboardingView() override;

  std::optional<int> opened() const { return opened_; }
  AgentKind agent() const { return agent_; }
  StepHeader* header(int number) const;
  QPushButton* footerButton() const { return footerButton_; }
  NetworkOnboardingView* guide() const { return guide_; }

  // No cancel: Escape leaves a connection guide, and is ignored otherwise.
  void reject() override;

 private:
  void refresh();
  QWidget* buildChecklist();
  QWidget* agentStep(QWidget* parent);
  QWidget* accountStep(QWidget* parent);
  QWidget* draftStep(QWidget* parent);
  void toggle(int number);
  void finish();
  void showGuide(Network network);
  void closeGuide();

  AppModel& model_;
  UserDefaults& defaults_;
  Clipboard& clipboard_;
  StepRecorder steps_;
  AppModel::Subscription observer_;
  AgentKind agent_ = AgentKind::claudeCode;
  std::optional<int> opened_;
  QStackedLayout* stack_;
  QWidget* checklist_;
  QScrollArea* scroll_;
  QPushButton* footerButton_;
  NetworkOnboardingView* guide_ = nullptr;
};

}  // namespace larkwell
