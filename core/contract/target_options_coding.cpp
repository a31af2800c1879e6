// The coding tables of the target options records, built once for the whole program.
#include "core/contract/target_options.h"

namespace larkwell {

LW_CODING_DEFINE(PostMode, ReplyControl, TikTokAudience, VideoPrivacy, TrialReel, Poll, UserTag,
                 TargetOptions, TargetInput, PublicTargetOptions, PublicTargetInput);

}  // namespace larkwell
