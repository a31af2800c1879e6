#pragma once
// Parameters and results of the media library methods. "media.import" answers
// the new MediaItem itself.

#include <string>
#include <vector>

#include "core/contract/media.h"
#include "core/foundation/json.h"

namespace larkwell {

// "media.import": a path to an image or video file; a leading "~" stands for the
// user's home folder.
struct MediaImportParams {
  std::string path;
  LW_RECORD(MediaImportParams, path);
  LW_FIELD_NOTES(LW_NOTE(path,
                         "The image or video file's path on this computer; a leading \"~\" is the "
                         "user's home folder."));
};

// "media.list": no fields, accepts any JSON value.
struct MediaListParams {
  LW_EMPTY_RECORD(MediaListParams);
};

// Every item, newest first.
struct MediaListResult {
  std::vector<MediaItem> items;
  LW_RECORD(MediaListResult, items);
};

// The coding tables of the records and enumerations above are built once, in
// media_coding.cpp.
LW_CODING_EXTERN(MediaImportParams, MediaListParams, MediaListResult);

}  // namespace larkwell
