#pragma once
// TikTokPostRules: what a post straight to a TikTok profile needs before it may
// go out: the person's own choice of audience and interactions within what
// TikTok's creator-info answer allows right now, and a disclosure of
// commercial content. Uploads to the TikTok inbox (post mode draft) are exempt:
// the creator finishes them in TikTok. Pure functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/engine_protocol_developer_app.h"
#include "core/contract/target_options.h"

namespace larkwell {

// "Everyone", "Friends", "Followers" or "Only me".
std::string label(TikTokAudience audience);

namespace TikTokPostRules {

inline constexpr std::string_view disclosureHelp =
    "You need to indicate if your content promotes yourself, a third party, or both.";
inline constexpr std::string_view brandedNotPrivate =
    "Branded content visibility cannot be set to private.";
inline constexpr std::string_view processingNote =
    "TikTok may take a few minutes to process the post before it shows on the profile.";
// TikTok's public policy pages, linked from the consent line.
inline constexpr std::string_view musicUsageURL =
    "https://www.tiktok.com/legal/page/global/music-usage-confirmation/en";
inline constexpr std::string_view brandedContentURL =
    "https://www.tiktok.com/legal/page/global/bc-policy/en";

// False only when the options put the post in the inbox (post mode draft).
bool isDirect(const std::optional<TargetOptions>& options);

// The options made consistent with the creator-info answer: interactions the
// creator disabled are off, duet and stitch are dropped for photo posts, and a
// private audience is dropped for branded content. Draft-mode options come
// back unchanged.
TargetOptions normalized(const std::optional<TargetOptions>& options,
                         const std::optional<EngineApiCreatorInfoResult>& info, bool photo);

struct Review {
  std::optional<TargetOptions> options;
  std::optional<TikTokAudience> suggested;
  bool operator==(const Review&) const = default;
};

// Saved options prepared for the person to confirm: audience and the three
// interaction switches cleared so they are chosen again, the old audience
// returned as a suggestion.
Review forReview(const std::optional<TargetOptions>& options);

// The messages that keep a direct post from going out; empty when it may.
std::vector<std::string> blockers(std::string_view handle,
                                  const std::optional<TargetOptions>& options,
                                  const std::optional<EngineApiCreatorInfoResult>& info,
                                  bool loading, const std::optional<std::string>& error,
                                  bool disclose, bool photo, std::optional<double> videoSeconds);

// The note shown for a TikTok target after publishing, by audience.
std::string publishedNote(const std::optional<TargetOptions>& options);
// The commercial-content label TikTok will show, or none.
std::optional<std::string> labelNote(const std::optional<TargetOptions>& options, bool photo);
// The consent line under the post.
std::string consent(const std::optional<TargetOptions>& options);

}  // namespace TikTokPostRules

}  // namespace larkwell
