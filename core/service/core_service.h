#pragma once
// CoreService: the one service object of the framework. The application calls
// it for the user, the request dispatcher for agents and the scheduler for
// publishing; every operation that reads or changes posts, approvals, accounts,
// media, research, the plan or the system state is a method of this class. An
// operation named after a wire method takes that method's parameter type (and
// the Actor where the caller matters), returns the result type, and throws
// CoreError and nothing else.
//
// The class is a facade over its areas (rate, accounts, developer apps, posts,
// media, publishing, research, plan, feedback, system), each an object in its
// own *_area.h that owns the area's state and helpers. What every area shares
// (store, clock, events, change(), boundary(), the attached collaborators) is
// the ServiceShared base. This header declares the entry points: the wire
// operations, whose bodies live in the area's sources, and, in a marked
// section, the area operations that the design names or that the application,
// scheduler and runtime call, each a forward to its area.
//
// The class has no thread of its own and is called from many at once. Its
// mutable state sits in Locked boxes, each held only to copy a value in or out;
// consistency of stored data rests on the store, which runs one transaction at
// a time.
//
// Changes follow one pattern (see ServiceShared::change()): validate, gather
// what lies outside the store, run one write transaction that saves the
// documents together with their Operation records, and only after the commit
// emit the CoreEvents, capture analytics and kick the scheduler. Helpers that
// run inside a transaction take it as their first parameter and never open one
// of their own.

#include <memory>
#include <optional>
#include <string>

#include "core/service/accounts_area.h"
#include "core/service/developer_apps_area.h"
#include "core/service/feedback_area.h"
#include "core/service/media_area.h"
#include "core/service/plan_area.h"
#include "core/service/posts_area.h"
#include "core/service/publishing_area.h"
#include "core/service/rate_area.h"
#include "core/service/research_area.h"
#include "core/service/service_shared.h"
#include "core/service/system_area.h"

namespace larkwell {

class CoreService final : public ServiceShared {
 public:
  // Reads and emits nothing. The database, clock and hub must outlive the
  // service. Without `secrets` the service keeps its secrets in the keyring
  // under kSecretsService.
  CoreService(AppDatabase& db, AppPaths paths, const AppClock& clock, EventHub& events,
              Options options, std::shared_ptr<SecretStore> secrets = nullptr);
  // Stops background work first: tasks not started are dropped, running ones
  // are told to stop and joined, so nothing of the service runs after it is gone.
  ~CoreService();
  CoreService(const CoreService&) = delete;
  CoreService& operator=(const CoreService&) = delete;
  // The attachments of ServiceShared, beside the areas' own (media probe and fitter).
  using ServiceShared::attach;

  // ===================== Entry points: the wire operations =====================

  // ---- Rate ----

  // "posts.checkLimits": the rate check of a stored post or of a draft's
  // targets, storing nothing.
  PostRateCheck postsCheckLimits(const PostsCheckLimitsParams& params, Actor actor);
  // "apps.list": per developer app, its accounts, posts and planned posts over a
  // day, quota readings and blocks in force.
  AppsListResult appsList();

  // ---- Accounts and sign-in ----

  // "accounts.list": every account by network, then oldest first, with method
  // states from the engine's current adapters (the catalogue's without engine).
  AccountsListResult accountsList();
  // "accounts.get": the account with fresh method states; notFound "Account <id>
  // was not found.".
  Account accountsGet(const std::string& accountId);
  // "accounts.add": a new account, not connected, with the network's default
  // caps. Refuses the fixture network unless allowed, server-only networks, an
  // empty handle and a handle already added on the network (ignoring case,
  // conflict). `fixedId` replaces the generated identifier.
  Account accountsAdd(const AccountsAddParams& params, Actor actor,
                      std::optional<std::string> fixedId = std::nullopt);
  // "accounts.remove": deletes the account; after the commit removes its
  // browser-profile folder and its developer-app secrets from the secret store.
  // Neither failure fails the call; a secret that could not be removed is
  // named in an audit record.
  AccountsRemoveResult accountsRemove(const AccountsRemoveParams& params, Actor actor);
  // "accounts.updateRateCaps": replaces the caps as a whole, unchecked.
  Account accountsUpdateRateCaps(const AccountsUpdateRateCapsParams& params, Actor actor);
  // "accounts.requestSignIn": marks the account signing in and has the engine
  // open its sign-in window; the user signs in afterwards. A window that fails
  // leaves the account not connected and fails with engineUnavailable.
  AccountsRequestSignInResult accountsRequestSignIn(const AccountsRequestSignInParams& params,
                                                    Actor actor);
  // "accounts.checkSession": asks the engine whether the browser session is
  // signed in and stores the status that follows. An engine failure passes
  // unchanged and leaves the account as it was.
  Account accountsCheckSession(const AccountsCheckSessionParams& params, Actor actor);
  // "accounts.resume": a session check for a not-connected or needs-you
  // account (the scheduler is woken when it ends connected); any other account
  // is returned as it is.
  Account accountsResume(const AccountsResumeParams& params, Actor actor);
  // "accounts.apiAcknowledgePrice": records that the user accepted the
  // network's per-post price, then releases the account's targets held by the
  // price notice alone. A target held for any other reason, or whose last try
  // may have posted already, stays held.
  Account accountsApiAcknowledgePrice(const AccountsApiAcknowledgePriceParams& params, Actor actor);
  // "accounts.latestPosts": the account's own latest posts (10 unless given),
  // through its developer app when it has connected one, else through its
  // browser profile; the metrics read are recorded on the matching published
  // targets.
  AccountsLatestPostsResult accountsLatestPosts(const AccountsLatestPostsParams& params,
                                                Actor actor);

  // ---- Developer apps ----

  // "accounts.apiConfigure": switches the developer app, its authorisation
  // kind, client id and secret and its target. Every field is checked before
  // the secret store or the account is touched, so a refusal changes nothing.
  Account accountsApiConfigure(const AccountsApiConfigureParams& params, Actor actor);
  // "accounts.apiDisconnect": forgets the tokens and the authorised identity;
  // the app's ids, secret and target stay.
  Account accountsApiDisconnect(const AccountsApiDisconnectParams& params, Actor actor);
  // "accounts.apiConnect": has the engine start the developer app's
  // authorisation in the browser and remembers the flow as the account's only
  // pending one.
  ApiConnectStart accountsApiConnect(const AccountsApiConnectParams& params, Actor actor);
  // "accounts.apiFinish": finishes the account's pending flow (waiting for the
  // browser or reading the pasted address), stores the tokens and the
  // authorised identity. A failure records outcome auth in the last check,
  // unless a newer Connect replaced the flow meanwhile.
  Account accountsApiFinish(const AccountsApiFinishParams& params, Actor actor);
  // "accounts.apiCheck": the connection as ordered steps with the next thing to
  // do and the price; asks the engine to try the interface when tokens exist and
  // the caller asks for it or nothing was checked yet.
  ApiCheckResult accountsApiCheck(const AccountsApiCheckParams& params, Actor actor);
  // "accounts.apiUseLarkwellApp": switches a TikTok account between the
  // product's own TikTok app and the user's own developer app.
  Account accountsApiUseLarkwellApp(const AccountsApiUseLarkwellAppParams& params, Actor actor);

  // ---- Posts and approvals ----

  // "posts.get" and "drafts.get": the stored post of any status; notFound
  // "Post <id> was not found.".
  Post postsGet(const PostsGetParams& params);
  Post draftsGet(const DraftsGetParams& params);

  // "drafts.create" and "posts.create": a new post at revision 1 with every
  // target pending; an agent's post needs approval and gets a pending Approval,
  // anyone else's is a draft. The action of its audit record follows the actor.
  Post draftsCreate(const DraftsCreateParams& params, Actor actor);
  Post postsCreate(const PostsCreateParams& params, Actor actor);
  // "drafts.update", "posts.edit", "posts.reschedule" and "schedule.proposeTime":
  // one shared edit each (see editPost).
  Post draftsUpdate(const DraftsUpdateParams& params, Actor actor);
  Post postsEdit(const PostsEditParams& params, Actor actor);
  Post postsReschedule(const PostsRescheduleParams& params, Actor actor);
  Post scheduleProposeTime(const ScheduleProposeTimeParams& params, Actor actor);
  // "posts.list": timed posts first, earliest first, then the untimed, most
  // recently changed first; at most 500.
  PostsListResult postsList(const PostsListParams& params);
  // "drafts.list": drafts and proposals, most recently changed first.
  DraftsListResult draftsList();
  // The same list as the shared coder's text of DraftsListResult, encoded post
  // by post as the store reads them: the list has no limit, so the decoded
  // posts are never all held at once.
  std::string draftsListJson();
  // "posts.delete": every listed post with its approvals, or none of them.
  PostsDeleteResult postsDelete(const PostsDeleteParams& params, Actor actor);
  // "posts.retry": requeues the post's rate-limited, held and failed targets.
  Post postsRetry(const PostsRetryParams& params, Actor actor);
  // "approvals.approve": queues every target of the posts for the scheduler,
  // holding those named in `held`; all posts or none. An agent's approval holds
  // nothing: the checks that fill `held` are the application's own approve
  // action (approvalsApproveChecked).
  ApprovalsApproveResult approvalsApprove(const ApprovalsApproveParams& params, Actor actor,
                                          const HeldTargets& held = {});
  // "approvals.reject": all posts or none.
  ApprovalsRejectResult approvalsReject(const ApprovalsRejectParams& params, Actor actor);
  // "approvals.listPending": oldest request first.
  ApprovalsListPendingResult approvalsListPending();

  // ---- Media, checks and previews ----

  // "posts.preview": the first 10 selected targets of a stored post drawn as
  // PNG images with their checks. Fails only when the post cannot be read or a
  // requested target is not one of its targets.
  PostsPreviewResult postsPreview(const PostsPreviewParams& params);
  // "media.list": every item, newest first.
  MediaListResult mediaList();
  // "media.import": copies a regular file (links followed) with a known image
  // or video extension into the library as "<id>.<extension>" and stores its
  // item; an image's pixel size is read from its header, a video is probed in
  // the background. Anything else at the path is "No file at <path>." and is
  // never opened for reading.
  MediaItem mediaImport(const MediaImportParams& params, Actor actor);

  // ---- Publishing ----

  // "posts.deleteRemote": deletes the post's published targets from their
  // networks and cancels its natively scheduled ones there, one target after
  // another; only the user may. Returns the stored post when every target
  // succeeded; otherwise fails with one line per failed target, and what was
  // done for the others stays done.
  Post postsDeleteRemote(const PostsDeleteRemoteParams& params, Actor actor);

  // ---- Research ----

  //
  // Every change validates first, then writes the record with one Operation
  // (action: the wire method's name) in one write transaction, and after the
  // commit emits "research.changed" with the record's id ("runs.progress" for a
  // run's progress). Records cite one another by id only; a removal never
  // touches the records that cite the removed one. Addresses of tracked
  // accounts and swipes are stored as given: whatever opens one must accept
  // only http and https addresses.

  // "research.accounts.list": one network's accounts oldest first, or every
  // account by network wire name, then oldest first.
  ResearchAccountsListResult researchAccountsList(const ResearchAccountsListParams& params);
  // "research.accounts.track": conflict when the handle (ignoring case) is
  // already tracked on the network.
  TrackedAccount researchAccountsTrack(const ResearchAccountsTrackParams& params, Actor actor);
  // "research.accounts.update": sets the fields given; none can be cleared.
  TrackedAccount researchAccountsUpdate(const ResearchAccountsUpdateParams& params, Actor actor);
  // "research.accounts.untrack": removes the account; its swipes keep its id.
  ResearchAccountsUntrackResult researchAccountsUntrack(const ResearchAccountsUntrackParams& params,
                                                        Actor actor);
  // "research.swipes.list": scored swipes first, highest score first, then the
  // most recently captured; format, tag and limit applied after the order.
  ResearchSwipesListResult researchSwipesList(const ResearchSwipesListParams& params);
  // "research.swipes.get".
  SwipeItem researchSwipesGet(const std::string& id);
  // "research.swipes.save": links the swipe to the tracked account of its
  // network and handle, scores it, and raises that account's best score of the
  // last 30 days when the post beats it.
  SwipeItem researchSwipesSave(const ResearchSwipesSaveParams& params, Actor actor);
  // "research.swipes.update": tags, note and hook text; a given tag list
  // replaces the whole list.
  SwipeItem researchSwipesUpdate(const ResearchSwipesUpdateParams& params, Actor actor);
  // "research.swipes.remove".
  ResearchSwipesRemoveResult researchSwipesRemove(const ResearchSwipesRemoveParams& params,
                                                  Actor actor);
  // "research.hooks.list": one category's hooks newest first, or every hook by
  // category, then newest first.
  ResearchHooksListResult researchHooksList(const ResearchHooksListParams& params);
  // "research.hooks.save": every source swipe must exist.
  Hook researchHooksSave(const ResearchHooksSaveParams& params, Actor actor);
  // "research.hooks.update": template, category and note.
  Hook researchHooksUpdate(const ResearchHooksUpdateParams& params, Actor actor);
  // "research.hooks.remove".
  ResearchHooksRemoveResult researchHooksRemove(const ResearchHooksRemoveParams& params,
                                                Actor actor);
  // "research.briefs.list": newest first.
  ResearchBriefsListResult researchBriefsList();
  // "research.briefs.get".
  Brief researchBriefsGet(const std::string& id);
  // "research.briefs.create": read when the user writes it, unread otherwise;
  // any number of initial findings, each checked.
  Brief researchBriefsCreate(const ResearchBriefsCreateParams& params, Actor actor);
  // "research.briefs.update": title, summary and funnel; an agent's change
  // makes the brief unread.
  Brief researchBriefsUpdate(const ResearchBriefsUpdateParams& params, Actor actor);
  // "research.briefs.addFinding": at most 20 findings; an agent's finding makes
  // the brief unread.
  Brief researchBriefsAddFinding(const ResearchBriefsAddFindingParams& params, Actor actor);
  // "research.briefs.markRead".
  Brief researchBriefsMarkRead(const ResearchBriefsMarkReadParams& params, Actor actor);
  // "research.briefs.remove".
  ResearchBriefsRemoveResult researchBriefsRemove(const ResearchBriefsRemoveParams& params,
                                                  Actor actor);
  // "research.ideas.list": newest first, filtered by status and brief.
  ResearchIdeasListResult researchIdeasList(const ResearchIdeasListParams& params);
  // "research.ideas.propose": the named brief, hook and swipes must exist.
  Idea researchIdeasPropose(const ResearchIdeasProposeParams& params, Actor actor);
  // "research.ideas.update": angle, suggested text and format; only the user
  // may edit an idea that is no longer proposed.
  Idea researchIdeasUpdate(const ResearchIdeasUpdateParams& params, Actor actor);
  // "research.ideas.setStatus": any status may follow any other.
  Idea researchIdeasSetStatus(const ResearchIdeasSetStatusParams& params, Actor actor);
  // "research.runs.start": a running run with its "Started: " step.
  Run researchRunsStart(const ResearchRunsStartParams& params, Actor actor);
  // "research.runs.log": one more step on a running run; keeps the last 500.
  Run researchRunsLog(const ResearchRunsLogParams& params, Actor actor);
  // "research.runs.finish": ends a running run as finished or failed.
  Run researchRunsFinish(const ResearchRunsFinishParams& params, Actor actor);
  // "research.runs.cancel": ends a running run; a run already ended is
  // returned unchanged (still audited and announced).
  Run researchRunsCancel(const ResearchRunsCancelParams& params, Actor actor);
  // "research.runs.list": newest first; 20 by default, 1 to 100.
  ResearchRunsListResult researchRunsList(const ResearchRunsListParams& params);
  // "research.runs.get".
  Run researchRunsGet(const std::string& id);
  // "research.accounts.refresh": reads a tracked account's latest posts through
  // a signed-in browser account on its network, updates its baseline, posting
  // rate and followers, and saves its best new outliers as swipes.
  ResearchAccountsRefreshResult researchAccountsRefresh(const ResearchAccountsRefreshParams& params,
                                                        Actor actor);

  // ---- Plan ----

  // "plan.get": the stored plan with the statuses of withPostStatus, or none.
  PlanGetResult planGet();
  // "plan.save": validates the whole plan and replaces the stored one, with new
  // identifiers for the plan and every item.
  MarketingPlan planSave(const PlanSaveParams& params, Actor actor);
  // "plan.updateItem": changes one item and returns the whole plan as planGet
  // reports it.
  MarketingPlan planUpdateItem(const PlanUpdateItemParams& params, Actor actor);

  // ---- Feedback ----

  // "sendFeedback": refuses a duplicate of a report sent within the sent log's
  // day and an agent over its limits, holds a report for the user's review when
  // asked or when files or a screenshot would go out, and otherwise delivers
  // it. Throws CoreError for a bad message or attachment and when a waiting
  // report cannot be saved.
  FeedbackResult sendFeedback(const SendFeedbackParams& params, Actor actor);

  // "feedback.preview": the upload a draft would send, as indented JSON with
  // placeholders for its files. Changes nothing.
  FeedbackPreview feedbackPreview(const FeedbackPreviewParams& params);
  // "feedback.submit": takes the draft off the wait list and sends it.
  FeedbackResult feedbackSubmit(const FeedbackSubmitParams& params, Actor actor);
  // "feedback.dismiss": drops a waiting draft. Never fails.
  FeedbackResult feedbackDismiss(const FeedbackDismissParams& params);
  // "feedback.queue": what waits for the user, sits in the outbox or went out
  // lately. Never fails.
  FeedbackQueueState feedbackQueue();

  // ---- System, profile and activity ----

  // "system.status": the engine, the accounts, the agents, the pending
  // approvals and the next steps for the agent.
  SetupStatus systemStatus();
  // "context.get": the stored marketing profile, or the empty one.
  BrandContext contextGet();
  // "context.update": changes the given fields of the profile.
  BrandContext contextUpdate(const ContextUpdateParams& params, Actor actor);
  // "activity.list": the audit log, newest first.
  ActivityListResult activityList(const ActivityListParams& params);

  // The stored preferences, or the defaults when nothing usable is stored; the
  // internal-install flag forces internalInstall on. Never fails.
  AppPreferences preferencesGet();
  // Merges the given fields into the stored preferences in one transaction with
  // its audit record, forwards automaticUpdateChecks to the app updater and
  // emits "feedback.changed". A stored value that does not decode is refused
  // and left in place.
  AppPreferences preferencesUpdate(const PreferencesUpdateParams& params, Actor actor);

  // "update.status": optionally checks both update sources, then installs what
  // is ready unless publishing work is under way, and reports both components.
  // Never fails.
  UpdateStatus updateStatus(const UpdateStatusParams& params);
  // "doctor": every check, the server probe included, with the verdict and a
  // summary. Never fails.
  DoctorReport doctor();

  // "diagnostics.build": the scrubbed troubleshooting bundle; runs the health
  // checks (without the server probe) when `checks` is absent. Never fails.
  Diagnostics diagnosticsBuild(std::optional<std::vector<DoctorCheck>> checks = std::nullopt);

  // ===================== Forwards to the areas =====================
  //
  // The area operations the design names, and those the application, the
  // scheduler and the runtime call; each forwards to its area, where it is
  // described.

  // Rate (rate_area.h)
  void recordRateEvents(const std::string& accountId, const std::vector<RateEvent>& events);
  RecentRateEvents recentRateEvents(const std::string& accountId);
  void recordRateSignal(const EngineEvent& event);
  static std::string rateAppKey(Network network, std::string_view clientId);
  static std::optional<std::string> appKey(const Account& account);
  RateLimitRules::Block extendRateBlock(RateLimitScope scope, const std::string& key,
                                        Timestamp until, const std::string& reason);
  RateLimitRules::Block extendRateBlock(WriteTx& tx, RateLimitScope scope, const std::string& key,
                                        Timestamp until, const std::string& reason);
  std::vector<RateLimitRules::Block> activeRateBlocks();
  std::vector<RateLimitRules::Block> rateBlocks(const ReadTx& tx, const Account& account);
  std::optional<RateLimitRules::Block> rateBlockFor(const Account& account);
  void keepQuota(DeveloperAppCounterScope scope, const std::string& key,
                 const RateLimitRules::Quota& quota);
  void keepQuota(WriteTx& tx, DeveloperAppCounterScope scope, const std::string& key,
                 const RateLimitRules::Quota& quota);
  void keepLimits(const std::string& accountId, Network network,
                  const EngineApiLimitsResult& result, Timestamp at);
  void refreshLimitsLazily(const std::vector<std::string>& accountIds);
  RateContext rateContext(const ReadTx& tx, const std::optional<std::string>& exclude);
  RateLimitRules::Input rateInput(const ReadTx& tx, const Account& account, int64_t replies,
                                  MediaFacts media, std::optional<Timestamp> at,
                                  const RateContext& ctx);
  RateLimitRules::PostTarget rateTarget(const ReadTx& tx, const Account& account, int64_t replies,
                                        MediaFacts media, std::optional<Timestamp> at,
                                        const RateContext& ctx);
  // Reads the rate history the checks keep, so that the first check after a
  // start costs what a later one does; drops a failure (the check reads again).
  void prepareRateHistory();
  RateHistoryCache& rateHistory();
  static std::string appLabel(Network network, std::string_view clientId);
  std::vector<RateLimitRules::Quota> quotas(const ReadTx& tx, DeveloperAppCounterScope scope,
                                            const std::string& key);
  static bool sameAccount(const Account& a, const Account& b);
  PostRateCheck rateCheck(const ReadTx& tx, const std::optional<std::string>& postId,
                          const std::vector<RateTargetLike>& targets,
                          const std::vector<std::string>& mediaIds,
                          std::optional<Timestamp> scheduledAt, std::optional<Timestamp> at);
  PostRateCheck rateCheck(const ReadTx& tx, const Post& post);
  std::optional<std::string> enforceRate(WriteTx& tx, Post& post, bool user, bool shift,
                                         bool allowRisk);

  // Accounts and sign-in (accounts_area.h)
  std::optional<ApiCredentials> apiCredentials(const Account& account);
  void storeRefreshedTokens(const std::string& accountId, const std::optional<ApiTokens>& tokens);
  std::optional<std::string> apiPriceBlock(const Account& account);
  void recordEngineEvent(const EngineEvent& event);
  Account mutateAccount(WriteTx& tx, const std::string& accountId, Actor actor, std::string action,
                        const AccountChange& change);
  Account withMethods(Account account) const;
  void trackConnect(Network network, ConnectionMethod method, std::string_view stage,
                    std::optional<std::string_view> reason = std::nullopt);
  std::optional<StoredApiTokens> storedTokens(const std::string& accountId);
  void storeTokens(const std::string& accountId, const StoredApiTokens& tokens);
  EngineReadAccountResult readThroughAccount(const Account& account,
                                             const std::string& targetHandle, int64_t limit,
                                             Actor actor, const std::string& action);
  void applyAccountOutcome(const Account& account, const EngineOperationResult& result);
  static std::optional<double> baseline(const std::vector<RemotePost>& posts,
                                        BaselineMetric metric);
  static std::optional<double> postsPerWeek(const std::vector<RemotePost>& posts);
  AccountsLatestPostsResult latestThroughApi(const Account& account,
                                             const ApiCredentials& credentials, int64_t limit,
                                             Actor actor);

  // Developer apps (developer_apps_area.h)
  std::optional<AdapterApiInfo> apiInfo(Network network);
  std::optional<AccountApi> defaultApi(const Account& account);
  static TikTokAppInfo fetchTikTokAppOverHttp(const std::string& server);
  void setTikTokAppFetch(TikTokAppFetch fetch);
  void setServiceLog(std::function<void(const std::string&)> log);
  std::optional<std::string> tiktokServer();
  bool tiktokLarkwellAppAvailable();
  EngineApiCreatorInfoResult tiktokCreatorInfo(const std::string& accountId);

  // Posts and approvals (posts_area.h)
  std::vector<PostTarget> buildTargets(const ReadTx& tx, const std::vector<TargetInput>& inputs);
  void validateMedia(const ReadTx& tx, const std::vector<std::string>& ids);
  Post createPost(NewPost request, Actor actor);
  Post editPost(const std::string& postId, std::optional<int64_t> revision, Actor actor,
                std::string_view action, bool shiftIfLimited, bool allowRateRisk,
                const PostChange& apply);
  static void requireUserDecision(Actor actor);
  HeldTargets approvalProblems(const std::vector<std::string>& postIds);
  ApprovalsApproveResult approvalsApproveChecked(const ApprovalsApproveParams& params, Actor actor);
  std::vector<Post> postsListAll();
  PostsRead postsListAllWithRows();
  void seedCachesAtStart();
  KeptPostsRead postsListAllKept(const PostKeeper& keep);
  DuePostsCache& duePosts();
  // Gives back the store's page cache and the heap's free pages, for when the
  // app has settled. Waits for the store's turn: call it off the window's thread.
  void releaseIdleMemory();
  PostsRead postsWithRows(const std::vector<std::string>& ids);
  std::optional<PostsRead> postsChangedSince(uint64_t version, const std::vector<std::string>& ids);

  // Media, checks and previews (media_area.h)
  EnginePostCheckParams checkParams(Network network, const std::string& text,
                                    const std::optional<std::vector<std::string>>& comments,
                                    const std::optional<TargetOptions>& options,
                                    const std::vector<MediaItem>& media,
                                    const std::optional<std::string>& accountId);
  CheckResult runCheck(const EnginePostCheckParams& request);
  static std::vector<TargetProblem> macOnlyProblems(const EnginePostCheckParams& request);
  static std::string describe(const std::vector<TargetProblem>& problems, Network network);
  std::vector<MediaItem> mediaFacts(const std::vector<std::string>& ids);
  std::optional<std::filesystem::path> libraryFile(const MediaItem& item) const;
  void probeLater(const std::string& mediaId);
  void attach(std::shared_ptr<MediaProbing> probe);
  PublishPreview preview(const Post& post, const PostTarget& target);
  PublishPreview preview(const DraftPreview& draft);
  std::vector<PreviewMedia> previewMedia(const std::vector<MediaItem>& items, const FitPlan& plan,
                                         const std::optional<TargetOptions>& options);
  static PreviewImageRef thumbnail(const std::filesystem::path& file, MediaKind kind,
                                   std::optional<int64_t> atMs);

  // Publishing (publishing_area.h)
  void attach(std::shared_ptr<MediaFitting> fitter);
  std::vector<DueTarget> dueTargets();
  std::optional<PublishStart> beginPublish(const std::string& postId, const std::string& targetId);
  void holdTarget(const std::string& postId, const std::string& targetId, TargetStatus status,
                  const std::string& detail, std::optional<Timestamp> retryAt,
                  std::optional<std::string> action);
  void abortPublish(const std::string& postId, const std::string& targetId);
  void finishPublish(const std::string& postId, const std::string& targetId,
                     const EngineOperationResult& result, PublishMode mode);
  size_t recoverInterruptedPublishing(RecoveryScope scope = RecoveryScope::waitingPosts);
  PrepareOutcome preparePublish(const Post& post, const PostTarget& target);
  void recordMediaChanges(const std::string& postId, const std::string& targetId,
                          const std::vector<std::string>& changes);
  static std::vector<FitSourceInput> fitSources(const std::vector<MediaItem>& items);
  std::filesystem::path mediaURL(const MediaItem& item) const;
  std::filesystem::path fittedMediaDir() const;
  void finishDelete(WriteTx& tx, const std::string& postId, const std::string& targetId,
                    const EngineOperationResult& result, Actor actor);
  void setRateSleeper(RateSleeper sleeper);

  // Research (research_area.h)
  static std::optional<double> outlierScore(const PostMetrics& metrics,
                                            std::optional<double> baseline, BaselineMetric metric);

  // Plan (plan_area.h)
  void requirePlanNetwork(Network network) const;
  static MarketingPlan withPostStatus(const ReadTx& tx, MarketingPlan plan);
  int64_t recordOwnMetrics(const std::string& accountId, const std::vector<RemotePost>& posts,
                           Timestamp readAt);

  // Feedback (feedback_area.h)
  static std::string dedupeKey(FeedbackKind kind, std::string_view message);
  FeedbackFile feedbackFile(const std::string& path);
  FeedbackUpload buildUpload(const FeedbackDraft& draft, bool includeBytes);
  FeedbackResult deliver(const FeedbackUpload& upload, Actor actor);
  void enqueue(const FeedbackUpload& upload);
  void flushFeedbackOutbox();
  FeedbackResult record(const FeedbackResult& result, const SendFeedbackParams& params,
                        FeedbackOrigin origin);
  void appendLog(const FeedbackLogEntry& entry);
  std::vector<FeedbackLogEntry> feedbackLog();

  // System, profile and activity (system_area.h)
  void setAgentStatusProvider(std::function<std::vector<AgentIntegration>()> provider);
  std::optional<MediaHost> mediaHost(const Account& account);
  std::vector<DoctorCheck> doctorChecksList(bool network);
  bool serverReachable();
  void recordAgentCall(std::string_view method, std::string outcome, int64_t durationMs,
                       std::optional<int64_t> errorCode);
  std::vector<DiagnosticCall> recentAgentCalls() const;
  const AgentCallLog& agentCalls() const;

 private:
  // The areas, in the order they are built; each may use those above it.
  RateArea rate_;
  AccountsArea accounts_;
  DeveloperAppsArea developerApps_;
  PostsArea posts_;
  MediaArea media_;
  PublishingArea publishing_;
  ResearchArea research_;
  PlanArea plan_;
  FeedbackArea feedback_;
  SystemArea system_;
};

}  // namespace larkwell
