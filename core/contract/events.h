#pragma once
// Change notifications: what the service emits after each committed change, what
// the application reloads on, and what the socket pushes to subscribed agents.

#include <string>
#include <vector>

#include "core/foundation/event_hub.h"
#include "core/foundation/json.h"

namespace larkwell {

enum class CoreEventKind {
  postsChanged,
  approvalsChanged,
  accountsChanged,
  researchChanged,
  runsProgress,
  engineChanged,
  feedbackChanged,
  updatesChanged,
};
LW_ENUM_STRINGS(CoreEventKind, "posts.changed", "approvals.changed", "accounts.changed",
                "research.changed", "runs.progress", "engine.changed", "feedback.changed",
                "updates.changed");

struct CoreEvent {
  CoreEventKind kind = CoreEventKind::postsChanged;
  std::vector<std::string> ids;
  Timestamp at;
  LW_RECORD(CoreEvent, kind, ids, at);
};

// The hub the service emits on. It never reads a clock: the emitter passes the time.
class EventHub : public BasicEventHub<CoreEvent> {
 public:
  void emit(CoreEventKind kind, std::vector<std::string> ids, Timestamp at) const {
    emitEvent(CoreEvent{kind, std::move(ids), at});
  }
};

// The coding tables of the records and enumerations above are built once, in
// enums_coding.cpp.
LW_CODING_EXTERN(CoreEventKind, CoreEvent);

}  // namespace larkwell
