#pragma once
// The media tools the service is handed at start-up: a probe that reads a
// file's facts and a fitter that makes a file fit a network's frame rules. The
// media fitter implements both; the service works without either.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/contract/enums.h"
#include "core/contract/fit_plan.h"

namespace larkwell {

// What a probe of a media file found; each fact may be missing.
struct MediaProbeResult {
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<double> durationSeconds;
};

// Reads the pixel size and duration of a media file. Fails (throws) or leaves
// facts absent when it cannot tell.
class MediaProbing {
 public:
  virtual ~MediaProbing() = default;
  virtual MediaProbeResult probe(MediaKind kind, const std::filesystem::path& file) = 0;
};

// Fits one media file to one item of a fit plan. Returns the file to publish
// (the fitted copy, or the source when the item keeps it); throws when the file
// cannot be read or fitted.
class MediaFitting {
 public:
  virtual ~MediaFitting() = default;
  virtual std::filesystem::path fit(const std::filesystem::path& source, MediaKind kind,
                                    const FitItem& item, Network network,
                                    const std::filesystem::path& cacheDir,
                                    const std::string& cacheId) = 0;
};

}  // namespace larkwell
