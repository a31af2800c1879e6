/*
 * Finds the coding table of a method's parameter record by the method's enumerator value. The rows
 * are generated from core_methods.def, so the record named there for a method is the one found
 * here.
 */
#include "core/contract/method_params.h"

#include <array>

#include "core/contract/account_params.h"
#include "core/contract/activity_messages.h"
#include "core/contract/approval_messages.h"
#include "core/contract/brand_context.h"
#include "core/contract/checks.h"
#include "core/contract/developer_app_params.h"
#include "core/contract/developer_app_usage.h"
#include "core/contract/diagnostics.h"
#include "core/contract/doctor.h"
#include "core/contract/feedback.h"
#include "core/contract/feedback_review.h"
#include "core/contract/media_messages.h"
#include "core/contract/params.h"
#include "core/contract/plan.h"
#include "core/contract/post_messages.h"
#include "core/contract/preferences.h"
#include "core/contract/research_accounts.h"
#include "core/contract/research_briefs.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/contract/research_runs.h"
#include "core/contract/research_swipes.h"
#include "core/contract/system_status.h"
#include "core/contract/update_status.h"

namespace larkwell {
namespace {

using coding::codecOf;
using N = CoreMethodName;

struct ParamsRow {
  CoreMethodName method;
  // A function rather than the table itself: its address is a compile-time constant, so the rows
  // can be constexpr, and the coding table is asked for only on lookup.
  const coding::TypeCodec& (*codec)();
};

// Each method's row names the record its binding decodes.
constexpr std::array kParamsRows = {
#define LW_CORE_METHOD(name, wire, exposure, Params, form, lane) \
  ParamsRow{N::name, &codecOf<Params>},
#include "core/contract/core_methods.def"
};
// The lookup below takes the method's value as the row number, so a row out of place would yield
// another method's record.
static_assert(followsCoreMethodOrder(kParamsRows));

}  // namespace

const coding::TypeCodec& methodParamsCodec(CoreMethodName method) {
  return kParamsRows[static_cast<std::size_t>(method)].codec();
}

}  // namespace larkwell
