/*
 * Passes calls made on the service to the area object that does the work, so callers need one
 * object and areas can reach one another through it. Operations that use an area's state go
 * through the member built in the constructor; those that need none call a static function of the
 * area class. Callers that already hold a transaction hand it in as the first argument, and it
 * travels on to the area unchanged. Locking, checks and errors are left to the areas, and an
 * exception passes through untouched. The exceptions to plain forwarding are construction, the
 * stop of background work in the destructor, and the release of idle memory.
 */
#include "core/service/core_service.h"

#include "core/foundation/heap_trim.h"

namespace larkwell {

// The base is built first and takes over paths, options and secrets by move, so the areas must
// read these from the base, not from the parameters. The areas then follow in the order the header
// declares them, whatever the order written here. Each receives this object while later areas do
// not exist yet, so an area's constructor may keep the reference but must not call through it into
// an area below its own. system_ also takes feedback_, which therefore has to be declared before
// it.
CoreService::CoreService(AppDatabase& db, AppPaths paths, const AppClock& clock, EventHub& events,
                         Options options, std::shared_ptr<SecretStore> secrets)
    : ServiceShared(db, std::move(paths), clock, events, std::move(options), std::move(secrets)),
      rate_(*this, *this),
      accounts_(*this, *this),
      developerApps_(*this, *this),
      posts_(*this, *this),
      media_(*this, *this),
      publishing_(*this, *this),
      research_(*this, *this),
      plan_(*this, *this),
      feedback_(*this, *this),
      system_(*this, *this, feedback_) {}

CoreService::~CoreService() {
  // This has to happen in the body. Once the body ends, the areas are destroyed from system_ back
  // to rate_, and the base goes last; a task still running would then use areas that are already
  // gone. Stopping from the base's destructor would be too late for the same reason.
  stopBackgroundWork();
}

// ---- Forwards ----

std::vector<PostTarget> CoreService::buildTargets(const ReadTx& tx,
                                                  const std::vector<TargetInput>& inputs) {
  return posts_.buildTargets(tx, inputs);
}

// Returns nothing, so a refusal can reach the caller only as an exception.
void CoreService::validateMedia(const ReadTx& tx, const std::vector<std::string>& ids) {
  return posts_.validateMedia(tx, ids);
}

// The request is taken by value and moved on, so a caller that is done with its copy can move it
// in and avoid copying the post's content.
Post CoreService::createPost(NewPost request, Actor actor) {
  return posts_.createPost(std::move(request), actor);
}

// The two flags stand side by side and have the same type, so swapping them compiles:
// shiftIfLimited comes first, allowRateRisk second.
Post CoreService::editPost(const std::string& postId, std::optional<int64_t> revision, Actor actor,
                           std::string_view action, bool shiftIfLimited, bool allowRateRisk,
                           const PostChange& apply) {
  return posts_.editPost(postId, revision, actor, action, shiftIfLimited, allowRateRisk, apply);
}

// Static, because the decision rests on the actor alone; it can be called without a service
// object.
void CoreService::requireUserDecision(Actor actor) {
  return PostsArea::requireUserDecision(actor);
}

// The result has the type of the `held` argument of approvalsApprove, so what is found here can be
// passed there as it is.
HeldTargets CoreService::approvalProblems(const std::vector<std::string>& postIds) {
  return posts_.approvalProblems(postIds);
}

ApprovalsApproveResult CoreService::approvalsApproveChecked(const ApprovalsApproveParams& params,
                                                            Actor actor) {
  return posts_.approvalsApproveChecked(params, actor);
}

// Builds the request that runCheck and macOnlyProblems both take, so one result can serve both and
// they judge the same text, media and options.
EnginePostCheckParams CoreService::checkParams(
    Network network, const std::string& text,
    const std::optional<std::vector<std::string>>& comments,
    const std::optional<TargetOptions>& options, const std::vector<MediaItem>& media,
    const std::optional<std::string>& accountId) {
  return media_.checkParams(network, text, comments, options, media, accountId);
}

CheckResult CoreService::runCheck(const EnginePostCheckParams& request) {
  return media_.runCheck(request);
}

std::vector<TargetProblem> CoreService::macOnlyProblems(const EnginePostCheckParams& request) {
  return MediaArea::macOnlyProblems(request);
}

// Takes the problems in the form macOnlyProblems returns them. The network is a separate argument,
// since the list type is passed without it.
std::string CoreService::describe(const std::vector<TargetProblem>& problems, Network network) {
  return MediaArea::describe(problems, network);
}

// Despite the name, this returns whole MediaItem records and not the MediaFacts value that
// rateInput and rateTarget expect.
std::vector<MediaItem> CoreService::mediaFacts(const std::vector<std::string>& ids) {
  return media_.mediaFacts(ids);
}

// The result is optional: a caller has to test for an empty one before opening the file. mediaURL,
// by contrast, returns a plain path.
std::optional<std::filesystem::path> CoreService::libraryFile(const MediaItem& item) const {
  return media_.libraryFile(item);
}

void CoreService::probeLater(const std::string& mediaId) {
  return media_.probeLater(mediaId);
}

// The overload is picked by the pointer's type: a MediaProbing goes to the media area, a
// MediaFitting to the publishing area. A bare nullptr fits more than one overload and does not
// compile, so an empty pointer needs its type spelled out.
void CoreService::attach(std::shared_ptr<MediaProbing> probe) {
  return media_.attach(std::move(probe));
}

PublishPreview CoreService::preview(const Post& post, const PostTarget& target) {
  return media_.preview(post, target);
}

PublishPreview CoreService::preview(const DraftPreview& draft) {
  return media_.preview(draft);
}

// The plan here is a FitPlan for the media, unrelated to the marketing plan that plan_ looks
// after.
std::vector<PreviewMedia> CoreService::previewMedia(const std::vector<MediaItem>& items,
                                                    const FitPlan& plan,
                                                    const std::optional<TargetOptions>& options) {
  return media_.previewMedia(items, plan, options);
}

PreviewImageRef CoreService::thumbnail(const std::filesystem::path& file, MediaKind kind,
                                       std::optional<int64_t> atMs) {
  return MediaArea::thumbnail(file, kind, atMs);
}

void CoreService::setAgentStatusProvider(std::function<std::vector<AgentIntegration>()> provider) {
  return system_.setAgentStatusProvider(std::move(provider));
}

// May come back empty. latestThroughApi takes the credentials by plain reference, so the caller
// must check the result before passing it there.
std::optional<ApiCredentials> CoreService::apiCredentials(const Account& account) {
  return accounts_.apiCredentials(account);
}

// An empty `tokens` is passed on as it is, so a caller can hand over an optional result without
// testing it first.
void CoreService::storeRefreshedTokens(const std::string& accountId,
                                       const std::optional<ApiTokens>& tokens) {
  return accounts_.storeRefreshedTokens(accountId, tokens);
}

std::optional<std::string> CoreService::apiPriceBlock(const Account& account) {
  return accounts_.apiPriceBlock(account);
}

void CoreService::recordRateEvents(const std::string& accountId,
                                   const std::vector<RateEvent>& events) {
  return rate_.recordRateEvents(accountId, events);
}

RecentRateEvents CoreService::recentRateEvents(const std::string& accountId) {
  return rate_.recentRateEvents(accountId);
}

// Takes the same event type as recordEngineEvent but goes to the rate area. Neither forward calls
// the other, so an event meant for both areas needs both calls.
void CoreService::recordRateSignal(const EngineEvent& event) {
  return rate_.recordRateSignal(event);
}

void CoreService::recordEngineEvent(const EngineEvent& event) {
  return accounts_.recordEngineEvent(event);
}

std::string CoreService::rateAppKey(Network network, std::string_view clientId) {
  return RateArea::rateAppKey(network, clientId);
}

// Optional, unlike rateAppKey, which returns a key for whatever network and client id it is given.
// Code that looks up limits by app must handle an account without a key.
std::optional<std::string> CoreService::appKey(const Account& account) {
  return RateArea::appKey(account);
}

// For callers that hold no transaction; code inside one uses the overload below.
RateLimitRules::Block CoreService::extendRateBlock(RateLimitScope scope, const std::string& key,
                                                   Timestamp until, const std::string& reason) {
  return rate_.extendRateBlock(scope, key, until, reason);
}

// Writes within the caller's transaction, so the block is committed or rolled back together with
// the caller's other changes.
RateLimitRules::Block CoreService::extendRateBlock(WriteTx& tx, RateLimitScope scope,
                                                   const std::string& key, Timestamp until,
                                                   const std::string& reason) {
  return rate_.extendRateBlock(tx, scope, key, until, reason);
}

std::vector<RateLimitRules::Block> CoreService::activeRateBlocks() {
  return rate_.activeRateBlocks();
}

std::vector<RateLimitRules::Block> CoreService::rateBlocks(const ReadTx& tx,
                                                           const Account& account) {
  return rate_.rateBlocks(tx, account);
}

std::optional<RateLimitRules::Block> CoreService::rateBlockFor(const Account& account) {
  return rate_.rateBlockFor(account);
}

// The same pair as extendRateBlock: this form is for callers without a transaction, the next one
// joins the transaction it is given.
void CoreService::keepQuota(DeveloperAppCounterScope scope, const std::string& key,
                            const RateLimitRules::Quota& quota) {
  return rate_.keepQuota(scope, key, quota);
}

void CoreService::keepQuota(WriteTx& tx, DeveloperAppCounterScope scope, const std::string& key,
                            const RateLimitRules::Quota& quota) {
  return rate_.keepQuota(tx, scope, key, quota);
}

// The time of the reading comes from the caller instead of being taken from the clock here, so
// pass the moment the limits were read.
void CoreService::keepLimits(const std::string& accountId, Network network,
                             const EngineApiLimitsResult& result, Timestamp at) {
  return rate_.keepLimits(accountId, network, result, at);
}

void CoreService::refreshLimitsLazily(const std::vector<std::string>& accountIds) {
  return rate_.refreshLimitsLazily(accountIds);
}

// The result is the `ctx` argument of rateInput and rateTarget. One context can serve several
// accounts; build it from the same transaction as those calls, so that all of them see one state
// of the store.
RateContext CoreService::rateContext(const ReadTx& tx, const std::optional<std::string>& exclude) {
  return rate_.rateContext(tx, exclude);
}

RateLimitRules::Input CoreService::rateInput(const ReadTx& tx, const Account& account,
                                             int64_t replies, MediaFacts media,
                                             std::optional<Timestamp> at, const RateContext& ctx) {
  return rate_.rateInput(tx, account, replies, media, at, ctx);
}

RateLimitRules::PostTarget CoreService::rateTarget(const ReadTx& tx, const Account& account,
                                                   int64_t replies, MediaFacts media,
                                                   std::optional<Timestamp> at,
                                                   const RateContext& ctx) {
  return rate_.rateTarget(tx, account, replies, media, at, ctx);
}

void CoreService::prepareRateHistory() {
  rate_.prepareRateHistory();
}

// Hands out a reference to the cache inside rate_, not a copy, so it must not be kept beyond the
// life of the service.
RateHistoryCache& CoreService::rateHistory() {
  return rate_.rateHistory();
}

// The header lists this among the post operations, but the cache belongs to the publishing area.
// The reference is valid only while the service exists.
DuePostsCache& CoreService::duePosts() {
  return publishing_.duePosts();
}

std::string CoreService::appLabel(Network network, std::string_view clientId) {
  return RateArea::appLabel(network, clientId);
}

std::vector<RateLimitRules::Quota> CoreService::quotas(const ReadTx& tx,
                                                       DeveloperAppCounterScope scope,
                                                       const std::string& key) {
  return rate_.quotas(tx, scope, key);
}

bool CoreService::sameAccount(const Account& a, const Account& b) {
  return RateArea::sameAccount(a, b);
}

// scheduledAt and at have the same optional type and follow each other, so a swap would go
// unnoticed by the compiler.
PostRateCheck CoreService::rateCheck(const ReadTx& tx, const std::optional<std::string>& postId,
                                     const std::vector<RateTargetLike>& targets,
                                     const std::vector<std::string>& mediaIds,
                                     std::optional<Timestamp> scheduledAt,
                                     std::optional<Timestamp> at) {
  return rate_.rateCheck(tx, postId, targets, mediaIds, scheduledAt, at);
}

// For a post already at hand; the longer overload takes the targets, media and times one by one
// and so also suits a draft that has no id.
PostRateCheck CoreService::rateCheck(const ReadTx& tx, const Post& post) {
  return rate_.rateCheck(tx, post);
}

// The post is passed by non-const reference, so the area can change the caller's object. Read its
// fields again after the call instead of relying on values copied before it. The three flags run
// in the order user, shift, allowRisk.
std::optional<std::string> CoreService::enforceRate(WriteTx& tx, Post& post, bool user, bool shift,
                                                    bool allowRisk) {
  return rate_.enforceRate(tx, post, user, shift, allowRisk);
}

// Works inside the caller's write transaction, so the account change stands or falls with whatever
// else that transaction writes.
Account CoreService::mutateAccount(WriteTx& tx, const std::string& accountId, Actor actor,
                                   std::string action, const AccountChange& change) {
  return accounts_.mutateAccount(tx, accountId, actor, std::move(action), change);
}

// Takes the account by value and returns the result, so the caller's own object stays as it was
// unless it is moved in.
Account CoreService::withMethods(Account account) const {
  return accounts_.withMethods(std::move(account));
}

// The stage and reason are views, so the text behind them must stay alive until the call returns.
void CoreService::trackConnect(Network network, ConnectionMethod method, std::string_view stage,
                               std::optional<std::string_view> reason) {
  return accounts_.trackConnect(network, method, stage, reason);
}

std::optional<AdapterApiInfo> CoreService::apiInfo(Network network) {
  return developerApps_.apiInfo(network);
}

std::optional<AccountApi> CoreService::defaultApi(const Account& account) {
  return developerApps_.defaultApi(account);
}

std::optional<StoredApiTokens> CoreService::storedTokens(const std::string& accountId) {
  return accounts_.storedTokens(accountId);
}

void CoreService::storeTokens(const std::string& accountId, const StoredApiTokens& tokens) {
  return accounts_.storeTokens(accountId, tokens);
}

std::optional<MediaHost> CoreService::mediaHost(const Account& account) {
  return system_.mediaHost(account);
}

// `network` is a yes-or-no flag here, not a Network value as in most other signatures.
std::vector<DoctorCheck> CoreService::doctorChecksList(bool network) {
  return system_.doctorChecksList(network);
}

bool CoreService::serverReachable() {
  return system_.serverReachable();
}

void CoreService::recordAgentCall(std::string_view method, std::string outcome, int64_t durationMs,
                                  std::optional<int64_t> errorCode) {
  return system_.recordAgentCall(method, std::move(outcome), durationMs, errorCode);
}

// Returns a copy that the caller may keep; agentCalls below returns a reference to the log itself,
// tied to the life of the service.
std::vector<DiagnosticCall> CoreService::recentAgentCalls() const {
  return system_.recentAgentCalls();
}

const AgentCallLog& CoreService::agentCalls() const {
  return system_.agentCalls();
}

std::string CoreService::dedupeKey(FeedbackKind kind, std::string_view message) {
  return FeedbackArea::dedupeKey(kind, message);
}

FeedbackFile CoreService::feedbackFile(const std::string& path) {
  return feedback_.feedbackFile(path);
}

FeedbackUpload CoreService::buildUpload(const FeedbackDraft& draft, bool includeBytes) {
  return feedback_.buildUpload(draft, includeBytes);
}

FeedbackResult CoreService::deliver(const FeedbackUpload& upload, Actor actor) {
  return feedback_.deliver(upload, actor);
}

void CoreService::enqueue(const FeedbackUpload& upload) {
  return feedback_.enqueue(upload);
}

void CoreService::flushFeedbackOutbox() {
  return feedback_.flushFeedbackOutbox();
}

FeedbackResult CoreService::record(const FeedbackResult& result, const SendFeedbackParams& params,
                                   FeedbackOrigin origin) {
  return feedback_.record(result, params, origin);
}

void CoreService::appendLog(const FeedbackLogEntry& entry) {
  return feedback_.appendLog(entry);
}

std::vector<FeedbackLogEntry> CoreService::feedbackLog() {
  return feedback_.feedbackLog();
}

// The baseline has the type that baseline() returns, so an empty one can be passed straight in.
// Nothing here checks that `metric` is the one the baseline was computed with; the caller has to
// keep the two the same.
std::optional<double> CoreService::outlierScore(const PostMetrics& metrics,
                                                std::optional<double> baseline,
                                                BaselineMetric metric) {
  return ResearchArea::outlierScore(metrics, baseline, metric);
}

void CoreService::requirePlanNetwork(Network network) const {
  return plan_.requirePlanNetwork(network);
}

// The plan is moved in and handed back, and only a read transaction is passed, so the statuses
// filled in are not stored by this call.
MarketingPlan CoreService::withPostStatus(const ReadTx& tx, MarketingPlan plan) {
  return PlanArea::withPostStatus(tx, std::move(plan));
}

int64_t CoreService::recordOwnMetrics(const std::string& accountId,
                                      const std::vector<RemotePost>& posts, Timestamp readAt) {
  return plan_.recordOwnMetrics(accountId, posts, readAt);
}

void CoreService::attach(std::shared_ptr<MediaFitting> fitter) {
  return publishing_.attach(std::move(fitter));
}

// Returns its own list, which later changes in the store do not update. A target may no longer be
// due when its turn comes, which is one reason to test what beginPublish returns.
std::vector<DueTarget> CoreService::dueTargets() {
  return publishing_.dueTargets();
}

// An empty result means there is no start to go on with, so test it before using it. Both
// identifiers are strings, post first and target second; a swap compiles, here and in the calls
// below.
std::optional<PublishStart> CoreService::beginPublish(const std::string& postId,
                                                      const std::string& targetId) {
  return publishing_.beginPublish(postId, targetId);
}

void CoreService::holdTarget(const std::string& postId, const std::string& targetId,
                             TargetStatus status, const std::string& detail,
                             std::optional<Timestamp> retryAt, std::optional<std::string> action) {
  return publishing_.holdTarget(postId, targetId, status, detail, retryAt, std::move(action));
}

void CoreService::abortPublish(const std::string& postId, const std::string& targetId) {
  return publishing_.abortPublish(postId, targetId);
}

void CoreService::finishPublish(const std::string& postId, const std::string& targetId,
                                const EngineOperationResult& result, PublishMode mode) {
  return publishing_.finishPublish(postId, targetId, result, mode);
}

// The header gives the scope a default, waitingPosts, so a call without an argument covers that
// scope and not necessarily everything.
size_t CoreService::recoverInterruptedPublishing(RecoveryScope scope) {
  return publishing_.recoverInterruptedPublishing(scope);
}

PrepareOutcome CoreService::preparePublish(const Post& post, const PostTarget& target) {
  return publishing_.preparePublish(post, target);
}

void CoreService::recordMediaChanges(const std::string& postId, const std::string& targetId,
                                     const std::vector<std::string>& changes) {
  return publishing_.recordMediaChanges(postId, targetId, changes);
}

std::vector<FitSourceInput> CoreService::fitSources(const std::vector<MediaItem>& items) {
  return PublishingArea::fitSources(items);
}

std::filesystem::path CoreService::mediaURL(const MediaItem& item) const {
  return publishing_.mediaURL(item);
}

std::filesystem::path CoreService::fittedMediaDir() const {
  return publishing_.fittedMediaDir();
}

EngineReadAccountResult CoreService::readThroughAccount(const Account& account,
                                                        const std::string& targetHandle,
                                                        int64_t limit, Actor actor,
                                                        const std::string& action) {
  return accounts_.readThroughAccount(account, targetHandle, limit, actor, action);
}

void CoreService::applyAccountOutcome(const Account& account, const EngineOperationResult& result) {
  return accounts_.applyAccountOutcome(account, result);
}

std::optional<double> CoreService::baseline(const std::vector<RemotePost>& posts,
                                            BaselineMetric metric) {
  return AccountsArea::baseline(posts, metric);
}

std::optional<double> CoreService::postsPerWeek(const std::vector<RemotePost>& posts) {
  return AccountsArea::postsPerWeek(posts);
}

// Unlike finishPublish, this needs the caller's write transaction, so the outcome of the deletion
// is saved together with the rest of that transaction.
void CoreService::finishDelete(WriteTx& tx, const std::string& postId, const std::string& targetId,
                               const EngineOperationResult& result, Actor actor) {
  return publishing_.finishDelete(tx, postId, targetId, result, actor);
}

void CoreService::setRateSleeper(RateSleeper sleeper) {
  return publishing_.setRateSleeper(std::move(sleeper));
}

AccountsLatestPostsResult CoreService::latestThroughApi(const Account& account,
                                                        const ApiCredentials& credentials,
                                                        int64_t limit, Actor actor) {
  return accounts_.latestThroughApi(account, credentials, limit, actor);
}

TikTokAppInfo CoreService::fetchTikTokAppOverHttp(const std::string& server) {
  return DeveloperAppsArea::fetchTikTokAppOverHttp(server);
}

void CoreService::setTikTokAppFetch(TikTokAppFetch fetch) {
  return developerApps_.setTikTokAppFetch(std::move(fetch));
}

// The name sounds general, but the function is handed to the developer apps area alone.
void CoreService::setServiceLog(std::function<void(const std::string&)> log) {
  return developerApps_.setServiceLog(std::move(log));
}

// Optional, while fetchTikTokAppOverHttp takes a plain string, so an empty answer must be handled
// before fetching.
std::optional<std::string> CoreService::tiktokServer() {
  return developerApps_.tiktokServer();
}

bool CoreService::tiktokLarkwellAppAvailable() {
  return developerApps_.tiktokLarkwellAppAvailable();
}

EngineApiCreatorInfoResult CoreService::tiktokCreatorInfo(const std::string& accountId) {
  return developerApps_.tiktokCreatorInfo(accountId);
}

std::vector<Post> CoreService::postsListAll() {
  return posts_.postsListAll();
}

// Returns a PostsRead, the same type as postsWithRows and a filled postsChangedSince, so one piece
// of calling code can take in a full read, a read by id or a read of changes.
PostsRead CoreService::postsListAllWithRows() {
  return posts_.postsListAllWithRows();
}

void CoreService::seedCachesAtStart() {
  posts_.seedCachesAtStart();
}

KeptPostsRead CoreService::postsListAllKept(const PostKeeper& keep) {
  return posts_.postsListAllKept(keep);
}

void CoreService::releaseIdleMemory() {
  // The store goes first because the memory it frees returns to the heap.
  db_.queue().releaseMemory();
  // With the store's pages already freed, this pass can give them back as well; run the other way
  // round, they would stay with the process until the next call.
  HeapTrim::releaseFreePages();
}

PostsRead CoreService::postsWithRows(const std::vector<std::string>& ids) {
  return posts_.postsWithRows(ids);
}

// A caller must be ready for an empty result, which is different from a read that holds no posts,
// and needs a full read such as postsListAllWithRows to fall back on.
std::optional<PostsRead> CoreService::postsChangedSince(uint64_t version,
                                                        const std::vector<std::string>& ids) {
  return posts_.postsChangedSince(version, ids);
}

}  // namespace larkwell
