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

// "accounts.add" never lets a caller choose the new account's identifier.
Account addWithFreshId(CoreService& service, const AccountsAddParams& params, Actor actor) {
  return service.accountsAdd(params, actor, std::nullopt);
}

// "diagnostics.build" never takes health checks from the caller: the service
// runs its own.
Diagnostics diagnosticsGatheringChecks(CoreService& service) {
  return service.diagnosticsBuild(std::nullopt);
}

using N = CoreMethodName;
using S = CoreService;
constexpr Waits kWaits = Waits::yes;

constexpr std::array<MethodBinding, kCoreMethods.size()> kMethodBindings = {{
    // System, profile, plan and activity.
    bare<SystemStatusParams, &S::systemStatus>(N::systemStatus),
    bare<ContextGetParams, &S::contextGet>(N::contextGet),
    withActor<ContextUpdateParams, &S::contextUpdate>(N::contextUpdate),
    bare<PlanGetParams, &S::planGet>(N::planGet),
    withActor<PlanSaveParams, &S::planSave>(N::planSave),
    withActor<PlanUpdateItemParams, &S::planUpdateItem>(N::planUpdateItem),
    plain<ActivityListParams, &S::activityList>(N::activityList),
    // Accounts.
    bare<AccountsListParams, &S::accountsList>(N::accountsList),
    field<AccountsGetParams, &AccountsGetParams::accountId, &S::accountsGet>(N::accountsGet),
    withActor<AccountsRequestSignInParams, &S::accountsRequestSignIn>(N::accountsRequestSignIn,
                                                                      kWaits),
    withActor<AccountsLatestPostsParams, &S::accountsLatestPosts>(N::accountsLatestPosts, kWaits),
    withActor<AccountsAddParams, &addWithFreshId>(N::accountsAdd),
    withActor<AccountsRemoveParams, &S::accountsRemove>(N::accountsRemove),
    withActor<AccountsUpdateRateCapsParams, &S::accountsUpdateRateCaps>(N::accountsUpdateRateCaps),
    withActor<AccountsCheckSessionParams, &S::accountsCheckSession>(N::accountsCheckSession,
                                                                    kWaits),
    withActor<AccountsResumeParams, &S::accountsResume>(N::accountsResume, kWaits),
    // Developer apps.
    withActor<AccountsApiCheckParams, &S::accountsApiCheck>(N::accountsApiCheck, kWaits),
    withActor<AccountsApiConfigureParams, &S::accountsApiConfigure>(N::accountsApiConfigure),
    withActor<AccountsApiUseLarkwellAppParams, &S::accountsApiUseLarkwellApp>(
        N::accountsApiUseLarkwellApp, kWaits),
    withActor<AccountsApiConnectParams, &S::accountsApiConnect>(N::accountsApiConnect, kWaits),
    withActor<AccountsApiFinishParams, &S::accountsApiFinish>(N::accountsApiFinish, kWaits),
    withActor<AccountsApiDisconnectParams, &S::accountsApiDisconnect>(N::accountsApiDisconnect),
    withActor<AccountsApiAcknowledgePriceParams, &S::accountsApiAcknowledgePrice>(
        N::accountsApiAcknowledgePrice),
    // Media, drafts and scheduling.
    bare<MediaListParams, &S::mediaList>(N::mediaList),
    withActor<MediaImportParams, &S::mediaImport>(N::mediaImport),
    withActor<DraftsCreateParams, &S::draftsCreate>(N::draftsCreate),
    withActor<DraftsUpdateParams, &S::draftsUpdate>(N::draftsUpdate),
    bare<DraftsListParams, &S::draftsList>(N::draftsList),
    field<DraftsGetParams, &DraftsGetParams::postId, &postById>(N::draftsGet),
    withActor<ScheduleProposeTimeParams, &S::scheduleProposeTime>(N::scheduleProposeTime),
    // Reading and checking posts.
    plain<PostsListParams, &S::postsList>(N::postsList),
    field<PostsGetParams, &PostsGetParams::postId, &postById>(N::postsGet),
    plain<PostsPreviewParams, &S::postsPreview>(N::postsPreview, kWaits),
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
    plain<ResearchAccountsListParams, &S::researchAccountsList>(N::researchAccountsList),
    withActor<ResearchAccountsTrackParams, &S::researchAccountsTrack>(N::researchAccountsTrack),
    withActor<ResearchAccountsUpdateParams, &S::researchAccountsUpdate>(N::researchAccountsUpdate),
    withActor<ResearchAccountsUntrackParams, &S::researchAccountsUntrack>(
        N::researchAccountsUntrack),
    withActor<ResearchAccountsRefreshParams, &S::researchAccountsRefresh>(
        N::researchAccountsRefresh, kWaits),
    plain<ResearchSwipesListParams, &S::researchSwipesList>(N::researchSwipesList),
    field<ResearchSwipesGetParams, &ResearchSwipesGetParams::id, &S::researchSwipesGet>(
        N::researchSwipesGet),
    withActor<ResearchSwipesSaveParams, &S::researchSwipesSave>(N::researchSwipesSave),
    withActor<ResearchSwipesUpdateParams, &S::researchSwipesUpdate>(N::researchSwipesUpdate),
    withActor<ResearchSwipesRemoveParams, &S::researchSwipesRemove>(N::researchSwipesRemove),
    // Hooks and briefs.
    plain<ResearchHooksListParams, &S::researchHooksList>(N::researchHooksList),
    withActor<ResearchHooksSaveParams, &S::researchHooksSave>(N::researchHooksSave),
    withActor<ResearchHooksUpdateParams, &S::researchHooksUpdate>(N::researchHooksUpdate),
    withActor<ResearchHooksRemoveParams, &S::researchHooksRemove>(N::researchHooksRemove),
    bare<ResearchBriefsListParams, &S::researchBriefsList>(N::researchBriefsList),
    field<ResearchBriefsGetParams, &ResearchBriefsGetParams::id, &S::researchBriefsGet>(
        N::researchBriefsGet),
    withActor<ResearchBriefsCreateParams, &S::researchBriefsCreate>(N::researchBriefsCreate),
    withActor<ResearchBriefsUpdateParams, &S::researchBriefsUpdate>(N::researchBriefsUpdate),
    withActor<ResearchBriefsAddFindingParams, &S::researchBriefsAddFinding>(
        N::researchBriefsAddFinding),
    withActor<ResearchBriefsRemoveParams, &S::researchBriefsRemove>(N::researchBriefsRemove),
    withActor<ResearchBriefsMarkReadParams, &S::researchBriefsMarkRead>(N::researchBriefsMarkRead),
    // Ideas and runs.
    plain<ResearchIdeasListParams, &S::researchIdeasList>(N::researchIdeasList),
    withActor<ResearchIdeasProposeParams, &S::researchIdeasPropose>(N::researchIdeasPropose),
    withActor<ResearchIdeasUpdateParams, &S::researchIdeasUpdate>(N::researchIdeasUpdate),
    withActor<ResearchIdeasSetStatusParams, &S::researchIdeasSetStatus>(N::researchIdeasSetStatus),
    withActor<ResearchRunsStartParams, &S::researchRunsStart>(N::researchRunsStart),
    withActor<ResearchRunsLogParams, &S::researchRunsLog>(N::researchRunsLog),
    withActor<ResearchRunsFinishParams, &S::researchRunsFinish>(N::researchRunsFinish),
    plain<ResearchRunsListParams, &S::researchRunsList>(N::researchRunsList),
    field<ResearchRunsGetParams, &ResearchRunsGetParams::id, &S::researchRunsGet>(
        N::researchRunsGet),
    withActor<ResearchRunsCancelParams, &S::researchRunsCancel>(N::researchRunsCancel),
    // Doctor, updates, feedback, diagnostics and preferences.
    bare<DoctorParams, &S::doctor>(N::doctor, kWaits),
    plain<UpdateStatusParams, &S::updateStatus>(N::updateStatus, kWaits),
    withActor<SendFeedbackParams, &S::sendFeedback>(N::sendFeedback, kWaits),
    plain<FeedbackPreviewParams, &S::feedbackPreview>(N::feedbackPreview, kWaits),
    withActor<FeedbackSubmitParams, &S::feedbackSubmit>(N::feedbackSubmit, kWaits),
    plain<FeedbackDismissParams, &S::feedbackDismiss>(N::feedbackDismiss),
    bare<FeedbackQueueParams, &S::feedbackQueue>(N::feedbackQueue),
    bare<DiagnosticsBuildParams, &diagnosticsGatheringChecks>(N::diagnosticsBuild, kWaits),
    bare<PreferencesGetParams, &S::preferencesGet>(N::preferencesGet),
    withActor<PreferencesUpdateParams, &S::preferencesUpdate>(N::preferencesUpdate),
}};
static_assert(followsCoreMethodOrder(kMethodBindings));

}  // namespace

const std::array<MethodBinding, kCoreMethods.size()>& methodBindings() {
  return kMethodBindings;
}

}  // namespace larkwell
