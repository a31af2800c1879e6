/*
 * Forwards the service's media questions to the static functions of MediaFitter and narrows their
 * answers to what the service's interfaces return; nothing is kept between calls.
 */
#include "core/scheduler/library_media.h"

#include "core/media/media_fitter.h"

namespace larkwell {

MediaProbeResult LibraryMedia::probe(MediaKind kind, const std::filesystem::path& file) {
  const MediaFitter::Probe probed = MediaFitter::probe(file, kind);
  return MediaProbeResult{probed.width, probed.height, probed.duration};
}

std::filesystem::path LibraryMedia::fit(const std::filesystem::path& source, MediaKind kind,
                                        const FitItem& item, Network network,
                                        const std::filesystem::path& cacheDir,
                                        const std::string& cacheId) {
  // Only the path leaves here; callers get nothing else of the fit result.
  return MediaFitter::fit(source, kind, item, network, cacheDir, cacheId).path;
}

}  // namespace larkwell
