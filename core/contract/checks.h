#pragma once
// The content check of one target against its network's rules: text length and
// limit, the text cut into runs, the fold point, comments, the media fit plan,
// the safe zone of full-screen frames, the frame and the problems. Made by the
// engine's "post.check" or by the local check of the publishing rules; shown by
// previews and read by approval and publishing. Also the messages of
// "posts.preview".

#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/contract/fit_plan.h"
#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(TextSegmentKind, text, link, hashtag, mention, cashtag);

// One run of an examined text; joined in order the runs give the text exactly.
struct TextSegment {
  std::string text;
  TextSegmentKind kind = TextSegmentKind::text;
  LW_RECORD(TextSegment, text, kind);
};

// The check of one extra comment; comments have no limit of their own.
struct CommentCheck {
  std::string text;
  int64_t count = 0;
  std::vector<TextSegment> segments;
  LW_RECORD(CommentCheck, text, count, segments);
};

// How a network takes a target's extra comments.
LW_ENUM(CommentStyle, thread, firstComment, none);

// One reason why the network would refuse a target.
struct TargetProblem {
  std::string option;
  std::string message;
  std::optional<std::string> hint;
  LW_RECORD(TargetProblem, option, message, hint);
};

// Margins of a full-screen frame that the network's own controls cover, as
// fractions of the frame's height (top, bottom) and width (right).
struct SafeZone {
  double top = 0;
  double bottom = 0;
  double right = 0;
  LW_RECORD(SafeZone, top, bottom, right);
};

// The frame in which a network shows the post.
LW_ENUM(PreviewFrame, xPost, xArticle, instagramFeed, instagramCarousel, instagramReel,
        instagramStory, facebookPost, facebookReel, facebookStory, threadsPost, tiktokVideo,
        tiktokPhoto, generic);

LW_ENUM(PreviewAppearance, light, dark);

// The content check of one target. `count` and `limit` are X's weighted length
// on X and Unicode scalar values elsewhere; `foldIndex` is in UTF-16 code units.
struct TargetCheck {
  Network network = Network::x;
  PreviewFrame frame = PreviewFrame::generic;
  int64_t count = 0;
  int64_t limit = 0;
  std::vector<TextSegment> segments;
  std::optional<int64_t> foldIndex;
  bool captionShown = true;
  std::vector<CommentCheck> comments;
  CommentStyle commentStyle = CommentStyle::none;
  FitPlan fit;
  std::optional<SafeZone> safeZone;
  std::vector<TargetProblem> problems;
  LW_RECORD(TargetCheck, network, frame, count, limit, segments, foldIndex, captionShown, comments,
            commentStyle, fit, safeZone, problems);
};

// Parameters of "posts.preview".
struct PostsPreviewParams {
  std::string postId;
  std::optional<std::vector<std::string>> targetIds;
  std::optional<PreviewAppearance> appearance;
  LW_RECORD(PostsPreviewParams, postId, targetIds, appearance);
  LW_FIELD_NOTES(
      LW_NOTE(postId, "The post's id, from drafts_list, posts_list or the call that created it."),
      LW_NOTE(
          targetIds,
          "Only these targets of the post (their ids in the post); absent previews every target."),
      LW_NOTE(appearance, "light or dark rendering."));
};

// The preview of one target: its check and, when it could be rendered, the
// frame as a Base64 PNG with its pixel size.
struct PostPreviewItem {
  std::string targetId;
  std::string accountId;
  Network network = Network::x;
  TargetCheck check;
  std::optional<std::string> png;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<std::string> liveUrl;
  std::optional<std::string> note;
  LW_RECORD(PostPreviewItem, targetId, accountId, network, check, png, width, height, liveUrl,
            note);
};

struct PostsPreviewResult {
  std::vector<PostPreviewItem> items;
  LW_RECORD(PostsPreviewResult, items);
};

// The coding tables of the records and enumerations above are built once, in
// checks_coding.cpp.
LW_CODING_EXTERN(TextSegmentKind, TextSegment, CommentCheck, CommentStyle, TargetProblem, SafeZone,
                 PreviewFrame, PreviewAppearance, TargetCheck, PostsPreviewParams, PostPreviewItem,
                 PostsPreviewResult);

}  // namespace larkwell
