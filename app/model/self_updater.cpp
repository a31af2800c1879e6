/*
 * Keeps a locked snapshot of the update state between two sides: callers that ask for it or
 * request work, and an update framework that reports its progress. Requests post to the main
 * executor with a weak pointer, so a task that outlives the updater does nothing. The framework's
 * callbacks write the snapshot, and some also pass one word to the reporter. A relaunch asked for
 * during busy work is held back and retried until the probe answers false.
 */
#include "app/model/self_updater.h"

#include "app/model/build_config.h"

namespace larkwell {

std::shared_ptr<SelfUpdater> SelfUpdater::makeIfConfigured(
    const Json& buildInfo, std::string version, std::shared_ptr<MainExecutor> main,
    const UpdateFrameworkFactory& framework) {
  if (!BuildConfig::info(buildInfo, kFeedURLKey) ||
      !BuildConfig::info(buildInfo, kFeedPublicKeyKey))
    return nullptr;
  // An empty factory must stop here, since the constructor calls it unconditionally and an empty
  // std::function throws.
  if (!framework) return nullptr;
  // Shared ownership is required: the posted tasks reach the updater through weak_from_this(),
  // which stays empty without it.
  return std::make_shared<SelfUpdater>(std::move(version), std::move(main), framework);
}

// The factory receives this object while it is still being built. framework_ is declared last, so
// the state, reporter and probe already exist if the framework calls back at once.
SelfUpdater::SelfUpdater(std::string version, std::shared_ptr<MainExecutor> main,
                         const UpdateFrameworkFactory& framework)
    : version_(std::move(version)), main_(std::move(main)), framework_(framework(*this)) {
  state_.withLock([&](State& s) {
    s.automaticChecks = framework_->automaticallyChecksForUpdates();
    s.lastChecked = framework_->lastUpdateCheckDate();
  });
}

SelfUpdater::~SelfUpdater() = default;

UpdateComponentStatus SelfUpdater::status() const {
  return state_.withLock([&](const State& s) {
    UpdateComponentStatus status;
    status.component = UpdateComponent::app;
    status.current = version_;
    status.available = s.available;
    status.state = s.state;
    status.detail = s.detail;
    return status;
  });
}

void SelfUpdater::check() {
  // Set before the post, so status() shows the check even while the main thread has yet to start
  // it. An earlier available version and detail stay until a callback replaces them.
  state_.withLock([](State& s) { s.state = UpdateState::checking; });
  main_->post([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->framework_->checkForUpdateInformation();
  });
}

std::string SelfUpdater::install() {
  main_->post([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->framework_->checkForUpdates();
  });
  // Returned without waiting for the posted call.
  return std::string(kInstallAnswer);
}

bool SelfUpdater::automaticChecks() const {
  return state_.withLock([](const State& s) { return s.automaticChecks; });
}

void SelfUpdater::setAutomaticChecks(bool on) {
  state_.withLock([&](State& s) { s.automaticChecks = on; });
  main_->post([weak = weak_from_this(), on] {
    if (const auto self = weak.lock()) self->framework_->setAutomaticallyChecksForUpdates(on);
  });
}

std::optional<Timestamp> SelfUpdater::lastCheckedAt() const {
  return state_.withLock([](const State& s) { return s.lastChecked; });
}

void SelfUpdater::setUpdateReporter(std::function<void(const std::string&)> reporter) {
  reporter_.withLock([&](auto& r) { r = std::move(reporter); });
}

void SelfUpdater::setBusyProbe(std::function<bool()> isBusy) {
  isBusy_.withLock([&](auto& probe) { probe = std::move(isBusy); });
}

void SelfUpdater::report(const std::string& word) const {
  if (const auto reporter = reporter_.current()) reporter(word);
}

bool SelfUpdater::isBusy() const {
  const auto probe = isBusy_.current();
  return probe && probe();
}

// ---- Framework callbacks ----

void SelfUpdater::didFindValidUpdate(const std::string& displayVersion) {
  state_.withLock([&](State& s) {
    s.state = UpdateState::available;
    s.available = displayVersion;
    s.detail = "Version " + displayVersion + " is available.";
  });
  report("available");
}

void SelfUpdater::didNotFindUpdate() {
  state_.withLock([](State& s) {
    s.state = UpdateState::upToDate;
    s.available.reset();
    s.detail.reset();
  });
}

void SelfUpdater::didDownloadUpdate() {
  state_.withLock([](State& s) { s.state = UpdateState::readyToInstall; });
  report("downloaded");
}

void SelfUpdater::willInstallUpdate() {
  report("installed");
}

void SelfUpdater::didAbort(int64_t errorCode, const std::string& description) {
  state_.withLock([&](State& s) {
    // Only a running check turns into failed. If didNotFindUpdate came first, the state is already
    // upToDate and an abort with 1001 leaves it so, without a "failed" word.
    if (s.state == UpdateState::checking) s.state = UpdateState::failed;
    s.detail = description;
  });
  // The framework ends a check that found nothing with this error; it is no failure to report.
  if (errorCode != kNoUpdateErrorCode) report("failed");
}

void SelfUpdater::didFinishUpdateCycle() {
  // Read before the lock is taken, so the framework is not called under it.
  const auto lastChecked = framework_->lastUpdateCheckDate();
  state_.withLock([&](State& s) { s.lastChecked = lastChecked; });
}

bool SelfUpdater::shouldPostponeRelaunch(std::function<void()> relaunch) {
  // False lets the framework relaunch by itself, and the closure is dropped uncalled.
  if (!isBusy()) return false;
  report("blocked");
  state_.withLock([](State& s) {
    s.state = UpdateState::blocked;
    s.detail = std::string(kWaitingDetail);
  });
  relaunchWhenIdle(std::move(relaunch));
  return true;
}

// Each round probes once and either relaunches or hands the closure on to the next round. With
// work that ends after 12 seconds, the probes fall at about 0, 5, 10 and 15 seconds, and the last
// one relaunches. If the updater is gone by then, the closure is dropped.
void SelfUpdater::relaunchWhenIdle(std::function<void()> relaunch) {
  main_->post([weak = weak_from_this(), relaunch = std::move(relaunch)]() mutable {
    const auto self = weak.lock();
    if (!self) return;
    if (!self->isBusy()) {
      relaunch();
      return;
    }
    self->main_->postAfter(kBusyRecheck, [weak, relaunch = std::move(relaunch)]() mutable {
      if (const auto self = weak.lock()) self->relaunchWhenIdle(std::move(relaunch));
    });
  });
}

}  // namespace larkwell
