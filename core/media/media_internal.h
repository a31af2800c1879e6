#pragma once
// Seams between the photo and video halves of the fitter; not for other modules.

#include <cmath>
#include <filesystem>

#include "core/media/media_fitter.h"

namespace larkwell::MediaFitter::internal {

// A pixel size from a scaled one, halves rounded away from zero.
inline int roundHalfAway(double v) {
  return static_cast<int>(std::lround(v));
}

}  // namespace larkwell::MediaFitter::internal
