#pragma once
// How each media item of a target is fitted to its network's frame: kept,
// cropped, or placed whole on a larger canvas. The publishing rules make the
// plan; the service fits the media by it and the preview draws from it. Sizes
// and positions are pixels; an aspect is width divided by height.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(FitAction, keep, crop, pad, unknown);

// The target option `fit`; absent in the options means auto. The first case is
// named auto_ because auto is a C++ keyword.
enum class FitMode { auto_, crop, pad };
LW_ENUM_STRINGS(FitMode, "auto", "crop", "pad");

LW_ENUM(FitItemKind, image, video);
LW_ENUM(FitSourceKind, image, video);

// The target option `padBackground`; absent in the options means blur.
LW_ENUM(PadBackground, blur, black, white);

// A rectangle in pixels from the top left corner of the picture it lies in.
struct FitRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  LW_RECORD(FitRect, x, y, width, height);
};

struct FitSize {
  double width = 0;
  double height = 0;
  LW_RECORD(FitSize, width, height);
};

// The decision for one media item; which optional fields are present follows
// from `action`.
struct FitItem {
  int64_t index = 0;
  FitItemKind kind = FitItemKind::image;
  FitAction action = FitAction::keep;
  std::optional<double> ratio;
  std::optional<FitRect> crop;
  std::optional<FitSize> canvas;
  std::optional<FitRect> placed;
  std::optional<PadBackground> background;
  std::optional<FitSize> output;
  std::optional<std::string> change;
  LW_RECORD(FitItem, index, kind, action, ratio, crop, canvas, placed, background, output, change);
};

// The fit plan of one target.
struct FitPlan {
  Network network = Network::x;
  PostType postType = PostType::post;
  FitMode fit = FitMode::auto_;
  std::vector<FitItem> items;
  std::vector<std::string> changes;
  LW_RECORD(FitPlan, network, postType, fit, items, changes);
};

// The size of one media item as known before fitting.
struct FitSourceInput {
  FitSourceKind kind = FitSourceKind::image;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<double> durationSeconds;
  LW_RECORD(FitSourceInput, kind, width, height, durationSeconds);
};

// The coding tables of the records and enumerations above are built once, in
// fit_plan_coding.cpp.
LW_CODING_EXTERN(FitAction, FitMode, FitItemKind, FitSourceKind, PadBackground, FitRect, FitSize,
                 FitItem, FitPlan, FitSourceInput);

}  // namespace larkwell
