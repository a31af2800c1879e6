// The coding tables of the rate records, built once for the whole program.
#include "core/contract/rate.h"

namespace larkwell {

LW_CODING_DEFINE(RateCaps, RateEventKind, RateEvent, RateCheckLevel, RateLimitKind, RateLimitScope,
                 RateLimitEntry, TargetRateCheck, PostRateCheckItem, PostRateCheck,
                 PostsCheckLimitsParams, ScheduleProposeTimeParams);

}  // namespace larkwell
