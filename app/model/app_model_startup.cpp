#include <atomic>

#include "app/model/app_model.h"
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
      reloadPosts();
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

void AppModel::reloadPosts() {
  if (!runtime_) return;
  CoreService& service = *runtime_->service();
  try {
    setPosts(service.postsListAll());
  } catch (const std::exception&) {
  }
  try {
    setMedia(service.mediaList().items);
  } catch (const std::exception&) {
  }
  if (selectedPostIds_.empty()) return;
  std::set<std::string> kept;
  for (const Post& p : posts_)
    if (selectedPostIds_.contains(p.id)) kept.insert(p.id);
  setSelectedPostIds(std::move(kept));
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
  reloadPosts();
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
