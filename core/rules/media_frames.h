#pragma once
// PublishRules, media part: the frame rules each network applies to photos and
// videos, the fit plan that says for each media item of a target whether it is
// kept, cropped or padded (with every rectangle and size needed to do it), and
// the preview frame a target is drawn in with its caption flag and safe zone.
// Pure arithmetic; the pixels are changed elsewhere, following a plan item.
// Sizes and positions are pixels; an aspect is width divided by height.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/checks.h"
#include "core/contract/enums.h"
#include "core/contract/fit_plan.h"
#include "core/contract/target_options.h"
#include "core/foundation/json.h"

namespace larkwell::PublishRules {

// 9:16, the full-screen aspect.
inline constexpr double kFullScreen = 0.5625;
// An aspect within 3 per cent of the wanted one needs no change.
inline constexpr double kFitTolerance = 0.03;
// In auto mode an item is cropped when at least 80 per cent of it remains.
inline constexpr double kAutoCropKeep = 0.8;
// Slack with which aspects are compared with the bounds of a range.
inline constexpr double kBoundSlack = 0.000001;

// What a network accepts for one media item: a range of aspects, one aspect,
// or a set of aspects, and the longest output edge.
struct FrameRule {
  std::optional<double> minAspect;
  std::optional<double> maxAspect;
  std::optional<double> target;
  std::optional<std::vector<double>> targets;
  bool uniform = false;  // every item of a multi-item post shares one aspect
  double maxLongEdge = 0;
  LW_RECORD(FrameRule, minAspect, maxAspect, target, targets, uniform, maxLongEdge);
};

// The rule for one item of a post with `itemCount` media items, or none when
// the network imposes no frame on it. An absent post type counts as post.
std::optional<FrameRule> frameRule(Network network, std::optional<PostType> postType,
                                   FitSourceKind kind, int64_t itemCount);

// "9:16", "4:5", ... for the common aspects (within 1 per cent), else "2.00:1"
// or "1:2.50".
std::string ratioLabel(double ratio);

// The crop or pad item for one source of `width` x `height` brought to `ratio`;
// `index` counts from 0.
FitItem fitOne(int64_t index, FitSourceKind kind, double width, double height, double ratio,
               FitMode mode, PadBackground background, double maxLongEdge);

// The fit plan of a target: one item per source, in order. The fit mode and
// the pad background come from the options (auto and blur when absent).
FitPlan planFit(Network network, std::optional<PostType> postType,
                const std::vector<FitSourceInput>& sources,
                const std::optional<TargetOptions>& options);

// The frame in which the network shows a target with this post type and media.
PreviewFrame previewFrame(Network network, std::optional<PostType> postType,
                          const std::vector<FitSourceInput>& media);

// Whether the frame shows the caption (stories do not).
bool captionShown(PreviewFrame frame);

// The margins that the network's own overlays cover in full-screen frames.
std::optional<SafeZone> safeZone(PreviewFrame frame);

}  // namespace larkwell::PublishRules
