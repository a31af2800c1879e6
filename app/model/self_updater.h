#pragma once
// SelfUpdater: keeps the application itself up to date through a software-
// update framework, adapted to the core's AppUpdating (status, check, install,
// automatic checks) and AppUpdateReporting (one word per update step:
// "available", "downloaded", "installed", "failed", "blocked").
//
// The framework is an interface: the build names one only when it carries an
// update feed, and no Linux build does, so there makeIfConfigured() gives
// none and the service reports its NoAppUpdater. The framework calls the
// updater back (UpdateFrameworkDelegate) on the main thread.
//
// Threads: status(), automaticChecks(), lastCheckedAt() and the setters may be
// called from any thread; the state sits in one lock, held only to copy in or
// out. Every call into the framework is made on the main executor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/contract/updaters.h"
#include "core/foundation/executors.h"
#include "core/foundation/json.h"
#include "core/foundation/locked.h"

namespace larkwell {

// The framework's callbacks, on the main thread.
class UpdateFrameworkDelegate {
 public:
  virtual ~UpdateFrameworkDelegate() = default;
  virtual void didFindValidUpdate(const std::string& displayVersion) = 0;
  virtual void didNotFindUpdate() = 0;
  virtual void didDownloadUpdate() = 0;
  virtual void willInstallUpdate() = 0;
  virtual void didAbort(int64_t errorCode, const std::string& description) = 0;
  virtual void didFinishUpdateCycle() = 0;
  // Asked before the relaunch after an install; true postpones it until
  // `relaunch` is called.
  virtual bool shouldPostponeRelaunch(std::function<void()> relaunch) = 0;
};

// The calls the updater makes into the framework, on the main thread.
class UpdateFramework {
 public:
  virtual ~UpdateFramework() = default;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
  virtual std::optional<Timestamp> lastUpdateCheckDate() const = 0;
  // A background check of the feed; no window.
  virtual void checkForUpdateInformation() = 0;
  // The user's check: opens the framework's update window.
  virtual void checkForUpdates() = 0;
};

// Starts the framework with the updater as its delegate.
using UpdateFrameworkFactory =
    std::function<std::unique_ptr<UpdateFramework>(UpdateFrameworkDelegate& delegate)>;

class SelfUpdater final : public AppUpdating,
                          public AppUpdateReporting,
                          public UpdateFrameworkDelegate,
                          public std::enable_shared_from_this<SelfUpdater> {
 public:
  // The framework's error code for a check that found no update.
  static constexpr int64_t kNoUpdateErrorCode = 1001;
  static constexpr std::chrono::seconds kBusyRecheck{5};
  static constexpr std::string_view kInstallAnswer =
      "The update window is open; it installs when you confirm there and restarts Larkwell.";
  static constexpr std::string_view kWaitingDetail = "Waiting for the running operation to finish.";

  // The build's two update-feed keys.
  static constexpr std::string_view kFeedURLKey = "LWUpdateFeedURL";
  static constexpr std::string_view kFeedPublicKeyKey = "LWUpdatePublicEDKey";

  // The updater when both feed keys of the build information give a value
  // and the build has a framework; none otherwise. Call on the main thread.
  static std::shared_ptr<SelfUpdater> makeIfConfigured(const Json& buildInfo, std::string version,
                                                       std::shared_ptr<MainExecutor> main,
                                                       const UpdateFrameworkFactory& framework);
  // Makes the framework at once; on the main thread.
  SelfUpdater(std::string version, std::shared_ptr<MainExecutor> main,
              const UpdateFrameworkFactory& framework);
  ~SelfUpdater() override;

  // ---- AppUpdating ----
  UpdateComponentStatus status() const override;
  void check() override;
  std::string install() override;
  bool automaticChecks() const override;
  void setAutomaticChecks(bool on) override;
  std::optional<Timestamp> lastCheckedAt() const override;

  // ---- AppUpdateReporting ----
  void setUpdateReporter(std::function<void(const std::string& word)> reporter) override;

  // Asked before a relaunch: true while publishing work is under way. Until
  // set it answers false.
  void setBusyProbe(std::function<bool()> isBusy);

  // ---- UpdateFrameworkDelegate ----
  void didFindValidUpdate(const std::string& displayVersion) override;
  void didNotFindUpdate() override;
  void didDownloadUpdate() override;
  void willInstallUpdate() override;
  void didAbort(int64_t errorCode, const std::string& description) override;
  void didFinishUpdateCycle() override;
  bool shouldPostponeRelaunch(std::function<void()> relaunch) override;

 private:
  struct State {
    UpdateState state = UpdateState::upToDate;
    std::optional<std::string> available;
    std::optional<std::string> detail;
    bool automaticChecks = false;
    std::optional<Timestamp> lastChecked;
  };

  void report(const std::string& word) const;
  bool isBusy() const;
  // Asks the probe every kBusyRecheck until it answers false, then relaunches.
  void relaunchWhenIdle(std::function<void()> relaunch);

  const std::string version_;
  const std::shared_ptr<MainExecutor> main_;
  Locked<State> state_;
  Locked<std::function<void(const std::string&)>> reporter_;
  Locked<std::function<bool()>> isBusy_;
  std::unique_ptr<UpdateFramework> framework_;
};

}  // namespace larkwell
