#pragma once
// CoreService: the one service object of the framework. The application calls
// it for the user, the request dispatcher for agents and the scheduler for
// publishing; every operation that reads or changes posts, approvals, accounts,
// media, research, the plan or the system state is a method of this class. An
// operation named after a wire method takes that method's parameter type (and
// the Actor where the caller matters), returns the result type, and throws
// CoreError and nothing else.
//
// The class has no thread of its own and is called from many at once. Its
// mutable state sits in Locked boxes, each held only to copy a value in or out;
// consistency of stored data rests on the store, which runs one transaction at
// a time.
//
// Changes follow one pattern (see change()): validate, gather what lies outside
// the store, run one write transaction that saves the documents together with
// their Operation records, and only after the commit emit the CoreEvents,
// capture analytics and kick the scheduler. Helpers that run inside a
// transaction take it as their first parameter and never open one of their own.
//
// The declarations are grouped by area; each area has its own source file
// (rate_service.cpp, rate_context.cpp and so on), and a new area adds its own
// section here.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/account_params.h"
#include "core/contract/account_remote.h"
#include "core/contract/activity_messages.h"
#include "core/contract/agent_calls.h"
#include "core/contract/analytics_catalog.h"
#include "core/contract/analytics_sending.h"
#include "core/contract/api_server.h"
#include "core/contract/approval_messages.h"
#include "core/contract/audit.h"
#include "core/contract/brand_context.h"
#include "core/contract/checks.h"
#include "core/contract/core_error.h"
#include "core/contract/developer_app_check.h"
#include "core/contract/developer_app_params.h"
#include "core/contract/developer_app_usage.h"
#include "core/contract/diagnostics.h"
#include "core/contract/doctor.h"
#include "core/contract/engine_protocol_developer_app.h"
#include "core/contract/engine_protocol_events.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/engine_protocol_publish.h"
#include "core/contract/events.h"
#include "core/contract/feedback.h"
#include "core/contract/feedback_review.h"
#include "core/contract/media.h"
#include "core/contract/media_messages.h"
#include "core/contract/network_adapter.h"
#include "core/contract/plan.h"
#include "core/contract/post.h"
#include "core/contract/post_messages.h"
#include "core/contract/preferences.h"
#include "core/contract/rate.h"
#include "core/contract/research.h"
#include "core/contract/system_status.h"
#include "core/contract/target_options.h"
#include "core/contract/update_status.h"
#include "core/contract/updaters.h"
#include "core/engine/engine_controlling.h"
#include "core/engine/engine_methods.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/cancellable_sleep.h"
#include "core/foundation/clock.h"
#include "core/foundation/executors.h"
#include "core/foundation/locked.h"
#include "core/foundation/secret_store.h"
#include "core/preview/preview_model.h"
#include "core/rules/rate_limit_rules.h"
#include "core/service/draft_preview.h"
#include "core/service/held_targets.h"
#include "core/service/media_tools.h"
#include "core/service/publish_attempt.h"
#include "core/store/app_database.h"

namespace larkwell {

class RateHistoryCache;
class DuePostsCache;

// The properties of an analytics event (text, number or flag each).
using AnalyticsProperties = std::map<std::string, AnalyticsValue>;

// The collaborators attached at start-up that are not fixed at construction.
struct GrowthParts {
  std::shared_ptr<AppUpdating> appUpdater;
  std::shared_ptr<AdapterUpdating> adapterUpdater;
  std::shared_ptr<AnalyticsSending> analytics;
  // Answers true while publishing work is under way; any thread may call it.
  std::function<bool()> operationsRunning;
  // Asks the application to open its Send Feedback window with a waiting report.
  std::function<void(const FeedbackDraft&)> onFeedbackWindowRequest;
};

// The optional fields of an audit record the service writes; those a Part does
// not name stay absent.
struct OperationSubject {
  std::optional<std::string> accountId = {};
  std::optional<std::string> postId = {};
  std::optional<ConnectionMethod> method = {};
  std::optional<OutcomeClass> outcome = {};
};

class CoreService final {
 public:
  struct Options {
    std::string appVersion;
    bool allowFixture = false;  // when false the fixture network is refused wherever named
  };

  // The keyring service under which developer-app secrets are kept by default.
  static constexpr std::string_view kSecretsService = "app.larkwell.developer-apps";

  // Reads and emits nothing. The database, clock and hub must outlive the
  // service. Without `secrets` the service keeps its secrets in the keyring
  // under kSecretsService.
  CoreService(AppDatabase& db, AppPaths paths, const AppClock& clock, EventHub& events,
              Options options, std::shared_ptr<SecretStore> secrets = nullptr);
  // Stops background work: tasks not started are dropped, running ones are
  // told to stop and joined, so nothing of the service runs after it is gone.
  ~CoreService();
  CoreService(const CoreService&) = delete;
  CoreService& operator=(const CoreService&) = delete;

  // ===================== Construction, attachment and shared helpers =====================

  // Replaces (and releases) the attached engine.
  void attach(std::shared_ptr<EngineControlling> engine);
  // Replaces the secret store.
  void attach(std::shared_ptr<SecretStore> secrets);
  // Replaces the analytics sender.
  void attach(std::shared_ptr<AnalyticsSending> analytics);
  // Installs the closure that starts one scheduler tick, replacing any earlier one.
  void setSchedulerKick(std::function<void()> kick);

  // The attached engine or none, copied out under its lock.
  std::shared_ptr<EngineControlling> engine() const { return engineRef_.current(); }
  std::shared_ptr<SecretStore> secrets() const { return secretsRef_.current(); }
  AppDatabase& db() const { return db_; }
  const AppPaths& paths() const { return paths_; }
  const AppClock& clock() const { return clock_; }
  EventHub& events() const { return events_; }
  const Options& options() const { return options_; }

  // The one text-field check: refused (invalidParams) when nothing is left after
  // trimming white space and line breaks, or when the untrimmed text has more
  // than `max` user-perceived characters. Returns the text as given.
  static std::string requireText(const std::string& text, std::string_view field, size_t max);

  // What a change announces once its transaction has committed: events (in the
  // order added, each stamped with the clock at emission), analytics events and
  // a scheduler kick. A change that rolls back does none of them.
  class AfterCommit {
   public:
    void emit(CoreEventKind kind, std::vector<std::string> ids) {
      events_.emplace_back(kind, std::move(ids));
    }
    void capture(AnalyticsEvent event, AnalyticsProperties properties) {
      analytics_.emplace_back(event, std::move(properties));
    }
    void kickScheduler() { kick_ = true; }

   private:
    friend class CoreService;
    std::vector<std::pair<CoreEventKind, std::vector<std::string>>> events_;
    std::vector<std::pair<AnalyticsEvent, AnalyticsProperties>> analytics_;
    bool kick_ = false;
  };

  // Runs body(WriteTx&, AfterCommit&) in one write transaction and returns its
  // result. After the commit, and only then: emits the events, captures the
  // analytics events through the attached sender, kicks the scheduler. Whatever
  // body throws rolls everything back and reaches the caller unchanged.
  template <class F>
  auto change(F&& body) {
    AfterCommit after;
    using R = decltype(body(std::declval<WriteTx&>(), after));
    if constexpr (std::is_void_v<R>) {
      db_.write([&](WriteTx& tx) { body(tx, after); });
      announce(after);
    } else {
      R result = db_.write([&](WriteTx& tx) { return body(tx, after); });
      announce(after);
      return result;
    }
  }

  // Runs an operation at the service boundary: CoreError passes unchanged, any
  // other failure (a database or decoding error) becomes internalError with its
  // message, so callers see CoreError only.
  template <class F>
  static auto boundary(F&& body) -> decltype(body()) {
    try {
      return body();
    } catch (const CoreError&) {
      throw;
    } catch (const std::exception& e) {
      throw CoreError(RpcErrorCode::internalError, e.what());
    }
  }

  // A new audit record: a fresh "op" identifier and the clock's time now.
  Operation makeOperation(Actor actor, std::string action, std::string detail,
                          OperationSubject subject = {}) const;
  // Makes an audit record and saves it in the transaction; returns it.
  Operation logOperation(WriteTx& tx, Actor actor, std::string action, std::string detail,
                         OperationSubject subject = {}) const;

  // Runs the task on the service's own worker pool, unless the service is being
  // destroyed. Tasks check stopping() between steps that take time.
  void runInBackground(std::function<void()> task);
  bool stopping() const { return stopping_.load(); }
  // Waits until no background task is queued or running, at most `timeout`;
  // true when idle. For shutdown paths and tests.
  bool waitForBackgroundWork(std::chrono::milliseconds timeout);

  // ===================== Posts: targets and media shared by every post change
  // =====================

  // "posts.get" and "drafts.get": the stored post of any status; notFound
  // "Post <id> was not found.".
  Post postsGet(const PostsGetParams& params);
  Post draftsGet(const DraftsGetParams& params);
  // One PostTarget per input, in order, with its planned route; refuses a repeated
  // account, an unknown account or cover, and more than 25 non-blank comments.
  std::vector<PostTarget> buildTargets(const ReadTx& tx, const std::vector<TargetInput>& inputs);
  // Refuses more than 10 identifiers and any identifier without a media item.
  void validateMedia(const ReadTx& tx, const std::vector<std::string>& ids);

  // ===================== Posts: creation, editing, queries, deletion and retry
  // =====================

  // "drafts.create" and "posts.create": a new post at revision 1 with every
  // target pending; an agent's post needs approval and gets a pending Approval,
  // anyone else's is a draft. The action of its audit record follows the actor.
  Post draftsCreate(const DraftsCreateParams& params, Actor actor);
  Post postsCreate(const PostsCreateParams& params, Actor actor);

  // What both creations store, once text and target count are checked.
  struct NewPost {
    std::string text;
    std::vector<TargetInput> targets;
    std::vector<std::string> mediaIds;
    std::optional<Timestamp> scheduledAt;
    std::optional<std::string> sourceSwipeId;
    std::optional<std::string> hookId;
    std::optional<std::string> ideaId;
    std::optional<std::string> note;
    bool shiftIfLimited = false;
    bool allowRateRisk = false;
  };
  Post createPost(NewPost request, Actor actor);

  // "drafts.update", "posts.edit", "posts.reschedule" and "schedule.proposeTime":
  // one shared edit each (see editPost).
  Post draftsUpdate(const DraftsUpdateParams& params, Actor actor);
  Post postsEdit(const PostsEditParams& params, Actor actor);
  Post postsReschedule(const PostsRescheduleParams& params, Actor actor);
  Post scheduleProposeTime(const ScheduleProposeTimeParams& params, Actor actor);

  // The change an edit applies to the post, inside the edit's transaction.
  using PostChange = std::function<void(Post&, WriteTx&)>;
  // The shared edit, in one write transaction: the revision check (skipped
  // without a revision), the state checks, `apply`, the rate preflight, the new
  // revision, and the approvals settled by who edits. An agent's edit turns the
  // post back into a proposal; the user's keeps it where it is, returns a
  // rejected post to draft and requeues a scheduled or failed one, except the
  // targets whose last write is unconfirmed, which wait for the user's retry.
  Post editPost(const std::string& postId, std::optional<int64_t> revision, Actor actor,
                std::string_view action, bool shiftIfLimited, bool allowRateRisk,
                const PostChange& apply);

  // "posts.list": timed posts first, earliest first, then the untimed, most
  // recently changed first; at most 500.
  PostsListResult postsList(const PostsListParams& params);
  // "drafts.list": drafts and proposals, most recently changed first.
  DraftsListResult draftsList();
  // "posts.delete": every listed post with its approvals, or none of them.
  PostsDeleteResult postsDelete(const PostsDeleteParams& params, Actor actor);
  // "posts.retry": requeues the post's rate-limited, held and failed targets.
  Post postsRetry(const PostsRetryParams& params, Actor actor);

  // ===================== Approvals =====================

  // Approving and rejecting are the user's alone; any other actor is refused
  // (forbidden), as a defence behind the dispatcher's own gate.
  static void requireUserDecision(Actor actor);

  // The engine's check of every target of the posts, one after the other, as
  // the problems that would hold them; empty when the engine is not running.
  // Never fails: whatever cannot be checked is not held.
  HeldTargets approvalProblems(const std::vector<std::string>& postIds);
  // "approvals.approve": queues every target of the posts for the scheduler,
  // holding those named in `held`; all posts or none. An agent's approval holds
  // nothing: the checks that fill `held` are the application's own approve
  // action (approvalsApproveChecked).
  ApprovalsApproveResult approvalsApprove(const ApprovalsApproveParams& params, Actor actor,
                                          const HeldTargets& held = {});
  // approvalProblems, then approvalsApprove with what it found.
  ApprovalsApproveResult approvalsApproveChecked(const ApprovalsApproveParams& params, Actor actor);
  // "approvals.reject": all posts or none.
  ApprovalsRejectResult approvalsReject(const ApprovalsRejectParams& params, Actor actor);
  // "approvals.listPending": oldest request first.
  ApprovalsListPendingResult approvalsListPending();

  // ===================== Checks: pre-publish checks and media facts =====================

  // A target's check, and whether the engine (rather than the local rules) made it.
  struct CheckResult {
    TargetCheck check;
    bool checkedByEngine = false;
  };

  // The check request of one target. With an account identifier that reads,
  // viaDeveloperApp is the account's developer-app switch; otherwise absent.
  EnginePostCheckParams checkParams(Network network, const std::string& text,
                                    const std::optional<std::vector<std::string>>& comments,
                                    const std::optional<TargetOptions>& options,
                                    const std::vector<MediaItem>& media,
                                    const std::optional<std::string>& accountId);
  // The engine's check while it runs and answers, else the local rules; with
  // the problems of publishing from this computer appended. Never fails.
  CheckResult runCheck(const EnginePostCheckParams& request);
  // The problems that exist only because this computer publishes: a Threads
  // target with a video.
  static std::vector<TargetProblem> macOnlyProblems(const EnginePostCheckParams& request);
  // "<network> would refuse this: " and each problem's message and hint.
  static std::string describe(const std::vector<TargetProblem>& problems, Network network);
  // The media items in the order asked (missing ones left out), with sizes and
  // durations probed and stored where they were missing. Never fails; an
  // unreadable media table gives an empty list.
  std::vector<MediaItem> mediaFacts(const std::vector<std::string>& ids);
  // The item's file in the media folder; none when its stored name is not one
  // plain file name, so that a stored path never reaches outside the folder.
  std::optional<std::filesystem::path> libraryFile(const MediaItem& item) const;
  // mediaFacts of one item on the service's background pool; returns at once.
  void probeLater(const std::string& mediaId);
  // Replaces the media probe (none: nothing is probed).
  void attach(std::shared_ptr<MediaProbing> probe);

  // ===================== Previews =====================

  // How a stored target will look on its network. Never fails: an unreadable
  // account, a stopped engine or an unreadable file each make the preview
  // poorer, never an error. Blocks on probes and thumbnails; run it off the
  // main thread.
  PublishPreview preview(const Post& post, const PostTarget& target);
  // The same for a composer draft; the live address is the given one.
  PublishPreview preview(const DraftPreview& draft);
  // The pictures of the media items as the plan fits them: the fitted file
  // when publishing already made it, else the fit applied to a bounded
  // thumbnail. Never fails.
  std::vector<PreviewMedia> previewMedia(const std::vector<MediaItem>& items, const FitPlan& plan,
                                         const std::optional<TargetOptions>& options);
  // A photo decoded from its full image, or a video's frame at `atMs` (its
  // first without), upright and at most 1080 pixels on its longer side; none
  // when the file cannot be read.
  static PreviewImageRef thumbnail(const std::filesystem::path& file, MediaKind kind,
                                   std::optional<int64_t> atMs);
  // "posts.preview": the first 10 selected targets of a stored post drawn as
  // PNG images with their checks. Fails only when the post cannot be read or a
  // requested target is not one of its targets.
  PostsPreviewResult postsPreview(const PostsPreviewParams& params);
  // ===================== System status, marketing profile and activity =====================

  // Installs the closure that reports the coding agents' setup, replacing any
  // earlier one.
  void setAgentStatusProvider(std::function<std::vector<AgentIntegration>()> provider);
  // "system.status": the engine, the accounts, the agents, the pending
  // approvals and the next steps for the agent.
  SetupStatus systemStatus();
  // "context.get": the stored marketing profile, or the empty one.
  BrandContext contextGet();
  // "context.update": changes the given fields of the profile.
  BrandContext contextUpdate(const ContextUpdateParams& params, Actor actor);
  // "activity.list": the audit log, newest first.
  ActivityListResult activityList(const ActivityListParams& params);

  // ===================== Accounts: developer-app credentials =====================

  // The credentials for an engine call through the account's developer app, or
  // none when the account does not use one; invalidState when its ids or tokens
  // are missing. A secret store that cannot answer (a locked or unreachable
  // keyring) throws SecretStoreError: that is not "no credentials", so callers
  // give the attempt up and try again later, as with an engine that is not
  // running, and neither stop the account nor hold its posts for the user.
  std::optional<ApiCredentials> apiCredentials(const Account& account);
  // Keeps tokens the engine refreshed. Only when the secret store took them is
  // the expiry updated and the refresh audited; otherwise an audit record names
  // the failure. Never throws.
  void storeRefreshedTokens(const std::string& accountId, const std::optional<ApiTokens>& tokens);
  // The text that holds an account's posts while its developer app bills per post
  // and the user has not confirmed the price; none otherwise. Never throws.
  std::optional<std::string> apiPriceBlock(const Account& account);

  // ===================== Rate: counters, signals, blocks, quotas, limits =====================

  // An account's recent writes and reads to its network, kept under
  // "rate.<accountId>" for 24 hours.
  struct RateCounters {
    std::vector<Timestamp> writes;
    std::vector<Timestamp> reads;
    LW_RECORD(RateCounters, writes, reads);
  };
  // Every rate block by block key ("<scope>|<key>"), under "rate.blocks".
  struct StoredBlocks {
    std::map<std::string, RateLimitRules::Block> items;
    LW_RECORD(StoredBlocks, items);
  };
  // When the service last decided to request an account's limits.
  struct LimitsRead {
    Timestamp at;
    LW_RECORD(LimitsRead, at);
  };
  struct RecentRateEvents {
    std::vector<Timestamp> writes;  // the last 24 hours
    std::vector<Timestamp> reads;   // the last hour
  };

  // Appends the events to the account's counters and prunes them to 24 hours;
  // drops every failure.
  void recordRateEvents(const std::string& accountId, const std::vector<RateEvent>& events);
  // Two empty lists for an account without (readable) counters.
  RecentRateEvents recentRateEvents(const std::string& accountId);
  // Stores an engine rate signal's block and quota; drops every failure.
  void recordRateSignal(const EngineEvent& event);
  // The engine event handler: audit, sign-in-closed and browser-exited events
  // become audit records, rate signals are recorded, log lines are left alone.
  // Drops every failure.
  void recordEngineEvent(const EngineEvent& event);

  static std::string rateAppKey(Network network, std::string_view clientId);
  // The app key of an account with an enabled developer app and a client id.
  static std::optional<std::string> appKey(const Account& account);

  // Extends (never shortens) the block of a scope and key and writes a
  // "rate.block" record when it changed; returns the block in force.
  RateLimitRules::Block extendRateBlock(RateLimitScope scope, const std::string& key,
                                        Timestamp until, const std::string& reason);
  RateLimitRules::Block extendRateBlock(WriteTx& tx, RateLimitScope scope, const std::string& key,
                                        Timestamp until, const std::string& reason);
  // Every active block, latest end first; empty when unreadable.
  std::vector<RateLimitRules::Block> activeRateBlocks();
  // The active blocks of the account, its network and its app, in that order.
  std::vector<RateLimitRules::Block> rateBlocks(const ReadTx& tx, const Account& account);
  // The block that ends last, or none; unreadable blocks hold nothing back.
  std::optional<RateLimitRules::Block> rateBlockFor(const Account& account);

  // Keeps a quota reading unless a later one is stored; drops failures.
  void keepQuota(DeveloperAppCounterScope scope, const std::string& key,
                 const RateLimitRules::Quota& quota);
  void keepQuota(WriteTx& tx, DeveloperAppCounterScope scope, const std::string& key,
                 const RateLimitRules::Quota& quota);
  // Keeps the posting (and replying) quota of an Instagram or Threads account.
  void keepLimits(const std::string& accountId, Network network,
                  const EngineApiLimitsResult& result, Timestamp at);
  // Requests, in the background, the limits of those accounts whose limits are
  // due (at most every 30 minutes); returns at once.
  void refreshLimitsLazily(const std::vector<std::string>& accountIds);

  // ===================== Rate: context, estimator input and preflight =====================

  // The load of every account, built for one check. The recorded writes are
  // shared with the cached history, not copied for each check.
  struct RateContext {
    std::vector<Account> accounts;
    std::map<std::string, std::vector<RateLimitRules::Planned>> planned;
    std::shared_ptr<const std::map<std::string, std::vector<Timestamp>>> writes;

    const std::vector<RateLimitRules::Planned>& plannedOf(const std::string& id) const;
    const std::vector<Timestamp>& writesOf(const std::string& id) const;
  };
  // One target to check.
  struct RateTargetLike {
    std::optional<std::string> id;
    std::string accountId;
    int64_t replies = 0;
  };
  struct MediaFacts {
    int64_t count = 0;
    bool video = false;
  };

  RateContext rateContext(const ReadTx& tx, const std::optional<std::string>& exclude);
  RateLimitRules::Input rateInput(const ReadTx& tx, const Account& account, int64_t replies,
                                  MediaFacts media, std::optional<Timestamp> at,
                                  const RateContext& ctx);
  // "Meta" or the network's name, " app …" and the client id's last six characters.
  static std::string appLabel(Network network, std::string_view clientId);
  // The stored readings of a scope and key, by name.
  std::vector<RateLimitRules::Quota> quotas(const ReadTx& tx, DeveloperAppCounterScope scope,
                                            const std::string& key);
  // Same network and the same handle once leading "@"s are dropped and case folded.
  static bool sameAccount(const Account& a, const Account& b);

  PostRateCheck rateCheck(const ReadTx& tx, const std::optional<std::string>& postId,
                          const std::vector<RateTargetLike>& targets,
                          const std::vector<std::string>& mediaIds,
                          std::optional<Timestamp> scheduledAt, std::optional<Timestamp> at);
  PostRateCheck rateCheck(const ReadTx& tx, const Post& post);
  // The preflight every create, edit and approval runs on the post it is about
  // to save: passes, warns, moves the post (shift), keeps it (user and
  // allowRisk) or refuses with rateCapped carrying the check. Stamps every
  // target's rateCheck and returns the note for a "rate.preflight" record.
  std::optional<std::string> enforceRate(WriteTx& tx, Post& post, bool user, bool shift,
                                         bool allowRisk);

  // "posts.checkLimits": the rate check of a stored post or of a draft's
  // targets, storing nothing.
  PostRateCheck postsCheckLimits(const PostsCheckLimitsParams& params, Actor actor);
  // "apps.list": per developer app, its accounts, posts and planned posts over a
  // day, quota readings and blocks in force.
  AppsListResult appsList();

  // ===================== Accounts: registry, sign-in, media library, developer-app settings
  // =====================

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

  // Every change of an account, inside the caller's write transaction: fetches
  // it (notFound), lets `change` modify it and return the audit detail (a throw
  // saves nothing), saves it with its Operation and returns it. Emits nothing.
  using AccountChange = std::function<std::string(Account&)>;
  Account mutateAccount(WriteTx& tx, const std::string& accountId, Actor actor, std::string action,
                        const AccountChange& change);
  // The account with its method states computed from the engine's adapters.
  Account withMethods(Account account) const;
  // One "account_connect" analytics event; nothing for the fixture and
  // server-only networks or without a sender. Never fails.
  void trackConnect(Network network, ConnectionMethod method, std::string_view stage,
                    std::optional<std::string_view> reason = std::nullopt);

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

  // "media.list": every item, newest first.
  MediaListResult mediaList();
  // "media.import": copies a regular file (links followed) with a known image
  // or video extension into the library as "<id>.<extension>" and stores its
  // item; an image's pixel size is read from its header, a video is probed in
  // the background. Anything else at the path is "No file at <path>." and is
  // never opened for reading.
  MediaItem mediaImport(const MediaImportParams& params, Actor actor);

  // The developer-app facts of the network's adapter in the attached engine;
  // none without engine, adapter or facts.
  std::optional<AdapterApiInfo> apiInfo(Network network);
  // The settings a developer-app connection starts from; none for a network
  // without an official interface.
  std::optional<AccountApi> defaultApi(const Account& account);
  // The account's stored token record; none when missing, unreadable or
  // refused by the secret store.
  std::optional<StoredApiTokens> storedTokens(const std::string& accountId);
  // Writes the token record; throws the encoding or secret-store error.
  void storeTokens(const std::string& accountId, const StoredApiTokens& tokens);
  // "accounts.apiConfigure": switches the developer app, its authorisation
  // kind, client id and secret and its target. Every field is checked before
  // the secret store or the account is touched, so a refusal changes nothing.
  Account accountsApiConfigure(const AccountsApiConfigureParams& params, Actor actor);
  // "accounts.apiDisconnect": forgets the tokens and the authorised identity;
  // the app's ids, secret and target stay.
  Account accountsApiDisconnect(const AccountsApiDisconnectParams& params, Actor actor);
  // ===================== System: updates, doctor, diagnostics, feedback =====================

  // Replaces the application's self-updater; without one, update status uses a
  // NoAppUpdater of the application version.
  void attach(std::shared_ptr<AppUpdating> appUpdater);
  // Replaces the engine adapters' updater.
  void attach(std::shared_ptr<AdapterUpdating> adapterUpdater);
  // Installs the probe that answers true while publishing work is under way.
  void setOperationsRunning(std::function<bool()> probe);
  // Installs the application's request to open its Send Feedback window with a
  // report that waits for the user.
  void setFeedbackWindowRequest(std::function<void(const FeedbackDraft&)> request);

  // The start-up settings the runtime hands in, read at the moment of each call.
  // `baseURL` is the HTTP client's base address; a server without one (a test
  // double) gives no media host.
  void setProductServer(std::shared_ptr<ApiServer> server,
                        std::optional<std::string> baseURL = std::nullopt);
  void setInstallId(std::string installId);
  void setDeviceId(std::string deviceId);
  // The user default that marks an internal installation (the application reads
  // it from its settings); none reads as false.
  void setInternalInstallFlag(std::function<bool()> flag);
  // The user's home folder for "~" in attachment paths and for scrubbing
  // reports; by default $HOME.
  void setHomeFolder(std::string home);

  // Where the engine may upload media for an Instagram or Threads account
  // published through its developer app; none for other networks or without
  // the HTTP server client.
  std::optional<MediaHost> mediaHost(const Account& account);

  // ---- Preferences ----

  // The stored preferences, or the defaults when nothing usable is stored; the
  // internal-install flag forces internalInstall on. Never fails.
  AppPreferences preferencesGet();
  // Merges the given fields into the stored preferences in one transaction with
  // its audit record, forwards automaticUpdateChecks to the app updater and
  // emits "feedback.changed". A stored value that does not decode is refused
  // and left in place.
  AppPreferences preferencesUpdate(const PreferencesUpdateParams& params, Actor actor);

  // ---- Update status ----

  // "update.status": optionally checks both update sources, then installs what
  // is ready unless publishing work is under way, and reports both components.
  // Never fails.
  UpdateStatus updateStatus(const UpdateStatusParams& params);

  // ---- Doctor ----

  static constexpr std::string_view kFeedbackHint =
      "If this looks like a bug, wrong docs or a missing feature, report it with send_feedback "
      "(one report per issue, right away).";
  // "doctor": every check, the server probe included, with the verdict and a
  // summary. Never fails.
  DoctorReport doctor();
  // The ordered health checks; the "network" check and its probe only when
  // `network` is true. Never fails.
  std::vector<DoctorCheck> doctorChecksList(bool network);
  // True when the product server answered one probe request with success.
  bool serverReachable();

  // ---- Diagnostics ----

  // "diagnostics.build": the scrubbed troubleshooting bundle; runs the health
  // checks (without the server probe) when `checks` is absent. Never fails.
  Diagnostics diagnosticsBuild(std::optional<std::vector<DoctorCheck>> checks = std::nullopt);
  // Records one agent call for the diagnostics bundle (the newest 50 are kept).
  void recordAgentCall(std::string_view method, std::string outcome, int64_t durationMs,
                       std::optional<int64_t> errorCode);
  // The recorded agent calls, oldest first.
  std::vector<DiagnosticCall> recentAgentCalls() const { return recentCalls_.calls(); }
  // The log itself.
  const AgentCallLog& agentCalls() const { return recentCalls_; }

  // ---- Feedback: intake ----

  static constexpr int64_t kFeedbackPerHour = 10;
  static constexpr int64_t kFeedbackPerDay = 15;
  static constexpr size_t kFeedbackMessageMax = 5000;
  static constexpr int64_t kFeedbackFileMaxBytes = 10 * 1024 * 1024;

  // "sendFeedback": refuses a duplicate of a report sent within the sent log's
  // day and an agent over its limits, holds a report for the user's review when
  // asked or when files or a screenshot would go out, and otherwise delivers
  // it. Throws CoreError for a bad message or attachment and when a waiting
  // report cannot be saved.
  FeedbackResult sendFeedback(const SendFeedbackParams& params, Actor actor);
  // The 32 hex digits that identify a report for duplicate detection: the same
  // for messages that differ only in letter case or white space.
  static std::string dedupeKey(FeedbackKind kind, std::string_view message);
  // Describes one file to attach without reading it; invalidParams when it is
  // missing, not a regular file or larger than 10 MB.
  FeedbackFile feedbackFile(const std::string& path);
  // The upload of a draft; with `includeBytes` false each file is a
  // placeholder and no file is opened.
  FeedbackUpload buildUpload(const FeedbackDraft& draft, bool includeBytes);

  // ---- Feedback: delivery, offline outbox and sent log ----

  // One entry of the sent log ("feedback.log").
  struct FeedbackLogEntry {
    Timestamp at;
    FeedbackOrigin origin = FeedbackOrigin::user;
    std::string dedupeKey;
    LW_RECORD(FeedbackLogEntry, at, origin, dedupeKey);
  };
  static constexpr size_t kFeedbackOutboxMax = 50;

  // Posts one upload to the product server; a failure other than a rate limit
  // keeps it in the offline outbox. Never fails.
  FeedbackResult deliver(const FeedbackUpload& upload, Actor actor);
  // Adds an upload to the offline outbox (the newest 50 are kept).
  void enqueue(const FeedbackUpload& upload);
  // Sends the offline outbox again, oldest first; uploads added meanwhile are
  // kept. Never fails.
  void flushFeedbackOutbox();
  // Captures "feedback_sent" for a finished "sendFeedback"; returns the result.
  FeedbackResult record(const FeedbackResult& result, const SendFeedbackParams& params,
                        FeedbackOrigin origin);
  // Appends to the sent log and drops entries older than 24 hours.
  void appendLog(const FeedbackLogEntry& entry);
  // The sent log in stored order; empty when it cannot be read.
  std::vector<FeedbackLogEntry> feedbackLog();

  // ---- Feedback: the user's review ----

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
  // ===================== Research: tracked accounts to the marketing plan =====================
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

  // How many times the account's baseline the post reached, to one decimal
  // (halves away from zero): views, or likes on a likes account or a post
  // without a view count. None without a positive baseline or the count.
  static std::optional<double> outlierScore(const PostMetrics& metrics,
                                            std::optional<double> baseline, BaselineMetric metric);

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

  // "plan.get": the stored plan with the statuses of withPostStatus, or none.
  PlanGetResult planGet();
  // "plan.save": validates the whole plan and replaces the stored one, with new
  // identifiers for the plan and every item.
  MarketingPlan planSave(const PlanSaveParams& params, Actor actor);
  // "plan.updateItem": changes one item and returns the whole plan as planGet
  // reports it.
  MarketingPlan planUpdateItem(const PlanUpdateItemParams& params, Actor actor);
  // Refuses (invalidParams) the networks a plan may not use: the server-only
  // ones, and the fixture network unless the options allow it.
  void requirePlanNetwork(Network network) const;
  // The plan with each planned or drafted item whose draft post is published
  // reported as done; nothing is stored.
  static MarketingPlan withPostStatus(const ReadTx& tx, MarketingPlan plan);
  // Copies the counts of an own account's read posts onto the matching targets
  // (same account and remote id) of published and failed posts; returns how
  // many targets changed and announces "posts.changed" for their posts.
  int64_t recordOwnMetrics(const std::string& accountId, const std::vector<RemotePost>& posts,
                           Timestamp readAt);
  // ===================== Publishing: due targets, attempts and preparation =====================
  // The scheduler's side of the service. Per due target the scheduler calls
  // beginPublish, then holdTarget when a rate block, the preparation or a
  // developer-app price stops it, then the engine, then finishPublish with the
  // engine's result or abortPublish when the engine was not running. Each is one
  // short write transaction; none of them kicks the scheduler.

  // Replaces the media fitter (none: items that need fitting hold their target).
  void attach(std::shared_ptr<MediaFitting> fitter);

  // The waiting targets whose time has come (or that the network's own
  // scheduler takes ahead of it), posts by time, targets in the post's order;
  // none of an account that needs the user.
  std::vector<DueTarget> dueTargets();
  // Starts an attempt: the target becomes "publishing" and counts one attempt.
  // Nothing when the post or target is gone or not waiting; a target whose
  // account is gone is marked failed instead.
  std::optional<PublishStart> beginPublish(const std::string& postId, const std::string& targetId);
  // Holds the target back with a reason, undoing the attempt's count; audited
  // under `action`, or "publish.held_online" without one.
  void holdTarget(const std::string& postId, const std::string& targetId, TargetStatus status,
                  const std::string& detail, std::optional<Timestamp> retryAt,
                  std::optional<std::string> action);
  // Puts a publishing target back in the queue, undoing the attempt's count.
  void abortPublish(const std::string& postId, const std::string& targetId);
  // Records the engine's result through the ladder policy: the target, the post,
  // the account, the audit log, the rate counters and analytics.
  void finishPublish(const std::string& postId, const std::string& targetId,
                     const EngineOperationResult& result, PublishMode mode);
  // Run once at start, before any attempt: every target left "publishing" by a
  // stop of the app needs the user, with an unconfirmed-write error, since its
  // post may already be out. Never requeued. Returns how many were found.
  size_t recoverInterruptedPublishing();

  // Checks the target once more, finds its cover and fits every media item to
  // the network's frame rules. Never fails: every failure is a held outcome.
  PrepareOutcome preparePublish(const Post& post, const PostTarget& target);
  // Keeps the change texts of the last fitting on the target; never fails.
  void recordMediaChanges(const std::string& postId, const std::string& targetId,
                          const std::vector<std::string>& changes);
  static std::vector<FitSourceInput> fitSources(const std::vector<MediaItem>& items);
  // The library file of a media item, always inside the media folder.
  std::filesystem::path mediaURL(const MediaItem& item) const;
  // Where fitted copies are kept; not created here.
  std::filesystem::path fittedMediaDir() const;

  // ===================== Accounts through the engine: reads, price, statistics
  // =====================

  // Reads the latest posts of `targetHandle` through the account's signed-in
  // browser profile. Refuses before the engine is asked when the engine is not
  // running, the account is stopped for the user, or a developer-app account
  // is asked for another handle. Engine errors pass unchanged with nothing
  // recorded; otherwise the rate events, the engine's attempts and a summary
  // are recorded under `action`, a stopping outcome acts on the account, and a
  // non-ok outcome becomes an error with the user's next step.
  EngineReadAccountResult readThroughAccount(const Account& account,
                                             const std::string& targetHandle, int64_t limit,
                                             Actor actor, const std::string& action);
  // Lets an engine outcome that stops an account (sign-in lost, security
  // check, blocked) change its status, audited as "account.stopped" by the
  // system; any other outcome writes nothing.
  void applyAccountOutcome(const Account& account, const EngineOperationResult& result);
  // "accounts.apiAcknowledgePrice": records that the user accepted the
  // network's per-post price, then releases the account's targets held by the
  // price notice alone. A target held for any other reason, or whose last try
  // may have posted already, stays held.
  Account accountsApiAcknowledgePrice(const AccountsApiAcknowledgePriceParams& params, Actor actor);
  // The median per-post count of the counted posts that carry metrics: likes,
  // or views (likes where a post has none). None when nothing counted or the
  // median is not above zero.
  static std::optional<double> baseline(const std::vector<RemotePost>& posts,
                                        BaselineMetric metric);
  // Posts a week of the counted, dated posts: their number divided by the
  // days from the first to the last (at least one), times 7, rounded half away
  // from zero to one decimal. None with fewer than two dates.
  static std::optional<double> postsPerWeek(const std::vector<RemotePost>& posts);

  // "posts.deleteRemote": deletes the post's published targets from their
  // networks and cancels its natively scheduled ones there, one target after
  // another; only the user may. Returns the stored post when every target
  // succeeded; otherwise fails with one line per failed target, and what was
  // done for the others stays done.
  Post postsDeleteRemote(const PostsDeleteRemoteParams& params, Actor actor);
  // Records one delete's outcome on the target, with its audit records, in the
  // caller's transaction; a post or target that is gone is left alone.
  void finishDelete(WriteTx& tx, const std::string& postId, const std::string& targetId,
                    const EngineOperationResult& result, Actor actor);
  // How a delete waits out a short rate limit. The default sleeps on the
  // service's clock and throws when the service is stopping; tests put their own.
  using RateSleeper = std::function<void(std::chrono::seconds)>;
  void setRateSleeper(RateSleeper sleeper);

  // "accounts.latestPosts": the account's own latest posts (10 unless given),
  // through its developer app when it has connected one, else through its
  // browser profile; the metrics read are recorded on the matching published
  // targets.
  AccountsLatestPostsResult accountsLatestPosts(const AccountsLatestPostsParams& params,
                                                Actor actor);
  // The account's own latest posts through its developer app. Refreshed tokens
  // are kept whatever the outcome; anything but ok fails with the engine's
  // message.
  AccountsLatestPostsResult latestThroughApi(const Account& account,
                                             const ApiCredentials& credentials, int64_t limit,
                                             Actor actor);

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

  // The details of the product's own TikTok app, as its server hands them out.
  struct TikTokAppInfo {
    std::string clientKey;
    std::string redirectUri;
    std::vector<std::string> scopes;
    bool sandbox = false;
    LW_RECORD(TikTokAppInfo, clientKey, redirectUri, scopes, sandbox);
  };
  // Asks the server at the base address for the app's details.
  using TikTokAppFetch = std::function<TikTokAppInfo(const std::string& server)>;
  // The default fetch: GET <server>/v1/tiktok/app within 20 seconds; a status
  // other than 200 is invalidState, transport and decoding errors pass.
  static TikTokAppInfo fetchTikTokAppOverHttp(const std::string& server);
  // Replaces the fetch (tests); an empty function restores the default.
  void setTikTokAppFetch(TikTokAppFetch fetch);
  // Where lines for the user go (standard error by default).
  void setServiceLog(std::function<void(const std::string&)> log);
  // The TikTok server: an https address in LW_TIKTOK_SERVER (announced once in
  // the log while in force), else the product server's base address, else none.
  std::optional<std::string> tiktokServer();
  // Whether the product's TikTok app answers now; never fails.
  bool tiktokLarkwellAppAvailable();
  // "accounts.apiUseLarkwellApp": switches a TikTok account between the
  // product's own TikTok app and the user's own developer app.
  Account accountsApiUseLarkwellApp(const AccountsApiUseLarkwellAppParams& params, Actor actor);
  // TikTok's creator information for the account (available false for other
  // networks). Tokens the engine refreshed go to the secret store and are not
  // part of the answer.
  EngineApiCreatorInfoResult tiktokCreatorInfo(const std::string& accountId);

  // "research.accounts.refresh": reads a tracked account's latest posts through
  // a signed-in browser account on its network, updates its baseline, posting
  // rate and followers, and saves its best new outliers as swipes.
  ResearchAccountsRefreshResult researchAccountsRefresh(const ResearchAccountsRefreshParams& params,
                                                        Actor actor);

  // ===================== In-process reads of the application =====================
  //
  // Reads that no wire method offers, for the application in the same process.

  // Every post, in the order of "posts.list" (timed posts first, earliest
  // first, then the untimed, most recently changed first) and without its
  // limit: the application mirrors the whole library, and a cut would drop the
  // latest posts, those of today and ahead, from every view and count.
  std::vector<Post> postsListAll();

 private:
  void announce(const AfterCommit& after);
  void limitsTask(std::vector<Account> accounts, std::shared_ptr<EngineControlling> engine);

  // ---- Accounts: private helpers ----
  // The attached engine when it reports running; else engineUnavailable "The
  // browser engine is not running.".
  std::shared_ptr<EngineControlling> runningEngine() const;
  // The token record, or none when nothing (or nothing readable) is stored;
  // throws SecretStoreError when the store cannot answer, which is not "none".
  std::optional<StoredApiTokens> readTokens(const std::string& accountId) const;
  // An error's text fit for an audit record: secrets, addresses and home paths
  // scrubbed, at most 300 characters.
  static std::string redacted(std::string_view text);
  // Writes one audit record in its own transaction; drops a failure.
  void logQuietly(Actor actor, std::string action, std::string detail,
                  OperationSubject subject) noexcept;
  // ---- end of accounts helpers ----
  // ===================== Research: shared steps (research_steps.h) =====================

  // Saves the record and its audit record in the transaction.
  template <class T>
  void saveResearch(WriteTx& tx, const T& record, Actor actor, std::string action,
                    std::string detail);
  // Deletes the record in one transaction with its audit record ("Removed " and
  // the kind in lower case), and announces it; notFound "<kind> <id> was not
  // found." when there is none.
  template <class T>
  void removeResearch(const std::string& id, std::string_view kind, Actor actor,
                      std::string action);
  // Queues the "research_action" analytics event of a user's or an agent's
  // change; nothing for the other actors.
  static void trackResearch(AfterCommit& after, std::string_view action, Actor actor);
  // Reads, changes and saves one brief in one transaction, with updatedAt, its
  // audit record and its event.
  using BriefChange = std::function<void(Brief&, WriteTx&)>;
  Brief mutateBrief(const std::string& id, Actor actor, std::string action,
                    const BriefChange& apply);
  // A checked finding with a new identifier; its evidence must exist.
  static Finding makeFinding(const ReadTx& tx, const FindingInput& input);
  // Reads, changes and saves one run in one transaction, with its audit record
  // (the last step's message) and "runs.progress".
  using RunChange = std::function<void(Run&)>;
  Run mutateRun(const std::string& id, Actor actor, std::string action, const RunChange& apply);

  // ---- Accounts through the engine: private helpers ----
  // One delete request for the target, its credentials and recent writes read
  // anew; an engine failure other than engineUnavailable becomes an
  // unconfirmed result so the target records that it may be gone.
  EngineOperationResult deleteOnce(EngineControlling& engine, const Account& account,
                                   const PostTarget& target,
                                   const std::optional<ApiCredentials>& credentials);
  void waitForRate(std::chrono::seconds wait);
  Locked<RateSleeper> rateSleeper_;
  // Cancelled when the service stops, so a rate wait ends at once.
  CancellableSleep rateWait_;
  // Pending developer-app authorisations by account id, and the newest flow
  // started for each account (kept after it ends, so a flow that a newer one
  // replaced can tell).
  struct ApiFlows {
    std::map<std::string, std::string> pending;
    std::map<std::string, std::string> latest;
  };
  Locked<ApiFlows> apiFlows_;
  Locked<TikTokAppFetch> tiktokFetch_;
  Locked<std::function<void(const std::string&)>> serviceLog_;
  // The TikTok server override last announced, so it is announced once.
  Locked<std::optional<std::string>> announcedTikTokServer_;
  void serviceLog(const std::string& line);
  // ---- end of accounts-through-the-engine helpers ----

  AppDatabase& db_;
  const AppPaths paths_;
  const AppClock& clock_;
  EventHub& events_;
  const Options options_;

  Locked<std::shared_ptr<EngineControlling>> engineRef_;
  Locked<std::shared_ptr<SecretStore>> secretsRef_;
  Locked<std::function<void()>> schedulerKick_;
  Locked<GrowthParts> growth_;

  // Reports the coding agents' setup for system.status.
  Locked<std::function<std::vector<AgentIntegration>()>> agentStatusProvider_;
  Locked<std::shared_ptr<MediaProbing>> mediaProbe_;

  // The newest agent calls; the log serialises its own updates.

  // Decoded accounts, posts and counters behind the rate context, checked
  // against the store's change numbers on every use.
  std::unique_ptr<RateHistoryCache> rateHistory_;
  // When each waiting post can first have a due target, checked against the
  // store's change numbers on every scheduler tick.
  std::unique_ptr<DuePostsCache> duePosts_;

  // ===================== Publishing: private =====================
  // Captures the analytics event of a finished attempt; never fails.
  void trackPublish(const std::string& postId, const std::string& targetId,
                    const EngineOperationResult& result, PublishMode mode);
  Locked<std::shared_ptr<MediaFitting>> mediaFitter_;
  // ===================== Publishing: private (end) =====================

  // Background work: stopped and joined first when the service goes.
  std::atomic<bool> stopping_{false};
  std::mutex backgroundMutex_;
  std::condition_variable backgroundIdle_;
  size_t backgroundTasks_ = 0;
  std::unique_ptr<WorkerPool> background_;

  // ===================== System: private helpers =====================

  // The start-up settings of the system operations, copied out at each call.
  struct SystemSettings {
    std::shared_ptr<ApiServer> server;
    std::optional<std::string> baseURL;  // the HTTP client's; none for other servers
    std::optional<std::string> installId;
    std::optional<std::string> deviceId;
    std::function<bool()> internalInstallFlag;
    std::optional<std::string> home;
  };

  bool internalInstallFlag() const;
  // The configured home folder, else $HOME; none when neither is known.
  std::optional<std::string> homeFolder() const;
  // The probe's answer, or the attached engine's busy flag.
  bool operationsRunning(const GrowthParts& parts) const;
  // Every account, ordered by network and creation time, with its method
  // states worked out from the engine's adapters. Throws on a store error.
  std::vector<Account> systemAccounts();
  // The number of uploads in the offline outbox; 0 when unreadable.
  int64_t outboxCount();
  // Takes every draft with the identifier off the wait list and announces it;
  // never fails.
  void removeAwaiting(const std::string& id);
  // A stored list read for a change; a value that no longer decodes is set
  // aside under another key and the list starts empty.
  template <class T>
  std::vector<T> readStoredList(WriteTx& tx, std::string_view key);

  Locked<SystemSettings> systemSettings_;
  AgentCallLog recentCalls_;

  // ===================== (end of System: private helpers) =====================
};

}  // namespace larkwell
