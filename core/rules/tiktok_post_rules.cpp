/*
 * Turns the chosen TikTok post options and the creator info read for an account into settled
 * options, blocking messages and user-facing notes. Nothing is stored between calls, so each
 * result depends only on the arguments. Draft mode bypasses the direct-post rules: normalizing,
 * review and blocking all leave a draft alone, while the published, label and consent texts don't
 * look at the mode. Optional flags are compared with true or false explicitly, so an unset flag
 * never counts as either.
 */
#include "core/rules/tiktok_post_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace larkwell {

// The empty string after the switch is reached only by a value outside the listed enumerators.
std::string label(TikTokAudience audience) {
  switch (audience) {
    case TikTokAudience::everyone:
      return "Everyone";
    case TikTokAudience::friends:
      return "Friends";
    case TikTokAudience::followers:
      return "Followers";
    case TikTokAudience::onlyMe:
      return "Only me";
  }
  return "";
}

namespace TikTokPostRules {

namespace {

// Absent options are not a draft, so isDirect(std::nullopt) is true.
bool isDraft(const std::optional<TargetOptions>& options) {
  return options && options->postMode == PostMode::draft;
}

bool brandedPrivate(const TargetOptions& options) {
  return options.paidPartnership == true && options.audience == TikTokAudience::onlyMe;
}

}  // namespace

bool isDirect(const std::optional<TargetOptions>& options) {
  return !isDraft(options);
}

// For a direct post the interaction flags come out as definite values: allowDuet stays true only
// if it was true and duetDisabled is not true; unset becomes false. Absent options start from a
// default TargetOptions.
TargetOptions normalized(const std::optional<TargetOptions>& options,
                         const std::optional<EngineApiCreatorInfoResult>& info, bool photo) {
  TargetOptions out = options.value_or(TargetOptions{});
  if (out.postMode == PostMode::draft) return out;
  // Without creator info, or with the flag unset, nothing counts as disabled and the user's choice
  // stands.
  const auto disabled = [&](std::optional<bool> EngineApiCreatorInfoResult::*flag) {
    return info && ((*info).*flag) == true;
  };
  out.allowComments =
      out.allowComments == true && !disabled(&EngineApiCreatorInfoResult::commentDisabled);
  // Photos carry no duet or stitch setting at all, which differs from carrying false.
  if (photo) {
    out.allowDuet.reset();
    out.allowStitch.reset();
  } else {
    out.allowDuet = out.allowDuet == true && !disabled(&EngineApiCreatorInfoResult::duetDisabled);
    out.allowStitch =
        out.allowStitch == true && !disabled(&EngineApiCreatorInfoResult::stitchDisabled);
  }
  // Dropping the audience forces a new choice: blockers() run on this result asks who can see the
  // post.
  if (brandedPrivate(out)) out.audience.reset();
  return out;
}

// Splits a direct post's audience from its options and clears the interaction flags. The audience
// is read from the untouched input because the copy has already lost it.
Review forReview(const std::optional<TargetOptions>& options) {
  if (!options || options->postMode == PostMode::draft) return Review{options, std::nullopt};
  TargetOptions cleared = *options;
  cleared.audience.reset();
  cleared.allowComments.reset();
  cleared.allowDuet.reset();
  cleared.allowStitch.reset();
  return Review{cleared, options->audience};
}

// An empty result means nothing blocks the post. The early checks each return a single message,
// since the later ones need settled creator info; from there on messages accumulate, so several
// problems can show at once.
std::vector<std::string> blockers(std::string_view handle,
                                  const std::optional<TargetOptions>& options,
                                  const std::optional<EngineApiCreatorInfoResult>& info,
                                  bool loading, const std::optional<std::string>& error,
                                  bool disclose, bool photo, std::optional<double> videoSeconds) {
  if (isDraft(options)) return {};
  if (error) {
    return {fmt::format("TikTok's posting options for @{} could not be read: {}", handle, *error)};
  }
  // Info that is already present is not judged while a new read is loading.
  if (!info || loading) {
    return {fmt::format("Reading TikTok's posting options for @{}\u2026", handle)};
  }
  if (info->canPost == false) {
    if (info->reason) return {*info->reason};
    return {fmt::format("TikTok says @{} cannot post right now. Try again later.", handle)};
  }

  std::vector<std::string> messages;
  if (info->directPost == false) {
    messages.push_back(fmt::format(
        "Connect TikTok again to allow posting straight to @{}'s profile, or send it to the inbox.",
        handle));
  }
  if (!options || !options->audience) {
    messages.push_back(fmt::format("Choose who can see the post on TikTok (@{}).", handle));
  } else {
    // A missing list counts as empty, so whichever audience was chosen is reported as not offered.
    const auto offered = info->privacyLevelOptions.value_or(std::vector<TikTokAudience>{});
    if (std::find(offered.begin(), offered.end(), *options->audience) == offered.end()) {
      messages.push_back(
          fmt::format("TikTok no longer offers \"{}\" to @{}. Choose who can see the post.",
                      label(*options->audience), handle));
    }
  }
  // Disclosure needs at least one of the two kinds; absent options count as neither.
  if (disclose &&
      !(options && (options->promotesOwnBrand == true || options->paidPartnership == true))) {
    messages.push_back(
        "Choose Your brand, Branded content or both, or turn off content disclosure.");
  }
  if (options && brandedPrivate(*options)) messages.emplace_back(brandedNotPrivate);
  // Non-finite readings are no durations; they would not convert to seconds.
  if (!photo && videoSeconds && info->maxVideoPostDurationSec && std::isfinite(*videoSeconds) &&
      std::isfinite(*info->maxVideoPostDurationSec) &&
      *videoSeconds > *info->maxVideoPostDurationSec) {
    // The comparison is strict, so a video exactly at the limit passes. With a limit of 60, a
    // reading of 75.6 is reported as 76 s against 60 s.
    messages.push_back(
        fmt::format("The video is {} s; @{} can post videos up to {} s on TikTok.",
                    static_cast<int64_t>(std::round(*videoSeconds)), handle,
                    static_cast<int64_t>(std::trunc(*info->maxVideoPostDurationSec))));
  }
  return messages;
}

// Everyone, an unset audience and absent options all fall through to the processing note.
std::string publishedNote(const std::optional<TargetOptions>& options) {
  const auto audience = options ? options->audience : std::nullopt;
  if (audience == TikTokAudience::friends) {
    return "Posted for friends only, visible on your TikTok profile; TikTok gives no public link "
           "for it.";
  }
  if (audience == TikTokAudience::followers) {
    return "Posted for followers only, visible on your TikTok profile; TikTok gives no public "
           "link for it.";
  }
  if (audience == TikTokAudience::onlyMe) {
    return "Posted as Only me, visible in your TikTok profile's private tab.";
  }
  return std::string(processingNote);
}

// Paid partnership is tested first, so it decides the label when both flags are set.
std::optional<std::string> labelNote(const std::optional<TargetOptions>& options, bool photo) {
  if (!options) return std::nullopt;
  const char* kind = photo ? "photo" : "video";
  if (options->paidPartnership == true) {
    return fmt::format("Your {} will be labeled as 'Paid partnership'", kind);
  }
  if (options->promotesOwnBrand == true) {
    return fmt::format("Your {} will be labeled as 'Promotional content'", kind);
  }
  return std::nullopt;
}

// Promoting only one's own brand doesn't add the Branded Content Policy; paid partnership does.
std::string consent(const std::optional<TargetOptions>& options) {
  if (options && options->paidPartnership == true) {
    return "By posting, you agree to TikTok's Branded Content Policy and Music Usage "
           "Confirmation.";
  }
  return "By posting, you agree to TikTok's Music Usage Confirmation.";
}

}  // namespace TikTokPostRules

}  // namespace larkwell
