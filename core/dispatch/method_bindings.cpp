#include "core/dispatch/method_bindings.h"

#include <fmt/format.h>

#include "core/contract/account_params.h"
#include "core/contract/checks.h"
#include "core/contract/developer_app_params.h"
#include "core/contract/diagnostics.h"
#include "core/contract/doctor.h"
#include "core/contract/feedback.h"
#include "core/contract/feedback_review.h"
#include "core/contract/media_messages.h"
#include "core/contract/params.h"
#include "core/contract/plan.h"
#include "core/contract/preferences.h"
#include "core/contract/research_accounts.h"
#include "core/contract/research_briefs.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/contract/research_runs.h"
#include "core/contract/research_swipes.h"
#include "core/contract/update_status.h"
#include "core/service/core_service.h"

namespace larkwell {
namespace {

// ---- Arms: one template per call form ----

namespace Arms {

template <class P>
P decode(const ArmCall& call) {
  return decodeParams<P>(call.params, call.method);
}

template <class P, class Op>
std::string bare(const ArmCall& call) {
  decode<P>(call);
  return JSONCoding::encode(Op::call(call.service));
}

template <class P, class Op>
std::string field(const ArmCall& call) {
  const P params = decode<P>(call);
  const auto& [value] = params;  // the record's one field
  return JSONCoding::encode(Op::call(call.service, value));
}

template <class P, class Op>
std::string plain(const ArmCall& call) {
  const P params = decode<P>(call);
  return JSONCoding::encode(Op::call(call.service, params));
}

template <class P, class Op>
std::string withActor(const ArmCall& call) {
  const P params = decode<P>(call);
  return JSONCoding::encode(Op::call(call.service, params, call.actor));
}

template <class P, class Op>
std::string notBuilt(const ArmCall& call) {
  decode<P>(call);
  throw CoreError(RpcErrorCode::internalError, fmt::format("{} is not built yet.", call.method));
}

}  // namespace Arms

// ---- Operations: per method, a call of the service operation of its name ----

// An operation's parameters that the call forms leave out keep their defaults:
// an agent-reachable approval holds no target back, "accounts.add" never lets
// a caller choose the identifier, "diagnostics.build" runs its own checks.
namespace Ops {
#define LW_CORE_METHOD(name, wire, exposure, Params, form, lane)  \
  struct name {                                                   \
    template <class... Args>                                      \
    static auto call(CoreService& service, const Args&... args) { \
      return service.name(args...);                               \
    }                                                             \
  };
#include "core/contract/core_methods.def"
}  // namespace Ops

// drafts.list has no limit: its reply is encoded post by post as the store
// reads them, never as a decoded list.
namespace Arms {
template <>
std::string bare<DraftsListParams, Ops::draftsList>(const ArmCall& call) {
  decode<DraftsListParams>(call);
  return call.service.draftsListJson();
}
}  // namespace Arms

// ---- Rows ----

enum class Lane : bool { quick, waits };

constexpr std::array kMethodBindings = {
#define LW_CORE_METHOD(name, wire, exposure, Params, form, lane)                 \
  MethodBinding{CoreMethodName::name, CallForm::form, Lane::lane == Lane::waits, \
                &Arms::form<Params, Ops::name>},
#include "core/contract/core_methods.def"
};
static_assert(followsCoreMethodOrder(kMethodBindings));

}  // namespace

const std::array<MethodBinding, kCoreMethods.size()>& methodBindings() {
  return kMethodBindings;
}

}  // namespace larkwell
