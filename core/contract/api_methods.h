#pragma once
// The methods of the core interface: each with its wire name and whether agents
// may call it. The wire names are matched character for character.
//
// kCoreMethods is the one table of the methods, in declaration order. Everything
// else (look-up by name, exposure, the list of all methods) reads it, and tables
// that add to each method (the dispatcher's parameter type and call) keep the same
// order, which followsCoreMethodOrder checks at compile time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkwell {

// One case per method; the case name is the wire name without its dots, each
// letter after a dot upper-cased ("research.briefs.addFinding" gives
// researchBriefsAddFinding).
enum class CoreMethodName : uint8_t {
  systemStatus,
  contextGet,
  contextUpdate,
  planGet,
  planSave,
  planUpdateItem,
  activityList,
  accountsList,
  accountsGet,
  accountsRequestSignIn,
  accountsLatestPosts,
  accountsAdd,
  accountsRemove,
  accountsUpdateRateCaps,
  accountsCheckSession,
  accountsResume,
  accountsApiCheck,
  accountsApiConfigure,
  accountsApiUseLarkwellApp,
  accountsApiConnect,
  accountsApiFinish,
  accountsApiDisconnect,
  accountsApiAcknowledgePrice,
  mediaList,
  mediaImport,
  draftsCreate,
  draftsUpdate,
  draftsList,
  draftsGet,
  scheduleProposeTime,
  postsList,
  postsGet,
  postsPreview,
  postsCheckLimits,
  appsList,
  approvalsListPending,
  postsCreate,
  postsEdit,
  postsReschedule,
  postsDelete,
  postsRetry,
  postsDeleteRemote,
  approvalsApprove,
  approvalsReject,
  researchAccountsList,
  researchAccountsTrack,
  researchAccountsUpdate,
  researchAccountsUntrack,
  researchAccountsRefresh,
  researchSwipesList,
  researchSwipesGet,
  researchSwipesSave,
  researchSwipesUpdate,
  researchSwipesRemove,
  researchHooksList,
  researchHooksSave,
  researchHooksUpdate,
  researchHooksRemove,
  researchBriefsList,
  researchBriefsGet,
  researchBriefsCreate,
  researchBriefsUpdate,
  researchBriefsAddFinding,
  researchBriefsRemove,
  researchBriefsMarkRead,
  researchIdeasList,
  researchIdeasPropose,
  researchIdeasUpdate,
  researchIdeasSetStatus,
  researchRunsStart,
  researchRunsLog,
  researchRunsFinish,
  researchRunsList,
  researchRunsGet,
  researchRunsCancel,
  doctor,
  updateStatus,
  sendFeedback,
  feedbackPreview,
  feedbackSubmit,
  feedbackDismiss,
  feedbackQueue,
  diagnosticsBuild,
  preferencesGet,
  preferencesUpdate,
};

struct CoreMethodRow {
  CoreMethodName method;
  std::string_view wireName;
  bool agentExposed;  // false: only a dispatcher serving every method reaches it
};

inline constexpr std::array<CoreMethodRow, 85> kCoreMethods = {{
    {CoreMethodName::systemStatus, "system.status", true},
    {CoreMethodName::contextGet, "context.get", true},
    {CoreMethodName::contextUpdate, "context.update", true},
    {CoreMethodName::planGet, "plan.get", true},
    {CoreMethodName::planSave, "plan.save", true},
    {CoreMethodName::planUpdateItem, "plan.updateItem", true},
    {CoreMethodName::activityList, "activity.list", true},
    {CoreMethodName::accountsList, "accounts.list", true},
    {CoreMethodName::accountsGet, "accounts.get", true},
    {CoreMethodName::accountsRequestSignIn, "accounts.requestSignIn", true},
    {CoreMethodName::accountsLatestPosts, "accounts.latestPosts", true},
    {CoreMethodName::accountsAdd, "accounts.add", false},
    {CoreMethodName::accountsRemove, "accounts.remove", false},
    {CoreMethodName::accountsUpdateRateCaps, "accounts.updateRateCaps", false},
    {CoreMethodName::accountsCheckSession, "accounts.checkSession", false},
    {CoreMethodName::accountsResume, "accounts.resume", false},
    {CoreMethodName::accountsApiCheck, "accounts.apiCheck", true},
    {CoreMethodName::accountsApiConfigure, "accounts.apiConfigure", false},
    {CoreMethodName::accountsApiUseLarkwellApp, "accounts.apiUseLarkwellApp", false},
    {CoreMethodName::accountsApiConnect, "accounts.apiConnect", false},
    {CoreMethodName::accountsApiFinish, "accounts.apiFinish", false},
    {CoreMethodName::accountsApiDisconnect, "accounts.apiDisconnect", false},
    {CoreMethodName::accountsApiAcknowledgePrice, "accounts.apiAcknowledgePrice", false},
    {CoreMethodName::mediaList, "media.list", true},
    {CoreMethodName::mediaImport, "media.import", true},
    {CoreMethodName::draftsCreate, "drafts.create", true},
    {CoreMethodName::draftsUpdate, "drafts.update", true},
    {CoreMethodName::draftsList, "drafts.list", true},
    {CoreMethodName::draftsGet, "drafts.get", true},
    {CoreMethodName::scheduleProposeTime, "schedule.proposeTime", true},
    {CoreMethodName::postsList, "posts.list", true},
    {CoreMethodName::postsGet, "posts.get", true},
    {CoreMethodName::postsPreview, "posts.preview", true},
    {CoreMethodName::postsCheckLimits, "posts.checkLimits", true},
    {CoreMethodName::appsList, "apps.list", true},
    {CoreMethodName::approvalsListPending, "approvals.listPending", true},
    {CoreMethodName::postsCreate, "posts.create", false},
    {CoreMethodName::postsEdit, "posts.edit", false},
    {CoreMethodName::postsReschedule, "posts.reschedule", false},
    {CoreMethodName::postsDelete, "posts.delete", false},
    {CoreMethodName::postsRetry, "posts.retry", false},
    {CoreMethodName::postsDeleteRemote, "posts.deleteRemote", false},
    {CoreMethodName::approvalsApprove, "approvals.approve", false},
    {CoreMethodName::approvalsReject, "approvals.reject", false},
    {CoreMethodName::researchAccountsList, "research.accounts.list", true},
    {CoreMethodName::researchAccountsTrack, "research.accounts.track", true},
    {CoreMethodName::researchAccountsUpdate, "research.accounts.update", true},
    {CoreMethodName::researchAccountsUntrack, "research.accounts.untrack", true},
    {CoreMethodName::researchAccountsRefresh, "research.accounts.refresh", true},
    {CoreMethodName::researchSwipesList, "research.swipes.list", true},
    {CoreMethodName::researchSwipesGet, "research.swipes.get", true},
    {CoreMethodName::researchSwipesSave, "research.swipes.save", true},
    {CoreMethodName::researchSwipesUpdate, "research.swipes.update", true},
    {CoreMethodName::researchSwipesRemove, "research.swipes.remove", true},
    {CoreMethodName::researchHooksList, "research.hooks.list", true},
    {CoreMethodName::researchHooksSave, "research.hooks.save", true},
    {CoreMethodName::researchHooksUpdate, "research.hooks.update", true},
    {CoreMethodName::researchHooksRemove, "research.hooks.remove", true},
    {CoreMethodName::researchBriefsList, "research.briefs.list", true},
    {CoreMethodName::researchBriefsGet, "research.briefs.get", true},
    {CoreMethodName::researchBriefsCreate, "research.briefs.create", true},
    {CoreMethodName::researchBriefsUpdate, "research.briefs.update", true},
    {CoreMethodName::researchBriefsAddFinding, "research.briefs.addFinding", true},
    {CoreMethodName::researchBriefsRemove, "research.briefs.remove", true},
    {CoreMethodName::researchBriefsMarkRead, "research.briefs.markRead", false},
    {CoreMethodName::researchIdeasList, "research.ideas.list", true},
    {CoreMethodName::researchIdeasPropose, "research.ideas.propose", true},
    {CoreMethodName::researchIdeasUpdate, "research.ideas.update", true},
    {CoreMethodName::researchIdeasSetStatus, "research.ideas.setStatus", false},
    {CoreMethodName::researchRunsStart, "research.runs.start", true},
    {CoreMethodName::researchRunsLog, "research.runs.log", true},
    {CoreMethodName::researchRunsFinish, "research.runs.finish", true},
    {CoreMethodName::researchRunsList, "research.runs.list", true},
    {CoreMethodName::researchRunsGet, "research.runs.get", true},
    {CoreMethodName::researchRunsCancel, "research.runs.cancel", false},
    {CoreMethodName::doctor, "doctor", true},
    {CoreMethodName::updateStatus, "update.status", true},
    {CoreMethodName::sendFeedback, "sendFeedback", true},
    {CoreMethodName::feedbackPreview, "feedback.preview", false},
    {CoreMethodName::feedbackSubmit, "feedback.submit", false},
    {CoreMethodName::feedbackDismiss, "feedback.dismiss", false},
    {CoreMethodName::feedbackQueue, "feedback.queue", false},
    {CoreMethodName::diagnosticsBuild, "diagnostics.build", false},
    {CoreMethodName::preferencesGet, "preferences.get", false},
    {CoreMethodName::preferencesUpdate, "preferences.update", false},
}};

// True when a table of rows with a `method` member lists every method once, in
// the order of kCoreMethods.
template <class Row, std::size_t N>
constexpr bool followsCoreMethodOrder(const std::array<Row, N>& rows) {
  if (N != kCoreMethods.size()) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].method != kCoreMethods[i].method) return false;
  return true;
}
static_assert(followsCoreMethodOrder(kCoreMethods));

constexpr const CoreMethodRow& coreMethodRow(CoreMethodName method) {
  return kCoreMethods[static_cast<std::size_t>(method)];
}
constexpr std::string_view methodWireName(CoreMethodName method) {
  return coreMethodRow(method).wireName;
}
constexpr bool isAgentExposed(CoreMethodName method) {
  return coreMethodRow(method).agentExposed;
}

// The method whose wire name equals the text exactly (same letter case, no
// surrounding blanks), or none. One hash look-up in an index built on first use.
std::optional<CoreMethodName> coreMethodFromWire(std::string_view text);

// The name by which the agent-call log calls a method an agent tool: the text
// with every "." replaced by "_" and nothing else changed ("drafts.create" gives
// "drafts_create", "sendFeedback" stays "sendFeedback").
std::string agentToolName(std::string_view method);

// The name under which agents see and call a method's tool, and by which texts
// addressed to agents name it: the wire name in snake case, every "." replaced
// by "_" and every upper-case ASCII letter by "_" and its lower-case form
// ("accounts.requestSignIn" gives "accounts_request_sign_in").
std::string agentToolSnakeName(std::string_view method);

}  // namespace larkwell
