#pragma once
// The swipe file: posts worth learning from, each kept with its text, format,
// engagement counts when saved, outlier score, tags, note and hook; and the
// "research.swipes.*" parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/contract/post.h"
#include "core/foundation/json.h"

namespace larkwell {

// One saved post; stored in table "swipes".
struct SwipeItem {
  std::string id{};  // "swp_" + 20 hex
  Network network = Network::x;
  // The tracked account of the same network and handle, when one was tracked at saving.
  std::optional<std::string> trackedAccountId{};
  std::string handle{};  // as normalised when saved
  std::optional<std::string> url{};
  std::string text{};
  PostFormat format = PostFormat::text;
  PostMetrics metrics{};  // the counts when the post was saved
  std::optional<double> outlierScore{};
  std::optional<Timestamp> postedAt{};
  Timestamp capturedAt{};
  std::vector<std::string> tags{};  // always written, [] when none
  std::optional<std::string> note{};
  std::optional<std::string> hookText{};
  std::optional<std::string> thumbnailMediaId{};
  Actor savedBy = Actor::user;
  LW_RECORD(SwipeItem, id, network, trackedAccountId, handle, url, text, format, metrics,
            outlierScore, postedAt, capturedAt, tags, note, hookText, thumbnailMediaId, savedBy);
};

// "research.swipes.list"; every field is a filter, absent filters nothing.
struct ResearchSwipesListParams {
  std::optional<Network> network{};
  std::optional<std::string> trackedAccountId{};
  std::optional<PostFormat> format{};
  std::optional<double> minOutlier{};
  std::optional<std::string> tag{};
  std::optional<int64_t> limit{};
  LW_RECORD(ResearchSwipesListParams, network, trackedAccountId, format, minOutlier, tag, limit);
  LW_FIELD_NOTES(LW_NOTE(network, "Only swipes of this network."),
                 LW_NOTE(trackedAccountId, "Only swipes of this tracked account."),
                 LW_NOTE(format, "Only swipes of this format."),
                 LW_NOTE(minOutlier, "Only swipes scoring at least this outlier score."),
                 LW_NOTE(tag, "Only swipes with this tag."),
                 LW_NOTE(limit, "At most this many swipes."));
};

struct ResearchSwipesListResult {
  std::vector<SwipeItem> items{};
  LW_RECORD(ResearchSwipesListResult, items);
};

struct ResearchSwipesGetParams {
  std::string id{};
  LW_RECORD(ResearchSwipesGetParams, id);
  LW_FIELD_NOTES(LW_NOTE(id, "The swipe item's id, from research_swipes_list."));
};

// "research.swipes.save". The service sets the id, the tracked-account link,
// the score, the capture time, the thumbnail and the saver.
struct ResearchSwipesSaveParams {
  Network network = Network::x;
  std::string handle{};
  std::optional<std::string> url{};
  std::string text{};
  PostFormat format = PostFormat::text;
  PostMetrics metrics{};  // every count optional, so {} is accepted
  std::optional<Timestamp> postedAt{};
  std::optional<std::vector<std::string>> tags{};  // absent means none
  std::optional<std::string> note{};
  std::optional<std::string> hookText{};
  LW_RECORD(ResearchSwipesSaveParams, network, handle, url, text, format, metrics, postedAt, tags,
            note, hookText);
  LW_FIELD_NOTES(
      LW_NOTE(network, "The social network."),
      LW_NOTE(handle, "The author's handle, without \"@\"; not empty."),
      LW_NOTE(url, "The post's address."), LW_NOTE(text, "The post's text."),
      LW_NOTE(format, "The post's format: text, thread, image, carousel or video."),
      LW_NOTE(metrics,
              "The engagement counts the network shows; leave out a count it does not show."),
      LW_NOTE(postedAt,
              "When it was posted, in UTC with \"Z\", like \"2026-11-24T09:30:00.000Z\"."),
      LW_NOTE(tags, "Tags to find it by."), LW_NOTE(note, "A note for the user."),
      LW_NOTE(hookText, "The post's opening line, when it is worth keeping as a hook."));
};

// "research.swipes.update": present tags replace the whole list; an absent
// field leaves the stored value as it is. The post's own data cannot change.
struct ResearchSwipesUpdateParams {
  std::string id{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<std::string> note{};
  std::optional<std::string> hookText{};
  LW_RECORD(ResearchSwipesUpdateParams, id, tags, note, hookText);
  LW_FIELD_NOTES(LW_NOTE(id, "The swipe item's id, from research_swipes_list."),
                 LW_NOTE(tags, "The new tags; they replace the whole list."),
                 LW_NOTE(note, "A note for the user."),
                 LW_NOTE(hookText, "The post's opening line worth keeping as a hook."));
};

struct ResearchSwipesRemoveParams {
  std::string id{};
  LW_RECORD(ResearchSwipesRemoveParams, id);
  LW_FIELD_NOTES(LW_NOTE(id, "The swipe item's id, from research_swipes_list."));
};

struct ResearchSwipesRemoveResult {
  bool ok = true;
  LW_RECORD(ResearchSwipesRemoveResult, ok);
};

// The coding tables of the records and enumerations above are built once, in
// research_coding.cpp.
LW_CODING_EXTERN(SwipeItem, ResearchSwipesListParams, ResearchSwipesListResult,
                 ResearchSwipesGetParams, ResearchSwipesSaveParams, ResearchSwipesUpdateParams,
                 ResearchSwipesRemoveParams, ResearchSwipesRemoveResult);

}  // namespace larkwell
