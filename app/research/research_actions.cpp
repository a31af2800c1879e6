#include "app/research/research_actions.h"

#include <exception>

namespace larkwell::ResearchActions {

void removeSwipe(AppModel& model, const std::string& id) {
  model.perform({id}, std::nullopt, {}, [id](CoreService& service) {
    service.researchSwipesRemove(ResearchSwipesRemoveParams{id}, Actor::user);
  });
}

void removeHook(AppModel& model, const std::string& id) {
  model.perform({id}, std::nullopt, {}, [id](CoreService& service) {
    service.researchHooksRemove(ResearchHooksRemoveParams{id}, Actor::user);
  });
}

void deleteBrief(AppModel& model, const std::string& id) {
  model.perform({id}, std::nullopt, {}, [id](CoreService& service) {
    service.researchBriefsRemove(ResearchBriefsRemoveParams{id}, Actor::user);
  });
}

bool markRead(AppModel& model, const Brief& brief) {
  if (brief.read || !model.runtime()) return false;
  try {
    model.runtime()->service()->researchBriefsMarkRead(ResearchBriefsMarkReadParams{brief.id},
                                                       Actor::user);
  } catch (const std::exception&) {
    // The brief stays unread, so the next opening tries again.
  }
  model.reloadResearch();
  return true;
}

void setIdeaStatus(AppModel& model, const std::string& id, IdeaStatus status) {
  model.perform({id}, std::nullopt, {}, [id, status](CoreService& service) {
    ResearchIdeasSetStatusParams params;
    params.id = id;
    params.status = status;
    service.researchIdeasSetStatus(params, Actor::user);
  });
}

void saveIdeaDraft(AppModel& model, const std::string& id, const std::string& draftText) {
  model.perform({id}, std::nullopt, {}, [id, draftText](CoreService& service) {
    ResearchIdeasUpdateParams params;
    params.id = id;
    params.draftText = draftText;
    service.researchIdeasUpdate(params, Actor::user);
  });
}

void setPlanItemStatus(AppModel& model, const std::string& itemId, PlanItemStatus status) {
  model.perform({itemId}, std::nullopt, {}, [itemId, status](CoreService& service) {
    PlanUpdateItemParams params;
    params.itemId = itemId;
    params.status = status;
    service.planUpdateItem(params, Actor::user);
  });
}

TrackOutcome track(AppModel& model, Network network, const std::string& input,
                   TrackedAccountRole role) {
  TrackOutcome outcome;
  if (!model.runtime()) return outcome;
  outcome.attempted = true;
  ResearchAccountsTrackParams params;
  params.network = network;
  params.handle = input;  // the core trims and reduces it to the handle
  params.role = role;
  try {
    model.runtime()->service()->researchAccountsTrack(params, Actor::user);
  } catch (const std::exception& e) {
    outcome.error = e.what();
    return outcome;
  }
  model.reloadResearch();
  return outcome;
}

void refresh(AppModel& model, const std::string& trackedId) {
  model.refreshTracked(trackedId);
}

void untrack(AppModel& model, const std::string& trackedId) {
  model.perform({trackedId}, std::nullopt, {}, [trackedId](CoreService& service) {
    service.researchAccountsUntrack(ResearchAccountsUntrackParams{trackedId}, Actor::user);
  });
}

void saveSwipeEdits(AppModel& model, const std::string& id, const std::string& note,
                    const std::string& hookText) {
  model.perform({id}, std::nullopt, {}, [id, note, hookText](CoreService& service) {
    ResearchSwipesUpdateParams params;
    params.id = id;
    params.note = note;
    params.hookText = hookText;
    service.researchSwipesUpdate(params, Actor::user);
  });
}

void saveHook(AppModel& model, const std::string& swipeId, const std::string& templateText) {
  model.perform({swipeId}, std::string("Hook saved"), {},
                [swipeId, templateText](CoreService& service) {
                  ResearchHooksSaveParams params;
                  params.templateText = templateText;
                  params.category = std::string(kSavedHookCategory);
                  params.sourceSwipeIds = std::vector<std::string>{swipeId};
                  service.researchHooksSave(params, Actor::user);
                });
}

}  // namespace larkwell::ResearchActions
