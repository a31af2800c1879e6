#pragma once
// What the research views ask of the core, always as the user. Removals,
// status changes, edits and saves go through the model's perform (pending
// ids, work off the main thread, reloads, an error toast), a refresh through
// performAsync; tracking an account and marking a brief read call the service
// directly, since each is one short write whose outcome the view shows at
// once. Without a runtime every action does nothing.

#include <optional>
#include <string>

#include "app/model/app_model.h"

namespace larkwell::ResearchActions {

void removeSwipe(AppModel& model, const std::string& id);
void removeHook(AppModel& model, const std::string& id);
void deleteBrief(AppModel& model, const std::string& id);
// Marks an unread brief read and reloads the research lists (also when the
// call fails, which shows nothing). A read brief, or no runtime: no call and
// no reload. Returns whether it called.
bool markRead(AppModel& model, const Brief& brief);
void setIdeaStatus(AppModel& model, const std::string& id, IdeaStatus status);
// Stores the text as the idea's draft text, as typed.
void saveIdeaDraft(AppModel& model, const std::string& id, const std::string& draftText);
void setPlanItemStatus(AppModel& model, const std::string& itemId, PlanItemStatus status);

// How tracking an account ended: not tried (no runtime), tracked (the lists
// reloaded), or refused with the core's message.
struct TrackOutcome {
  bool attempted = false;
  std::optional<std::string> error;
};
TrackOutcome track(AppModel& model, Network network, const std::string& input,
                   TrackedAccountRole role);
void refresh(AppModel& model, const std::string& trackedId);
void untrack(AppModel& model, const std::string& trackedId);

// Both texts as typed, also when empty; the tags stay.
void saveSwipeEdits(AppModel& model, const std::string& id, const std::string& note,
                    const std::string& hookText);
// Saves the template as a hook of the category "Saved" citing the swipe.
void saveHook(AppModel& model, const std::string& swipeId, const std::string& templateText);

// The category every hook saved from the swipe inspector gets.
inline constexpr std::string_view kSavedHookCategory = "Saved";

}  // namespace larkwell::ResearchActions
