/*
 * Turns each change the model reports into the matching Qt signal. The constructor subscribes to
 * the model, and from then on every notification passes through emitFor, which picks the signal by
 * property. The signals carry no values, so a connected slot reads the new state from the model
 * itself.
 */
#include "app/model/app_model_signals.h"

namespace larkwell {

AppModelSignals::AppModelSignals(AppModel& model, QObject* parent)
    : QObject(parent), model_(model) {
  // The callback captures this, so the subscription must end before the object does; observer_
  // holds it for that purpose.
  observer_ = model_.observe([this](ModelProperty property) { emitFor(property); });
}

AppModelSignals::~AppModelSignals() {
  // Ends the subscription while the object is still whole, before its members and then the QObject
  // base are torn down.
  observer_.reset();
}

// Slots on a direct connection run inside the emit, so they finish before this returns.
void AppModelSignals::emitFor(ModelProperty property) {
  // There is no default case: a property without its own case would pass through here with no
  // signal. A new property therefore needs both a signal in the class and a case here.
  switch (property) {
    case ModelProperty::posts:
      Q_EMIT postsChanged();
      break;
    case ModelProperty::accounts:
      Q_EMIT accountsChanged();
      break;
    case ModelProperty::media:
      Q_EMIT mediaChanged();
      break;
    case ModelProperty::trackedAccounts:
      Q_EMIT trackedAccountsChanged();
      break;
    case ModelProperty::swipes:
      Q_EMIT swipesChanged();
      break;
    case ModelProperty::hooks:
      Q_EMIT hooksChanged();
      break;
    case ModelProperty::plan:
      Q_EMIT planChanged();
      break;
    case ModelProperty::briefs:
      Q_EMIT briefsChanged();
      break;
    case ModelProperty::ideas:
      Q_EMIT ideasChanged();
      break;
    case ModelProperty::runs:
      Q_EMIT runsChanged();
      break;
    case ModelProperty::context:
      Q_EMIT contextChanged();
      break;
    case ModelProperty::engineHealth:
      Q_EMIT engineHealthChanged();
      break;
    case ModelProperty::agentStatus:
      Q_EMIT agentStatusChanged();
      break;
    case ModelProperty::feedbackQueue:
      Q_EMIT feedbackQueueChanged();
      break;
    case ModelProperty::preferences:
      Q_EMIT preferencesChanged();
      break;
    case ModelProperty::updateStatus:
      Q_EMIT updateStatusChanged();
      break;
    case ModelProperty::feedbackRequest:
      Q_EMIT feedbackRequestChanged();
      break;
    // Separate from feedbackRequest: AppModel::requestFeedbackWindow notifies this property on
    // each call, so a view connected here hears of repeated requests too.
    case ModelProperty::feedbackRequestCount:
      Q_EMIT feedbackRequestCountChanged();
      break;
    case ModelProperty::askHeardFrom:
      Q_EMIT askHeardFromChanged();
      break;
    case ModelProperty::showOnboarding:
      Q_EMIT showOnboardingChanged();
      break;
    case ModelProperty::addAccountNetwork:
      Q_EMIT addAccountNetworkChanged();
      break;
    case ModelProperty::sidebarSelection:
      Q_EMIT sidebarSelectionChanged();
      break;
    case ModelProperty::calendarMode:
      Q_EMIT calendarModeChanged();
      break;
    case ModelProperty::anchorDate:
      Q_EMIT anchorDateChanged();
      break;
    case ModelProperty::networkDeleteRequest:
      Q_EMIT networkDeleteRequestChanged();
      break;
    case ModelProperty::selectedPostIds:
      Q_EMIT selectedPostIdsChanged();
      break;
    case ModelProperty::selectedSwipeId:
      Q_EMIT selectedSwipeIdChanged();
      break;
    case ModelProperty::selectedBriefId:
      Q_EMIT selectedBriefIdChanged();
      break;
    case ModelProperty::selectedIdeaId:
      Q_EMIT selectedIdeaIdChanged();
      break;
    case ModelProperty::composer:
      Q_EMIT composerChanged();
      break;
    case ModelProperty::showInspector:
      Q_EMIT showInspectorChanged();
      break;
    case ModelProperty::pendingIds:
      Q_EMIT pendingIdsChanged();
      break;
    case ModelProperty::toast:
      Q_EMIT toastChanged();
      break;
    case ModelProperty::eventTask:
      Q_EMIT eventTaskChanged();
      break;
  }
}

}  // namespace larkwell
