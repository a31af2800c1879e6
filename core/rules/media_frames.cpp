/*
 * Decides how media must be reshaped for a network and how a target is previewed. planFit asks
 * frameRule for the rule of each source, derives the wanted aspect from it, and lets fitOne
 * compute the crop or pad geometry, or keepItem record that nothing changes. Within one plan the
 * only state carried from item to item is the shared aspect of a uniform post. The preview
 * functions are separate from the plan: previewFrame picks a frame, which callers can pass to
 * captionShown and safeZone.
 */
#include "core/rules/media_frames.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/foundation/no_destructor.h"
#include "core/rules/network_catalog.h"

namespace larkwell::PublishRules {

namespace {

// Rounds half up to a whole pixel.
double nearest(double x) {
  // A half always goes up, so a centring offset of 462.5 becomes 463.
  return std::floor(x + 0.5);
}

// An output edge: videos need even sizes of at least 2, photos at least 1.
double outputEdge(double x, FitSourceKind kind) {
  // Halving, rounding and doubling gives the nearest even number, with odd values going up: 1081
  // gives 2 * floor(541) = 1082. The lower bound catches edges that scaling has shrunk to almost
  // nothing.
  if (kind == FitSourceKind::video) return std::max(2.0, 2 * std::floor(x / 2 + 0.5));
  return std::max(1.0, nearest(x));
}

bool withinTolerance(double r, double wanted) {
  // The difference is relative to the wanted aspect, so for 0.8 roughly 0.776 to 0.824 passes.
  return std::fabs(r / wanted - 1) <= kFitTolerance;
}

// The target nearest to r on a log scale; the earlier one wins a tie.
double nearestTarget(double r, const std::vector<double>& targets) {
  // Needs a non-empty list; wantedRatio checks that before calling.
  double best = targets.front();
  // Logarithms make twice as wide and half as wide equally far away. An aspect of 0.75 lies midway
  // between 0.5625 and 1 on this scale, though a plain difference would favour 0.5625.
  double bestDistance = std::fabs(std::log(r / best));
  for (size_t i = 1; i < targets.size(); ++i) {
    const double distance = std::fabs(std::log(r / targets[i]));
    if (distance < bestDistance) {
      best = targets[i];
      bestDistance = distance;
    }
  }
  return best;
}

// The aspect an item of aspect r should have under the rule, or none when the
// item can stay as it is.
std::optional<double> wantedRatio(double r, const FrameRule& rule) {
  // A set of aspects takes precedence over a single aspect, and that over a range. An empty set
  // counts as absent and falls through.
  if (rule.targets && !rule.targets->empty()) {
    // A match with one of the accepted aspects is enough to leave the item alone, so this runs
    // before the nearest one is sought.
    for (double t : *rule.targets) {
      if (withinTolerance(r, t)) return std::nullopt;
    }
    return nearestTarget(r, *rule.targets);
  }
  if (rule.target) {
    if (withinTolerance(r, *rule.target)) return std::nullopt;
    return *rule.target;
  }
  // Bounds get only the tiny slack, not the 3 per cent tolerance, and an aspect outside them is
  // moved to the nearer bound, which changes the picture least.
  if (rule.minAspect && r < *rule.minAspect - kBoundSlack) return *rule.minAspect;
  if (rule.maxAspect && r > *rule.maxAspect + kBoundSlack) return *rule.maxAspect;
  return std::nullopt;
}

// The aspect that every item of a uniform post shares, chosen by the first item:
// its own aspect when the rule accepts it, else the aspect it would be fitted to.
double sharedRatio(double r, const FrameRule& rule) {
  return wantedRatio(r, rule).value_or(r);
}

// Leaves the geometry and the change text unset, so planFit adds no line to the plan's changes for
// it. The ratio is empty when the source size is not known.
FitItem keepItem(int64_t index, FitSourceKind kind, std::optional<double> ratio) {
  FitItem item;
  item.index = index;
  item.kind = kind == FitSourceKind::video ? FitItemKind::video : FitItemKind::image;
  item.action = FitAction::keep;
  item.ratio = ratio;
  return item;
}

std::string backgroundText(PadBackground background) {
  switch (background) {
    case PadBackground::blur:
      return "blurred background";
    case PadBackground::black:
      return "black background";
    case PadBackground::white:
      return "white background";
  }
  // Reached only for a value outside the enumerators, as the switch returns for the others.
  return "blurred background";
}

}  // namespace

std::optional<FrameRule> frameRule(Network network, std::optional<PostType> postType,
                                   FitSourceKind kind, int64_t itemCount) {
  const PostType type = postType.value_or(PostType::post);
  const NetworkFrames& frames = NetworkCatalog::facts(network).frames;
  // The order matters: a story is full-screen however many items it has, while a reel with two or
  // more items takes the carousel rule if the network has one, and only otherwise the full-screen
  // rule.
  if (type == PostType::story && frames.fullScreen) return frames.fullScreen;
  if (itemCount >= 2 && frames.carousel) return frames.carousel;
  if (type == PostType::reel && frames.fullScreen) return frames.fullScreen;
  return kind == FitSourceKind::video ? frames.video : frames.photo;
}

std::string ratioLabel(double ratio) {
  // Built on the first call and reused after that; initialisation of a local static is
  // thread-safe.
  static const NoDestructor<std::vector<std::pair<double, const char*>>> labels(
      std::vector<std::pair<double, const char*>>{
          {0.5625, "9:16"},
          {16.0 / 9.0, "16:9"},
          {0.8, "4:5"},
          {1.25, "5:4"},
          {1.0, "1:1"},
          {4.0 / 3.0, "4:3"},
          {0.75, "3:4"},
          {2.0 / 3.0, "2:3"},
          {1.5, "3:2"},
          {1.91, "1.91:1"},
          {1.0 / 3.0, "1:3"},
          {3.0, "3:1"},
      });
  // The listed aspects lie more than 2 per cent apart, so at most one entry can match and their
  // order does not affect the result.
  for (const auto& [value, label] : *labels) {
    if (std::fabs(ratio / value - 1) < 0.01) return label;
  }
  if (ratio >= 1) return fmt::format("{:.2f}:1", ratio);
  return fmt::format("1:{:.2f}", 1 / ratio);
}

// Expects positive sides and a positive ratio, since it divides by them; planFit passes on only
// sides of at least 1. It does not ask whether a change is needed, so an item is always cropped or
// padded.
FitItem fitOne(int64_t index, FitSourceKind kind, double width, double height, double ratio,
               FitMode mode, PadBackground background, double maxLongEdge) {
  const double r = width / height;
  const double t = ratio;
  // The share of the picture that a crop would leave. Smaller over larger works whether the sides
  // or the top and bottom are cut.
  const double kept = std::min(r, t) / std::max(r, t);
  const bool crop = mode == FitMode::crop || (mode == FitMode::auto_ && kept >= kAutoCropKeep);
  const std::string name =
      fmt::format("{} {}", kind == FitSourceKind::video ? "video" : "image", index + 1);

  FitItem item;
  item.index = index;
  item.kind = kind == FitSourceKind::video ? FitItemKind::video : FitItemKind::image;
  item.ratio = t;

  if (crop) {
    // A source wider than the target keeps its full height and loses width; otherwise the width is
    // kept.
    const bool cutSides = t < r;
    const double cw = cutSides ? height * t : width;
    const double ch = cutSides ? height : width / t;
    const double rw = nearest(cw);
    const double rh = nearest(ch);
    // Capped at 1, so a small source is never enlarged to reach the longest edge.
    const double k = std::min(1.0, maxLongEdge / std::max(rw, rh));
    const double cutPercent = nearest((1 - kept) * 100);
    item.action = FitAction::crop;
    // The rectangle is in source pixels, before scaling. For 1600x1200 brought to 0.5625 it is 675
    // wide and starts at (1600 - 675) / 2 = 462.5, rounded to 463.
    item.crop = FitRect{nearest((width - cw) * 0.5), nearest((height - ch) * 0.5), rw, rh};
    item.output = FitSize{outputEdge(rw * k, kind), outputEdge(rh * k, kind)};
    item.change =
        fmt::format("{}: cropped {} to {} ({}% of the {} cut, centred)", name, ratioLabel(r),
                    ratioLabel(t), static_cast<int64_t>(cutPercent), cutSides ? "width" : "height");
    return item;
  }

  // The mirror of the crop: a source narrower than the target keeps its height and the canvas
  // grows sideways.
  const bool addSides = r < t;
  const double cw = addSides ? height * t : width;
  const double ch = addSides ? height : width / t;
  // The limit applies to the canvas, not the picture. A 1920x1080 video brought to 9:16 needs a
  // canvas of 1920x3413.3, so a limit of 1920 gives k = 0.5625 and a canvas of 1080x1920.
  const double k = std::min(1.0, maxLongEdge / std::max(cw, ch));
  const double ow = outputEdge(cw * k, kind);
  const double oh = outputEdge(ch * k, kind);
  // Taken from the rounded canvas width instead of k, so the picture follows the size actually
  // produced.
  const double f = ow / cw;
  const double pw = nearest(f * width);
  const double ph = nearest(f * height);
  item.action = FitAction::pad;
  item.canvas = FitSize{ow, oh};
  item.placed = FitRect{nearest((ow - pw) * 0.5), nearest((oh - ph) * 0.5), pw, ph};
  item.background = background;
  item.output = FitSize{ow, oh};
  item.change = fmt::format("{}: padded {} to {} on a {} (nothing cut)", name, ratioLabel(r),
                            ratioLabel(t), backgroundText(background));
  return item;
}

FitPlan planFit(Network network, std::optional<PostType> postType,
                const std::vector<FitSourceInput>& sources,
                const std::optional<TargetOptions>& options) {
  const FitMode mode = options && options->fit ? *options->fit : FitMode::auto_;
  const PadBackground background =
      options && options->padBackground ? *options->padBackground : PadBackground::blur;
  const auto n = static_cast<int64_t>(sources.size());

  FitPlan plan;
  plan.network = network;
  plan.postType = postType.value_or(PostType::post);
  plan.fit = mode;
  // Stays empty until the first item with a usable size and a uniform rule sets it; later items on
  // that path are measured against it.
  std::optional<double> shared;

  for (int64_t i = 0; i < n; ++i) {
    const FitSourceInput& source = sources[static_cast<size_t>(i)];
    const auto rule = frameRule(network, postType, source.kind, n);
    // Must come before the division below. Zero and negative sides are treated like missing ones.
    if (!source.width || !source.height || *source.width < 1 || *source.height < 1) {
      FitItem item = keepItem(i, source.kind, std::nullopt);
      // Without a size nobody can tell whether the item meets the rule; where no rule applies,
      // keep is right even without a size.
      if (rule) item.action = FitAction::unknown;
      plan.items.push_back(std::move(item));
      continue;
    }
    const double width = static_cast<double>(*source.width);
    const double height = static_cast<double>(*source.height);
    const double r = width / height;
    if (!rule) {
      plan.items.push_back(keepItem(i, source.kind, r));
      continue;
    }

    std::optional<double> wanted;
    // A uniform rule has nothing to align in a single-item post, so that item is judged alone.
    if (rule->uniform && n >= 2) {
      if (!shared) shared = sharedRatio(r, *rule);
      // The first item passes here too: if the rule accepted it, it equals the shared aspect and
      // is kept. On this path the 3 per cent tolerance applies even when the rule is a range.
      if (!withinTolerance(r, *shared)) wanted = *shared;
    } else {
      wanted = wantedRatio(r, *rule);
    }

    if (!wanted) {
      plan.items.push_back(keepItem(i, source.kind, r));
    } else {
      plan.items.push_back(
          fitOne(i, source.kind, width, height, *wanted, mode, background, rule->maxLongEdge));
    }
  }

  for (const auto& item : plan.items) {
    if (item.change) plan.changes.push_back(*item.change);
  }
  return plan;
}

PreviewFrame previewFrame(Network network, std::optional<PostType> postType,
                          const std::vector<FitSourceInput>& media) {
  const PostType type = postType.value_or(PostType::post);
  const auto videos = std::count_if(media.begin(), media.end(), [](const FitSourceInput& m) {
    return m.kind == FitSourceKind::video;
  });
  switch (network) {
    case Network::x:
      return type == PostType::article ? PreviewFrame::xArticle : PreviewFrame::xPost;
    case Network::instagram:
      if (type == PostType::story) return PreviewFrame::instagramStory;
      // Tested before the reel case, so a reel with several items is shown as a carousel.
      if (media.size() > 1) return PreviewFrame::instagramCarousel;
      if (videos > 0 || type == PostType::reel) return PreviewFrame::instagramReel;
      return PreviewFrame::instagramFeed;
    case Network::threads:
      return PreviewFrame::threadsPost;
    case Network::tiktok:
      // The photo frame needs at least one item and no video; an empty target gets the video
      // frame.
      return !media.empty() && videos == 0 ? PreviewFrame::tiktokPhoto : PreviewFrame::tiktokVideo;
    case Network::facebook:
      if (type == PostType::story) return PreviewFrame::facebookStory;
      if (type == PostType::reel) return PreviewFrame::facebookReel;
      return PreviewFrame::facebookPost;
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::devto:
    case Network::fixture:
      return PreviewFrame::generic;
  }
  // The switch names its networks instead of using a default, so the compiler can flag a new one;
  // this return covers values outside the enum.
  return PreviewFrame::generic;
}

bool captionShown(PreviewFrame frame) {
  return frame != PreviewFrame::instagramStory && frame != PreviewFrame::facebookStory;
}

std::optional<SafeZone> safeZone(PreviewFrame frame) {
  switch (frame) {
    case PreviewFrame::instagramReel:
    case PreviewFrame::facebookReel:
      return SafeZone{0.14, 0.35, 0.12};
    case PreviewFrame::instagramStory:
    case PreviewFrame::facebookStory:
      return SafeZone{0.14, 0.2, 0.0};
    case PreviewFrame::tiktokVideo:
    case PreviewFrame::tiktokPhoto:
      return SafeZone{0.13, 0.3, 0.15};
    default:
      return std::nullopt;
  }
}

}  // namespace larkwell::PublishRules
