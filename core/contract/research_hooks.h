#pragma once
// Hooks: reusable opening-line templates filed under a free-text category, with
// the swipes they were drawn from; and the "research.hooks.*" parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

// Stored in table "hooks".
struct Hook {
  std::string id{};  // "hok_" + 20 hex
  std::string templateText{};
  std::string category{};
  std::vector<std::string> sourceSwipeIds{};  // in the order given
  int64_t timesUsed = 0;                      // raised by one for each post created with the hook
  std::optional<std::string> note{};
  Actor createdBy = Actor::user;
  Timestamp createdAt{};
  // "template" is a C++ keyword, so that one field takes another member name.
  LW_RECORD_KEYS(Hook, LW_KEY(id, "id"), LW_KEY(templateText, "template"),
                 LW_KEY(category, "category"), LW_KEY(sourceSwipeIds, "sourceSwipeIds"),
                 LW_KEY(timesUsed, "timesUsed"), LW_KEY(note, "note"),
                 LW_KEY(createdBy, "createdBy"), LW_KEY(createdAt, "createdAt"));
};

struct ResearchHooksListParams {
  std::optional<std::string> category{};
  LW_RECORD(ResearchHooksListParams, category);
  LW_FIELD_NOTES(LW_NOTE(category, "Only hooks of this category."));
};

struct ResearchHooksListResult {
  std::vector<Hook> items{};
  LW_RECORD(ResearchHooksListResult, items);
};

struct ResearchHooksSaveParams {
  std::string templateText{};
  std::string category{};
  std::optional<std::vector<std::string>> sourceSwipeIds{};
  std::optional<std::string> note{};
  LW_RECORD_KEYS(ResearchHooksSaveParams, LW_KEY(templateText, "template"),
                 LW_KEY(category, "category"), LW_KEY(sourceSwipeIds, "sourceSwipeIds"),
                 LW_KEY(note, "note"));
  LW_FIELD_NOTES(LW_NOTE(templateText, "The opening-line template; not empty."),
                 LW_NOTE(category, "The hook's category, to group and filter hooks by."),
                 LW_NOTE(sourceSwipeIds,
                         "The swipe items it was drawn from, from research_swipes_list."),
                 LW_NOTE(note, "A note for the user."));
};

// An absent field leaves the stored value as it is.
struct ResearchHooksUpdateParams {
  std::string id{};
  std::optional<std::string> templateText{};
  std::optional<std::string> category{};
  std::optional<std::string> note{};
  LW_RECORD_KEYS(ResearchHooksUpdateParams, LW_KEY(id, "id"), LW_KEY(templateText, "template"),
                 LW_KEY(category, "category"), LW_KEY(note, "note"));
  LW_FIELD_NOTES(LW_NOTE(id, "The hook's id, from research_hooks_list."),
                 LW_NOTE(templateText, "The new opening-line template."),
                 LW_NOTE(category, "The new category."), LW_NOTE(note, "A note for the user."));
};

struct ResearchHooksRemoveParams {
  std::string id{};
  LW_RECORD(ResearchHooksRemoveParams, id);
  LW_FIELD_NOTES(LW_NOTE(id, "The hook's id, from research_hooks_list."));
};

struct ResearchHooksRemoveResult {
  bool ok = true;
  LW_RECORD(ResearchHooksRemoveResult, ok);
};

// The coding tables of the records and enumerations above are built once, in
// research_coding.cpp.
LW_CODING_EXTERN(Hook, ResearchHooksListParams, ResearchHooksListResult, ResearchHooksSaveParams,
                 ResearchHooksUpdateParams, ResearchHooksRemoveParams, ResearchHooksRemoveResult);

}  // namespace larkwell
