#pragma once
// PublishRules: the per-network text, option and media rules of a post target.
// Pure functions without state, callable from any thread. The regular
// expressions they use are compiled once, on first use, and then shared.
//
// Units: X counts its own weighted length, every other network Unicode scalar
// values; offsets into a text are UTF-16 code units.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "core/contract/checks.h"
#include "core/contract/engine_protocol_session.h"
#include "core/contract/enums.h"
#include "core/contract/target_options.h"
#include "core/rules/media_frames.h"

namespace larkwell::PublishRules {

// X's weighted length: NFC text, each link 23, emoji 2, CJK and most other
// scripts 2 per scalar, Latin and common punctuation 1 per scalar.
int64_t xWeightedLength(std::string_view text);

// The length a network counts: X's weighted length on x, the number of Unicode
// scalar values everywhere else.
int64_t count(Network network, std::string_view text);

// The most a post's text may count on the network. X allows 100000 for an
// article and 25000 for a long post; a TikTok photo post (media present, all
// images) allows 4000.
int64_t textLimit(Network network, const std::optional<TargetOptions>& options, bool photoPost);

// The text cut into plain runs, links, hashtags, mentions and (on X only)
// cashtags; joined in order the runs give the text back. A "#", "@" or "$"
// glued to the word before it is plain text.
std::vector<TextSegment> textSegments(Network network, std::string_view text);

// Where the frame's feed folds a long caption, in characters; 0 for stories,
// none where the whole text shows.
std::optional<int64_t> foldAt(PreviewFrame frame);

// The UTF-16 offset at which the caption folds in the frame: the last space of
// the visible part when it lies past 60 per cent of it, else the visible part's
// end; none when the whole caption shows.
std::optional<int64_t> foldIndex(std::string_view text, PreviewFrame frame);

// How the network takes a target's extra comments.
CommentStyle commentStyle(Network network);

// The TargetOptions keys the network honours: "fit" and "padBackground" first,
// then its own; empty for networks the application does not offer.
std::vector<std::string> honouredOptions(Network network);
std::vector<PostType> postTypes(Network network);
std::vector<ReplyControl> replyControls(Network network);

// The content check of a target without the engine: frame, count and limit,
// segments, fold, comments, comment style, fit plan, safe zone and problems.
TargetCheck localCheck(const EnginePostCheckParams& params);

}  // namespace larkwell::PublishRules
