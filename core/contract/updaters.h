#pragma once
// The updaters the core service reports on and drives through "update.status":
// the application's self-updater (AppUpdating, implemented by the application,
// and optionally AppUpdateReporting) and the engine adapters' updater
// (AdapterUpdating, implemented by AdapterUpdater). The service holds them as
// these interfaces, attached after construction, so tests can put fakes in their
// place. Every call may come from any thread; none throws: failures show in the
// status and in the sentences they return.

#include <functional>
#include <optional>
#include <string>

#include "core/contract/update_status.h"
#include "core/foundation/timestamp.h"

namespace larkwell {

class AppUpdating {
 public:
  virtual ~AppUpdating() = default;

  // The application's status (component app), answered at once from the
  // updater's own state.
  virtual UpdateComponentStatus status() const = 0;
  // Runs or starts one check of the update feed.
  virtual void check() = 0;
  // Starts installing an available update; one sentence for the caller to show.
  virtual std::string install() = 0;
  // Whether the updater checks on its own.
  virtual bool automaticChecks() const = 0;
  virtual void setAutomaticChecks(bool on) = 0;
  virtual std::optional<Timestamp> lastCheckedAt() const = 0;
};

// An app updater that also reports its update events ("available",
// "downloaded", "installed", "failed", "blocked"), one word each, to a reporter
// that is safe to call from any thread.
class AppUpdateReporting {
 public:
  virtual ~AppUpdateReporting() = default;
  virtual void setUpdateReporter(std::function<void(const std::string& word)> reporter) = 0;
};

class AdapterUpdating {
 public:
  virtual ~AdapterUpdating() = default;

  // The adapters' status (component adapters).
  virtual UpdateComponentStatus status() const = 0;
  // Asks the adapter feed for the latest release.
  virtual void check() = 0;
  // Installs the release the last check found; one sentence for the caller.
  virtual std::string install() = 0;
  // When the feed last answered or failed.
  virtual std::optional<Timestamp> lastCheckedAt() const = 0;
};

}  // namespace larkwell
