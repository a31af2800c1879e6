#pragma once
// What one post is to do on one account beyond its text and media. TargetInput
// is the per-account part of every create, edit, draft and limit-check request;
// TargetOptions holds every per-network setting and travels unchanged to the
// store and the engine. These types only carry values: the service and the
// publishing rules judge them.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/contract/fit_plan.h"
#include "core/foundation/json.h"

namespace larkwell {

// Publish on the network, or leave the post there as a draft (an X article, or
// a TikTok post in the creator's inbox). Absent in the options means publish.
LW_ENUM(PostMode, publish, draft);

LW_ENUM(ReplyControl, everyone, following, mentioned, followers, subscribers, verified,
        parentAuthor);

// Who can see a TikTok post; the order is shown to the user.
LW_ENUM(TikTokAudience, everyone, friends, followers, onlyMe);

// Visibility of a video; no network honours it. public and private are C++
// keywords, hence the trailing underscores.
enum class VideoPrivacy { public_, unlisted, private_ };
LW_ENUM_STRINGS(VideoPrivacy, "public", "unlisted", "private");

LW_ENUM(TrialReel, manual, performance);

// A poll attached to a post.
struct Poll {
  std::vector<std::string> options;
  std::optional<int64_t> durationMinutes;
  LW_RECORD(Poll, options, durationMinutes);
};

// One account tagged in the post's media (Instagram).
struct UserTag {
  std::string username;
  std::optional<int64_t> mediaIndex;
  std::optional<double> x;
  std::optional<double> y;
  LW_RECORD(UserTag, username, mediaIndex, x, y);
};

// The per-network options of one target. Every key is optional; a value with
// every key absent (TargetOptions{}) counts as no options.
struct TargetOptions {
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> tags;
  std::optional<VideoPrivacy> privacy;
  std::optional<bool> madeForKids;
  std::optional<PostType> postType;
  std::optional<std::string> thumbnailMediaId;
  std::optional<std::string> canonicalUrl;
  std::optional<bool> draft;
  std::optional<std::string> channelId;
  std::optional<FitMode> fit;
  std::optional<PadBackground> padBackground;
  std::optional<std::vector<std::string>> altTexts;
  std::optional<int64_t> coverTimestampMs;
  std::optional<std::string> coverMediaId;
  std::optional<std::string> link;
  std::optional<std::string> quotePostId;
  std::optional<Poll> poll;
  std::optional<ReplyControl> replyControl;
  std::optional<bool> madeWithAi;
  std::optional<bool> longPost;
  std::optional<std::string> textBackground;
  std::optional<bool> paidPartnership;
  std::optional<bool> promotesOwnBrand;
  std::optional<std::string> communityId;
  std::optional<std::vector<std::string>> collaborators;
  std::optional<bool> shareToFeed;
  std::optional<TrialReel> trialReel;
  std::optional<std::string> locationId;
  std::optional<std::vector<UserTag>> userTags;
  std::optional<std::string> audioName;
  std::optional<std::string> topicTag;
  std::optional<bool> spoiler;
  std::optional<bool> replyApprovals;
  std::optional<bool> crossShareToInstagram;
  std::optional<TikTokAudience> audience;
  std::optional<bool> allowComments;
  std::optional<bool> allowDuet;
  std::optional<bool> allowStitch;
  std::optional<PostMode> postMode;
  std::optional<bool> autoAddMusic;
  std::optional<int64_t> photoCoverIndex;
  LW_RECORD(TargetOptions, title, tags, privacy, madeForKids, postType, thumbnailMediaId,
            canonicalUrl, draft, channelId, fit, padBackground, altTexts, coverTimestampMs,
            coverMediaId, link, quotePostId, poll, replyControl, madeWithAi, longPost,
            textBackground, paidPartnership, promotesOwnBrand, communityId, collaborators,
            shareToFeed, trialReel, locationId, userTags, audioName, topicTag, spoiler,
            replyApprovals, crossShareToInstagram, audience, allowComments, allowDuet, allowStitch,
            postMode, autoAddMusic, photoCoverIndex);
};

// The per-account input of a post.
struct TargetInput {
  std::string accountId;
  std::optional<std::string> textOverride;
  std::optional<std::vector<std::string>> comments;
  std::optional<TargetOptions> options;
  LW_RECORD(TargetInput, accountId, textOverride, comments, options);
};

// TargetOptions without the seven keys that no network honours (tags, privacy,
// madeForKids, thumbnailMediaId, canonicalUrl, draft, channelId). Part of the
// contract; nothing in the system makes or reads it.
struct PublicTargetOptions {
  std::optional<std::string> title;
  std::optional<PostType> postType;
  std::optional<FitMode> fit;
  std::optional<PadBackground> padBackground;
  std::optional<std::vector<std::string>> altTexts;
  std::optional<int64_t> coverTimestampMs;
  std::optional<std::string> coverMediaId;
  std::optional<std::string> link;
  std::optional<std::string> quotePostId;
  std::optional<Poll> poll;
  std::optional<ReplyControl> replyControl;
  std::optional<bool> madeWithAi;
  std::optional<bool> longPost;
  std::optional<std::string> textBackground;
  std::optional<bool> paidPartnership;
  std::optional<bool> promotesOwnBrand;
  std::optional<std::string> communityId;
  std::optional<std::vector<std::string>> collaborators;
  std::optional<bool> shareToFeed;
  std::optional<TrialReel> trialReel;
  std::optional<std::string> locationId;
  std::optional<std::vector<UserTag>> userTags;
  std::optional<std::string> audioName;
  std::optional<std::string> topicTag;
  std::optional<bool> spoiler;
  std::optional<bool> replyApprovals;
  std::optional<bool> crossShareToInstagram;
  std::optional<TikTokAudience> audience;
  std::optional<bool> allowComments;
  std::optional<bool> allowDuet;
  std::optional<bool> allowStitch;
  std::optional<PostMode> postMode;
  std::optional<bool> autoAddMusic;
  std::optional<int64_t> photoCoverIndex;
  LW_RECORD(PublicTargetOptions, title, postType, fit, padBackground, altTexts, coverTimestampMs,
            coverMediaId, link, quotePostId, poll, replyControl, madeWithAi, longPost,
            textBackground, paidPartnership, promotesOwnBrand, communityId, collaborators,
            shareToFeed, trialReel, locationId, userTags, audioName, topicTag, spoiler,
            replyApprovals, crossShareToInstagram, audience, allowComments, allowDuet, allowStitch,
            postMode, autoAddMusic, photoCoverIndex);
};

// TargetInput with PublicTargetOptions; likewise unused by the system.
struct PublicTargetInput {
  std::string accountId;
  std::optional<std::string> textOverride;
  std::optional<std::vector<std::string>> comments;
  std::optional<PublicTargetOptions> options;
  LW_RECORD(PublicTargetInput, accountId, textOverride, comments, options);
};

// The coding tables of the records and enumerations above are built once, in
// target_options_coding.cpp.
LW_CODING_EXTERN(PostMode, ReplyControl, TikTokAudience, VideoPrivacy, TrialReel, Poll, UserTag,
                 TargetOptions, TargetInput, PublicTargetOptions, PublicTargetInput);

}  // namespace larkwell
