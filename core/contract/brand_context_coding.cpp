// The coding tables of the brand context records, built once for the whole program.
#include "core/contract/brand_context.h"

namespace larkwell {

LW_CODING_DEFINE(MarketingGoal, MarketingStage, BrandContext, ContextGetParams,
                 ContextUpdateParams);

}  // namespace larkwell
