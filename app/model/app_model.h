#pragma once
// AppModel: the one state object behind every window of the application. It
// mirrors the core service's lists (posts, accounts, media, research, plan,
// brand context, engine health, preferences, feedback queue, update status),
// keeps the user's selections, the calendar, the sheets, the identifiers with
// work in flight and the toast, and offers derived counts and lookups. It
// builds the runtime at construction, starts it with start(), reloads its
// lists on the core's change events, and runs the user's actions.
//
// Threads: every member is for the main thread, which the MainExecutor of
// the setup runs. Work that can wait (the runtime's start and stop, service
// calls that reach the engine, every action's core work) runs elsewhere: the
// runtime's start and stop one after the other on the model's lifecycle
// queue, the rest on the model's worker pool; results come back through the
// main executor. The list reloads are reads of the store, made on the main
// thread.
//
// Notification: a write of an observed property compares the new value with
// the stored one (records field by field) and notifies the observers only
// when they differ. The composer request has no equality, so every write of it
// notifies. Three properties run a hook after every write: sidebarSelection
// narrows selectedPostIds to the posts its schedule filter shows;
// selectedPostIds and selectedSwipeId show the inspector when they go from
// empty to set.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/model/model_types.h"
#include "app/model/post_list.h"
#include "app/model/self_updater.h"
#include "app/model/user_defaults.h"
#include "app/model/wake_watch.h"
#include "core/agents/agent_setup.h"
#include "core/contract/account.h"
#include "core/contract/approval_messages.h"
#include "core/contract/brand_context.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/feedback.h"
#include "core/contract/feedback_review.h"
#include "core/contract/media.h"
#include "core/contract/plan.h"
#include "core/contract/post.h"
#include "core/contract/preferences.h"
#include "core/contract/research.h"
#include "core/contract/system_status.h"
#include "core/contract/update_status.h"
#include "core/foundation/calendar.h"
#include "core/foundation/executors.h"
#include "core/foundation/json.h"
#include "core/runtime/app_runtime.h"

namespace larkwell {

class AppModel {
 public:
  // The user-defaults flags read at start-up.
  static constexpr std::string_view kAskedHeardFromKey = "LWAskedHeardFrom";
  static constexpr std::string_view kOnboardingDoneKey = "LWOnboardingDone";
  // Present in the environment (with any value): no first-run questions.
  static constexpr std::string_view kSeedDemoVariable = "LW_SEED_DEMO";
  static constexpr std::string_view kStartFailedPrefix = "The agent connection could not start: ";
  static constexpr int64_t kRunsShown = 20;
  static constexpr std::chrono::seconds kToastTime{3};
  static constexpr std::chrono::seconds kErrorToastTime{6};

  // The one short message shown over the main window.
  struct Toast {
    std::string id;  // fresh for every toast
    std::string message;
    bool isError = false;
    bool operator==(const Toast&) const = default;
  };

  // What the model is built from.
  struct Setup {
    // The process environment: the data folder, the engine's path, the
    // analytics environment, the home folder, LW_SEED_DEMO.
    std::map<std::string, std::string> environment;
    // The build's settings (BuildConfig::builtInfo()).
    Json buildInfo;
    std::shared_ptr<MainExecutor> main;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<const CalendarContext> calendar;
    // Watches for the computer waking; none watches nothing.
    WakeWatchFactory watchWake;
    // The build's update framework, if it has one.
    UpdateFrameworkFactory updateFramework;
    // The application's executable, beside which the agent bridge is
    // installed; none: this process's.
    std::optional<std::filesystem::path> applicationExecutable;
    // Where developer-app secrets are kept; none: the keyring.
    std::shared_ptr<SecretStore> secrets;
    DisplayMode display = DisplayMode::window;
    // The pause between two scheduler ticks once the runtime runs.
    std::chrono::milliseconds schedulerInterval = AppRuntime::kSchedulerInterval;
    // Where analytics batches go; none: a sink that sends nothing.
    std::shared_ptr<AnalyticsSink> analyticsSink;
    // Reads the posts on the worker pool after construction, so that the
    // windows can be built at once (postsLoading() until they are in);
    // otherwise the constructor reads them itself.
    bool postsInBackground = false;
    // Runs on the lifecycle queue once the runtime has stopped at shutdown,
    // before the main thread hears of it (the telemetry kit's last upload).
    std::function<void()> afterStop;
    // Why times are shown in UTC when the zone setting names no zone
    // (SystemTimeZone::localNotice()); empty: nothing to say.
    std::string timeZoneNotice;

    // The application's own setup: the process environment, the built-in
    // settings, QSettings, the local calendar and logind on the system bus.
    static Setup forApplication(std::shared_ptr<MainExecutor> main);
  };

  // The running event loop over the core's change events.
  class EventTask {
   public:
    // Ends the loop; events not handled yet are dropped.
    void cancel();
    bool cancelled() const;

   private:
    friend class AppModel;
    struct Shared;
    std::shared_ptr<Shared> shared_;
  };

  // Builds the data folder, the agent setup and the runtime, loads the lists
  // and sets the first-run flags. Never throws: a runtime that cannot be
  // built leaves runtime() null and startupError() set.
  explicit AppModel(Setup setup);
  // Ends the event loop, stops a runtime still running (waiting for it on the
  // lifecycle queue), then releases everything.
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  // ---- Notification ----

  using Observer = std::function<void(ModelProperty)>;

 private:
  struct ObserverTable;

 public:
  // One observer's registration. Destroying or resetting it ends the
  // registration at once, also in the middle of a notification: an owner
  // that holds its subscription as a member is never called once it is
  // being destroyed. It may outlive the model.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset();
    bool active() const;

   private:
    friend class AppModel;
    Subscription(std::weak_ptr<ObserverTable> table, uint64_t key)
        : table_(std::move(table)), key_(key) {}
    std::weak_ptr<ObserverTable> table_;
    uint64_t key_ = 0;
  };
  // Calls `observer` after every change of an observed property until the
  // subscription ends.
  [[nodiscard]] Subscription observe(Observer observer);

  // ---- Constants of the initialiser ----

  AppRuntime* runtime() const { return runtime_.get(); }
  const std::optional<std::string>& startupError() const { return startupError_; }
  // True when the start failed because another process holds the data folder.
  bool startupFolderInUse() const { return startupFolderInUse_; }
  const AgentSetup& agentSetup() const { return *agentSetup_; }
  const std::string& appVersion() const { return appVersion_; }
  // The calendar every view's date arithmetic uses.
  const std::shared_ptr<const CalendarContext>& calendar() const { return setup_.calendar; }

  // ---- Mirrored lists ----

  // Every post's summary, in the service's order: timed posts first by time,
  // then the untimed, most recently changed first.
  const PostList& posts() const { return posts_; }
  // Sets the posts from elsewhere than the store: the next read of the store
  // reads every post again. post() finds these whole until then.
  void setPosts(std::vector<Post> v);
  // True from a construction that reads the posts in the background until
  // the first read is in; views show their loading state meanwhile. Its
  // change is announced as one of posts.
  bool postsLoading() const { return postsLoading_; }
  // No read of the posts is under way or due. Tests wait for it after a
  // change whose events they await.
  bool postsSettled() const {
    return !postsRead_.running && !postsRead_.scheduled && !postsRead_.queued;
  }
  // What the latest announcement of the posts changed: each post that
  // joined, left or changed, or the whole list.
  const PostsChange& postsChange() const { return postsChange_; }
  const std::vector<Account>& accounts() const { return accounts_; }
  void setAccounts(std::vector<Account> v) {
    assign(accounts_, std::move(v), ModelProperty::accounts);
  }
  const std::vector<MediaItem>& media() const { return media_; }
  void setMedia(std::vector<MediaItem> v) { assign(media_, std::move(v), ModelProperty::media); }
  const std::vector<TrackedAccount>& trackedAccounts() const { return trackedAccounts_; }
  void setTrackedAccounts(std::vector<TrackedAccount> v) {
    assign(trackedAccounts_, std::move(v), ModelProperty::trackedAccounts);
  }
  const std::vector<SwipeItem>& swipes() const { return swipes_; }
  void setSwipes(std::vector<SwipeItem> v) { assign(swipes_, std::move(v), ModelProperty::swipes); }
  const std::vector<Hook>& hooks() const { return hooks_; }
  void setHooks(std::vector<Hook> v) { assign(hooks_, std::move(v), ModelProperty::hooks); }
  const std::optional<MarketingPlan>& plan() const { return plan_; }
  void setPlan(std::optional<MarketingPlan> v) { assign(plan_, std::move(v), ModelProperty::plan); }
  const std::vector<Brief>& briefs() const { return briefs_; }
  void setBriefs(std::vector<Brief> v) { assign(briefs_, std::move(v), ModelProperty::briefs); }
  const std::vector<Idea>& ideas() const { return ideas_; }
  void setIdeas(std::vector<Idea> v) { assign(ideas_, std::move(v), ModelProperty::ideas); }
  // The 20 most recently started research runs, newest first.
  const std::vector<Run>& runs() const { return runs_; }
  void setRuns(std::vector<Run> v) { assign(runs_, std::move(v), ModelProperty::runs); }
  const std::optional<BrandContext>& context() const { return context_; }
  void setContext(std::optional<BrandContext> v) {
    assign(context_, std::move(v), ModelProperty::context);
  }
  const EngineHealth& engineHealth() const { return engineHealth_; }
  void setEngineHealth(EngineHealth v) {
    assign(engineHealth_, std::move(v), ModelProperty::engineHealth);
  }
  const std::vector<AgentIntegration>& agentStatus() const { return agentStatus_; }
  void setAgentStatus(std::vector<AgentIntegration> v) {
    assign(agentStatus_, std::move(v), ModelProperty::agentStatus);
  }
  const FeedbackQueueState& feedbackQueue() const { return feedbackQueue_; }
  void setFeedbackQueue(FeedbackQueueState v) {
    assign(feedbackQueue_, std::move(v), ModelProperty::feedbackQueue);
  }
  const std::optional<AppPreferences>& preferences() const { return preferences_; }
  void setPreferences(std::optional<AppPreferences> v) {
    assign(preferences_, std::move(v), ModelProperty::preferences);
  }
  const std::optional<UpdateStatus>& updateStatus() const { return updateStatus_; }
  void setUpdateStatus(std::optional<UpdateStatus> v) {
    assign(updateStatus_, std::move(v), ModelProperty::updateStatus);
  }

  // ---- Feedback window requests ----

  const std::optional<FeedbackDraft>& feedbackRequest() const { return feedbackRequest_; }
  void setFeedbackRequest(std::optional<FeedbackDraft> v) {
    assign(feedbackRequest_, std::move(v), ModelProperty::feedbackRequest);
  }
  // Raised by one for every request to open the feedback window.
  int64_t feedbackRequestCount() const { return feedbackRequestCount_; }

  // ---- Sheets, selection and calendar ----

  bool askHeardFrom() const { return askHeardFrom_; }
  void setAskHeardFrom(bool v) { assign(askHeardFrom_, v, ModelProperty::askHeardFrom); }
  bool showOnboarding() const { return showOnboarding_; }
  void setShowOnboarding(bool v) { assign(showOnboarding_, v, ModelProperty::showOnboarding); }
  const std::optional<Network>& addAccountNetwork() const { return addAccountNetwork_; }
  void setAddAccountNetwork(std::optional<Network> v) {
    assign(addAccountNetwork_, v, ModelProperty::addAccountNetwork);
  }
  const SidebarItem& sidebarSelection() const { return sidebarSelection_; }
  void setSidebarSelection(SidebarItem item);
  CalendarMode calendarMode() const { return calendarMode_; }
  void setCalendarMode(CalendarMode v) { assign(calendarMode_, v, ModelProperty::calendarMode); }
  Timestamp anchorDate() const { return anchorDate_; }
  void setAnchorDate(Timestamp v) { assign(anchorDate_, v, ModelProperty::anchorDate); }
  const std::optional<std::string>& networkDeleteRequest() const { return networkDeleteRequest_; }
  void setNetworkDeleteRequest(std::optional<std::string> v) {
    assign(networkDeleteRequest_, std::move(v), ModelProperty::networkDeleteRequest);
  }
  const std::set<std::string>& selectedPostIds() const { return selectedPostIds_; }
  void setSelectedPostIds(std::set<std::string> ids);
  const std::optional<std::string>& selectedSwipeId() const { return selectedSwipeId_; }
  void setSelectedSwipeId(std::optional<std::string> id);
  const std::optional<std::string>& selectedBriefId() const { return selectedBriefId_; }
  void setSelectedBriefId(std::optional<std::string> v) {
    assign(selectedBriefId_, std::move(v), ModelProperty::selectedBriefId);
  }
  const std::optional<std::string>& selectedIdeaId() const { return selectedIdeaId_; }
  void setSelectedIdeaId(std::optional<std::string> v) {
    assign(selectedIdeaId_, std::move(v), ModelProperty::selectedIdeaId);
  }
  const std::optional<ComposerRequest>& composer() const { return composer_; }
  void setComposer(std::optional<ComposerRequest> request);
  bool showInspector() const { return showInspector_; }
  void setShowInspector(bool v) { assign(showInspector_, v, ModelProperty::showInspector); }
  const std::set<std::string>& pendingIds() const { return pendingIds_; }
  const std::optional<Toast>& toast() const { return toast_; }
  void setToast(std::optional<Toast> v) { assign(toast_, std::move(v), ModelProperty::toast); }
  // The event loop, set once by start(); null before.
  const std::shared_ptr<EventTask>& eventTask() const { return eventTask_; }

  // ---- Derived values ----

  // The posts the filter shows, in the order of posts(): scheduled includes
  // publishing; a rejected post shows only under all.
  PostRefs posts(PostFilter filter) const;
  // The posts the filter shows that are scheduled at or after `from` and
  // before `to`, in the order of posts(). Found by the list's keys: the cost
  // of what the span holds, not of the library.
  PostRefs posts(PostFilter filter, Timestamp from, Timestamp to) const;
  // How many posts the filter shows (only the timed ones when `timedOnly`),
  // kept as posts change rather than counted.
  int64_t postCount(PostFilter filter, bool timedOnly = false) const;
  // The selected posts in the order of posts(); ids without a post are skipped.
  PostRefs selectedPosts() const;
  int64_t needsApprovalCount() const;
  int64_t failedCount() const;
  int64_t proposedIdeasCount() const;
  int64_t unreadBriefsCount() const;
  // The most recently started running run.
  std::optional<Run> activeRun() const;
  std::optional<Account> account(const std::string& id) const;
  // The summary of the held post with `id`; null when none is held.
  const PostSummary* summary(const std::string& id) const;
  // The held post's place in the list's order (its list key); null when none
  // is held.
  const PostListKey* listKey(const std::string& id) const;
  // The list key of the held summary at this address (one of posts()'s);
  // null when it is not held. While the posts' change is announced, a
  // summary the change says left is still there with its key: a view that
  // mirrors the list can find its place before letting it go.
  const PostListKey* listKeyOf(const PostSummary& post) const;
  // The held post with `id` whole, as the store has it (or as setPosts()
  // gave it); none when no such post is held or the read fails.
  std::optional<Post> post(const std::string& id) const;
  std::optional<SwipeItem> swipe(const std::string& id) const;
  std::optional<Hook> hook(const std::string& id) const;

  // ---- Start-up, events and reloads ----

  // Starts the event loop, the runtime (on the lifecycle queue; a failure
  // shows the error toast and the loop keeps running; then the engine health,
  // the accounts, the launch event and the update status), the wake watch
  // (each wake runs one scheduler tick), and detects the agents. Without a
  // runtime, or when already started, does nothing.
  void start();
  // Ends the event loop and stops the runtime on the lifecycle queue, after a
  // start still under way; `stopped` runs on the main thread once it has.
  void shutdown(std::function<void()> stopped);
  // Reloads what the event's kind concerns. Changes of posts and approvals
  // read the posts the event names (and any other the store changed since the
  // last read) on the worker pool, and apply them in the list's order; events
  // that come while a read runs gather into the next one. An event that names
  // no post reads every post.
  void handle(const CoreEvent& event);
  void reloadAll();
  // Brings the posts up to the store at once, on this thread: the posts
  // changed since the last read, and those named in `ids` (whose local,
  // optimistic state it replaces); every post when the store cannot tell what
  // changed. While the first read is under way, leaves it to that read.
  // Reloads the media library; drops selected ids whose post is gone.
  void reloadPosts(const std::vector<std::string>& ids = {});
  // Tracked accounts, swipes, hooks, briefs, ideas, plan and brand context.
  void reloadResearch();

  // ---- Actions ----

  // The work of an action: a call of the service, which may throw.
  using Work = std::function<void(CoreService&)>;
  using LocalChange = std::function<void()>;

  // Marks `ids` pending, applies `optimistic`, runs `work` on the worker pool;
  // then on the main thread unmarks, reloads posts and research, and toasts
  // the error (or the success text).
  void perform(std::vector<std::string> ids, std::optional<std::string> success,
               LocalChange optimistic, Work work);
  // The same for work that waits on the engine; afterwards toasts first, then
  // unmarks and reloads accounts, posts and research.
  void performAsync(std::vector<std::string> ids, std::optional<std::string> success, Work work);

  // Approves the drafts and proposals among `ids`. `shift` lets the core move
  // a post whose time a limit blocks; `moveTo` first moves the posts to that
  // time, in the same action: when the move is refused, nothing is approved.
  void approve(const std::vector<std::string>& ids, bool shift, bool allowRisk,
               std::optional<Timestamp> moveTo = std::nullopt);
  void reject(const std::vector<std::string>& ids);
  void reschedule(const std::string& id, Timestamp to);
  void deletePosts(const std::vector<std::string>& ids);
  void retry(const std::string& id);
  void deleteFromNetwork(const std::string& postId);
  void cancelInNetworkScheduler(const std::string& postId,
                                const std::vector<std::string>& targetIds);
  void refreshTracked(const std::string& trackedAccountId);
  // Approves a post just saved, as the user: the engine's checks of its
  // targets on the worker pool, then the approval, holding the targets they
  // found problems with. It belongs to the model, so it completes after the
  // window that started it has closed. On the main thread `outcome` gets the
  // approved posts, or the error's message when the approval was refused;
  // then posts and research reload and `finished` runs.
  using ApprovalOutcome =
      std::function<void(const ApprovalsApproveResult* approved, const std::string* error)>;
  void approveSaved(const ApprovalsApproveParams& params, ApprovalOutcome outcome,
                    std::function<void()> finished);

  // Whether a TikTok target of the post must pass the review sheet first: one
  // that publishes (not to drafts) through an account's enabled developer app.
  bool needsTikTokSheet(const Post& post) const;
  // The official-interface facts of the network's adapter in the engine.
  std::optional<AdapterApiInfo> apiInfo(Network network) const;
  // Moves anchorDate by `delta` weeks, days or months (month and list modes).
  void step(int64_t delta);

  // ---- Updates and feedback ----

  // Asks the core for the update status (after a check when `check`); stores
  // it, then runs `done` on the main thread.
  void refreshUpdates(bool check, std::function<void()> done = {});
  // Asks the core to install what is ready; stores the status and toasts its message.
  void installUpdates();
  void requestFeedbackWindow(std::optional<FeedbackDraft> draft);
  // Opens the feedback window on a bug report about the target (or account).
  void reportProblem(const std::optional<Post>& post, const std::optional<PostTarget>& target,
                     const std::optional<Account>& account);
  // The report's text; home is the user's home folder, scrubbed from it.
  static std::string problemReportText(const std::optional<PostTarget>& target,
                                       const std::optional<Account>& account,
                                       const std::optional<std::string>& home);

  // ---- Toasts and composer ----

  // Shows the toast for 3 seconds (6 for an error) unless a newer one replaces it.
  void showToast(std::string message, bool isError);
  // Shown while a read or write of the library waits for another program that
  // holds its lock; the read or write then ends done, or refused in words.
  static constexpr std::string_view kWaitingForLibrary =
      "Waiting for another program that is using the library…";
  // Runs a task on the main thread while the model lives: for an action's
  // work that hands a view a result part-way through. Made on the main
  // thread; the function it returns may be called from any thread.
  std::function<void(Task)> mainPoster() const {
    return [main = setup_.main, alive = std::weak_ptr<AppModel*>(alive_)](Task task) {
      main->post([alive, task = std::move(task)] {
        if (alive.lock()) task();
      });
    };
  }
  // Runs `work` on the model's workers (joined before the runtime goes), then
  // `done` on the main thread while the model lives, with the error's text if
  // it threw. For a view's read that marks nothing pending and shows no
  // toast. Without a runtime, does nothing.
  void background(Work work, std::function<void(std::optional<std::string>)> done) {
    if (!runtime_) return;
    CoreService* const service = runtime_->service().get();
    runWork([service, work = std::move(work)] { work(*service); }, std::move(done));
  }
  void newPost(std::optional<Timestamp> at);

 private:
  template <class T>
  void assign(T& field, T value, ModelProperty property) {
    const bool changed = !(field == value);
    field = std::move(value);
    if (changed) notify(property);
  }
  void notify(ModelProperty property);

  // The posts of each status, and of those the ones with a time.
  struct Tally {
    int64_t all = 0;
    int64_t timed = 0;
  };
  using Tallies = std::array<Tally, size_t(PostStatus::rejected) + 1>;
  static void tallyInto(Tallies& tallies, const PostSummary& p, int64_t sign);
  // A whole list, with its index by id and its tallies (made here when none
  // are given).
  void assignPosts(PostList v, std::optional<PostIdIndex> index = std::nullopt,
                   std::optional<Tallies> tallies = std::nullopt);
  // Asks for a read of the posts on the worker pool: of `ids` and whatever
  // else changed, or of every post when `full`.
  void requestPostsRead(const std::vector<std::string>& ids, bool full);
  void startPostsRead();
  // A read of the store reduced to the summaries the model holds.
  struct SummaryRead {
    uint64_t version = 0;
    PostList::Entries posts;
    std::vector<std::string> removed;
    // For a whole read: the posts by id and their tallies, made where the
    // read was.
    std::optional<PostIdIndex> index;
    std::optional<Tallies> tallies;
  };
  // Reduces a read to summaries.
  static SummaryRead summarize(PostsRead read);
  // Every post's summary, in the list's order.
  static SummaryRead readAllSummaries(CoreService& service);
  // A whole list, unless older than the one held.
  void applyFullRead(SummaryRead read);
  // Changed posts replace, join or leave the list in its order; the read
  // covers every change up to its version. `fresh`: read just now on this
  // thread, so never older than the list held.
  void applyChangedRead(SummaryRead read, bool fresh);
  // The place in posts_ of the post with `id`.
  std::optional<size_t> placeOf(const std::string& id) const;
  void finishPostsLoading();
  // Announces a change of the posts: a new generation, then the observers.
  void announcePosts(bool whole, std::vector<HeldPostChange> changes = {});
  // Counts `p` in (sign 1) or out (sign -1) of the held posts' tallies.
  void tally(const PostSummary& p, int64_t sign);
  void pruneSelection();
  void setPendingIds(std::set<std::string> ids) {
    assign(pendingIds_, std::move(ids), ModelProperty::pendingIds);
  }
  void markPending(const std::vector<std::string>& ids);
  void unmarkPending(const std::vector<std::string>& ids);
  // Applies `change` to each local post whose id is among `ids`.
  void mutateLocal(const std::vector<std::string>& ids,
                   const std::function<void(PostSummary&)>& change);
  void reloadAccounts();
  void reloadRuns();
  void reloadFeedback();
  // Runs `result` on the main thread while the model lives.
  void onMain(Task task);
  // Runs `work` on the worker pool, then `done` with its error (if any) on
  // the main thread while the model lives.
  void runWork(std::function<void()> work, std::function<void(std::optional<std::string>)> done);

  Setup setup_;
  std::string appVersion_;
  std::optional<AgentSetup> agentSetup_;
  std::optional<std::string> startupError_;
  bool startupFolderInUse_ = false;
  // Declared before the queues so that they are gone before it is.
  std::unique_ptr<AppRuntime> runtime_;
  std::shared_ptr<SelfUpdater> selfUpdater_;

  PostList posts_;
  // The posts setPosts() gave, whole; empty once the store's are read.
  std::vector<Post> postsGiven_;
  // The posts by id (pointers to the held entries). With postsKeyed_, a
  // post's place is found by a binary search of the list keys, whose order
  // does not shift with the places of the posts around it.
  PostIdIndex postById_;
  // The posts came from the store, with their list keys, in their order.
  bool postsKeyed_ = false;
  // Held posts whose time a local change moved: the list's keys still say
  // where they were (the next read puts them right).
  std::vector<const ListedSummary*> displaced_;
  // The posts a change of some posts let go, kept while it is announced.
  PostList::Entries retired_;
  PostsChange postsChange_;
  // The held posts by state: every one, and the timed ones.
  Tallies tallies_{};
  // The posts table's change number of the newest read applied; none: the
  // next read reads every post.
  std::optional<uint64_t> postsVersion_;
  bool postsLoading_ = false;
  // The background read of posts: one at a time; what is asked for while it
  // runs is gathered for the next.
  struct PostsReadState {
    bool running = false;
    bool scheduled = false;  // a start is posted to the main thread
    bool queued = false;     // something is asked for beyond the running read
    bool full = false;
    std::set<std::string> ids;
  };
  PostsReadState postsRead_;
  std::vector<Account> accounts_;
  std::vector<MediaItem> media_;
  std::vector<TrackedAccount> trackedAccounts_;
  std::vector<SwipeItem> swipes_;
  std::vector<Hook> hooks_;
  std::optional<MarketingPlan> plan_;
  std::vector<Brief> briefs_;
  std::vector<Idea> ideas_;
  std::vector<Run> runs_;
  std::optional<BrandContext> context_;
  EngineHealth engineHealth_;
  std::vector<AgentIntegration> agentStatus_;
  FeedbackQueueState feedbackQueue_;
  std::optional<AppPreferences> preferences_;
  std::optional<UpdateStatus> updateStatus_;
  std::optional<FeedbackDraft> feedbackRequest_;
  int64_t feedbackRequestCount_ = 0;
  bool askHeardFrom_ = false;
  bool showOnboarding_ = false;
  std::optional<Network> addAccountNetwork_;
  SidebarItem sidebarSelection_ = SidebarItem::schedule(PostFilter::all);
  CalendarMode calendarMode_ = CalendarMode::month;
  Timestamp anchorDate_;
  std::optional<std::string> networkDeleteRequest_;
  std::set<std::string> selectedPostIds_;
  std::optional<std::string> selectedSwipeId_;
  std::optional<std::string> selectedBriefId_;
  std::optional<std::string> selectedIdeaId_;
  std::optional<ComposerRequest> composer_;
  bool showInspector_ = false;
  std::set<std::string> pendingIds_;
  std::optional<Toast> toast_;
  void libraryWaitChanged(bool waiting);
  std::string libraryWaitToast_;  // the id of the waiting toast while it shows
  std::shared_ptr<EventTask> eventTask_;

  struct ObserverTable {
    // Shared so that an observer that ends its own subscription while it
    // runs is not destroyed under itself.
    std::map<uint64_t, std::shared_ptr<const Observer>> entries;
    uint64_t next = 1;
  };
  std::shared_ptr<ObserverTable> observers_ = std::make_shared<ObserverTable>();
  std::unique_ptr<WakeWatch> wakeWatch_;
  bool runtimeStarted_ = false;
  // Tasks on the main thread hold it weakly and do nothing once it is gone.
  std::shared_ptr<AppModel*> alive_;
  // The runtime's start and stop, one after the other, never on the main thread.
  std::unique_ptr<SerialQueue> lifecycle_;
  // Every action's core work and the event stream's reader.
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace larkwell
