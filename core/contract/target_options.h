/*
 * Declares the records and enumerations as plain aggregates whose JSON form comes from the LW_
 * macros beside them. A TargetInput holds one optional TargetOptions, which in turn nests Poll and
 * UserTag, so a decode error deep inside carries a path such as options.poll.options. Optional
 * members that are unset are left out of the JSON, while plain members are required keys. The
 * order of members matters too, since callers fill Poll, UserTag and TargetInput with positional
 * brace lists. The public variants repeat a subset of the same members and have to be kept in step
 * by hand.
 */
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

// Enumerators are written in snake case, so parentAuthor travels as parent_author and the spelling
// parentAuthor is refused on decoding. Renaming one changes the wire string. The seven values are
// a union, of which a network may offer only some.
LW_ENUM(ReplyControl, everyone, following, mentioned, followers, subscribers, verified,
        parentAuthor);

// Who can see a TikTok post; the order is shown to the user.
LW_ENUM(TikTokAudience, everyone, friends, followers, onlyMe);

// Visibility of a video; no network honours it. public and private are C++
// keywords, hence the trailing underscores.
enum class VideoPrivacy { public_, unlisted, private_ };
// The strings pair with the enumerators by position: public_ is "public", unlisted is "unlisted",
// private_ is "private". Reordering one list without the other would swap meanings in the JSON.
LW_ENUM_STRINGS(VideoPrivacy, "public", "unlisted", "private");

LW_ENUM(TrialReel, manual, performance);

// A poll attached to a post.
struct Poll {
  // A required key: a poll without it fails to decode with the path options.poll.options, whereas
  // durationMinutes may be left out.
  std::vector<std::string> options;
  // In whole minutes, so a one-day poll is 1440.
  std::optional<int64_t> durationMinutes;
  LW_RECORD(Poll, options, durationMinutes);
  LW_FIELD_NOTES(LW_NOTE(options, "The poll's choices."),
                 LW_NOTE(durationMinutes, "How long the poll runs, in minutes."));
};

// One account tagged in the post's media (Instagram).
struct UserTag {
  std::string username;
  std::optional<int64_t> mediaIndex;
  // x and y are fractions, not pixels: 0.5 and 0.25 put the tag halfway across and a quarter of
  // the way down. The type itself sets no bounds.
  std::optional<double> x;
  std::optional<double> y;
  LW_RECORD(UserTag, username, mediaIndex, x, y);
  LW_FIELD_NOTES(LW_NOTE(username, "The tagged account's username."),
                 LW_NOTE(mediaIndex,
                         "The position of the media item the tag is on, in the order of mediaIds."),
                 LW_NOTE(x, "The tag's place across the image, as a fraction of its width."),
                 LW_NOTE(y, "The tag's place down the image, as a fraction of its height."));
};

// The per-network options of one target. Every key is optional; a value with
// every key absent (TargetOptions{}) counts as no options.
struct TargetOptions {
  // No member has a default value, so each starts as std::nullopt and an optional<bool> has three
  // states: absent, false and true. Code that reads one has to tell absent from false, because
  // false is written to the JSON and absent is not.
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> tags;
  std::optional<VideoPrivacy> privacy;
  std::optional<bool> madeForKids;
  std::optional<PostType> postType;
  std::optional<std::string> thumbnailMediaId;
  std::optional<std::string> canonicalUrl;
  // Unlike postMode, this flag has no effect on any network; a post to be left as a draft on X or
  // TikTok is asked for through postMode.
  std::optional<bool> draft;
  std::optional<std::string> channelId;
  // Absent and auto mean the same to a reader, yet they are different values: with fit set to auto
  // the record encodes as {"fit":"auto"} and no longer equals TargetOptions{}.
  std::optional<FitMode> fit;
  std::optional<PadBackground> padBackground;
  // Matched to the media by position, so a text for the second item needs an entry for the first
  // as well.
  std::optional<std::vector<std::string>> altTexts;
  // Whole milliseconds: 1500 is the frame at 1.5 seconds, and a fractional number such as 1.5
  // fails to decode.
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
  // This, not privacy, is what limits who sees a TikTok post.
  std::optional<TikTokAudience> audience;
  std::optional<bool> allowComments;
  std::optional<bool> allowDuet;
  std::optional<bool> allowStitch;
  std::optional<PostMode> postMode;
  std::optional<bool> autoAddMusic;
  // Picks among the photos of a photo post, while coverTimestampMs picks a video frame; 0 is a
  // real position and not the same as absent.
  std::optional<int64_t> photoCoverIndex;
  // These names are also the JSON keys. A member missing from this list would have no key, so a
  // new option goes into the struct, this list and the notes, and into PublicTargetOptions if a
  // network honours it. The test that expects 41 keys has to grow with it.
  LW_RECORD(TargetOptions, title, tags, privacy, madeForKids, postType, thumbnailMediaId,
            canonicalUrl, draft, channelId, fit, padBackground, altTexts, coverTimestampMs,
            coverMediaId, link, quotePostId, poll, replyControl, madeWithAi, longPost,
            textBackground, paidPartnership, promotesOwnBrand, communityId, collaborators,
            shareToFeed, trialReel, locationId, userTags, audioName, topicTag, spoiler,
            replyApprovals, crossShareToInstagram, audience, allowComments, allowDuet, allowStitch,
            postMode, autoAddMusic, photoCoverIndex);
  // The defaults named in these notes, such as publish, auto or blur, are text only; nothing here
  // fills them in, so whoever reads an absent option has to apply the default.
  LW_FIELD_NOTES(
      LW_NOTE(title, "The post's title. On X, TikTok and Facebook."),
      LW_NOTE(tags, "Carried, but no network uses it."),
      LW_NOTE(privacy, "Carried, but no network uses it."),
      LW_NOTE(madeForKids, "Carried, but no network uses it."),
      LW_NOTE(postType,
              "The kind of post: post (when absent), reel, story or article, as the network "
              "offers. On X, Instagram and Facebook."),
      LW_NOTE(thumbnailMediaId, "Carried, but no network uses it."),
      LW_NOTE(canonicalUrl, "Carried, but no network uses it."),
      LW_NOTE(draft, "Carried, but no network uses it."),
      LW_NOTE(channelId, "Carried, but no network uses it."),
      LW_NOTE(fit,
              "How media is fitted to the network's frame: auto (when absent), crop or pad. On X, "
              "Instagram, Threads, TikTok and Facebook."),
      LW_NOTE(padBackground,
              "What fills the space when media is padded: blur (when absent), black or white. On "
              "X, Instagram, Threads, TikTok and Facebook."),
      LW_NOTE(altTexts,
              "Alternative texts of the media, in the order of mediaIds. On X, Instagram, Threads "
              "and Facebook."),
      LW_NOTE(coverTimestampMs,
              "The video frame used as cover, in milliseconds from the start. On Instagram and "
              "TikTok."),
      LW_NOTE(coverMediaId,
              "A media library image used as the video's cover. On X, Instagram and Facebook."),
      LW_NOTE(link, "A link attached to the post. On Threads and Facebook."),
      LW_NOTE(quotePostId, "The network's id of a post to quote. On X and Threads."),
      LW_NOTE(poll, "A poll attached to the post. On X and Threads."),
      LW_NOTE(replyControl,
              "Who may reply: everyone, following, mentioned, followers, subscribers, verified or "
              "parent_author, as the network offers. On X and Threads."),
      LW_NOTE(madeWithAi,
              "Marks the post as made with AI. On X, Instagram, Threads, TikTok and Facebook."),
      LW_NOTE(longPost,
              "A post longer than the network's usual text limit, for accounts that may write one. "
              "On X."),
      LW_NOTE(textBackground, "A coloured background for a text-only post. On Facebook."),
      LW_NOTE(paidPartnership, "Marks the post as a paid partnership. On X and TikTok."),
      LW_NOTE(promotesOwnBrand, "Marks the post as promoting the creator's own brand. On TikTok."),
      LW_NOTE(communityId, "The community to post in. On X."),
      LW_NOTE(collaborators, "Usernames of collaborators invited to the post. On Instagram."),
      LW_NOTE(shareToFeed, "Also shows a reel in the feed. On Instagram."),
      LW_NOTE(trialReel,
              "Shows a reel to non-followers first: manual or performance (shared with followers "
              "by its results). On Instagram."),
      LW_NOTE(locationId, "The network's id of a location to tag. On Instagram and Threads."),
      LW_NOTE(userTags, "Accounts tagged in the media. On Instagram."),
      LW_NOTE(audioName, "The name of the reel's audio. On Instagram."),
      LW_NOTE(topicTag, "The post's topic tag. On Threads."),
      LW_NOTE(spoiler, "Hides the post's media as a spoiler. On Threads."),
      LW_NOTE(replyApprovals, "Replies show only once the author approves them. On Threads."),
      LW_NOTE(crossShareToInstagram, "Also shares the post to Instagram. On Threads."),
      LW_NOTE(audience,
              "Who can see the post: everyone, friends, followers or only_me. On TikTok."),
      LW_NOTE(allowComments, "Lets viewers comment. On TikTok."),
      LW_NOTE(allowDuet, "Lets viewers duet. On TikTok."),
      LW_NOTE(allowStitch, "Lets viewers stitch. On TikTok."),
      LW_NOTE(postMode,
              "publish (when absent), or draft to leave the post on the network as a draft (an X "
              "article, or a TikTok post in the creator's inbox). On X and TikTok."),
      LW_NOTE(autoAddMusic, "Lets the network add music to a photo post. On TikTok."),
      LW_NOTE(photoCoverIndex,
              "The position of the cover among the photos of a photo post. On TikTok."));
};

// The per-account input of a post.
struct TargetInput {
  // The sole required key of the input: JSON without it is refused, while the three others may be
  // missing or null.
  std::string accountId;
  std::optional<std::string> textOverride;
  // The limit of 25 is stated in the note, not held by the type. An empty list is kept apart from
  // an absent one and is written back as [], and a null among the entries makes the decode fail.
  std::optional<std::vector<std::string>> comments;
  // An empty object stays a set value holding TargetOptions{} and is written back as {}; an unset
  // one drops the key.
  std::optional<TargetOptions> options;
  LW_RECORD(TargetInput, accountId, textOverride, comments, options);
  LW_FIELD_NOTES(
      LW_NOTE(accountId, "The id of one of the user's connected accounts, from accounts_list."),
      LW_NOTE(textOverride, "A text for this account instead of the post's text."),
      LW_NOTE(
          comments,
          "Replies or first comments posted after the post on this account, in order; at most 25."),
      LW_NOTE(options,
              "Per-network settings for this account (title, poll, alt texts, reply control and "
              "the like); leave out what you do not need."));
};

// TargetOptions without the seven keys that no network honours (tags, privacy,
// madeForKids, thumbnailMediaId, canonicalUrl, draft, channelId). Part of the
// contract; nothing in the system makes or reads it.
struct PublicTargetOptions {
  // Names and types match those in TargetOptions, so the same 34 keys give the same JSON from
  // either type. Decoding full options into this record drops the other seven, because undeclared
  // keys are ignored.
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
