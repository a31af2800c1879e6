// The coding tables of the checks records, built once for the whole program.
#include "core/contract/checks.h"

namespace larkwell {

LW_CODING_DEFINE(TextSegmentKind, TextSegment, CommentCheck, CommentStyle, TargetProblem, SafeZone,
                 PreviewFrame, PreviewAppearance, TargetCheck, PostsPreviewParams, PostPreviewItem,
                 PostsPreviewResult);

}  // namespace larkwell
