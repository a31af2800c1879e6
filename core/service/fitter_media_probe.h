#pragma once
// The media probe of the running application: the media fitter's own reading of
// a file's pixel size (from an image's header, orientation applied) and of a
// video's length and frame size (FFmpeg's probe). Attach it to the service with
// CoreService::attach(std::shared_ptr<MediaProbing>).

#include "core/service/core_service.h"

namespace larkwell {

class FitterMediaProbe final : public MediaProbing {
 public:
  // Never throws; facts it cannot read are absent.
  MediaProbeResult probe(MediaKind kind, const std::filesystem::path& file) override;
};

}  // namespace larkwell
