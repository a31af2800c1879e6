#include "core/dispatch/method_bindings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/contract/account_params.h"
#include "core/contract/checks.h"
#include "core/contract/developer_app_params.h"
#include "core/contract/diagnostics.h"
#include "core/contract/doctor.h"
#include "core/contract/feedback.h"
#include "core/contract/feedback_review.h"
#include "core/contract/media_messages.h"
#include "core/contract/plan.h"
#include "core/contract/preferences.h"
#include "core/contract/research_accounts.h"
#include "core/contract/research_briefs.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/contract/research_runs.h"
#include "core/contract/research_swipes.h"
#include "core/contract/update_status.h"
#include "core/dispatch/core_dispatcher.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using N = CoreMethodName;
using Exposure = CoreDispatcher::Exposure;

// One method as the interface defines it: whether agents may call it, the
// parameter record it reads and, for the methods whose operations exist,
// parameters that the operation accepts. In parameters, "$post" is a post that
// an agent proposed, "$account" its account and "$later" a day from now.
struct Row {
  N method;
  bool agents;
  std::string (*defaults)();  // the parameter record's defaults, encoded
  const char* params;         // or these
  bool recordsActor;          // the operation writes an audit record naming who acted
};

template <class P>
std::string encodedDefaults() {
  return JSONCoding::encode(P{});
}

template <class P>
Row row(N method, bool agents, const char* params = nullptr, bool recordsActor = false) {
  return Row{method, agents, &encodedDefaults<P>, params, recordsActor};
}

constexpr bool open = true;
constexpr bool closed = false;
constexpr bool recorded = true;

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      row<SystemStatusParams>(N::systemStatus, open),
      row<ContextGetParams>(N::contextGet, open),
      row<ContextUpdateParams>(N::contextUpdate, open, R"({"productName":"Larkwell"})", recorded),
      row<PlanGetParams>(N::planGet, open),
      row<PlanSaveParams>(N::planSave, open),
      row<PlanUpdateItemParams>(N::planUpdateItem, open),
      row<ActivityListParams>(N::activityList, open),
      row<AccountsListParams>(N::accountsList, open),
      row<AccountsGetParams>(N::accountsGet, open),
      row<AccountsRequestSignInParams>(N::accountsRequestSignIn, open),
      row<AccountsLatestPostsParams>(N::accountsLatestPosts, open),
      row<AccountsAddParams>(N::accountsAdd, closed),
      row<AccountsRemoveParams>(N::accountsRemove, closed),
      row<AccountsUpdateRateCapsParams>(N::accountsUpdateRateCaps, closed),
      row<AccountsCheckSessionParams>(N::accountsCheckSession, closed),
      row<AccountsResumeParams>(N::accountsResume, closed),
      row<AccountsApiCheckParams>(N::accountsApiCheck, open),
      row<AccountsApiConfigureParams>(N::accountsApiConfigure, closed),
      row<AccountsApiUseLarkwellAppParams>(N::accountsApiUseLarkwellApp, closed),
      row<AccountsApiConnectParams>(N::accountsApiConnect, closed),
      row<AccountsApiFinishParams>(N::accountsApiFinish, closed),
      row<AccountsApiDisconnectParams>(N::accountsApiDisconnect, closed),
      row<AccountsApiAcknowledgePriceParams>(N::accountsApiAcknowledgePrice, closed),
      row<MediaListParams>(N::mediaList, open),
      row<MediaImportParams>(N::mediaImport, open),
      row<DraftsCreateParams>(N::draftsCreate, open,
                              R"({"text":"Hello","targets":[{"accountId":"$account"}]})", recorded),
      row<DraftsUpdateParams>(N::draftsUpdate, open,
                              R"({"postId":"$post","revision":1,"text":"Changed"})", recorded),
      row<DraftsListParams>(N::draftsList, open),
      row<DraftsGetParams>(N::draftsGet, open, R"({"postId":"$post"})"),
      row<ScheduleProposeTimeParams>(N::scheduleProposeTime, open,
                                     R"({"postId":"$post","revision":1,"at":"$later"})", recorded),
      row<PostsListParams>(N::postsList, open),
      row<PostsGetParams>(N::postsGet, open, R"({"postId":"$post"})"),
      row<PostsPreviewParams>(N::postsPreview, open),
      row<PostsCheckLimitsParams>(N::postsCheckLimits, open, R"({"postId":"$post"})"),
      row<AppsListParams>(N::appsList, open),
      row<ApprovalsListPendingParams>(N::approvalsListPending, open),
      row<PostsCreateParams>(N::postsCreate, closed,
                             R"({"text":"Hello","targets":[{"accountId":"$account"}]})", recorded),
      row<PostsEditParams>(N::postsEdit, closed,
                           R"({"postId":"$post","revision":1,"text":"Edited"})", recorded),
      row<PostsRescheduleParams>(N::postsReschedule, closed, R"({"postId":"$post","at":"$later"})",
                                 recorded),
      row<PostsDeleteParams>(N::postsDelete, closed, R"({"postIds":["$post"]})", recorded),
      row<PostsRetryParams>(N::postsRetry, closed, R"({"postId":"$post"})"),
      row<PostsDeleteRemoteParams>(N::postsDeleteRemote, closed),
      row<ApprovalsApproveParams>(N::approvalsApprove, closed, R"({"postIds":["$post"]})",
                                  recorded),
      row<ApprovalsRejectParams>(N::approvalsReject, closed, R"({"postIds":["$post"]})", recorded),
      row<ResearchAccountsListParams>(N::researchAccountsList, open),
      row<ResearchAccountsTrackParams>(N::researchAccountsTrack, open),
      row<ResearchAccountsUpdateParams>(N::researchAccountsUpdate, open),
      row<ResearchAccountsUntrackParams>(N::researchAccountsUntrack, open),
      row<ResearchAccountsRefreshParams>(N::researchAccountsRefresh, open),
      row<ResearchSwipesListParams>(N::researchSwipesList, open),
      row<ResearchSwipesGetParams>(N::researchSwipesGet, open),
      row<ResearchSwipesSaveParams>(N::researchSwipesSave, open),
      row<ResearchSwipesUpdateParams>(N::researchSwipesUpdate, open),
      row<ResearchSwipesRemoveParams>(N::researchSwipesRemove, open),
      row<ResearchHooksListParams>(N::researchHooksList, open),
      row<ResearchHooksSaveParams>(N::researchHooksSave, open),
      row<ResearchHooksUpdateParams>(N::researchHooksUpdate, open),
      row<ResearchHooksRemoveParams>(N::researchHooksRemove, open),
      row<ResearchBriefsListParams>(N::researchBriefsList, open),
      row<ResearchBriefsGetParams>(N::researchBriefsGet, open),
      row<ResearchBriefsCreateParams>(N::researchBriefsCreate, open),
      row<ResearchBriefsUpdateParams>(N::researchBriefsUpdate, open),
      row<ResearchBriefsAddFindingParams>(N::researchBriefsAddFinding, open),
      row<ResearchBriefsRemoveParams>(N::researchBriefsRemove, open),
      row<ResearchBriefsMarkReadParams>(N::researchBriefsMarkRead, closed),
      row<ResearchIdeasListParams>(N::researchIdeasList, open),
      row<ResearchIdeasProposeParams>(N::researchIdeasPropose, open),
      row<ResearchIdeasUpdateParams>(N::researchIdeasUpdate, open),
      row<ResearchIdeasSetStatusParams>(N::researchIdeasSetStatus, closed),
      row<ResearchRunsStartParams>(N::researchRunsStart, open),
      row<ResearchRunsLogParams>(N::researchRunsLog, open),
      row<ResearchRunsFinishParams>(N::researchRunsFinish, open),
      row<ResearchRunsListParams>(N::researchRunsList, open),
      row<ResearchRunsGetParams>(N::researchRunsGet, open),
      row<ResearchRunsCancelParams>(N::researchRunsCancel, closed),
      row<DoctorParams>(N::doctor, open),
      row<UpdateStatusParams>(N::updateStatus, open),
      row<SendFeedbackParams>(N::sendFeedback, open),
      row<FeedbackPreviewParams>(N::feedbackPreview, closed),
      row<FeedbackSubmitParams>(N::feedbackSubmit, closed),
      row<FeedbackDismissParams>(N::feedbackDismiss, closed),
      row<FeedbackQueueParams>(N::feedbackQueue, closed),
      row<DiagnosticsBuildParams>(N::diagnosticsBuild, closed),
      row<PreferencesGetParams>(N::preferencesGet, closed),
      row<PreferencesUpdateParams>(N::preferencesUpdate, closed),
  };
  return table;
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

struct MethodTableTest : ::testing::Test, testing::ServiceFixture {
  Account account = addAccount(Network::x, "maker");

  // The row's parameters, about a fresh proposal of an agent.
  std::string paramsOf(const Row& r) {
    if (!r.params) return r.defaults();
    DraftsCreateParams proposal;
    proposal.text = "Proposed";
    TargetInput target;
    target.accountId = account.id;
    proposal.targets = {target};
    const Post post = service->draftsCreate(proposal, Actor::agent);
    std::string text = r.params;
    replaceAll(text, "$post", post.id);
    replaceAll(text, "$account", account.id);
    replaceAll(text, "$later", formatTimestamp(clock.now().plusSeconds(86400)));
    return text;
  }

  std::set<std::string> operationIds() {
    std::set<std::string> ids;
    for (const auto& op : operations()) ids.insert(op.id);
    return ids;
  }

  // Calls the row's method and checks that it reached its operation (or, for a
  // row whose operation is not built, the answer that says so) acting as `actor`.
  void expectReached(const CoreDispatcher& dispatcher, const Row& r, Actor actor) {
    const std::string method(methodWireName(r.method));
    const std::string params = paramsOf(r);
    const auto before = operationIds();
    try {
      const std::string result = dispatcher.call(method, params);
      EXPECT_NE(methodBinding(r.method).form, CallForm::notBuilt);
      EXPECT_NO_THROW(JSONCoding::parse(result));
    } catch (const CoreError& e) {
      if (methodBinding(r.method).form == CallForm::notBuilt) {
        EXPECT_EQ(e.code(), RpcErrorCode::internalError);
        EXPECT_EQ(e.message(), method + " is not built yet.");
        return;
      }
      EXPECT_NE(e.code(), RpcErrorCode::methodNotFound) << e.message();
      EXPECT_NE(e.code(), RpcErrorCode::invalidParams) << e.message();
      EXPECT_FALSE(r.recordsActor) << e.message();
      return;
    }
    if (!r.recordsActor) return;
    size_t added = 0;
    for (const auto& op : operations()) {
      if (before.count(op.id)) continue;
      ++added;
      EXPECT_EQ(op.actor, actor) << op.action;
    }
    EXPECT_GT(added, 0u);
  }
};

TEST_F(MethodTableTest, TheTableHoldsEveryMethodWithItsExposure) {
  ASSERT_EQ(rows().size(), kCoreMethods.size());
  size_t open = 0;
  for (size_t i = 0; i < rows().size(); ++i) {
    SCOPED_TRACE(methodWireName(rows()[i].method));
    EXPECT_EQ(rows()[i].method, kCoreMethods[i].method);
    EXPECT_EQ(methodBindings()[i].method, kCoreMethods[i].method);
    EXPECT_EQ(isAgentExposed(rows()[i].method), rows()[i].agents);
    open += rows()[i].agents;
  }
  EXPECT_EQ(open, 56u);
}

TEST_F(MethodTableTest, AnAgentReachesEveryOpenMethodAndNoClosedOne) {
  const CoreDispatcher agent(*service, Exposure::agent);
  for (const Row& r : rows()) {
    const std::string method(methodWireName(r.method));
    SCOPED_TRACE(method);
    if (r.agents) {
      expectReached(agent, r, Actor::agent);
      continue;
    }
    const auto before = operationIds();
    try {
      agent.call(method, paramsOf(r));
      ADD_FAILURE() << "served";
    } catch (const CoreError& e) {
      const CoreError unknown = [&] {
        try {
          agent.call("no.such." + method, paramsOf(r));
        } catch (const CoreError& u) {
          return u;
        }
        return CoreError(RpcErrorCode::internalError, "served");
      }();
      EXPECT_EQ(e.code(), unknown.code());
      EXPECT_EQ(e.message(), "Unknown method " + method + ".");
      EXPECT_EQ(unknown.message(), "Unknown method no.such." + method + ".");
      EXPECT_EQ(e.hint(), unknown.hint());
      EXPECT_EQ(e.rateCheck(), nullptr);
    }
    // Only the proposals this test made for its parameters were written.
    for (const auto& op : operations()) {
      if (before.count(op.id) == 0) {
        EXPECT_EQ(op.action, "drafts.create");
      }
    }
  }
}

TEST_F(MethodTableTest, TheUserReachesEveryMethod) {
  const CoreDispatcher all(*service, Exposure::all);
  for (const Row& r : rows()) {
    SCOPED_TRACE(methodWireName(r.method));
    expectReached(all, r, Actor::user);
  }
}

}  // namespace
}  // namespace larkwell
