#pragma once
// One photo or video of the media library, copied into the data folder's
// "media" folder and named by posts through its id. A stored document (table
// "media").

#include <optional>
#include <string>

#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(MediaKind, image, video);

struct MediaItem {
  std::string id;
  MediaKind kind = MediaKind::image;
  // The imported file's own name, as the user had it.
  std::string filename;
  // The copy's name inside the "media" folder: id, ".", lower-case extension.
  std::string relativePath;
  int64_t bytes = 0;
  // Pixels as displayed (orientation applied); a video's are filled by the probe.
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<double> durationSeconds;
  Timestamp createdAt;
  LW_RECORD(MediaItem, id, kind, filename, relativePath, bytes, width, height, durationSeconds,
            createdAt);
};

// The coding tables of the records and enumerations above are built once, in
// media_coding.cpp.
LW_CODING_EXTERN(MediaKind, MediaItem);

}  // namespace larkwell
