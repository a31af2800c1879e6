#pragma once
// The texts of the preview frames, as pure functions: caption folding, the
// avatar colour, the poll length line, a link card's host, the Instagram
// header name and the full-screen music line. Free of Qt, so they are tested
// without drawing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/checks.h"
#include "core/contract/enums.h"
#include "core/contract/target_options.h"

namespace larkwell::PreviewText {

// How a run of a caption is coloured: the body colour, the network's accent
// (links, hashtags, mentions, cashtags) or the faded fold text.
enum class CaptionRole { body, accent, fold };

struct CaptionRun {
  std::string text;
  CaptionRole role = CaptionRole::body;
  bool operator==(const CaptionRun&) const = default;
};

// The word after "… " where a network folds a caption: "Show more" on X,
// "See more" on Facebook, "more" everywhere else.
std::string foldWord(Network network);

// The segments in order, cut where the fold index (UTF-16 code units from the
// start) falls inside or before a segment's end: the shown part of that segment
// (a surrogate pair cut in half becomes U+FFFD), then "… " and `word` as one fold
// run, and nothing after. No fold index, or one at or beyond the end, gives every
// segment whole.
std::vector<CaptionRun> foldCaption(const std::vector<TextSegment>& segments,
                                    std::optional<int64_t> foldIndex, std::string_view word);

// The first `units` UTF-16 code units of the UTF-8 text, as UTF-8; an unpaired
// surrogate left by the cut becomes U+FFFD.
std::string utf16Prefix(std::string_view text, int64_t units);

// The avatar's hue in whole degrees (0 to 359): hash = hash × 31 + scalar,
// modulo 65536, over the name's Unicode scalars, then modulo 360. Case matters.
int avatarHue(std::string_view name);

// "0 votes · " and the poll's length in days, hours or minutes (1440 minutes
// when none): "0 votes · 1 day left", "0 votes · 90 minutes left".
std::string pollLengthLine(std::optional<int64_t> durationMinutes);

// The host of the link read as a web address, as written; the whole link when
// it is no address or has no host.
std::string linkHost(std::string_view link);

// The Instagram header: the handle, "handle and name" with one collaborator,
// "handle and N others" with more.
std::string instagramHeaderName(std::string_view handle,
                                const std::optional<TargetOptions>& options);

// The full-screen music line: the audio name when set, "Recommended music" for a
// TikTok photo post with music added automatically, else "Original audio · "
// and the handle.
std::string audioLine(PreviewFrame frame, std::string_view handle,
                      const std::optional<TargetOptions>& options);

}  // namespace larkwell::PreviewText
