#pragma once
// Seams between the photo and video halves of the fitter; not for other modules.

#include <filesystem>

#include "core/media/media_fitter.h"

namespace larkwell::MediaFitter::internal {

Probe probeImage(const std::filesystem::path& file);
Probe probeVideo(const std::filesystem::path& file);

}  // namespace larkwell::MediaFitter::internal
