#pragma once
// LibraryMedia: the media fitter as the service's probe and fitter. The probe
// reads an image's pixel size from its header (orientation applied) and a
// video's length and frame size through FFmpeg; the fitter makes the copies a
// network's frame rules ask for. The runtime attaches one to the core service,
// as both its MediaProbing and its MediaFitting, so the rest of the service
// never compiles against the image and video libraries.

#include "core/service/core_service.h"

namespace larkwell {

class LibraryMedia final : public MediaProbing, public MediaFitting {
 public:
  // Never throws; facts it cannot read are absent.
  MediaProbeResult probe(MediaKind kind, const std::filesystem::path& file) override;
  std::filesystem::path fit(const std::filesystem::path& source, MediaKind kind,
                            const FitItem& item, Network network,
                            const std::filesystem::path& cacheDir,
                            const std::string& cacheId) override;
};

}  // namespace larkwell
