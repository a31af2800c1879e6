// The coding tables of the plan records, built once for the whole program.
#include "core/contract/plan.h"

namespace larkwell {

LW_CODING_DEFINE(PlanItemStatus, PlanCadence, PlanItem, MarketingPlan, PlanItemInput, PlanGetParams,
                 PlanGetResult, PlanSaveParams, PlanUpdateItemParams);

}  // namespace larkwell
