#pragma once
// The per-account options editor without a display: which controls an
// account's editor offers for its network, media and post type, what each
// control shows, and the whole TargetOptions each edit writes back. Every
// edit takes the current record and returns the next one, so fields without
// a control (quotePostId) and fields whose control is hidden keep their
// values. Options are stored sparsely: a default, a blank text, an empty list
// and a picker's placeholder are all stored as absent.
//
// Pure functions; the widgets (target_settings_editor.h) call them on the
// main thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/composer/composer_state.h"
#include "core/contract/account.h"
#include "core/contract/media.h"
#include "core/contract/target_options.h"

namespace larkwell::TargetEditing {

// ---- Inputs ----

// The post's media as the library has them, in post order: identifiers the
// library does not list are left out, one listed twice gives its item twice.
std::vector<MediaItem> postMedia(const std::vector<std::string>& mediaIds,
                                 const std::vector<MediaItem>& library);

struct MediaCounts {
  int64_t items = 0;
  int64_t videos = 0;
  int64_t images() const { return items - videos; }
  bool operator==(const MediaCounts&) const = default;
};
MediaCounts countMedia(const std::vector<MediaItem>& media);

// A TikTok target without an audience that is not going to the inbox.
bool needsAudience(Network network, const TargetOptions& options);

// The header's one line: "Reel · 2 replies · 3 settings", or "Settings".
// Replies count when not blank after trimming spaces and tabs; settings are
// the stored options other than the post type.
std::string summary(Network network, const TargetOptions& options,
                    const std::vector<std::string>& comments);

// ---- Layout ----

enum class NetworkGroup { none, x, instagram, threads, facebook, tiktok };

// What an account's editor shows, top to bottom.
struct Layout {
  // Always open (a TikTok account under review), else a collapsible group.
  bool alwaysOpen = false;
  bool replies = false;
  bool optionBlock = false;
  bool postType = false;
  bool fit = false;
  bool padding = false;
  bool title = false;
  bool link = false;
  bool altTexts = false;
  bool coverFrame = false;
  bool coverImage = false;
  bool poll = false;
  bool replyControl = false;
  NetworkGroup group = NetworkGroup::none;
  bool madeWithAi = false;
  bool paidPartnership = false;
  bool operator==(const Layout&) const = default;
};

// `reviewed`: the holder keeps a TikTok review state for the account.
Layout layout(Network network, const TargetOptions& options, MediaCounts media, bool reviewed);

// Whether the title suits the network's post: a Facebook video, a TikTok
// photo post, an X article.
bool titleApplies(Network network, const TargetOptions& options, MediaCounts media);
// "Article title", "Photo post title (90 characters)" or "Video title".
std::string titleLabel(Network network);
// "Settings for X".
std::string settingsHeading(Network network);

inline constexpr std::string_view kAudienceTag = "Pick who can see it";
inline constexpr std::string_view kFitHelp =
    "Auto crops when little is lost and pads otherwise. Your originals are kept.";

std::string postTypeLabel(PostType type);
std::string replyControlLabel(ReplyControl control);
std::string fitLabel(FitMode fit);
std::string padLabel(PadBackground background);

// ---- Bindings ----

// A value with a default: shows the default when absent, stores absent for it.
template <class T>
T shown(const std::optional<T>& field, T fallback) {
  return field.value_or(fallback);
}
template <class T>
TargetOptions withValue(TargetOptions options, std::optional<T> TargetOptions::*field, T value,
                        T fallback) {
  options.*field = value == fallback ? std::nullopt : std::optional<T>(std::move(value));
  return options;
}
// An optional choice: stored as chosen, absent for no choice.
template <class T>
TargetOptions withChoice(TargetOptions options, std::optional<T> TargetOptions::*field,
                         std::optional<T> value) {
  options.*field = std::move(value);
  return options;
}
// A text: stored untrimmed, absent when blank.
TargetOptions withText(TargetOptions options, std::optional<std::string> TargetOptions::*field,
                       std::string text);

// Alternative texts, index-aligned with the post's media.
struct AltTextField {
  size_t position = 0;  // over all media, videos included
  std::string label;    // "Alt text for image 2 (beach.jpg)"
  bool operator==(const AltTextField&) const = default;
};
std::vector<AltTextField> altTextFields(const std::vector<MediaItem>& media);
std::string altText(const TargetOptions& options, size_t position);
// Puts the text at the position (untrimmed), then drops empty entries from the
// end; an empty list is stored as absent.
TargetOptions withAltText(TargetOptions options, size_t position, std::string text);

// The cover frame in seconds; none when absent.
std::optional<double> coverSeconds(const TargetOptions& options);
// Stores whole milliseconds of max(seconds, 0), truncated; none stores absent.
// A value that is not finite or whose milliseconds overflow is held at the
// nearest storable value (0 for not-a-number).
TargetOptions withCoverSeconds(TargetOptions options, std::optional<double> seconds);

// The library's images, in the library's order: the cover image's choices.
std::vector<MediaItem> coverChoices(const std::vector<MediaItem>& library);

// ---- Replies and first comments ----

inline constexpr size_t kMaxReplies = 25;
// X, Threads, Bluesky, Nostr and Discord thread; the others take first comments.
bool threads(Network network);
std::string repliesHeading(Network network);                   // "Thread replies"
std::string replyPlaceholder(Network network, size_t number);  // "Reply 1"
std::string removeReplyLabel(Network network, size_t number);  // "Remove reply 1"
std::string addReplyTitle(Network network);                    // "Add Reply"
bool canAddReply(const std::vector<std::string>& comments);
std::vector<std::string> withReplyAdded(std::vector<std::string> comments);
// A position past the end changes nothing.
std::vector<std::string> withReplyRemoved(std::vector<std::string> comments, size_t index);
std::vector<std::string> withReplyText(std::vector<std::string> comments, size_t index,
                                       std::string text);

// ---- Poll ----

inline constexpr size_t kAnswerLength = 25;
inline constexpr int64_t kDefaultPollMinutes = 1440;
struct PollDuration {
  std::string_view label;
  int64_t minutes;
};
inline constexpr std::array<PollDuration, 4> kPollDurations{{
    {"1 hour", 60},
    {"1 day", 1440},
    {"3 days", 4320},
    {"7 days", 10080},
}};
inline constexpr std::string_view kThreadsPollFooter = "Runs 24 hours";

std::string answerTitle(size_t index);        // "Answer 1 (25 characters)"
std::string removeAnswerLabel(size_t index);  // "Remove answer 1"
// On: two empty answers, no duration. Off: no poll.
TargetOptions withPoll(TargetOptions options, bool on);
// The first 25 user-perceived characters; dropped without a poll or answer.
TargetOptions withAnswer(TargetOptions options, size_t index, std::string_view text);
TargetOptions withAnswerRemoved(TargetOptions options, size_t index);
TargetOptions withAnswerAdded(TargetOptions options);
bool canAddAnswer(const Poll& poll);     // at most 3 answers
bool canRemoveAnswer(const Poll& poll);  // 3 answers or more
int64_t shownDuration(const TargetOptions& options);
// One day stores absent; dropped without a poll.
TargetOptions withDuration(TargetOptions options, int64_t minutes);

// ---- Comma-separated lists ----

inline constexpr size_t kMaxCollaborators = 3;
inline constexpr size_t kMaxUserTags = 20;
// "@ann, bob,, @cy" → ["ann", "bob", "cy"]: pieces trimmed of spaces and
// tabs, one leading "@" dropped, empty pieces dropped.
std::vector<std::string> parseCommaList(std::string_view text);
std::string joinedList(const std::optional<std::vector<std::string>>& entries);
TargetOptions withList(TargetOptions options,
                       std::optional<std::vector<std::string>> TargetOptions::*field,
                       std::string_view text, size_t maximum);
std::string userTagsText(const TargetOptions& options);
// Replaces every tag (positions are not kept) with the first 20 names.
TargetOptions withUserTags(TargetOptions options, std::string_view text);

// ---- X, Instagram, Threads and Facebook groups ----

struct XFields {
  bool article = false;  // the "Article" picker, instead of the two below
  bool community = false;
  bool longPost = false;
  bool operator==(const XFields&) const = default;
};
XFields xFields(const TargetOptions& options);

struct InstagramFields {
  bool collaborators = false;
  bool userTags = false;
  bool locationId = false;
  bool reel = false;  // "Also show the Reel…", "Trial Reel", "Audio name"
  bool operator==(const InstagramFields&) const = default;
};
InstagramFields instagramFields(const TargetOptions& options, const std::vector<MediaItem>& media);
std::string trialReelLabel(const std::optional<TrialReel>& reel);

// The spoiler toggle: only with media.
bool threadsSpoiler(MediaCounts media);
// The coloured background: a plain text post without a link.
bool facebookBackground(const TargetOptions& options, MediaCounts media);

// ---- TikTok ----

inline constexpr std::string_view kReadingCreator = "Reading TikTok's posting options…";
inline constexpr std::string_view kCannotPost =
    "TikTok says this account cannot post right now. Try again later.";
inline constexpr std::string_view kInteractionOff =
    "Turned off in TikTok's settings for this account.";
inline constexpr std::string_view kAudienceHelp = "TikTok asks you to choose for every post.";
inline constexpr std::string_view kChooseOne = "Choose at least one.";

// "59 s", "1 min", "1 min 30 s".
std::string duration(double seconds);

struct TikTokChoice {
  TikTokAudience audience = TikTokAudience::everyone;
  std::string label;
  bool selectable = true;
  bool operator==(const TikTokChoice&) const = default;
};

struct TikTokCheckbox {
  std::string label;       // "Comment"
  std::string identifier;  // "tiktok-allow-comment"
  bool enabled = true;
  bool checked = false;
  std::string help;
  bool operator==(const TikTokCheckbox&) const = default;
};

// Everything the TikTok group shows, from the options, the review state (if
// any), the post's media and the account's handle.
struct TikTokFieldsState {
  PostMode postMode = PostMode::publish;

  enum class CreatorRow { none, error, postingAs, reading };
  CreatorRow creatorRow = CreatorRow::none;
  std::string error;      // the error row's text
  bool retry = false;     // "Try Again" beside it
  std::string postingAs;  // "Dancer @dancer"
  std::optional<std::string> cannotPost;
  std::optional<std::string> durationLine;  // "This account can post videos up to 10 min."

  // Audience, interactions and disclosure.
  bool choices = false;
  std::vector<TikTokChoice> audiences;
  std::optional<TikTokAudience> audience;
  bool audienceEnabled = true;
  std::string audienceHelp;
  std::optional<std::string> suggestion;
  std::vector<TikTokCheckbox> interactions;
  bool disclose = false;
  bool ownBrand = false;
  bool branded = false;
  // The label TikTok will show, or none (then "Choose at least one.").
  std::optional<std::string> labelNote;

  // A photo post's settings.
  bool music = false;
  bool musicOn = false;
  int64_t coverPhotos = 0;  // the "Cover photo" choices; 0 hides the picker
  int64_t coverPhoto = 0;
  bool operator==(const TikTokFieldsState&) const = default;
};

// `disclose` is the disclosure toggle's state when there is no review state
// (the editor keeps it); with one, the review state's is used.
TikTokFieldsState tiktokFields(const TargetOptions& options,
                               const std::optional<TikTokSheet>& sheet, bool disclose,
                               const std::vector<MediaItem>& media, std::string_view handle,
                               bool canRetry);

// "Choose…" (none) or the audience.
TargetOptions withAudience(TargetOptions options, std::optional<TikTokAudience> audience);
// Stores true or false once touched.
TargetOptions withInteraction(TargetOptions options, std::optional<bool> TargetOptions::*field,
                              bool checked);
// Turning the disclosure off clears both brand flags.
TargetOptions withDisclosure(TargetOptions options, bool on);
// Checked stores true, unchecked absent.
TargetOptions withOwnBrand(TargetOptions options, bool checked);
// As withOwnBrand; checking it also drops an "Only me" audience.
TargetOptions withBranded(TargetOptions options, bool checked);

// ---- Creator information in the composer ----

// The post is all images (false without media), and the first video's length.
bool isPhotoPost(const ComposerState& state, const std::vector<MediaItem>& library);
std::optional<double> videoSeconds(const ComposerState& state,
                                   const std::vector<MediaItem>& library);

// The selected developer-app TikTok accounts, ascending, joined with ",": a
// new key starts a new pass of reads.
std::string tiktokKey(const ComposerState& state, const ComposerWorld& world);
// The accounts a pass reads, in order (ascending identifiers). Without a
// forced identifier an account is read only while its sheet has no
// information and is not loading; with one, only that account, whatever its
// sheet.
std::vector<std::string> creatorInfoReads(const ComposerState& state, const ComposerWorld& world,
                                          const std::optional<std::string>& force);
// Whether a pass still reads the account when it comes to it.
bool shouldRead(const ComposerState& state, const std::string& accountId,
                const std::optional<std::string>& force);
// The sheet marked loading, its error cleared (a fresh sheet when none).
void beginRead(ComposerState& state, const std::string& accountId);
// The information kept, the options made consistent with it, loading done.
void finishRead(ComposerState& state, const std::string& accountId,
                const EngineApiCreatorInfoResult& info, bool photo);
void failRead(ComposerState& state, const std::string& accountId, std::string message);
// Before a retry: the sheet's information and error cleared, when it has one.
void clearForRetry(ComposerState& state, const std::string& accountId);

// The footer's consent line: whether it names the branded-content policy.
struct ConsentLine {
  bool branded = false;
  std::string text;
  bool operator==(const ConsentLine&) const = default;
};
std::optional<ConsentLine> consentLine(const std::optional<std::string>& consent);
inline constexpr std::string_view kConsentLead = "By posting, you agree to TikTok's";

}  // namespace larkwell::TargetEditing
