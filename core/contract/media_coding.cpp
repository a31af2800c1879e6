// The coding tables of the media records, built once for the whole program.
#include "core/contract/media.h"
#include "core/contract/media_messages.h"

namespace larkwell {

LW_CODING_DEFINE(MediaKind, MediaItem, MediaImportParams, MediaListParams, MediaListResult);

}  // namespace larkwell
