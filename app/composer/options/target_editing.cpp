/*
 * Decides which option controls a post target shows, turns each edit into new option values, and
 * builds the labels and summary text around them. Layout decisions start from the option names a
 * network honours and are narrowed by post type and media counts. Editing functions take their
 * options or list by value and return the changed copy, so a caller must store the result. Creator
 * information for TikTok is different: it is written straight into ComposerState, where beginRead
 * marks an account as loading and finishRead or failRead ends that read. tiktokFields then turns
 * the resulting sheet and the options into what the TikTok controls display.
 */
#include "app/composer/options/target_editing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/json.h"
#include "core/foundation/unicode.h"
#include "core/rules/network_catalog.h"
#include "core/rules/publish_rules.h"
#include "core/rules/tiktok_post_rules.h"

namespace larkwell::TargetEditing {

namespace {

// The key must match the spelling in the honoured list exactly; an unknown key simply reads as not
// honoured, which hides its control.
bool honours(const std::vector<std::string>& honoured, std::string_view key) {
  return std::find(honoured.begin(), honoured.end(), key) != honoured.end();
}

bool isArticle(const TargetOptions& options) {
  return options.postType == PostType::article;
}

// Spaces and tabs only: a line break is content in a reply and a list entry.
std::string_view trimSpacesAndTabs(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Counts the top-level keys of the encoded options, so an option holding a list is one setting
// however many entries it has. The post type is skipped because summary already names it in a part
// of its own.
int64_t countSettings(const TargetOptions& options) {
  try {
    const Json tree = JSONCoding::parse(JSONCoding::encode(options));
    if (!tree.is_object()) return 0;
    int64_t count = 0;
    for (const auto& item : tree.items())
      if (item.key() != "postType") ++count;
    return count;
  } catch (const std::exception&) {
    // A value that cannot be written (a tag position that is not finite)
    // leaves the settings out of the line rather than failing the header.
    return 0;
  }
}

}  // namespace

// ---- Inputs ----

std::vector<MediaItem> postMedia(const std::vector<std::string>& mediaIds,
                                 const std::vector<MediaItem>& library) {
  // The result follows the order of the ids, not of the library. An id the library lacks is
  // dropped, which moves later items up: ids a, b, c without b give a at 0 and c at 1. A repeated
  // id gives a repeated item.
  std::vector<MediaItem> out;
  for (const std::string& id : mediaIds) {
    const auto it = std::find_if(library.begin(), library.end(),
                                 [&](const MediaItem& item) { return item.id == id; });
    if (it != library.end()) out.push_back(*it);
  }
  return out;
}

MediaCounts countMedia(const std::vector<MediaItem>& media) {
  MediaCounts counts;
  counts.items = int64_t(media.size());
  counts.videos = std::count_if(media.begin(), media.end(), [](const MediaItem& item) {
    return item.kind == MediaKind::video;
  });
  return counts;
}

// An unset post mode still needs an audience, because only an explicit draft is exempt;
// tiktokFields likewise treats unset as publish.
bool needsAudience(Network network, const TargetOptions& options) {
  return network == Network::tiktok && !options.audience && options.postMode != PostMode::draft;
}

// Joins up to three parts with a middle dot. On X, an article with two replies and three settings
// reads "Article · 2 replies · 3 settings"; with no parts at all the line falls back to
// "Settings".
std::string summary(Network network, const TargetOptions& options,
                    const std::vector<std::string>& comments) {
  std::vector<std::string> parts;
  if (options.postType && options.postType != PostType::post)
    parts.push_back(postTypeLabel(*options.postType));
  // Replies holding only spaces or tabs are left out of the count, but one holding just a line
  // break is counted.
  const auto replies = std::count_if(comments.begin(), comments.end(), [](const std::string& c) {
    return !trimSpacesAndTabs(c).empty();
  });
  if (replies >= 1) {
    if (threads(network))
      parts.push_back(fmt::format("{} repl{}", replies, replies == 1 ? "y" : "ies"));
    else
      parts.push_back(fmt::format("{} first comment{}", replies, replies == 1 ? "" : "s"));
  }
  if (const int64_t settings = countSettings(options); settings >= 1)
    parts.push_back(fmt::format("{} setting{}", settings, settings == 1 ? "" : "s"));
  if (parts.empty()) return "Settings";
  return fmt::format("{}", fmt::join(parts, " \u00b7 "));
}

// ---- Layout ----

Layout layout(Network network, const TargetOptions& options, MediaCounts media, bool reviewed) {
  // Fields not assigned here keep the defaults of Layout, and both returns rely on that.
  Layout out;
  out.alwaysOpen = network == Network::tiktok && reviewed;
  // Replies are settled before the honoured options are looked at, so they survive the early
  // return below. Instagram and Facebook belong here too, although threads() is false for them:
  // theirs are first comments.
  switch (network) {
    case Network::x:
    case Network::instagram:
    case Network::threads:
    case Network::facebook:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
      out.replies = true;
      break;
    default:
      break;
  }
  const std::vector<std::string> honoured = PublishRules::honouredOptions(network);
  out.optionBlock = !honoured.empty();
  if (!out.optionBlock) return out;
  const bool article = isArticle(options);
  // A choice of post type is offered only when there are at least two to choose between.
  out.postType = honours(honoured, "postType") && PublishRules::postTypes(network).size() >= 2;
  out.fit = media.items >= 1;
  // An unset fit still shows the padding choice, since only an explicit crop leaves no border to
  // fill.
  out.padding = out.fit && options.fit != FitMode::crop;
  out.title = honours(honoured, "title") && titleApplies(network, options, media);
  out.link = honours(honoured, "link") && media.items == 0;
  out.altTexts = honours(honoured, "altTexts") && media.images() >= 1;
  out.coverFrame = honours(honoured, "coverTimestampMs") && media.videos >= 1;
  // An article can take a cover image without any video, whereas the cover frame above needs a
  // video to pick from.
  out.coverImage = honours(honoured, "coverMediaId") && (media.videos >= 1 || article);
  out.poll = honours(honoured, "poll") && media.items == 0 && !article;
  out.replyControl = honours(honoured, "replyControl") && !article;
  switch (network) {
    case Network::x:
      out.group = NetworkGroup::x;
      break;
    case Network::instagram:
      out.group = NetworkGroup::instagram;
      break;
    case Network::threads:
      out.group = NetworkGroup::threads;
      break;
    case Network::facebook:
      out.group = NetworkGroup::facebook;
      break;
    case Network::tiktok:
      out.group = NetworkGroup::tiktok;
      break;
    default:
      break;
  }
  out.madeWithAi = honours(honoured, "madeWithAi");
  // TikTok writes the same flag from its own disclosure.
  out.paidPartnership = network == Network::x && honours(honoured, "paidPartnership");
  return out;
}

// Answers only whether the title suits this media and post type. Networks in the default branch
// get true, so layout must also check that the title is honoured.
bool titleApplies(Network network, const TargetOptions& options, MediaCounts media) {
  switch (network) {
    case Network::facebook:
      return media.videos >= 1;
    case Network::tiktok:
      // A mix of images and videos gets no title: two images and one video fail the second test.
      return media.images() >= 1 && media.videos == 0;
    case Network::x:
      return isArticle(options);
    default:
      return true;
  }
}

std::string titleLabel(Network network) {
  switch (network) {
    case Network::x:
      return "Article title";
    case Network::tiktok:
      return "Photo post title (90 characters)";
    default:
      return "Video title";
  }
}

std::string settingsHeading(Network network) {
  return "Settings for " + NetworkCatalog::displayName(network);
}

std::string postTypeLabel(PostType type) {
  switch (type) {
    case PostType::post:
      return "Post";
    case PostType::reel:
      return "Reel";
    case PostType::story:
      return "Story";
    case PostType::article:
      return "Article";
  }
  // Reached only by a value outside the listed types. The switch has no default branch, so
  // compilers that check enum switches can point out a type added later.
  return {};
}

std::string replyControlLabel(ReplyControl control) {
  switch (control) {
    case ReplyControl::everyone:
      return "Everyone";
    case ReplyControl::following:
      return "Accounts you follow";
    case ReplyControl::mentioned:
      return "Only mentioned accounts";
    case ReplyControl::followers:
      return "Your followers";
    case ReplyControl::subscribers:
      return "Subscribers";
    case ReplyControl::verified:
      return "Verified accounts";
    case ReplyControl::parentAuthor:
      return "Only you (replies to the thread)";
  }
  return {};
}

std::string fitLabel(FitMode fit) {
  switch (fit) {
    case FitMode::auto_:
      return "Auto";
    case FitMode::crop:
      return "Crop";
    case FitMode::pad:
      return "Pad";
  }
  return {};
}

std::string padLabel(PadBackground background) {
  switch (background) {
    case PadBackground::blur:
      return "Blurred picture";
    case PadBackground::black:
      return "Black";
    case PadBackground::white:
      return "White";
  }
  return {};
}

// ---- Bindings ----

TargetOptions withText(TargetOptions options, std::optional<std::string> TargetOptions::*field,
                       std::string text) {
  // Blank text unsets the option instead of storing an empty string. Other text is stored as
  // typed, including spaces at its ends. The member pointer lets one function serve every optional
  // string field.
  if (Unicode::isBlank(text))
    options.*field = std::nullopt;
  else
    options.*field = std::move(text);
  return options;
}

// The position kept for each image is its index in the whole media list, not among the images. For
// a video followed by an image, the single field has position 1 and is labelled "image 2". altText
// and withAltText expect that same position.
std::vector<AltTextField> altTextFields(const std::vector<MediaItem>& media) {
  std::vector<AltTextField> out;
  for (size_t p = 0; p < media.size(); ++p) {
    if (media[p].kind != MediaKind::image) continue;
    out.push_back({p, fmt::format("Alt text for image {} ({})", p + 1, media[p].filename)});
  }
  return out;
}

std::string altText(const TargetOptions& options, size_t position) {
  // The list can be shorter than the media, because withAltText drops trailing empty texts; a
  // position past its end reads as empty.
  if (!options.altTexts || options.altTexts->size() <= position) return {};
  return (*options.altTexts)[position];
}

TargetOptions withAltText(TargetOptions options, size_t position, std::string text) {
  std::vector<std::string> texts = options.altTexts.value_or(std::vector<std::string>{});
  // Gaps are filled with empty texts so that each text stays at its media position. Writing
  // position 2 into an unset list gives two empty entries and then the text; clearing it again
  // empties the list and unsets the option.
  if (texts.size() <= position) texts.resize(position + 1);
  texts[position] = std::move(text);
  // Only a text without characters counts as empty: a blank of spaces stays.
  while (!texts.empty() && texts.back().empty()) texts.pop_back();
  options.altTexts = texts.empty() ? std::nullopt : std::optional(std::move(texts));
  return options;
}

std::optional<double> coverSeconds(const TargetOptions& options) {
  if (!options.coverTimestampMs) return std::nullopt;
  return double(*options.coverTimestampMs) / 1000.0;
}

TargetOptions withCoverSeconds(TargetOptions options, std::optional<double> seconds) {
  if (!seconds) {
    options.coverTimestampMs = std::nullopt;
    return options;
  }
  // Not a number is no time at all; anything past what 64 bits of
  // milliseconds hold (infinity included) is held at the largest.
  const double wanted = std::isnan(*seconds) ? 0.0 : std::max(*seconds, 0.0) * 1000.0;
  constexpr double kLimit = 9.2e18;  // below INT64_MAX, exactly representable
  // The limit is compared before the cast because converting a double outside the range of int64_t
  // is undefined behaviour. Fractions of a millisecond are cut off: 1.2345 seconds becomes 1234.
  // Negative times have already become 0.
  options.coverTimestampMs = wanted >= kLimit ? int64_t(kLimit) : int64_t(std::trunc(wanted));
  return options;
}

// Takes every image in the library, whether or not the post uses it.
std::vector<MediaItem> coverChoices(const std::vector<MediaItem>& library) {
  std::vector<MediaItem> out;
  for (const MediaItem& item : library)
    if (item.kind == MediaKind::image) out.push_back(item);
  return out;
}

// ---- Replies and first comments ----

bool threads(Network network) {
  switch (network) {
    case Network::x:
    case Network::threads:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
      return true;
    default:
      return false;
  }
}

std::string repliesHeading(Network network) {
  return threads(network) ? "Thread replies" : "First comments";
}

// The number is printed as passed, unlike answerTitle, which takes a zero-based index and adds
// one.
std::string replyPlaceholder(Network network, size_t number) {
  return fmt::format("{} {}", threads(network) ? "Reply" : "Comment", number);
}

std::string removeReplyLabel(Network network, size_t number) {
  return fmt::format("Remove {} {}", threads(network) ? "reply" : "comment", number);
}

std::string addReplyTitle(Network network) {
  return threads(network) ? "Add Reply" : "Add First Comment";
}

// withReplyAdded does not check the limit, so this has to be asked before calling it.
bool canAddReply(const std::vector<std::string>& comments) {
  return comments.size() < kMaxReplies;
}

std::vector<std::string> withReplyAdded(std::vector<std::string> comments) {
  comments.emplace_back();
  return comments;
}

std::vector<std::string> withReplyRemoved(std::vector<std::string> comments, size_t index) {
  // An index past the end leaves the list unchanged, as it does in withReplyText. Removing a reply
  // moves the later ones down by one, so indexes held from before no longer match.
  if (index < comments.size()) comments.erase(comments.begin() + std::ptrdiff_t(index));
  return comments;
}

std::vector<std::string> withReplyText(std::vector<std::string> comments, size_t index,
                                       std::string text) {
  if (index < comments.size()) comments[index] = std::move(text);
  return comments;
}

// ---- Poll ----

std::string answerTitle(size_t index) {
  return fmt::format("Answer {} ({} characters)", index + 1, kAnswerLength);
}

std::string removeAnswerLabel(size_t index) {
  return fmt::format("Remove answer {}", index + 1);
}

TargetOptions withPoll(TargetOptions options, bool on) {
  // Switching on starts a fresh poll with two empty answers and no stored duration, replacing any
  // poll already there. Switching off discards the answers.
  options.poll = on ? std::optional(Poll{{"", ""}, std::nullopt}) : std::nullopt;
  return options;
}

TargetOptions withAnswer(TargetOptions options, size_t index, std::string_view text) {
  // A missing poll or an index past the end returns the options unchanged; the poll is tested
  // first because its answers can't be read without it.
  if (!options.poll || options.poll->options.size() <= index) return options;
  options.poll->options[index] = Unicode::graphemePrefix(text, kAnswerLength);
  return options;
}

TargetOptions withAnswerRemoved(TargetOptions options, size_t index) {
  if (!options.poll || options.poll->options.size() <= index) return options;
  options.poll->options.erase(options.poll->options.begin() + std::ptrdiff_t(index));
  return options;
}

TargetOptions withAnswerAdded(TargetOptions options) {
  if (options.poll) options.poll->options.emplace_back();
  return options;
}

// Together with canRemoveAnswer this keeps a poll between two and four answers: a fourth can be
// added at three, and one can be removed at three but not at two. withAnswerAdded and
// withAnswerRemoved do not enforce these bounds themselves.
bool canAddAnswer(const Poll& poll) {
  return poll.options.size() <= 3;
}

bool canRemoveAnswer(const Poll& poll) {
  return poll.options.size() >= 3;
}

int64_t shownDuration(const TargetOptions& options) {
  if (!options.poll) return kDefaultPollMinutes;
  return options.poll->durationMinutes.value_or(kDefaultPollMinutes);
}

// The default length is stored as unset, and shownDuration turns unset back into the default, so
// choosing the default leaves no explicit duration in the poll.
TargetOptions withDuration(TargetOptions options, int64_t minutes) {
  if (!options.poll) return options;
  options.poll->durationMinutes =
      minutes == kDefaultPollMinutes ? std::nullopt : std::optional(minutes);
  return options;
}

// ---- Comma-separated lists ----

std::vector<std::string> parseCommaList(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    // With no further comma, find returns npos and min turns it into the text length. The last
    // piece then runs to the end, and start becomes length plus one, which ends the loop.
    const size_t comma = std::min(text.find(',', start), text.size());
    std::string_view piece = trimSpacesAndTabs(text.substr(start, comma - start));
    if (!piece.empty() && piece.front() == '@') piece.remove_prefix(1);
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

std::string joinedList(const std::optional<std::vector<std::string>>& entries) {
  if (!entries) return {};
  return fmt::format("{}", fmt::join(*entries, ", "));
}

TargetOptions withList(TargetOptions options,
                       std::optional<std::vector<std::string>> TargetOptions::*field,
                       std::string_view text, size_t maximum) {
  std::vector<std::string> entries = parseCommaList(text);
  // The limit applies after empty pieces are gone, so stray commas do not use up places. Entries
  // beyond it are dropped from the end without notice.
  if (entries.size() > maximum) entries.resize(maximum);
  options.*field = entries.empty() ? std::nullopt : std::optional(std::move(entries));
  return options;
}

std::string userTagsText(const TargetOptions& options) {
  if (!options.userTags) return {};
  std::vector<std::string> names;
  for (const UserTag& tag : *options.userTags) names.push_back(tag.username);
  return joinedList(names);
}

TargetOptions withUserTags(TargetOptions options, std::string_view text) {
  std::vector<std::string> names = parseCommaList(text);
  if (names.size() > kMaxUserTags) names.resize(kMaxUserTags);
  if (names.empty()) {
    options.userTags = std::nullopt;
    return options;
  }
  std::vector<UserTag> tags;
  // Each tag is rebuilt from its name alone, with the other three members left empty. Values they
  // held before the edit are not carried over, even for a name that stayed the same.
  for (std::string& name : names) tags.push_back(UserTag{std::move(name), {}, {}, {}});
  options.userTags = std::move(tags);
  return options;
}

// ---- X, Instagram, Threads and Facebook groups ----

XFields xFields(const TargetOptions& options) {
  XFields out;
  out.article = isArticle(options);
  out.community = !out.article;
  out.longPost = !out.article;
  return out;
}

InstagramFields instagramFields(const TargetOptions& options, const std::vector<MediaItem>& media) {
  InstagramFields out;
  const PostType type = options.postType.value_or(PostType::post);
  // A story returns with every field as InstagramFields initialises it, so collaborators, tags and
  // location are switched on only for the other types.
  if (type == PostType::story) return out;
  out.collaborators = out.userTags = out.locationId = true;
  const bool oneVideo = media.size() == 1 && media.front().kind == MediaKind::video;
  // Reel fields appear for an explicit reel whatever its media, and for a plain or unset type when
  // the post is exactly one video. One video plus one image does not qualify.
  out.reel = type == PostType::reel || (type == PostType::post && oneVideo);
  return out;
}

std::string trialReelLabel(const std::optional<TrialReel>& reel) {
  if (!reel) return "Off";
  return *reel == TrialReel::manual ? "Share to followers myself" : "Share if it performs well";
}

bool threadsSpoiler(MediaCounts media) {
  return media.items >= 1;
}

// A background needs a text-only post: any media, a link, or a type other than post rules it out.
// An unset type counts as post.
bool facebookBackground(const TargetOptions& options, MediaCounts media) {
  return media.items == 0 && !options.link &&
         options.postType.value_or(PostType::post) == PostType::post;
}

// ---- TikTok ----

std::string duration(double seconds) {
  // Only whole seconds are shown; a length TikTok could not mean reads as 0.
  const double whole = std::isfinite(seconds) ? std::trunc(std::clamp(seconds, 0.0, 1e15)) : 0.0;
  const auto s = int64_t(whole);
  if (s < 60) return fmt::format("{} s", s);
  const int64_t m = s / 60;
  const int64_t r = s % 60;
  if (r == 0) return fmt::format("{} min", m);
  return fmt::format("{} min {} s", m, r);
}

// Fills the state in stages and can stop twice: a draft needs nothing after the music and cover
// fields, and an account that cannot post gets its creator row but no choices. A missing sheet
// means there is no creator review for this account, which differs from a sheet whose information
// has not arrived.
TikTokFieldsState tiktokFields(const TargetOptions& options,
                               const std::optional<TikTokSheet>& sheet, bool disclose,
                               const std::vector<MediaItem>& media, std::string_view handle,
                               bool canRetry) {
  TikTokFieldsState out;
  const MediaCounts counts = countMedia(media);
  const bool photo = counts.images() >= 1 && counts.videos == 0;
  out.postMode = options.postMode.value_or(PostMode::publish);

  out.music = photo;
  out.musicOn = options.autoAddMusic == true;
  // Choosing a cover makes sense only between at least two photos; otherwise the count is 0.
  out.coverPhotos = photo && counts.images() >= 2 ? counts.images() : 0;
  out.coverPhoto = options.photoCoverIndex.value_or(0);
  if (out.postMode == PostMode::draft) return out;

  const std::optional<EngineApiCreatorInfoResult> info =
      sheet ? sheet->info : std::optional<EngineApiCreatorInfoResult>();
  if (!sheet) {
    out.creatorRow = TikTokFieldsState::CreatorRow::none;
  } else if (sheet->error) {
    // An error is tested before the information and the loading flag, so it wins over information
    // kept from an earlier read. beginRead clears it when another attempt starts.
    out.creatorRow = TikTokFieldsState::CreatorRow::error;
    out.error = *sheet->error;
    out.retry = canRetry;
  } else if (info && !sheet->loading) {
    out.creatorRow = TikTokFieldsState::CreatorRow::postingAs;
    // The name falls back to the given handle when the creator information has no username.
    // Nickname "Ann" with username "ann1" shows as "Ann @ann1".
    const std::string at = "@" + info->username.value_or(std::string(handle));
    out.postingAs = info->nickname ? *info->nickname + " " + at : at;
    if (info->canPost == false) out.cannotPost = info->reason.value_or(std::string(kCannotPost));
    if (info->maxVideoPostDurationSec && counts.videos >= 1)
      out.durationLine = fmt::format("This account can post videos up to {}.",
                                     duration(*info->maxVideoPostDurationSec));
  } else {
    out.creatorRow = TikTokFieldsState::CreatorRow::reading;
  }

  // Only an explicit false blocks posting. An unset canPost, or information still being read,
  // leaves the choices in place.
  out.choices = !(info && info->canPost == false);
  if (!out.choices) return out;

  const bool branded = options.paidPartnership == true;
  std::vector<TikTokAudience> audiences;
  // Without a sheet all four audiences are offered. With one, only those the creator information
  // lists appear, so the list stays empty until they are known.
  if (!sheet)
    audiences = {TikTokAudience::everyone, TikTokAudience::friends, TikTokAudience::followers,
                 TikTokAudience::onlyMe};
  else if (info && info->privacyLevelOptions)
    audiences = *info->privacyLevelOptions;
  // For branded content, "only me" stays listed but disabled, with the reason in its label.
  // withBranded clears that audience if it was already chosen.
  for (TikTokAudience audience : audiences) {
    if (audience == TikTokAudience::onlyMe && branded)
      out.audiences.push_back({audience, "Only me (not for branded content)", false});
    else
      out.audiences.push_back({audience, label(audience), true});
  }
  out.audience = options.audience;
  out.audienceEnabled = !(sheet && !sheet->info);
  out.audienceHelp =
      std::string(branded ? TikTokPostRules::brandedNotPrivate : std::string_view(kAudienceHelp));
  // The suggestion is text only and does not set the audience. It goes away once the user has
  // chosen one.
  if (sheet && sheet->suggested && !options.audience)
    out.suggestion = fmt::format("Your agent suggested {}. Choose it yourself to post.",
                                 label(*sheet->suggested));

  // Builds one checkbox; "Duet" gets the identifier "tiktok-allow-duet". A disabled flag that is
  // unset or false leaves the box enabled. A disabled box shows as unchecked even when the option
  // is true, and the stored option is not touched.
  auto interaction = [&](const char* name, std::optional<bool> TargetOptions::*field,
                         std::optional<bool> disabledFlag) {
    TikTokCheckbox box;
    box.label = name;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    box.identifier = "tiktok-allow-" + lower;
    box.enabled = disabledFlag != true;
    box.checked = box.enabled && options.*field == true;
    box.help = box.enabled ? "" : std::string(kInteractionOff);
    out.interactions.push_back(std::move(box));
  };
  interaction("Comment", &TargetOptions::allowComments,
              info ? info->commentDisabled : std::nullopt);
  // Duet and Stitch are offered only when the post has a video; comments apply to photos as well.
  if (counts.videos >= 1) {
    interaction("Duet", &TargetOptions::allowDuet, info ? info->duetDisabled : std::nullopt);
    interaction("Stitch", &TargetOptions::allowStitch, info ? info->stitchDisabled : std::nullopt);
  }

  out.ownBrand = options.promotesOwnBrand == true;
  out.branded = branded;
  // Without a review state the editor's own choice is kept, so a user can turn
  // the disclosure on before either box is checked.
  out.disclose = sheet ? sheet->disclose : (disclose || out.ownBrand || out.branded);
  out.labelNote = TikTokPostRules::labelNote(options, photo);
  return out;
}

TargetOptions withAudience(TargetOptions options, std::optional<TikTokAudience> audience) {
  options.audience = audience;
  return options;
}

TargetOptions withInteraction(TargetOptions options, std::optional<bool> TargetOptions::*field,
                              bool checked) {
  // Stores an explicit false when unchecked, where withOwnBrand and withBranded unset their field
  // instead.
  options.*field = checked;
  return options;
}

// Turning the disclosure on changes no option, so the open state has to be kept by the caller and
// passed to tiktokFields as disclose, or held in the sheet. Turning it off clears both boxes.
TargetOptions withDisclosure(TargetOptions options, bool on) {
  if (!on) {
    options.promotesOwnBrand = std::nullopt;
    options.paidPartnership = std::nullopt;
  }
  return options;
}

TargetOptions withOwnBrand(TargetOptions options, bool checked) {
  options.promotesOwnBrand = checked ? std::optional(true) : std::nullopt;
  return options;
}

TargetOptions withBranded(TargetOptions options, bool checked) {
  options.paidPartnership = checked ? std::optional(true) : std::nullopt;
  // Branded content cannot be private, so that audience is dropped and needsAudience asks again
  // unless the post is a draft. Unchecking later does not bring the old choice back.
  if (checked && options.audience == TikTokAudience::onlyMe) options.audience = std::nullopt;
  return options;
}

// ---- Creator information in the composer ----

bool isPhotoPost(const ComposerState& state, const std::vector<MediaItem>& library) {
  const std::vector<MediaItem> media = postMedia(state.mediaIds, library);
  // The empty test is needed because all_of is true for an empty range, which would make a post
  // without media a photo post.
  return !media.empty() && std::all_of(media.begin(), media.end(), [](const MediaItem& item) {
    return item.kind == MediaKind::image;
  });
}

std::optional<double> videoSeconds(const ComposerState& state,
                                   const std::vector<MediaItem>& library) {
  // The first video in post order decides; later ones are not looked at, even if the first has no
  // known length.
  for (const MediaItem& item : postMedia(state.mediaIds, library))
    if (item.kind == MediaKind::video) return item.durationSeconds;
  return std::nullopt;
}

std::string tiktokKey(const ComposerState& state, const ComposerWorld& world) {
  // A std::set iterates in sorted order, so the same accounts always give the same key, and
  // comparing keys reveals a change of accounts.
  const std::set<std::string> ids = Composer::tiktokSheets(state, world);
  return fmt::format("{}", fmt::join(ids, ","));
}

// A forced read applies to the named account alone and goes ahead even if it is loading or already
// has information. Otherwise an account is read when it has no sheet, or a sheet with neither
// information nor a read under way; a failed first read therefore qualifies again.
bool shouldRead(const ComposerState& state, const std::string& accountId,
                const std::optional<std::string>& force) {
  if (force) return accountId == *force;
  const auto it = state.tiktok.find(accountId);
  return it == state.tiktok.end() || (!it->second.info && !it->second.loading);
}

std::vector<std::string> creatorInfoReads(const ComposerState& state, const ComposerWorld& world,
                                          const std::optional<std::string>& force) {
  std::vector<std::string> out;
  for (const std::string& id : Composer::tiktokSheets(state, world))  // ascending
    if (shouldRead(state, id, force)) out.push_back(id);
  return out;
}

// Creates the sheet if there is none. The loading flag makes an unforced shouldRead refuse a
// second read, and information from an earlier read stays in place meanwhile.
void beginRead(ComposerState& state, const std::string& accountId) {
  TikTokSheet& sheet = state.tiktok[accountId];
  sheet.loading = true;
  sheet.error = std::nullopt;
}

void finishRead(ComposerState& state, const std::string& accountId,
                const EngineApiCreatorInfoResult& info, bool photo) {
  TikTokSheet& sheet = state.tiktok[accountId];
  sheet.info = info;
  // Looking up with find keeps "no options yet" distinct from options at their defaults, a
  // difference operator[] would erase by inserting an entry. Normalising then stores an entry for
  // the account either way.
  const auto it = state.options.find(accountId);
  const std::optional<TargetOptions> current =
      it == state.options.end() ? std::nullopt : std::optional(it->second);
  state.options[accountId] = TikTokPostRules::normalized(current, info, photo);
  sheet.loading = false;
}

// Earlier information is kept beside the message. Loading must end here too, or unforced reads
// would go on skipping the account.
void failRead(ComposerState& state, const std::string& accountId, std::string message) {
  TikTokSheet& sheet = state.tiktok[accountId];
  sheet.error = std::move(message);
  sheet.loading = false;
}

// With both cleared, the next unforced creatorInfoReads picks the account up again, provided it is
// not loading. An account without a sheet is left alone, not given an empty one.
void clearForRetry(ComposerState& state, const std::string& accountId) {
  const auto it = state.tiktok.find(accountId);
  if (it == state.tiktok.end()) return;
  it->second.info = std::nullopt;
  it->second.error = std::nullopt;
}

std::optional<ConsentLine> consentLine(const std::optional<std::string>& consent) {
  if (!consent) return std::nullopt;
  // The flag records whether the text names the policy; the match is exact, including capitals.
  return ConsentLine{consent->find("Branded Content Policy") != std::string::npos, *consent};
}

}  // namespace larkwell::TargetEditing
