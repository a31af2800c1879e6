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
  const coding::TypeCodec& (*codec)();
};

// In the order of kCoreMethods; each row names the record the method's binding
// decodes.
constexpr std::array<ParamsRow, kCoreMethods.size()> kParamsRows = {{
    {N::systemStatus, &codecOf<SystemStatusParams>},
    {N::contextGet, &codecOf<ContextGetParams>},
    {N::contextUpdate, &codecOf<ContextUpdateParams>},
    {N::planGet, &codecOf<PlanGetParams>},
    {N::planSave, &codecOf<PlanSaveParams>},
    {N::planUpdateItem, &codecOf<PlanUpdateItemParams>},
    {N::activityList, &codecOf<ActivityListParams>},
    {N::accountsList, &codecOf<AccountsListParams>},
    {N::accountsGet, &codecOf<AccountsGetParams>},
    {N::accountsRequestSignIn, &codecOf<AccountsRequestSignInParams>},
    {N::accountsLatestPosts, &codecOf<AccountsLatestPostsParams>},
    {N::accountsAdd, &codecOf<AccountsAddParams>},
    {N::accountsRemove, &codecOf<AccountsRemoveParams>},
    {N::accountsUpdateRateCaps, &codecOf<AccountsUpdateRateCapsParams>},
    {N::accountsCheckSession, &codecOf<AccountsCheckSessionParams>},
    {N::accountsResume, &codecOf<AccountsResumeParams>},
    {N::accountsApiCheck, &codecOf<AccountsApiCheckParams>},
    {N::accountsApiConfigure, &codecOf<AccountsApiConfigureParams>},
    {N::accountsApiUseLarkwellApp, &codecOf<AccountsApiUseLarkwellAppParams>},
    {N::accountsApiConnect, &codecOf<AccountsApiConnectParams>},
    {N::accountsApiFinish, &codecOf<AccountsApiFinishParams>},
    {N::accountsApiDisconnect, &codecOf<AccountsApiDisconnectParams>},
    {N::accountsApiAcknowledgePrice, &codecOf<AccountsApiAcknowledgePriceParams>},
    {N::mediaList, &codecOf<MediaListParams>},
    {N::mediaImport, &codecOf<MediaImportParams>},
    {N::draftsCreate, &codecOf<DraftsCreateParams>},
    {N::draftsUpdate, &codecOf<DraftsUpdateParams>},
    {N::draftsList, &codecOf<DraftsListParams>},
    {N::draftsGet, &codecOf<DraftsGetParams>},
    {N::scheduleProposeTime, &codecOf<ScheduleProposeTimeParams>},
    {N::postsList, &codecOf<PostsListParams>},
    {N::postsGet, &codecOf<PostsGetParams>},
    {N::postsPreview, &codecOf<PostsPreviewParams>},
    {N::postsCheckLimits, &codecOf<PostsCheckLimitsParams>},
    {N::appsList, &codecOf<AppsListParams>},
    {N::approvalsListPending, &codecOf<ApprovalsListPendingParams>},
    {N::postsCreate, &codecOf<PostsCreateParams>},
    {N::postsEdit, &codecOf<PostsEditParams>},
    {N::postsReschedule, &codecOf<PostsRescheduleParams>},
    {N::postsDelete, &codecOf<PostsDeleteParams>},
    {N::postsRetry, &codecOf<PostsRetryParams>},
    {N::postsDeleteRemote, &codecOf<PostsDeleteRemoteParams>},
    {N::approvalsApprove, &codecOf<ApprovalsApproveParams>},
    {N::approvalsReject, &codecOf<ApprovalsRejectParams>},
    {N::researchAccountsList, &codecOf<ResearchAccountsListParams>},
    {N::researchAccountsTrack, &codecOf<ResearchAccountsTrackParams>},
    {N::researchAccountsUpdate, &codecOf<ResearchAccountsUpdateParams>},
    {N::researchAccountsUntrack, &codecOf<ResearchAccountsUntrackParams>},
    {N::researchAccountsRefresh, &codecOf<ResearchAccountsRefreshParams>},
    {N::researchSwipesList, &codecOf<ResearchSwipesListParams>},
    {N::researchSwipesGet, &codecOf<ResearchSwipesGetParams>},
    {N::researchSwipesSave, &codecOf<ResearchSwipesSaveParams>},
    {N::researchSwipesUpdate, &codecOf<ResearchSwipesUpdateParams>},
    {N::researchSwipesRemove, &codecOf<ResearchSwipesRemoveParams>},
    {N::researchHooksList, &codecOf<ResearchHooksListParams>},
    {N::researchHooksSave, &codecOf<ResearchHooksSaveParams>},
    {N::researchHooksUpdate, &codecOf<ResearchHooksUpdateParams>},
    {N::researchHooksRemove, &codecOf<ResearchHooksRemoveParams>},
    {N::researchBriefsList, &codecOf<ResearchBriefsListParams>},
    {N::researchBriefsGet, &codecOf<ResearchBriefsGetParams>},
    {N::researchBriefsCreate, &codecOf<ResearchBriefsCreateParams>},
    {N::researchBriefsUpdate, &codecOf<ResearchBriefsUpdateParams>},
    {N::researchBriefsAddFinding, &codecOf<ResearchBriefsAddFindingParams>},
    {N::researchBriefsRemove, &codecOf<ResearchBriefsRemoveParams>},
    {N::researchBriefsMarkRead, &codecOf<ResearchBriefsMarkReadParams>},
    {N::researchIdeasList, &codecOf<ResearchIdeasListParams>},
    {N::researchIdeasPropose, &codecOf<ResearchIdeasProposeParams>},
    {N::researchIdeasUpdate, &codecOf<ResearchIdeasUpdateParams>},
    {N::researchIdeasSetStatus, &codecOf<ResearchIdeasSetStatusParams>},
    {N::researchRunsStart, &codecOf<ResearchRunsStartParams>},
    {N::researchRunsLog, &codecOf<ResearchRunsLogParams>},
    {N::researchRunsFinish, &codecOf<ResearchRunsFinishParams>},
    {N::researchRunsList, &codecOf<ResearchRunsListParams>},
    {N::researchRunsGet, &codecOf<ResearchRunsGetParams>},
    {N::researchRunsCancel, &codecOf<ResearchRunsCancelParams>},
    {N::doctor, &codecOf<DoctorParams>},
    {N::updateStatus, &codecOf<UpdateStatusParams>},
    {N::sendFeedback, &codecOf<SendFeedbackParams>},
    {N::feedbackPreview, &codecOf<FeedbackPreviewParams>},
    {N::feedbackSubmit, &codecOf<FeedbackSubmitParams>},
    {N::feedbackDismiss, &codecOf<FeedbackDismissParams>},
    {N::feedbackQueue, &codecOf<FeedbackQueueParams>},
    {N::diagnosticsBuild, &codecOf<DiagnosticsBuildParams>},
    {N::preferencesGet, &codecOf<PreferencesGetParams>},
    {N::preferencesUpdate, &codecOf<PreferencesUpdateParams>},
}};
static_assert(followsCoreMethodOrder(kParamsRows));

}  // namespace

const coding::TypeCodec& methodParamsCodec(CoreMethodName method) {
  return kParamsRows[static_cast<std::size_t>(method)].codec();
}

}  // namespace larkwell
