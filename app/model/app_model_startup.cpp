#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "app/model/app_model.h"
#include "app/model/summary_memory.h"
#include "core/contract/analytics_catalog.h"

namespace larkwell {

struct AppModel::EventTask::Shared {
  explicit Shared(std::unique_ptr<EventStream<CoreEvent>> s) : stream(std::move(s)) {}
  std::unique_ptr<EventStream<CoreEvent>> stream;
  std::atomic<bool> cancelled{false};
};

void AppModel::EventTask::cancel() {
  shared_->cancelled = true;
  // Wakes the reader, which then ends.
  shared_->stream->close();
}

bool AppModel::EventTask::cancelled() const {
  return shared_->cancelled;
}

void AppModel::start() {
  if (!runtime_ || eventTask_) return;
  // Said in the window too: a person who starts the application from a menu
  // sees no standard error, only times in UTC.
  if (!setup_.timeZoneNotice.empty()) showToast(setup_.timeZoneNotice + ".", true);
  AppRuntime* const runtime = runtime_.get();
  const std::weak_ptr<AppModel*> alive = alive_;
  const std::shared_ptr<MainExecutor> main = setup_.main;

  // The loop: events are read on a worker as they come and handled on the
  // main thread one at a time, in order. The stream exists before the runtime
  // starts, so no event of the start is missed.
  auto task = std::make_shared<EventTask>();
  task->shared_ = std::make_shared<EventTask::Shared>(runtime->events().stream());
  eventTask_ = task;
  notify(ModelProperty::eventTask);
  workers_->post([shared = task->shared_, main, alive] {
    while (const std::optional<CoreEvent> event = shared->stream->next()) {
      main->post([shared, alive, event = *event] {
        if (shared->cancelled) return;
        if (const auto model = alive.lock()) (*model)->handle(event);
      });
    }
  });

  runtimeStarted_ = true;
  lifecycle_->post([this, runtime, alive, main, interval = setup_.schedulerInterval] {
    std::optional<std::string> error;
    try {
      runtime->start(interval, AppRuntime::kMaintenanceInterval);
    } catch (const std::exception& e) {
      error = e.what();
    }
    main->post([this, alive, error] {
      if (!alive.lock()) return;
      if (error) showToast(std::string(kStartFailedPrefix) + *error, true);
      setEngineHealth(runtime_->supervisor()->health());
      reloadAccounts();
      runtime_->analytics()->capture(AnalyticsEvent::appLaunched, {});
      refreshUpdates(false);
    });
  });

  if (setup_.watchWake) {
    // Deadlines on the clock may have passed during the sleep unseen by the
    // waits on them; the watch goes before the runtime does.
    wakeWatch_ = setup_.watchWake(
        [scheduler = std::weak_ptr<Scheduler>(runtime->scheduler()), clock = &runtime->clock()] {
          clock->wakeWaiters();
          if (const auto s = scheduler.lock()) s->kick();
        });
  }
  setAgentStatus(agentSetup_->detect());
}

void AppModel::shutdown(std::function<void()> stopped) {
  if (eventTask_) eventTask_->cancel();
  wakeWatch_.reset();
  if (!runtime_) {
    if (stopped) setup_.main->post(std::move(stopped));
    return;
  }
  lifecycle_->post([runtime = runtime_.get(), main = setup_.main, after = setup_.afterStop,
                    stopped = std::move(stopped)] {
    runtime->stop();
    if (after) after();
    if (stopped) main->post(stopped);
  });
}

void AppModel::handle(const CoreEvent& event) {
  if (!runtime_) return;
  switch (event.kind) {
    case CoreEventKind::postsChanged:
    case CoreEventKind::approvalsChanged:
      requestPostsRead(event.ids, event.ids.empty());
      break;
    case CoreEventKind::accountsChanged:
      reloadAccounts();
      break;
    case CoreEventKind::researchChanged:
      reloadResearch();
      break;
    case CoreEventKind::runsProgress:
      reloadRuns();
      break;
    case CoreEventKind::engineChanged:
      setEngineHealth(runtime_->supervisor()->health());
      reloadAccounts();
      break;
    case CoreEventKind::feedbackChanged:
    case CoreEventKind::updatesChanged:
      reloadFeedback();
      break;
  }
}

// ---- Reloads: a failed read keeps the previous value ----

void AppModel::reloadPosts(const std::vector<std::string>& ids) {
  if (!runtime_) return;
  CoreService& service = *runtime_->service();
  if (!postsVersion_) {
    // Nothing read yet, or a list from elsewhere: every post, in the background
    // while loading (the read under way shows the change too), else now.
    if (postsLoading_) {
      requestPostsRead(ids, true);
    } else {
      try {
        applyFullRead(readAllSummaries(service));
      } catch (const std::exception&) {
      }
    }
  } else {
    try {
      if (std::optional<PostsRead> read = service.postsChangedSince(*postsVersion_, ids)) {
        applyChangedRead(summarize(std::move(*read)), true);
      } else {
        // The store cannot tell what changed (a change it did not note, one
        // it rolled back, more than its journal holds): every post, now, as
        // the caller expects to find its change.
        applyFullRead(readAllSummaries(service));
      }
    } catch (const std::exception&) {
    }
  }
  try {
    setMedia(service.mediaList().items);
  } catch (const std::exception&) {
  }
  pruneSelection();
}

void AppModel::pruneSelection() {
  if (selectedPostIds_.empty()) return;
  // The posts are known by id: the selection's size, not the library's.
  std::set<std::string> kept;
  for (const std::string& id : selectedPostIds_)
    if (postById_.contains(id)) kept.insert(id);
  if (kept.size() == selectedPostIds_.size()) return;
  setSelectedPostIds(std::move(kept));
}

void AppModel::requestPostsRead(const std::vector<std::string>& ids, bool full) {
  if (!runtime_) return;
  postsRead_.ids.insert(ids.begin(), ids.end());
  postsRead_.full = postsRead_.full || full;
  postsRead_.queued = true;
  if (postsRead_.running || postsRead_.scheduled) return;
  // The start waits for the main thread's next turn, so that the events
  // already posted to it (a change's posts and approvals events) join it.
  postsRead_.scheduled = true;
  onMain([this] {
    postsRead_.scheduled = false;
    if (!postsRead_.running && postsRead_.queued) startPostsRead();
  });
}

void AppModel::startPostsRead() {
  const bool full = postsRead_.full || !postsVersion_;
  const std::optional<uint64_t> since = postsVersion_;
  std::vector<std::string> ids(postsRead_.ids.begin(), postsRead_.ids.end());
  postsRead_.ids.clear();
  postsRead_.full = false;
  postsRead_.queued = false;
  postsRead_.running = true;

  struct Result {
    std::optional<SummaryRead> read;
    bool complete = false;
    std::optional<std::vector<MediaItem>> media;
  };
  auto result = std::make_shared<Result>();
  CoreService* const service = runtime_->service().get();
  runWork(
      [service, full, since, ids = std::move(ids), result] {
        // The media first: the first whole read of the posts sets the rate
        // history's read going, which holds the store for a while, and the
        // window shows the posts only once this work is done.
        try {
          result->media = service->mediaList().items;
        } catch (const std::exception&) {
        }
        if (!full) {
          if (std::optional<PostsRead> changed = service->postsChangedSince(*since, ids))
            result->read = summarize(std::move(*changed));
        }
        if (!result->read) {
          // The store cannot tell what changed since: every post.
          result->read = readAllSummaries(*service);
          result->complete = true;
        }
      },
      [this, result](std::optional<std::string> error) {
        postsRead_.running = false;
        // A failed read keeps the posts held.
        if (!error && result->read) {
          if (result->complete) {
            applyFullRead(std::move(*result->read));
          } else {
            applyChangedRead(std::move(*result->read), false);
          }
        }
        if (result->media) setMedia(std::move(*result->media));
        finishPostsLoading();
        pruneSelection();
        if (postsRead_.queued && !postsRead_.scheduled) startPostsRead();
      });
}

AppModel::SummaryRead AppModel::summarize(PostsRead read) {
  SummaryRead out;
  out.version = read.version;
  out.removed = std::move(read.removed);
  out.posts.reserve(read.posts.size());
  for (std::unique_ptr<ListedPost>& listed : read.posts) {
    out.posts.push_back(std::make_unique<ListedSummary>(PostSummary(listed->post), listed->key));
    listed.reset();
  }
  return out;
}

AppModel::SummaryRead AppModel::readAllSummaries(CoreService& service) {
  // Each post is summarised on the thread that decoded it, as soon as it is:
  // the whole library is never held whole, and the summaries lie together
  // rather than scattered among the pages of posts let go: in slabs of their
  // own (SummaryMemory), with no allocator's header on each block.
  SummaryMemory::Batch batch;
  KeptPostsRead read = service.postsListAllKept([&batch](Post&& post, const PostListKey& key) {
    const SummaryMemory::Use use(batch);
    return std::make_unique<ListedSummary>(PostSummary(post), key);
  });
  SummaryRead out;
  out.version = read.version;
  out.posts.reserve(read.posts.size());
  for (std::unique_ptr<KeptPost>& kept : read.posts)
    out.posts.emplace_back(static_cast<ListedSummary*>(kept.release()));
  // The tallies beside the index, which takes longer: each walks every
  // summary, and the main thread then has neither to make.
  const auto count = [&out] {
    Tallies tallies{};
    for (const std::unique_ptr<ListedSummary>& listed : out.posts)
      tallyInto(tallies, listed->post, 1);
    out.tallies = tallies;
  };
  try {
    std::jthread counter(count);
    out.index.emplace(out.posts);
  } catch (const std::system_error&) {
    // No thread for the tallies: they are counted here.
    if (!out.index) out.index.emplace(out.posts);
    count();
  }
  return out;
}

void AppModel::setPosts(std::vector<Post> v) {
  postsKeyed_ = false;
  postsVersion_.reset();
  PostList list(v);
  postsGiven_ = std::move(v);
  assignPosts(std::move(list));
}

void AppModel::finishPostsLoading() {
  if (!postsLoading_) return;
  postsLoading_ = false;
  announcePosts(true);
}

void AppModel::announcePosts(bool whole, std::vector<HeldPostChange> changes) {
  postsChange_.generation += 1;
  postsChange_.whole = whole;
  postsChange_.posts = std::move(changes);
  notify(ModelProperty::posts);
}

void AppModel::assignPosts(PostList v, std::optional<PostIdIndex> index,
                           std::optional<Tallies> tallies) {
  postById_ = index ? std::move(*index) : PostIdIndex(v);
  const bool changed = !(posts_ == v);
  posts_ = std::move(v);
  displaced_.clear();
  if (tallies) {
    tallies_ = *tallies;
  } else {
    tallies_ = {};
    for (const PostSummary& p : posts_) tally(p, 1);
  }
  if (changed) {
    announcePosts(true);
  } else {
    // Equal posts in new places: what a view held of the old ones is gone.
    postsChange_.generation += 1;
    postsChange_.whole = true;
    postsChange_.posts.clear();
  }
}

void AppModel::applyFullRead(SummaryRead read) {
  // Older than the list held: a read that started before another ended.
  if (postsVersion_ && read.version < *postsVersion_) return;
  // The read's posts are the list's entries as they stand.
  PostList posts(std::move(read.posts));
  postsKeyed_ = true;
  postsVersion_ = read.version;
  postsGiven_.clear();
  assignPosts(std::move(posts), std::move(read.index), read.tallies);
  finishPostsLoading();
}

std::optional<size_t> AppModel::placeOf(const std::string& id) const {
  const PostList::Entry* const entry = postById_.find(id);
  if (!entry) return std::nullopt;
  if (postsKeyed_) {
    // Keys are unique (the row id breaks ties) and the list is in their order.
    const size_t at =
        posts_.partitionPoint([&](const PostList::Entry& e) { return e.key < entry->key; });
    if (at < posts_.size() && &posts_.entry(at) == entry) return at;
  }
  // Not where its key says (keys out of order): the post is held all the same.
  for (auto it = posts_.entriesBegin(), end = posts_.entriesEnd(); it != end; ++it)
    if (it->get() == entry) return it.index();
  return std::nullopt;
}

void AppModel::applyChangedRead(SummaryRead read, bool fresh) {
  // Changes apply to a list read from the store (setPosts drops it).
  if (!postsVersion_ || !postsKeyed_) return;
  // A background read not newer than the list held: what it read is there
  // already, or newer.
  if (!fresh && read.version <= *postsVersion_) return;
  postsVersion_ = std::max(*postsVersion_, read.version);

  // The places of the posts the read names: those gone, and those whose
  // post or place changed, leave; the changed ones join again at their keys.
  std::vector<size_t> leaving;
  PostList::Entries joining;
  for (const std::string& id : read.removed)
    if (const auto at = placeOf(id)) leaving.push_back(*at);
  for (std::unique_ptr<ListedSummary>& listed : read.posts) {
    const auto at = placeOf(listed->post.id);
    if (at) {
      const PostList::Entry& held = posts_.entry(*at);
      if (held.key == listed->key && held.post == listed->post) continue;
      leaving.push_back(*at);
    }
    joining.push_back(std::move(listed));
  }
  if (leaving.empty() && joining.empty()) return;

  // Each post once, with where it stood and where it stands.
  std::vector<HeldPostChange> changes;
  std::unordered_map<std::string, size_t> changeAt;
  const auto changeOf = [&](const std::string& id) -> HeldPostChange& {
    const auto [at, added] = changeAt.emplace(id, changes.size());
    if (added) changes.push_back(HeldPostChange{id, std::nullopt, std::nullopt});
    return changes[at->second];
  };
  const auto placeIn = [](const ListedSummary& e) {
    return PostPlace{e.post.scheduledAt, e.post.status, e.key};
  };
  std::sort(leaving.begin(), leaving.end());
  leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());
  for (const size_t at : leaving) {
    const ListedSummary& gone = posts_.entry(at);
    changeOf(gone.post.id).before = placeIn(gone);
    tally(gone.post, -1);
    std::erase(displaced_, &gone);
    // The index lets go of a post before the post goes.
    postById_.erase(&gone);
  }
  // From the back, so that the places still to go stay where they were.
  for (auto at = leaving.rbegin(); at != leaving.rend(); ++at) retired_.push_back(posts_.take(*at));

  // Each joining post's place is found by a binary search of the keys; it
  // moves the pointers of its block alone.
  std::sort(joining.begin(), joining.end(),
            [](const auto& a, const auto& b) { return a->key < b->key; });
  for (std::unique_ptr<ListedSummary>& entry : joining) {
    changeOf(entry->post.id).after = placeIn(*entry);
    tally(entry->post, 1);
    postById_.insert(entry.get());
    const size_t at =
        posts_.partitionPoint([&](const PostList::Entry& e) { return !(entry->key < e.key); });
    posts_.insert(at, std::move(entry));
  }
  announcePosts(false, std::move(changes));
  retired_.clear();
}

void AppModel::reloadResearch() {
  if (!runtime_) return;
  CoreService& service = *runtime_->service();
  try {
    setTrackedAccounts(service.researchAccountsList({}).items);
  } catch (const std::exception&) {
  }
  try {
    setSwipes(service.researchSwipesList({}).items);
  } catch (const std::exception&) {
  }
  try {
    setHooks(service.researchHooksList({}).items);
  } catch (const std::exception&) {
  }
  try {
    setBriefs(service.researchBriefsList().items);
  } catch (const std::exception&) {
  }
  try {
    setIdeas(service.researchIdeasList({}).items);
  } catch (const std::exception&) {
  }
  try {
    setPlan(service.planGet().plan);
  } catch (const std::exception&) {
  }
  try {
    setContext(service.contextGet());
  } catch (const std::exception&) {
  }
}

void AppModel::reloadAll() {
  const bool inBackground = setup_.postsInBackground && !postsVersion_ && runtime_;
  if (inBackground) {
    postsLoading_ = true;
  } else {
    reloadPosts();
  }
  if (!runtime_) {
    reloadResearch();
    setContext(std::nullopt);
    return;
  }
  reloadAccounts();
  reloadResearch();
  reloadRuns();
  // Here alone a failed read empties the brand context.
  try {
    setContext(runtime_->service()->contextGet());
  } catch (const std::exception&) {
    setContext(std::nullopt);
  }
  // After the small lists, whose reads would wait for the store behind it:
  // the posts' read runs while the windows are built.
  if (inBackground) startPostsRead();
}

void AppModel::reloadAccounts() {
  if (!runtime_) return;
  try {
    setAccounts(runtime_->service()->accountsList().items);
  } catch (const std::exception&) {
  }
}

void AppModel::reloadRuns() {
  if (!runtime_) return;
  try {
    setRuns(runtime_->service()->researchRunsList(ResearchRunsListParams{kRunsShown}).items);
  } catch (const std::exception&) {
  }
}

void AppModel::reloadFeedback() {
  if (!runtime_) return;
  CoreService& service = *runtime_->service();
  setFeedbackQueue(service.feedbackQueue());
  setPreferences(service.preferencesGet());
}

}  // namespace larkwell
