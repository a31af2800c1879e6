#include "core/dispatch/method_bindings.h"

#include <fmt/format.h>

#include <functional>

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

template <class P, auto Op>
std::string bare(const ArmCall& call) {
  decode<P>(call);
  return JSONCoding::encode(std::invoke(Op, call.service));
}

template <class P, auto Field, auto Op>
std::string field(const ArmCall& call) {
  const P params = decode<P>(call);
  return JSONCoding::encode(std::invoke(Op, call.service, params.*Field));
}

template <class P, auto Op>
std::string plain(const ArmCall& call) {
  const P params = decode<P>(call);
  return JSONCoding::encode(std::invoke(Op, call.service, params));
}

template <class P, auto Op>
std::string withActor(const ArmCall& call) {
  const P params = decode<P>(call);
  return JSONCoding::encode(std::invoke(Op, call.service, params, call.actor));
}

template <class P>
std::string notBuilt(const ArmCall& call) {
  decode<P>(call);
  throw CoreError(RpcErrorCode::internalError, fmt::format("{} is not built yet.", call.method));
}

}  // namespace Arms

// ---- Rows ----

enum class Waits : bool { no = false, yes = true };

template <class P, auto Op>
constexpr MethodBinding bare(CoreMethodName method, Waits waits = Waits::no) {
  return {method, CallForm::bare, waits == Waits::yes, &Arms::bare<P, Op>};
}
template <class P, auto Field, auto Op>
constexpr MethodBinding field(CoreMethodName method, Waits waits = Waits::no) {
  return {method, CallForm::field, waits == Waits::yes, &Arms::field<P, Field, Op>};
}
template <class P, auto Op>
constexpr MethodBinding plain(CoreMethodName method, Waits waits = Waits::no) {
  return {method, CallForm::plain, waits == Waits::yes, &Arms::plain<P, Op>};
}
template <class P, auto Op>
constexpr MethodBinding withActor(CoreMethodName method, Waits waits = Waits::no) {
  return {method, CallForm::withActor, waits == Waits::yes, &Arms::withActor<P, Op>};
}
template <class P>
constexpr MethodBinding notBuilt(CoreMethodName method, Waits waits = Waits::no) {
  return {method, CallForm::notBuilt, waits == Waits::yes, &Arms::notBuilt<P>};
}

// ---- Operation adapters: the constants a binding supplies ----

// "posts.get" and "drafts.get" pass the post's identifier alone.
Post postById(CoreService& service, const std::string& postId) {
  return service.postsGet(PostsGetParams{postId});
}

// An agent-reachable approval never holds a target back: the checks that fill
// `held` are the application's own approve action.
ApprovalsApproveResult approveHoldingNothing(CoreService& service,
                                             const ApprovalsApproveParams& params, Actor actor) {
  return service.approvalsApprove(params, actor, CoreService::HeldTargets{});
}

using N = CoreMethodName;
using S = CoreService;
constexpr Waits kWaits = Waits::yes;

constexpr std::array<MethodBinding, kCoreMethods.size()> kMethodBindings = {{
    // System, profile, plan and activity.
    bare<SystemStatusParams, &S::systemStatus>(N::systemStatus),
    bare<ContextGetParams, &S::contextGet>(N::contextGet),
    withActor<ContextUpdateParams, &S::contextUpdate>(N::contextUpdate),
    notBuilt<PlanGetParams>(N::planGet),
    notBuilt<PlanSaveParams>(N::planSave),
    notBuilt<PlanUpdateItemParams>(N::planUpdateItem),
    plain<ActivityListParams, &S::activityList>(N::activityList),
    // Accounts.
    notBuilt<AccountsListParams>(N::accountsList),
    notBuilt<AccountsGetParams>(N::accountsGet),
    notBuilt<AccountsRequestSignInParams>(N::accountsRequestSignIn, kWaits),
    withActor<AccountsLatestPostsParams, &S::accountsLatestPosts>(N::accountsLatestPosts, kWaits),
    notBuilt<AccountsAddParams>(N::accountsAdd),
    notBuilt<AccountsRemoveParams>(N::accountsRemove),
    notBuilt<AccountsUpdateRateCapsParams>(N::accountsUpdateRateCaps),
    notBuilt<AccountsCheckSessionParams>(N::accountsCheckSession, kWaits),
    notBuilt<AccountsResumeParams>(N::accountsResume, kWaits),
    // Developer apps.
    withActor<AccountsApiCheckParams, &S::accountsApiCheck>(N::accountsApiCheck, kWaits),
    notBuilt<AccountsApiConfigureParams>(N::accountsApiConfigure),
    withActor<AccountsApiUseLarkwellAppParams, &S::accountsApiUseLarkwellApp>(
        N::accountsApiUseLarkwellApp, kWaits),
    withActor<AccountsApiConnectParams, &S::accountsApiConnect>(N::accountsApiConnect, kWaits),
    withActor<AccountsApiFinishParams, &S::accountsApiFinish>(N::accountsApiFinish, kWaits),
    notBuilt<AccountsApiDisconnectParams>(N::accountsApiDisconnect),
    withActor<AccountsApiAcknowledgePriceParams, &S::accountsApiAcknowledgePrice>(
        N::accountsApiAcknowledgePrice),
    // Media, drafts and scheduling.
    notBuilt<MediaListParams>(N::mediaList),
    notBuilt<MediaImportParams>(N::mediaImport),
    withActor<DraftsCreateParams, &S::draftsCreate>(N::draftsCreate),
    withActor<DraftsUpdateParams, &S::draftsUpdate>(N::draftsUpdate),
    bare<DraftsListParams, &S::draftsList>(N::draftsList),
    field<DraftsGetParams, &DraftsGetParams::postId, &postById>(N::draftsGet),
    withActor<ScheduleProposeTimeParams, &S::scheduleProposeTime>(N::scheduleProposeTime),
    // Reading and checking posts.
    plain<PostsListParams, &S::postsList>(N::postsList),
    field<PostsGetParams, &PostsGetParams::postId, &postById>(N::postsGet),
    notBuilt<PostsPreviewParams>(N::postsPreview, kWaits),
    withActor<PostsCheckLimitsParams, &S::postsCheckLimits>(N::postsCheckLimits),
    bare<AppsListParams, &S::appsList>(N::appsList),
    bare<ApprovalsListPendingParams, &S::approvalsListPending>(N::approvalsListPending),
    // Changing posts and deciding approvals.
    withActor<PostsCreateParams, &S::postsCreate>(N::postsCreate),
    withActor<PostsEditParams, &S::postsEdit>(N::postsEdit),
    withActor<PostsRescheduleParams, &S::postsReschedule>(N::postsReschedule),
    withActor<PostsDeleteParams, &S::postsDelete>(N::postsDelete),
    withActor<PostsRetryParams, &S::postsRetry>(N::postsRetry),
    withActor<PostsDeleteRemoteParams, &S::postsDeleteRemote>(N::postsDeleteRemote, kWaits),
    withActor<ApprovalsApproveParams, &approveHoldingNothing>(N::approvalsApprove),
    withActor<ApprovalsRejectParams, &S::approvalsReject>(N::approvalsReject),
    // Tracked accounts and swipes.
    notBuilt<ResearchAccountsListParams>(N::researchAccountsList),
    notBuilt<ResearchAccountsTrackParams>(N::researchAccountsTrack),
    notBuilt<ResearchAccountsUpdateParams>(N::researchAccountsUpdate),
    notBuilt<ResearchAccountsUntrackParams>(N::researchAccountsUntrack),
    withActor<ResearchAccountsRefreshParams, &S::researchAccountsRefresh>(
        N::researchAccountsRefresh, kWaits),
    notBuilt<ResearchSwipesListParams>(N::researchSwipesList),
    notBuilt<ResearchSwipesGetParams>(N::researchSwipesGet),
    notBuilt<ResearchSwipesSaveParams>(N::researchSwipesSave),
    notBuilt<ResearchSwipesUpdateParams>(N::researchSwipesUpdate),
    notBuilt<ResearchSwipesRemoveParams>(N::researchSwipesRemove),
    // Hooks and briefs.
    notBuilt<ResearchHooksListParams>(N::researchHooksList),
    notBuilt<ResearchHooksSaveParams>(N::researchHooksSave),
    notBuilt<ResearchHooksUpdateParams>(N::researchHooksUpdate),
    notBuilt<ResearchHooksRemoveParams>(N::researchHooksRemove),
    notBuilt<ResearchBriefsListParams>(N::researchBriefsList),
    notBuilt<ResearchBriefsGetParams>(N::researchBriefsGet),
    notBuilt<ResearchBriefsCreateParams>(N::researchBriefsCreate),
    notBuilt<ResearchBriefsUpdateParams>(N::researchBriefsUpdate),
    notBuilt<ResearchBriefsAddFindingParams>(N::researchBriefsAddFinding),
    notBuilt<ResearchBriefsRemoveParams>(N::researchBriefsRemove),
    notBuilt<ResearchBriefsMarkReadParams>(N::researchBriefsMarkRead),
    // Ideas and runs.
    notBuilt<ResearchIdeasListParams>(N::researchIdeasList),
    notBuilt<ResearchIdeasProposeParams>(N::researchIdeasPropose),
    notBuilt<ResearchIdeasUpdateParams>(N::researchIdeasUpdate),
    notBuilt<ResearchIdeasSetStatusParams>(N::researchIdeasSetStatus),
    notBuilt<ResearchRunsStartParams>(N::researchRunsStart),
    notBuilt<ResearchRunsLogParams>(N::researchRunsLog),
    notBuilt<ResearchRunsFinishParams>(N::researchRunsFinish),
    notBuilt<ResearchRunsListParams>(N::researchRunsList),
    notBuilt<ResearchRunsGetParams>(N::researchRunsGet),
    notBuilt<ResearchRunsCancelParams>(N::researchRunsCancel),
    // Doctor, updates, feedback, diagnostics and preferences.
    notBuilt<DoctorParams>(N::doctor, kWaits),
    notBuilt<UpdateStatusParams>(N::updateStatus, kWaits),
    notBuilt<SendFeedbackParams>(N::sendFeedback, kWaits),
    notBuilt<FeedbackPreviewParams>(N::feedbackPreview, kWaits),
    notBuilt<FeedbackSubmitParams>(N::feedbackSubmit, kWaits),
    notBuilt<FeedbackDismissParams>(N::feedbackDismiss),
    notBuilt<FeedbackQueueParams>(N::feedbackQueue),
    notBuilt<DiagnosticsBuildParams>(N::diagnosticsBuild, kWaits),
    notBuilt<PreferencesGetParams>(N::preferencesGet),
    notBuilt<PreferencesUpdateParams>(N::preferencesUpdate),
}};
static_assert(followsCoreMethodOrder(kMethodBindings));

}  // namespace

const std::array<MethodBinding, kCoreMethods.size()>& methodBindings() {
  return kMethodBindings;
}

}  // namespace larkwell
