/*
 * Calls the core methods through a real CoreDispatcher and service, and holds what comes back
 * against a table of expectations. rows() gives a method's exposure, its parameters as JSON with
 * placeholders, and the answer wanted; the fixture swaps the placeholders for records it has just
 * made, sends the call and judges the result together with the audit records it left. One test
 * ties the table, kCoreMethods and methodBindings() together by position, and two walk it with
 * agent exposure and with full exposure. Records pile up in one service during a walk, so rows
 * that remove or change something work on records of their own. Placeholder records must exist
 * before the audit snapshot is taken, or their own entries would count as the call's.
 */
#include "core/dispatch/method_bindings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/contract/account_browser.h"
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
#include "core/foundation/ids.h"
#include "core/media/media_test_support.h"
#include "core/service/core_service.h"
#include "core/service/service_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

using N = CoreMethodName;
using Exposure = CoreDispatcher::Exposure;
using testing::refusal;

// One method as the interface defines it: whether agents may call it, the
// parameter record it reads and, for the methods whose operations exist,
// parameters that reach the operation and what it answers. In parameters, a
// placeholder stands for a record made for the call (see paramsOf): "$post" a
// post an agent proposed, "$account" its account, "$spare" an account of its
// own, "$later" a day from now, "$today" the clock's time, "$tracked",
// "$swipe", "$hook", "$brief", "$idea", "$run" and "$item" research records and
// a plan item the user made, "$file" an image file to import and "$draft" a
// feedback report.
struct Row {
  N method;
  // Compared with isAgentExposed, and it also decides which branch the agent test takes: a full
  // call when true, a refusal that looks like an unknown method when false.
  bool agents;
  // A plain function pointer, so that rows for different parameter records have one type and fit
  // in one vector. paramsOf calls it only when params is null.
  std::string (*defaults)();  // the parameter record's defaults, encoded
  // JSON text that may still hold placeholders, so it must go through paramsOf before it is sent.
  const char* params;         // or these
  // What the call answers: a JSON object the result contains (a key given null
  // must be there with any value), or the code of the operation's refusal.
  const char* shape = nullptr;
  // When set, expectReached compares only the error code and returns, so shape and recordsActor
  // play no part.
  std::optional<RpcErrorCode> refused = std::nullopt;
  bool recordsActor = false;  // the operation writes an audit record naming who acted
  // Neither is fixed yet: any answer of the operation will do.
  bool anyAnswer = false;
};

// One instance per record type, all with the signature Row::defaults needs.
template <class P>
std::string encodedDefaults() {
  return JSONCoding::encode(P{});
}

// The outcome a row expects.
struct Answer {
  // The helpers below fill these members by position, so a new or moved member means changing
  // their brace lists too.
  const char* shape = nullptr;
  std::optional<RpcErrorCode> refused = std::nullopt;
  bool recordsActor = false;
  bool anyAnswer = false;
};
// Asks for no audit record, but does not forbid one: if the call writes any, expectReached still
// checks who acted. The accountsResume row is judged this way.
Answer answers(const char* shape) {
  return {shape};
}
// Also demands at least one new audit record. That gives a row such as approvalsApprove, whose
// shape "{}" accepts any object, something firm to prove.
Answer records(const char* shape) {
  return {shape, std::nullopt, true};
}
// Leaves shape null. The wording of the refusal is not compared, only its code.
Answer refuses(RpcErrorCode code) {
  return {nullptr, code};
}
// For the operations built elsewhere: their answer, whichever it is, shows
// that the call got past the frame and the decoding.
Answer reachesOperation() {
  return {nullptr, std::nullopt, false, true};
}

// P cannot be deduced and must be named in the table; the compiler does not check that it belongs
// to the method. A row left with the default answer suits only a method bound as notBuilt, since
// expectReached otherwise fails on the null shape.
template <class P>
Row row(N method, bool agents, const char* params = nullptr, Answer answer = {}) {
  // Positional as well: the values follow the order of Row's fields.
  return Row{method,       agents,         &encodedDefaults<P>, params,
             answer.shape, answer.refused, answer.recordsActor, answer.anyAnswer};
}

// Names for the bare booleans in the table's second column. Two tests below reuse these names for
// locals, which hide the constants there.
constexpr bool open = true;
constexpr bool closed = false;
constexpr auto notFound = RpcErrorCode::notFound;

// Built on the first call and shared by the tests from then on, which is why it is handed out as
// const.
const std::vector<Row>& rows() {
  // Rows must keep the order of kCoreMethods, because the first test compares the two index by
  // index. Placeholders for ids, times and paths sit inside JSON quotes, while $draft stands bare
  // because a whole encoded object takes its place. Long JSON is split over adjacent raw strings,
  // which the compiler joins without adding anything between them.
  static const std::vector<Row> table = {
      row<SystemStatusParams>(N::systemStatus, open, "{}", answers(R"({"engine":null})")),
      row<ContextGetParams>(N::contextGet, open, "{}", answers("{}")),
      row<ContextUpdateParams>(N::contextUpdate, open, R"({"productName":"Larkwell"})",
                               records(R"({"productName":"Larkwell"})")),
      row<PlanGetParams>(N::planGet, open, "{}", answers("{}")),
      row<PlanSaveParams>(
          N::planSave, open,
          R"({"title":"Launch","goal":"Reach makers","startsOn":"$today","weeks":2,)"
          R"("themes":["craft"],"cadence":[{"network":"x","postsPerWeek":3}],)"
          R"("items":[{"date":"$today","network":"x","theme":"craft","idea":"The workshop"}]})",
          records(R"({"title":"Launch","weeks":2})")),
      row<PlanUpdateItemParams>(N::planUpdateItem, open, R"({"itemId":"$item","note":"Moved"})",
                                records(R"({"items":null})")),
      row<ActivityListParams>(N::activityList, open, "{}", answers(R"({"items":null})")),
      row<AccountsListParams>(N::accountsList, open, "{}", answers(R"({"items":null})")),
      row<AccountsGetParams>(N::accountsGet, open, R"({"accountId":"$account"})",
                             answers(R"({"handle":"maker"})")),
      row<AccountsRequestSignInParams>(N::accountsRequestSignIn, open, R"({"accountId":"$spare"})",
                                       records(R"({"ok":true})")),
      row<AccountsLatestPostsParams>(N::accountsLatestPosts, open, R"({"accountId":"$account"})",
                                     reachesOperation()),
      row<AccountsAddParams>(N::accountsAdd, closed, R"({"network":"x","handle":"second"})",
                             records(R"({"handle":"second","status":"not_connected"})")),
      row<AccountsRemoveParams>(N::accountsRemove, closed, R"({"accountId":"$spare"})",
                                records(R"({"ok":true})")),
      row<AccountsUpdateRateCapsParams>(
          N::accountsUpdateRateCaps, closed,
          R"({"accountId":"$spare","rateCaps":{"postsPerDay":5,"readsPerHour":50,)"
          R"("minSecondsBetweenWrites":60}})",
          records(R"({"rateCaps":{"postsPerDay":5}})")),
      row<AccountsCheckSessionParams>(N::accountsCheckSession, closed, R"({"accountId":"$spare"})",
                                      records(R"({"status":"connected"})")),
      row<AccountsResumeParams>(N::accountsResume, closed, R"({"accountId":"$spare"})",
                                answers(R"({"status":"connected"})")),
      row<AccountsApiCheckParams>(N::accountsApiCheck, open, R"({"accountId":"$account"})",
                                  reachesOperation()),
      row<AccountsApiConfigureParams>(N::accountsApiConfigure, closed,
                                      R"({"accountId":"$spare","clientId":"client-1"})",
                                      records(R"({"api":{"clientId":"client-1"}})")),
      row<AccountsApiUseLarkwellAppParams>(N::accountsApiUseLarkwellApp, closed,
                                           R"({"accountId":"$spare","on":false})",
                                           reachesOperation()),
      row<AccountsApiConnectParams>(N::accountsApiConnect, closed, R"({"accountId":"$spare"})",
                                    reachesOperation()),
      row<AccountsApiFinishParams>(N::accountsApiFinish, closed,
                                   R"({"accountId":"$spare","flowId":"flow_none"})",
                                   reachesOperation()),
      row<AccountsApiDisconnectParams>(N::accountsApiDisconnect, closed,
                                       R"({"accountId":"$spare"})", records(R"({"handle":null})")),
      row<AccountsApiAcknowledgePriceParams>(N::accountsApiAcknowledgePrice, closed,
                                             R"({"accountId":"$spare"})", reachesOperation()),
      row<MediaListParams>(N::mediaList, open, "{}", answers(R"({"items":[]})")),
      row<MediaImportParams>(N::mediaImport, open, R"({"path":"$file"})",
                             records(R"({"filename":"photo.png","kind":"image"})")),
      row<DraftsCreateParams>(N::draftsCreate, open,
                              R"({"text":"Hello","targets":[{"accountId":"$account"}]})",
                              records(R"({"text":"Hello"})")),
      row<DraftsUpdateParams>(N::draftsUpdate, open,
                              R"({"postId":"$post","revision":1,"text":"Changed"})",
                              records(R"({"text":"Changed","revision":2})")),
      row<DraftsListParams>(N::draftsList, open, "{}", answers(R"({"items":null})")),
      row<DraftsGetParams>(N::draftsGet, open, R"({"postId":"$post"})",
                           answers(R"({"text":"Proposed"})")),
      row<ScheduleProposeTimeParams>(N::scheduleProposeTime, open,
                                     R"({"postId":"$post","revision":1,"at":"$later"})",
                                     records(R"({"scheduledAt":null})")),
      row<PostsListParams>(N::postsList, open, "{}", answers(R"({"items":null})")),
      row<PostsGetParams>(N::postsGet, open, R"({"postId":"$post"})",
                          answers(R"({"text":"Proposed"})")),
      // Drawing needs the application's display; a target the post lacks shows
      // that the call reached the operation.
      row<PostsPreviewParams>(N::postsPreview, open,
                              R"({"postId":"$post","targetIds":["tgt_none"]})", refuses(notFound)),
      row<PostsCheckLimitsParams>(N::postsCheckLimits, open, R"({"postId":"$post"})",
                                  answers(R"({"items":null})")),
      row<AppsListParams>(N::appsList, open, "{}", answers(R"({"items":[]})")),
      row<ApprovalsListPendingParams>(N::approvalsListPending, open, "{}",
                                      answers(R"({"items":null})")),
      row<PostsCreateParams>(N::postsCreate, closed,
                             R"({"text":"Hello","targets":[{"accountId":"$account"}]})",
                             records(R"({"status":"draft"})")),
      row<PostsEditParams>(N::postsEdit, closed,
                           R"({"postId":"$post","revision":1,"text":"Edited"})",
                           records(R"({"text":"Edited"})")),
      row<PostsRescheduleParams>(N::postsReschedule, closed, R"({"postId":"$post","at":"$later"})",
                                 records(R"({"scheduledAt":null})")),
      row<PostsDeleteParams>(N::postsDelete, closed, R"({"postIds":["$post"]})",
                             records(R"({"ok":true})")),
      row<PostsRetryParams>(N::postsRetry, closed, R"({"postId":"$post"})",
                            refuses(RpcErrorCode::invalidState)),
      row<PostsDeleteRemoteParams>(N::postsDeleteRemote, closed, R"({"postId":"$post"})",
                                   reachesOperation()),
      row<ApprovalsApproveParams>(N::approvalsApprove, closed, R"({"postIds":["$post"]})",
                                  records("{}")),
      row<ApprovalsRejectParams>(N::approvalsReject, closed, R"({"postIds":["$post"]})",
                                 records("{}")),
      row<ResearchAccountsListParams>(N::researchAccountsList, open, R"({"network":"x"})",
                                      answers(R"({"items":[]})")),
      row<ResearchAccountsTrackParams>(N::researchAccountsTrack, open,
                                       R"({"network":"x","handle":"rival","role":"competitor"})",
                                       records(R"({"handle":"rival"})")),
      row<ResearchAccountsUpdateParams>(N::researchAccountsUpdate, open,
                                        R"({"id":"$tracked","note":"Watch"})",
                                        records(R"({"note":"Watch"})")),
      row<ResearchAccountsUntrackParams>(N::researchAccountsUntrack, open, R"({"id":"$tracked"})",
                                         records(R"({"ok":true})")),
      row<ResearchAccountsRefreshParams>(N::researchAccountsRefresh, open, R"({"id":"$tracked"})",
                                         reachesOperation()),
      row<ResearchSwipesListParams>(N::researchSwipesList, open, "{}", answers(R"({"items":[]})")),
      row<ResearchSwipesGetParams>(N::researchSwipesGet, open, R"({"id":"$swipe"})",
                                   answers(R"({"text":"Worth keeping"})")),
      row<ResearchSwipesSaveParams>(
          N::researchSwipesSave, open,
          R"({"network":"x","handle":"rival","text":"Kept","format":"text","metrics":{}})",
          records(R"({"text":"Kept"})")),
      row<ResearchSwipesUpdateParams>(N::researchSwipesUpdate, open,
                                      R"({"id":"$swipe","note":"Good"})",
                                      records(R"({"note":"Good"})")),
      row<ResearchSwipesRemoveParams>(N::researchSwipesRemove, open, R"({"id":"$swipe"})",
                                      records(R"({"ok":true})")),
      row<ResearchHooksListParams>(N::researchHooksList, open, "{}", answers(R"({"items":[]})")),
      row<ResearchHooksSaveParams>(N::researchHooksSave, open,
                                   R"({"template":"Stop doing {x}","category":"contrarian"})",
                                   records(R"({"template":"Stop doing {x}"})")),
      row<ResearchHooksUpdateParams>(N::researchHooksUpdate, open,
                                     R"({"id":"$hook","note":"Works"})",
                                     records(R"({"note":"Works"})")),
      row<ResearchHooksRemoveParams>(N::researchHooksRemove, open, R"({"id":"$hook"})",
                                     records(R"({"ok":true})")),
      row<ResearchBriefsListParams>(N::researchBriefsList, open, "{}", answers(R"({"items":[]})")),
      row<ResearchBriefsGetParams>(N::researchBriefsGet, open, R"({"id":"$brief"})",
                                   answers(R"({"title":"Openings"})")),
      row<ResearchBriefsCreateParams>(
          N::researchBriefsCreate, open,
          R"({"title":"Why","question":"What works?","summary":"Short"})",
          records(R"({"title":"Why"})")),
      row<ResearchBriefsUpdateParams>(N::researchBriefsUpdate, open,
                                      R"({"id":"$brief","summary":"Longer"})",
                                      records(R"({"summary":"Longer"})")),
      row<ResearchBriefsAddFindingParams>(
          N::researchBriefsAddFinding, open,
          R"({"briefId":"$brief","finding":{"text":"Hooks win","kind":"from_data",)"
          R"("evidenceSwipeIds":[]}})",
          records(R"({"findings":null})")),
      row<ResearchBriefsRemoveParams>(N::researchBriefsRemove, open, R"({"id":"$brief"})",
                                      records(R"({"ok":true})")),
      row<ResearchBriefsMarkReadParams>(N::researchBriefsMarkRead, closed, R"({"id":"$brief"})",
                                        records(R"({"read":true})")),
      row<ResearchIdeasListParams>(N::researchIdeasList, open, "{}", answers(R"({"items":[]})")),
      row<ResearchIdeasProposeParams>(
          N::researchIdeasPropose, open,
          R"({"network":"x","angle":"Behind the scenes","format":"text"})",
          records(R"({"status":"proposed"})")),
      row<ResearchIdeasUpdateParams>(N::researchIdeasUpdate, open,
                                     R"({"id":"$idea","angle":"Sharper"})",
                                     records(R"({"angle":"Sharper"})")),
      row<ResearchIdeasSetStatusParams>(N::researchIdeasSetStatus, closed,
                                        R"({"id":"$idea","status":"accepted"})",
                                        records(R"({"status":"accepted"})")),
      row<ResearchRunsStartParams>(N::researchRunsStart, open, R"({"goal":"Scan rivals"})",
                                   records(R"({"status":"running"})")),
      row<ResearchRunsLogParams>(N::researchRunsLog, open, R"({"id":"$run","message":"Read ten"})",
                                 records(R"({"steps":null})")),
      row<ResearchRunsFinishParams>(N::researchRunsFinish, open,
                                    R"({"id":"$run","summary":"Done"})",
                                    records(R"({"status":"finished"})")),
      row<ResearchRunsListParams>(N::researchRunsList, open, "{}", answers(R"({"items":null})")),
      row<ResearchRunsGetParams>(N::researchRunsGet, open, R"({"id":"$run"})",
                                 answers(R"({"goal":"Look around"})")),
      row<ResearchRunsCancelParams>(N::researchRunsCancel, closed, R"({"id":"$run"})",
                                    records(R"({"status":"cancelled"})")),
      row<DoctorParams>(N::doctor, open, "{}", answers(R"({"checks":null})")),
      row<UpdateStatusParams>(N::updateStatus, open, "{}", answers(R"({"app":null})")),
      row<SendFeedbackParams>(N::sendFeedback, open,
                              R"({"kind":"bug","message":"The list is empty",)"
                              R"("include_diagnostics":false})",
                              answers(R"({"outcome":null})")),
      row<FeedbackPreviewParams>(N::feedbackPreview, closed, R"({"draft":$draft})",
                                 answers(R"({"payload_json":null})")),
      row<FeedbackSubmitParams>(N::feedbackSubmit, closed, R"({"draft":$draft})",
                                answers(R"({"outcome":null})")),
      row<FeedbackDismissParams>(N::feedbackDismiss, closed, R"({"id":"fbk_none"})",
                                 answers(R"({"outcome":"cancelled"})")),
      row<FeedbackQueueParams>(N::feedbackQueue, closed, "{}", answers("{}")),
      row<DiagnosticsBuildParams>(N::diagnosticsBuild, closed, "{}", answers("{}")),
      row<PreferencesGetParams>(N::preferencesGet, closed, "{}", answers("{}")),
      row<PreferencesUpdateParams>(N::preferencesUpdate, closed, R"({"analytics_opt_out":true})",
                                   records(R"({"analytics_opt_out":true})")),
  };
  return table;
}

// Replaces in place. `from` must not be empty: find would match at every position and the loop
// would never end.
void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that happens to contain `from`
  // is not expanded again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Whether `actual` holds everything `expected` names: objects key by key
// (null: the key is there with any value), anything else equal.
bool contains(const Json& actual, const Json& expected) {
  // Arrays fall under this plain comparison too and must match whole: {"items":[]} wants an empty
  // list, while {"items":null} is content with any list. An expected {} passes this line, finds no
  // keys to check and so accepts any object.
  if (!expected.is_object()) return actual == expected;
  if (!actual.is_object()) return false;
  for (const auto& [key, value] : expected.items()) {
    if (!actual.contains(key)) return false;
    // Null is tested before descending, since comparing it with the actual value would demand a
    // null there. With {"api":{"clientId":"client-1"}} the recursion goes into "api" and compares
    // only clientId, whatever other keys stand beside it.
    if (!value.is_null() && !contains(actual.at(key), value)) return false;
  }
  return true;
}

// googletest builds a new fixture for each TEST_F, so records last across the rows of one test but
// not from one test to the next.
struct MethodTableTest : ::testing::Test, testing::ServiceFixture {
  // The account behind $account and the target of $post, shared by all rows. The initializer may
  // call addAccount because base classes are constructed before members.
  Account account = addAccount(Network::x, "maker");
  // Numbers the handles made for $tracked.
  int tracked = 0;

  // Makes the engine report a signed-in session for whichever account is asked about; the
  // accountsCheckSession row expects "connected" back. The lambda copies the result because it
  // outlives this constructor's local.
  MethodTableTest() {
    SessionCheckResult signedIn;
    signedIn.state = SessionState::signedIn;
    engine->onCheckSession.withLock(
        [&](auto& f) { f = [signedIn](const EngineAccountParams&) { return signedIn; }; });
  }

  // Lets made() write the nested plan record as JSON text instead of filling it field by field.
  template <class P>
  static P parsed(std::string_view json) {
    return JSONCoding::decode<P>(json);
  }

  // One placeholder's record, made by the user so that only the call under
  // test acts as the dispatcher's actor.
  std::string made(std::string_view name) {
    const Actor user = Actor::user;
    if (name == "$post") {
      DraftsCreateParams proposal;
      proposal.text = "Proposed";
      TargetInput target;
      target.accountId = account.id;
      proposal.targets = {target};
      // Created as the agent, unlike the other records here, because the rows need a post that an
      // agent proposed. A new post is at revision 1, which is what the rows send; draftsUpdate
      // then expects revision 2 in the answer.
      return service->draftsCreate(proposal, Actor::agent).id;
    }
    if (name == "$account") return account.id;
    // A new account on every call, so that accountsRemove or a changed rate cap does not touch the
    // shared account that later rows still post to.
    if (name == "$spare") return addAccount(Network::x, Ids::make("spare")).id;
    // Counted from the fixture's clock rather than the system's, so the time stays a day ahead of
    // the clock that $today reads.
    if (name == "$later") return formatTimestamp(clock.now() + 24h);
    if (name == "$today") return formatTimestamp(clock.now());
    if (name == "$tracked") {
      ResearchAccountsTrackParams params;
      // The first call gives "watched1", the next "watched2", so several rows can track an account
      // on the same service without repeating a handle.
      params.handle = "watched" + std::to_string(++tracked);
      return service->researchAccountsTrack(params, user).id;
    }
    if (name == "$swipe") {
      ResearchSwipesSaveParams params;
      params.handle = "rival";
      params.text = "Worth keeping";
      return service->researchSwipesSave(params, user).id;
    }
    if (name == "$hook") {
      ResearchHooksSaveParams params;
      params.templateText = "Why {x}";
      params.category = "question";
      return service->researchHooksSave(params, user).id;
    }
    if (name == "$brief") {
      ResearchBriefsCreateParams params;
      params.title = "Openings";
      params.question = "Which open best?";
      return service->researchBriefsCreate(params, user).id;
    }
    if (name == "$idea") {
      ResearchIdeasProposeParams params;
      params.angle = "Tour";
      return service->researchIdeasPropose(params, user).id;
    }
    if (name == "$run") {
      ResearchRunsStartParams params;
      params.goal = "Look around";
      return service->researchRunsStart(params, user).id;
    }
    if (name == "$item") {
      std::string plan = R"({"title":"Plan","goal":"Grow","startsOn":"$today","weeks":2,)"
                         R"("themes":["craft"],"cadence":[{"network":"x","postsPerWeek":2}],)"
                         R"("items":[{"date":"$today","network":"x","theme":"craft","idea":"A"}]})";
      // This text is not a row's and never passes through paramsOf, so its own $today placeholders
      // are filled here. Both the start date and the item's date get the same string, which puts
      // the item on the plan's first day.
      replaceAll(plan, "$today", made("$today"));
      // The plan has a single item, and its id is what the planUpdateItem row needs. at() throws
      // if the saved plan came back without items, where an index would read past the end.
      return service->planSave(parsed<PlanSaveParams>(plan), user).items.at(0).id;
    }
    if (name == "$file") {
      // The file's name is part of an expectation: the mediaImport row wants "photo.png" back.
      return testing::writePhoto(dir / "photo.png").string();
    }
    if (name == "$draft") {
      FeedbackDraft draft;
      draft.id = Ids::make("fbk");
      draft.message = "Waiting for review";
      draft.createdAt = clock.now();
      // Returns a JSON object rather than a bare value, and stores nothing in the service: the
      // draft exists only in the parameters of the call that carries it.
      return JSONCoding::encode(draft);
    }
    // Reached when paramsOf lists a name that has no branch above. The failure is recorded but
    // does not stop the test, and the empty string goes into the parameters.
    ADD_FAILURE() << "unknown placeholder " << name;
    return {};
  }

  // The row's parameters, with each placeholder replaced by a record made for
  // this call.
  std::string paramsOf(const Row& r) {
    // Default parameters come back as encoded, with no placeholder replacement.
    if (!r.params) return r.defaults();
    std::string text = r.params;
    // A new placeholder needs an entry here and a branch in made(); one that appears only in a row
    // would be sent as literal text. No name may be the start of another, because replaceAll
    // matches plain text and would cut into the longer one.
    for (const char* name :
         {"$post", "$account", "$spare", "$later", "$today", "$tracked", "$swipe", "$hook",
          "$brief", "$idea", "$run", "$item", "$file", "$draft"}) {
      // The check comes first because made() can write to the service, and a row should create
      // only what it uses. made() runs once per name, so the two $today in the planSave row
      // receive the same value.
      if (text.find(name) != std::string::npos) replaceAll(text, name, made(name));
    }
    return text;
  }

  // A snapshot of the audit records by id. Comparing two of them shows what was written in
  // between, without relying on the order operations() returns.
  std::set<std::string> operationIds() {
    std::set<std::string> ids;
    for (const auto& op : operations()) ids.insert(op.id);
    return ids;
  }

  // Calls the row's method and checks that it reached its operation acting as
  // `actor` and answered as the row expects; a row whose operation is not
  // built answers that it is not.
  void expectReached(const CoreDispatcher& dispatcher, const Row& r, Actor actor) {
    const std::string method(methodWireName(r.method));
    // Must run before the snapshot below. Making a $post writes as the agent and making a $hook
    // writes as the user; taken the other way round, those entries would look like the call's own
    // and fail the actor check.
    const std::string params = paramsOf(r);
    // Shows the final parameters, with the ids filled in, beside any failure in this call.
    SCOPED_TRACE(params);
    const auto before = operationIds();
    // Looked at first, because the binding and not the row says whether a method is built. The
    // notBuilt arm decodes before it throws, so the row's parameters must still be valid to get
    // this message.
    if (methodBinding(r.method).form == CallForm::notBuilt) {
      const CoreError e = refusal([&] { dispatcher.call(method, params); });
      EXPECT_EQ(e.code(), RpcErrorCode::internalError);
      EXPECT_EQ(e.message(), method + " is not built yet.");
      return;
    }
    if (r.refused) {
      EXPECT_EQ(refusal([&] { dispatcher.call(method, params); }).code(), *r.refused);
      return;
    }
    // Either outcome passes: a result that is valid JSON, or a CoreError that came from beyond the
    // frame and the decoding.
    if (r.anyAnswer) {
      std::string result;
      try {
        result = dispatcher.call(method, params);
      } catch (const CoreError& e) {
        EXPECT_NE(e.code(), RpcErrorCode::methodNotFound) << e.message();
        // rfind with position 0 tests for a prefix: it returns 0 only if the message starts with
        // this text, which would mean that decoding failed.
        EXPECT_NE(e.message().rfind("Invalid params for ", 0), 0u) << e.message();
        return;
      }
      EXPECT_TRUE(Json::accept(result)) << result;
      return;
    }
    // A fatal failure leaves only this function, so the calling test goes on with its next row.
    ASSERT_NE(r.shape, nullptr) << "the row names no answer";
    std::string result;
    try {
      result = dispatcher.call(method, params);
    } catch (const CoreError& e) {
      // Turns a refusal into a failure of this row. Left uncaught, the exception would end the
      // whole test and the remaining rows would not run.
      FAIL() << e.message();
    }
    EXPECT_TRUE(contains(Json::parse(result), Json::parse(r.shape))) << result;
    size_t added = 0;
    for (const auto& op : operations()) {
      if (before.count(op.id)) continue;
      ++added;
      // Checked for each new record whether or not the row asks for one, so an operation that
      // writes under the wrong actor is noticed even in a row made with answers().
      EXPECT_EQ(op.actor, actor) << op.action;
    }
    // Works in one direction only: a row without the flag may still have added records.
    if (r.recordsActor) {
      EXPECT_GT(added, 0u);
    }
  }
};

TEST_F(MethodTableTest, TheTableHoldsEveryMethodWithItsExposure) {
  // Fatal on purpose: the loop uses one index for both tables and would read past the end of the
  // shorter one.
  ASSERT_EQ(rows().size(), kCoreMethods.size());
  // Counts the agent-exposed rows; it hides the constant of the same name.
  size_t open = 0;
  for (size_t i = 0; i < rows().size(); ++i) {
    SCOPED_TRACE(methodWireName(rows()[i].method));
    EXPECT_EQ(rows()[i].method, kCoreMethods[i].method);
    // methodBinding() turns the enum value straight into an index, so a binding out of place would
    // run another method's arm.
    EXPECT_EQ(methodBindings()[i].method, kCoreMethods[i].method);
    EXPECT_EQ(isAgentExposed(rows()[i].method), rows()[i].agents);
    open += rows()[i].agents;
  }
  // A fixed number, so opening or closing a method fails here even when the row and the interface
  // were changed together. The count has to be changed deliberately as well.
  EXPECT_EQ(open, 56u);
}

// For a closed method, the agent must get the same answer as for a name that does not exist, so
// the reply does not reveal that the method is there.
TEST_F(MethodTableTest, AnAgentReachesEveryOpenMethodAndNoClosedOne) {
  const CoreDispatcher agent(*service, Exposure::agent);
  for (const Row& r : rows()) {
    const std::string method(methodWireName(r.method));
    SCOPED_TRACE(method);
    if (r.agents) {
      expectReached(agent, r, Actor::agent);
      continue;
    }
    // Valid parameters, so that a refusal cannot be put down to decoding. As in expectReached,
    // they are made before the snapshot.
    const std::string params = paramsOf(r);
    const auto before = operationIds();
    // The order of these two calls matters: the log check below takes the last entry for the
    // unknown name and the one before it for the closed method.
    const CoreError closed = refusal([&] { agent.call(method, params); });
    const CoreError unknown = refusal([&] { agent.call("no.such." + method, params); });
    // The same answer field for field, with the name as received in its text.
    EXPECT_EQ(closed.code(), RpcErrorCode::methodNotFound);
    // Pins the text for the made-up name first, since the next check borrows this error's code and
    // hint. For accounts.add the two messages are "Unknown method no.such.accounts.add." and
    // "Unknown method accounts.add.".
    EXPECT_EQ(unknown.message(), "Unknown method no.such." + method + ".");
    EXPECT_TRUE(closed ==
                CoreError(unknown.code(), "Unknown method " + method + ".", unknown.specificHint()))
        << closed.message();
    EXPECT_EQ(closed.hint(), unknown.hint());
    // The refusal must not carry a rate check either, which an unknown name would have no reason
    // to bring.
    EXPECT_EQ(closed.rateCheck(), nullptr);
    const auto log = service->agentCalls().calls();
    // Guards the subtraction below: size() is unsigned, and with fewer than two entries the index
    // would wrap round to a huge value.
    ASSERT_GE(log.size(), 2u);
    // The service's own log of agent calls must not tell the two cases apart either.
    EXPECT_EQ(log[log.size() - 2].outcome, log.back().outcome);
    EXPECT_EQ(log[log.size() - 2].errorCode, log.back().errorCode);
    // Nothing was written.
    EXPECT_EQ(operationIds(), before);
  }
}

// Runs the closed rows in full as well, which the agent test only sees refused.
TEST_F(MethodTableTest, TheUserReachesEveryMethod) {
  const CoreDispatcher all(*service, Exposure::all);
  for (const Row& r : rows()) {
    SCOPED_TRACE(methodWireName(r.method));
    // The actor is not passed to the call; it is only what the audit records should name. The
    // dispatcher was given nothing but its exposure, so this also checks that full exposure acts
    // as the user.
    expectReached(all, r, Actor::user);
  }
}

}  // namespace
}  // namespace larkwell
