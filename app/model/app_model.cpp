/*
 * Builds the runtime and connects it to the main thread, takes both down again, and answers
 * lookups and counts over the lists the model holds. Worker and runtime threads do not touch model
 * state here: they post a task to the main executor, and the task first checks through a weak
 * pointer to alive_ that the model still exists. State written through assign() reaches observers
 * by notify(), which tolerates observers coming and going while it runs. Post queries depend on
 * postsKeyed_: with list keys they use binary searches, without them they scan. The destructor
 * relies on a strict order, with alive_ first, then the runtime's stop, then the queues.
 */
#include "app/model/app_model.h"

#include <algorithm>
#include <future>
#include <utility>

#include "app/model/build_config.h"
#include "app/model/sleep_watcher.h"
#include "core/agents/socket_server.h"
#include "core/contract/fixture_network.h"
#include "core/foundation/ids.h"
#include "core/foundation/system_time_zone.h"
#include "core/store/storage_error.h"

namespace larkwell {

namespace fs = std::filesystem;

AppModel::AppModel(Setup setup)
    : setup_(std::move(setup)),
      alive_(std::make_shared<AppModel*>(this)),
      lifecycle_(std::make_unique<SerialQueue>()),
      workers_(std::make_unique<WorkerPool>()) {
  // The main executor has no fallback, because onMain, runWork and showToast dereference it
  // without a check. The defaults and the calendar get a replacement when they are missing.
  if (!setup_.main) throw std::invalid_argument("The model needs a main executor.");
  if (!setup_.defaults) setup_.defaults = std::make_shared<MemoryUserDefaults>();
  if (!setup_.calendar) setup_.calendar = CalendarContext::current();
  anchorDate_ = SystemClock().now();
  appVersion_ = BuildConfig::appVersion(setup_.buildInfo);
  const std::map<std::string, std::string>& environment = setup_.environment;

  const AppPaths paths = AppPaths::resolve(environment);
  const fs::path executable = setup_.applicationExecutable.value_or(
      AgentSetup::currentExecutable().value_or(fs::path("larkwell")));
  // Set outside the try block, so agentSetup() has a value to return even when the runtime could
  // not be built.
  agentSetup_.emplace(AgentSetup::forApplication(executable, AgentSetup::homeFolder(environment)));

  try {
    StorageErrors::prepareDataFolder(paths);
    AppRuntime::Options options;
    options.paths = paths;
    options.appVersion = appVersion_;
    options.allowFixture = kApplicationAllowsFixture;
    options.engineExecutable = EngineSupervisor::Configuration::defaultExecutable(environment);
    options.growth = BuildConfig::growthSetup(setup_.buildInfo, environment, appVersion_,
                                              setup_.main, setup_.updateFramework);
    options.display = setup_.display;
    options.clock = std::make_shared<SystemClock>();
    options.secrets = setup_.secrets;
    // The application's own QApplication draws the previews.
    options.previewHost = false;
    options.analyticsSink = setup_.analyticsSink;
    // Must come before the next line, which moves options away. The pointer is null when the
    // updater is of another type, and the busy probe below is then not set.
    selfUpdater_ = std::dynamic_pointer_cast<SelfUpdater>(options.growth.appUpdater);
    runtime_ = std::make_unique<AppRuntime>(std::move(options));
  } catch (const AlreadyRunning& e) {
    runtime_.reset();
    // The updater was taken from the options before the runtime's constructor ran, so it can be
    // set although the runtime failed. Clearing it keeps the two either both usable or both
    // absent.
    selfUpdater_.reset();
    startupError_ = e.what();
    startupFolderInUse_ = true;
  } catch (const std::exception& e) {
    runtime_.reset();
    selfUpdater_.reset();
    // Said as what stopped the start and how to start again.
    startupError_ = StorageErrors::atLaunch(e.what());
  }

  if (runtime_) {
    CoreService& service = *runtime_->service();
    // The listener only posts. The raw this is dereferenced inside the posted task, which
    // mainPoster() drops once alive_ is gone, so a wait reported late cannot reach a destroyed
    // model.
    runtime_->database().setLockWaitListener([post = mainPoster(), this](bool waiting) {
      post([this, waiting] { libraryWaitChanged(waiting); });
    });
    if (selfUpdater_) {
      // The same probe the runtime gives the service: a relaunch waits for
      // publishing work under way.
      selfUpdater_->setBusyProbe(
          [scheduler = std::weak_ptr<Scheduler>(runtime_->scheduler()),
           supervisor = std::weak_ptr<EngineSupervisor>(runtime_->supervisor())] {
            // Weak pointers keep the probe from prolonging the life of the scheduler or the
            // supervisor. One that is already gone counts as not busy.
            const auto s = scheduler.lock();
            const auto e = supervisor.lock();
            return (s && s->isRunningOperations()) || (e && e->isBusy());
          });
    }
    // Captures a copy of the agent setup rather than the model, so the provider does not depend on
    // the model's lifetime.
    service.setAgentStatusProvider([agents = *agentSetup_] { return agents.detect(); });
    service.setFeedbackWindowRequest(
        [main = setup_.main, alive = std::weak_ptr<AppModel*>(alive_)](const FeedbackDraft& draft) {
          main->post([alive, draft] {
            if (const auto model = alive.lock()) (*model)->requestFeedbackWindow(draft);
          });
        });
  }

  reloadAll();
  if (runtime_) reloadFeedback();
  const bool seedingDemo = environment.contains(std::string(kSeedDemoVariable));
  // At most one of the two first-run flags is set. With neither default stored, the question shows
  // and onboarding stays off; with only the asked flag stored, onboarding shows. If the demo
  // variable is present, even with an empty value, both stay off.
  setAskHeardFrom(!setup_.defaults->flag(std::string(kAskedHeardFromKey)) && !seedingDemo);
  setShowOnboarding(!askHeardFrom_ && !setup_.defaults->flag(std::string(kOnboardingDoneKey)) &&
                    !seedingDemo);
}

AppModel::~AppModel() {
  // Goes first: tasks already posted to the main thread lock this pointer before they act, and
  // from here on they find nothing and return.
  alive_.reset();
  if (eventTask_) eventTask_->cancel();
  wakeWatch_.reset();
  if (runtime_ && runtimeStarted_) {
    // After a start still under way; stop never runs on the main thread's
    // behalf anywhere but the lifecycle queue.
    std::promise<void> stopped;
    // Posted rather than called directly, so that it queues behind a start still under way.
    // Capturing the local promise by reference works because the wait below keeps this frame in
    // place until the value is set.
    lifecycle_->post([this, &stopped] {
      runtime_->stop();
      stopped.set_value();
    });
    stopped.get_future().wait();
  }
  // The queues go before the runtime (declaration order): no task is left
  // that could reach it.
  workers_.reset();
  lifecycle_.reset();
}

// Fills in what the process itself can supply. The update framework, secrets, analytics sink and
// afterStop stay unset, so a caller that has them must add them before building the model.
AppModel::Setup AppModel::Setup::forApplication(std::shared_ptr<MainExecutor> main) {
  Setup setup;
  setup.environment = AppPaths::processEnvironment();
  setup.buildInfo = BuildConfig::builtInfo();
  setup.main = std::move(main);
  setup.defaults = std::make_shared<SettingsUserDefaults>();
  setup.calendar = CalendarContext::current();
  setup.watchWake = &SleepWatcher::onSystemBus;
  // The main window shows before the library is read.
  setup.postsInBackground = true;
  setup.timeZoneNotice = SystemTimeZone::localNotice();
  return setup;
}

// ---- Notification ----

AppModel::Subscription::Subscription(Subscription&& other) noexcept
    : table_(std::move(other.table_)), key_(std::exchange(other.key_, 0)) {}

// Ends the registration held so far before taking over the other one. Without the self check,
// reset() would erase the very entry being assigned. The source is left with key 0, which matches
// no entry because keys start at 1.
AppModel::Subscription& AppModel::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    table_ = std::move(other.table_);
    key_ = std::exchange(other.key_, 0);
  }
  return *this;
}

// May be called repeatedly, and after the model is gone: an expired table cannot be locked, and
// erasing an absent key does nothing.
void AppModel::Subscription::reset() {
  if (auto table = table_.lock()) table->entries.erase(key_);
  table_.reset();
  key_ = 0;
}

bool AppModel::Subscription::active() const {
  const auto table = table_.lock();
  return table && table->entries.contains(key_);
}

// Keys only grow and are not reused, so the map's order is the order of registration, and notify()
// can tell newcomers by their key. Dropping the returned subscription ends the registration at
// once.
AppModel::Subscription AppModel::observe(Observer observer) {
  const uint64_t key = observers_->next++;
  observers_->entries.emplace(key, std::make_shared<const Observer>(std::move(observer)));
  return Subscription(observers_, key);
}

void AppModel::notify(ModelProperty property) {
  // The table is looked up afresh before each call: an observer may end any
  // subscription, its own included, or destroy the owners of others, and a
  // removed observer is never called after its removal. Observers added
  // during the notification hear from the next one.
  const auto table = observers_;
  // With keys 1, 2 and 3 registered, limit is 4. If observer 1 removes 2 and adds another, the
  // newcomer gets key 4 and the loop goes from 1 to 3 and stops. The local shared pointer to the
  // table keeps it in place throughout.
  const uint64_t limit = table->next;
  auto it = table->entries.begin();
  while (it != table->entries.end() && it->first < limit) {
    const uint64_t key = it->first;
    const std::shared_ptr<const Observer> observer = it->second;
    (*observer)(property);
    // Searches by key instead of incrementing, because the call may have erased the entry the
    // iterator stood on.
    it = table->entries.upper_bound(key);
  }
}

// The model's existence is checked when the task runs, not when it is posted, so a task may
// capture this even if the model is destroyed in between.
void AppModel::onMain(Task task) {
  setup_.main->post([alive = std::weak_ptr<AppModel*>(alive_), task = std::move(task)] {
    if (alive.lock()) task();
  });
}

// Turns whatever the work throws into text, so that no exception escapes into the worker pool;
// done gets nullopt on success. The worker's closure holds the executor itself and a weak pointer,
// never the model. If the model goes while work runs, the work still finishes but done is dropped.
void AppModel::runWork(std::function<void()> work,
                       std::function<void(std::optional<std::string>)> done) {
  workers_->post([alive = std::weak_ptr<AppModel*>(alive_), main = setup_.main,
                  work = std::move(work), done = std::move(done)] {
    std::optional<std::string> error;
    try {
      work();
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "An unknown error occurred.";
    }
    main->post([alive, done, error] {
      if (alive.lock()) done(error);
    });
  });
}

// ---- Properties with hooks ----

void AppModel::setSidebarSelection(SidebarItem item) {
  // Observers hear of the new sidebar item before the selection is narrowed, so during this call
  // selectedPostIds() can still hold posts the new filter hides. A second notification follows if
  // the narrowing changes anything.
  assign(sidebarSelection_, std::move(item), ModelProperty::sidebarSelection);
  // Posts the filter hides leave the selection, also when the item is unchanged.
  if (const PostFilter* filter = sidebarSelection_.scheduleFilter()) {
    std::set<std::string> kept;
    for (const PostSummary& p : posts(*filter))
      if (selectedPostIds_.contains(p.id)) kept.insert(p.id);
    // The kept ids are a subset of the current selection, so this cannot go from empty to set and
    // open the inspector.
    setSelectedPostIds(std::move(kept));
  }
}

void AppModel::setSelectedPostIds(std::set<std::string> ids) {
  // Read before the assignment overwrites it. Going from no selection to {a} opens the inspector,
  // while going from {a} to {b} leaves it as the user has it.
  const bool wasEmpty = selectedPostIds_.empty();
  assign(selectedPostIds_, std::move(ids), ModelProperty::selectedPostIds);
  if (wasEmpty && !selectedPostIds_.empty()) setShowInspector(true);
}

void AppModel::setSelectedSwipeId(std::optional<std::string> id) {
  const bool wasEmpty = !selectedSwipeId_;
  assign(selectedSwipeId_, std::move(id), ModelProperty::selectedSwipeId);
  if (wasEmpty && selectedSwipeId_) setShowInspector(true);
}

void AppModel::setComposer(std::optional<ComposerRequest> request) {
  composer_ = std::move(request);
  notify(ModelProperty::composer);
}

void AppModel::markPending(const std::vector<std::string>& ids) {
  // Works on a copy and stores it once, so marking several ids gives one notification, and marking
  // ids that are already pending gives none.
  std::set<std::string> pending = pendingIds_;
  pending.insert(ids.begin(), ids.end());
  setPendingIds(std::move(pending));
}

void AppModel::unmarkPending(const std::vector<std::string>& ids) {
  std::set<std::string> pending = pendingIds_;
  for (const std::string& id : ids) pending.erase(id);
  setPendingIds(std::move(pending));
}

// ---- Derived values ----

PostRefs AppModel::posts(PostFilter filter) const {
  PostRefs out;
  for (const PostSummary& p : posts_)
    if (filterShows(filter, p.status)) out.push_back(p);
  return out;
}

PostRefs AppModel::posts(PostFilter filter, Timestamp from, Timestamp to) const {
  // The span is half open: a post exactly at `to` belongs to the next span, so adjacent days or
  // weeks do not both show it.
  const auto within = [&](const PostSummary& p) {
    return p.scheduledAt && *p.scheduledAt >= from && *p.scheduledAt < to &&
           filterShows(filter, p.status);
  };
  PostRefs out;
  if (!postsKeyed_) {
    for (const PostSummary& p : posts_)
      if (within(p)) out.push_back(p);
    return out;
  }
  // Timed posts lead the list in the order of their keys' times (seconds, as
  // the store's column holds them); a second either side covers rounding,
  // and each post's own time decides.
  const auto before = [](double seconds) {
    return [seconds](const PostList::Entry& e) {
      return !e.key.untimed && e.key.scheduledAt < seconds;
    };
  };
  // For a span from 10000 ms to 20000 ms the bounds become 9 and 21 seconds. A post at 20000 ms is
  // then a candidate by its key, but within() turns it down.
  const double fromSeconds = double(from.ms) / 1000.0 - 1;
  const double toSeconds = double(to.ms) / 1000.0 + 1;
  // The binary search needs the predicate to hold for a leading stretch of the list and then fail
  // for the rest. Untimed entries answer false, which fits because they stand after the timed
  // ones.
  const size_t first = posts_.partitionPoint(before(fromSeconds));
  // The max matters when `to` lies well before `from`: last would fall below first, and the loop,
  // which stops only on reaching end, would run past it.
  const size_t last = std::max(first, posts_.partitionPoint(before(toSeconds)));
  // Pairs of list index and post. The index allows sorting back into list order once displaced
  // posts are added.
  std::vector<std::pair<size_t, const PostSummary*>> found;
  const PostEntryIterator end = posts_.entriesBegin() + static_cast<std::ptrdiff_t>(last);
  for (auto it = posts_.entriesBegin() + static_cast<std::ptrdiff_t>(first); it != end; ++it)
    if (within((*it)->post)) found.emplace_back(it.index(), &(*it)->post);
  if (!displaced_.empty()) {
    // Posts a local change moved stand where their keys say, wherever their
    // time now lies.
    const size_t held = found.size();
    // A post moved locally from the 3rd to the 10th still has the key of the 3rd. Asking for the
    // 10th misses it by key and finds it here; asking for the 3rd meets it by key, but within()
    // rejects its new time.
    for (const ListedSummary* moved : displaced_)
      if (within(moved->post))
        if (const auto at = placeOf(moved->post.id)) found.emplace_back(*at, &moved->post);
    if (found.size() > held) {
      // A displaced post whose old key and new time both fall in the span has been found twice,
      // with the same index and pointer. Sorting makes the two pairs neighbours, so unique can
      // drop one.
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
    }
  }
  out.reserve(found.size());
  for (const auto& [at, p] : found) out.push_back(*p);
  return out;
}

int64_t AppModel::postCount(PostFilter filter, bool timedOnly) const {
  int64_t n = 0;
  // The array index is the status's numeric value, so the cost is the number of statuses, however
  // many posts are held.
  for (size_t s = 0; s < tallies_.size(); ++s)
    if (filterShows(filter, static_cast<PostStatus>(s)))
      n += timedOnly ? tallies_[s].timed : tallies_[s].all;
  return n;
}

void AppModel::tally(const PostSummary& p, int64_t sign) {
  tallyInto(tallies_, p, sign);
}

// A post must be counted out in the same state in which it was counted in. If it lost its time in
// between, `timed` would stay one too high, so count it out before changing it and in again
// afterwards.
void AppModel::tallyInto(Tallies& tallies, const PostSummary& p, int64_t sign) {
  const size_t s = static_cast<size_t>(p.status);
  // The array ends at PostStatus::rejected. A status numbered beyond that is left out of the
  // counts instead of being written past the end.
  if (s >= tallies.size()) return;
  tallies[s].all += sign;
  if (p.scheduledAt) tallies[s].timed += sign;
}

PostRefs AppModel::selectedPosts() const {
  // By id, then in the list's order: the selection's size, not the library's.
  std::vector<std::pair<size_t, const PostSummary*>> found;
  for (const std::string& id : selectedPostIds_)
    if (const auto at = placeOf(id)) found.emplace_back(*at, &posts_[*at]);
  // Ids in the set come in string order; sorting by index restores the list's order.
  std::sort(found.begin(), found.end());
  PostRefs out;
  out.reserve(found.size());
  for (const auto& [at, p] : found) out.push_back(*p);
  return out;
}

int64_t AppModel::needsApprovalCount() const {
  return postCount(PostFilter::needsApproval);
}

int64_t AppModel::failedCount() const {
  return postCount(PostFilter::failed);
}

int64_t AppModel::proposedIdeasCount() const {
  return std::count_if(ideas_.begin(), ideas_.end(),
                       [](const Idea& i) { return i.status == IdeaStatus::proposed; });
}

int64_t AppModel::unreadBriefsCount() const {
  return std::count_if(briefs_.begin(), briefs_.end(), [](const Brief& b) { return !b.read; });
}

namespace {

// Returns a copy, so the result stays valid when the list is replaced later. The search is linear,
// and the first match wins.
template <class T>
std::optional<T> firstWithId(const std::vector<T>& items, const std::string& id) {
  const auto found =
      std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
  if (found == items.end()) return std::nullopt;
  return *found;
}

}  // namespace

std::optional<Run> AppModel::activeRun() const {
  // runs_ is held newest first, so the first running entry is the most recently started one. A run
  // beyond those held is not seen.
  const auto found = std::find_if(runs_.begin(), runs_.end(),
                                  [](const Run& r) { return r.status == RunStatus::running; });
  if (found == runs_.end()) return std::nullopt;
  return *found;
}

std::optional<Account> AppModel::account(const std::string& id) const {
  return firstWithId(accounts_, id);
}

// Points into the held entry instead of copying it, so look it up again after the posts change
// rather than keeping the pointer.
const PostSummary* AppModel::summary(const std::string& id) const {
  const ListedSummary* const found = postById_.find(id);
  return found ? &found->post : nullptr;
}

const PostListKey* AppModel::listKey(const std::string& id) const {
  const ListedSummary* const found = postById_.find(id);
  return found ? &found->key : nullptr;
}

const PostListKey* AppModel::listKeyOf(const PostSummary& post) const {
  // Compares addresses, not just ids. While a replacement is announced, the old and the new
  // summary share an id: the new one gets its key here, and the old one falls through to retired_
  // and gets the key of its former place.
  if (const ListedSummary* const found = postById_.find(post.id); found && &found->post == &post)
    return &found->key;
  for (const auto& gone : retired_)
    if (&gone->post == &post) return &gone->key;
  return nullptr;
}

std::optional<Post> AppModel::post(const std::string& id) const {
  if (!postById_.contains(id)) return std::nullopt;
  // Posts given by setPosts() may not be in the store, so the given ones are searched first.
  // Otherwise the store is read on the calling thread.
  if (!postsKeyed_) {
    const auto given = std::find_if(postsGiven_.begin(), postsGiven_.end(),
                                    [&](const Post& p) { return p.id == id; });
    if (given != postsGiven_.end()) return *given;
  }
  if (!runtime_) return std::nullopt;
  try {
    PostsGetParams params;
    params.postId = id;
    return runtime_->service()->postsGet(params);
  } catch (const std::exception&) {
    // A failed read looks the same to the caller as a post that is not held.
    return std::nullopt;
  }
}

std::optional<SwipeItem> AppModel::swipe(const std::string& id) const {
  return firstWithId(swipes_, id);
}

std::optional<Hook> AppModel::hook(const std::string& id) const {
  return firstWithId(hooks_, id);
}

// ---- Toasts and composer ----

void AppModel::showToast(std::string message, bool isError) {
  // The fresh id also makes two toasts with equal text differ, so showing the same message again
  // still notifies.
  const std::string id = Ids::uuid();
  setToast(Toast{id, std::move(message), isError});
  // Only this toast's own timer clears it: a newer toast keeps its full time.
  setup_.main->postAfter(isError ? kErrorToastTime : kToastTime,
                         [alive = std::weak_ptr<AppModel*>(alive_), id] {
                           const auto model = alive.lock();
                           if (!model) return;
                           AppModel& m = **model;
                           if (m.toast_ && m.toast_->id == id) m.setToast(std::nullopt);
                         });
}

// The waiting toast gets no timer, since the length of the wait is unknown. It stays until the
// wait ends or another toast replaces it, and its id is remembered so that the end of the wait
// clears only this toast.
void AppModel::libraryWaitChanged(bool waiting) {
  if (waiting) {
    libraryWaitToast_ = Ids::uuid();
    setToast(Toast{libraryWaitToast_, std::string(kWaitingForLibrary), false});
    return;
  }
  // A toast shown since (the refusal, or another) stays.
  if (toast_ && toast_->id == libraryWaitToast_) setToast(std::nullopt);
  libraryWaitToast_.clear();
}

void AppModel::newPost(std::optional<Timestamp> at) {
  setComposer(ComposerRequest::newPost(at));
}

}  // namespace larkwell
