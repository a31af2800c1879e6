#pragma once
// The media fitter as the service's probe and fitter: the runtime attaches one
// LibraryMedia to the core service, so the service reads media facts and fits
// media for publishing without depending on the image and video libraries.

#include "core/service/core_service.h"

namespace larkwell {

class LibraryMedia final : public MediaProbing, public CoreService::MediaFitting {
 public:
  MediaProbeResult probe(MediaKind kind, const std::filesystem::path& file) override;
  std::filesystem::path fit(const std::filesystem::path& source, MediaKind kind,
                            const FitItem& item, Network network,
                            const std::filesystem::path& cacheDir,
                            const std::string& cacheId) override;
};

}  // namespace larkwell
