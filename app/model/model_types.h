#pragma once
// The small value types that travel with the application model: the sidebar
// selection (SidebarItem, with the JSON form the main window keeps in its
// saved state), the research sections and calendar modes, the composer request and the names of the
// model's observed properties.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "core/contract/post.h"
#include "core/contract/post_messages.h"
#include "core/foundation/json.h"

namespace larkwell {

// Raw values are the case names; a text outside them reads as none
// (enumFromWire).
LW_ENUM(ResearchSection, plan, briefs, swipes, accounts, hooks, ideas);
LW_ENUM(CalendarMode, month, week, day, list);

// What the main window shows: the schedule under a post filter, or a research
// section.
struct SidebarItem {
  std::variant<PostFilter, ResearchSection> value = PostFilter::all;

  static SidebarItem schedule(PostFilter filter) { return SidebarItem{filter}; }
  static SidebarItem research(ResearchSection section) { return SidebarItem{section}; }
  const PostFilter* scheduleFilter() const { return std::get_if<PostFilter>(&value); }
  const ResearchSection* researchSection() const { return std::get_if<ResearchSection>(&value); }
  bool operator==(const SidebarItem&) const = default;

  // {"schedule":{"_0":"needs_approval"}} or {"research":{"_0":"swipes"}}.
  std::string toJson() const;
  // Reads only the keys "schedule" and "research"; throws DecodeError when not
  // exactly one of them is present (type mismatch, "Invalid number of keys
  // found, expected one."), when "_0" is missing, or when its value is no case
  // of the payload.
  static SidebarItem fromJson(std::string_view text);
};

// Whether the schedule filter shows a post in the state: scheduled includes
// publishing; a rejected post shows only under all.
bool filterShows(PostFilter filter, PostStatus status);

// What the composer sheet opens with. It has no equality: every assignment
// to the model's composer is a change, so an identical request reopens it.
struct ComposerRequest {
  std::string id;               // fresh for every request; the sheet's identity
  std::optional<Post> editing;  // none for a new post
  std::string text;
  std::set<std::string> accountIds;
  std::optional<Timestamp> scheduledAt;
  std::optional<std::string> sourceSwipeId;
  std::optional<std::string> hookId;
  std::optional<std::string> ideaId;

  // An empty request for a new post, at `at` when given.
  static ComposerRequest newPost(std::optional<Timestamp> at);
  // A request that edits the post, prefilled from it.
  static ComposerRequest editingPost(const Post& post);
};

// The model's observed properties, one notification each.
enum class ModelProperty {
  posts,
  accounts,
  media,
  trackedAccounts,
  swipes,
  hooks,
  plan,
  briefs,
  ideas,
  runs,
  context,
  engineHealth,
  agentStatus,
  feedbackQueue,
  preferences,
  updateStatus,
  feedbackRequest,
  feedbackRequestCount,
  askHeardFrom,
  showOnboarding,
  addAccountNetwork,
  sidebarSelection,
  calendarMode,
  anchorDate,
  networkDeleteRequest,
  selectedPostIds,
  selectedSwipeId,
  selectedBriefId,
  selectedIdeaId,
  composer,
  showInspector,
  pendingIds,
  toast,
  eventTask,
};

LW_CODING_EXTERN(ResearchSection, CalendarMode);

}  // namespace larkwell

template <>
struct std::hash<larkwell::SidebarItem> {
  size_t operator()(const larkwell::SidebarItem& item) const {
    return std::hash<size_t>()(
        item.value.index() * 64 +
        std::visit([](auto v) { return static_cast<size_t>(v); }, item.value));
  }
};
