#pragma once
// The model's notifications as Qt signals, one per observed property, for
// views that connect to signals. Made and used on the main thread; it stops
// listening when destroyed and must not outlive the model.

#include <cstdint>

#include <QObject>

#include "app/model/app_model.h"

namespace larkwell {

class AppModelSignals final : public QObject {
  Q_OBJECT

 public:
  explicit AppModelSignals(AppModel& model, QObject* parent = nullptr);
  ~AppModelSignals() override;

 Q_SIGNALS:
  void postsChanged();
  void accountsChanged();
  void mediaChanged();
  void trackedAccountsChanged();
  void swipesChanged();
  void hooksChanged();
  void planChanged();
  void briefsChanged();
  void ideasChanged();
  void runsChanged();
  void contextChanged();
  void engineHealthChanged();
  void agentStatusChanged();
  void feedbackQueueChanged();
  void preferencesChanged();
  void updateStatusChanged();
  void feedbackRequestChanged();
  void feedbackRequestCountChanged();
  void askHeardFromChanged();
  void showOnboardingChanged();
  void addAccountNetworkChanged();
  void sidebarSelectionChanged();
  void calendarModeChanged();
  void anchorDateChanged();
  void networkDeleteRequestChanged();
  void selectedPostIdsChanged();
  void selectedSwipeIdChanged();
  void selectedBriefIdChanged();
  void selectedIdeaIdChanged();
  void composerChanged();
  void showInspectorChanged();
  void pendingIdsChanged();
  void toastChanged();
  void eventTaskChanged();

 private:
  void emitFor(ModelProperty property);

  AppModel& model_;
  AppModel::Subscription observer_;
};

}  // namespace larkwell
