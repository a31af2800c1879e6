#pragma once
// AdapterUpdater: keeps the engine's network adapters up to date from the
// product server's adapter feed.
//
// check() asks the feed for the latest release and records what it offers.
// install() downloads the release's bundle, manifest and manifest signature into
// a fresh folder under "adapter-download" in the data root, checks the bundle's
// SHA-256 digest against the release, and hands the folder to the running engine,
// which verifies the manifest's signature and installs it. The whole
// "adapter-download" folder is removed after every attempt.
//
// Release addresses must be https; file addresses are accepted too in
// development and test builds (the LW_ADAPTER_FILE_URLS build option), never in
// a release build. A download whose HTTP status is not 2xx is a failure.
//
// No operation throws: failures become the state `failed` with a detail, and
// install() returns a sentence for the user. Installs are serialised: a second
// install waits for the first to end. The state lock is never held across a
// network call, a download, a file operation or an engine call. Nothing of the
// state is stored; every process starts at `upToDate` with no release known.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/contract/api_server.h"
#include "core/contract/engine_protocol_adapters.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/update_status.h"
#include "core/contract/updaters.h"
#include "core/engine/engine_controlling.h"
#include "core/engine/engine_methods.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/clock.h"
#include "core/foundation/http_client.h"
#include "core/foundation/locked.h"

namespace larkwell {

class AdapterUpdater final : public AdapterUpdating {
 public:
  // The current engine, or null when none runs.
  using EngineProvider = std::function<std::shared_ptr<EngineControlling>()>;
  // Fetches the bytes of one address; throws on any failure.
  using Download = std::function<std::string(const std::string& url)>;

  struct State {
    std::optional<AdapterRelease> latest;  // what the feed offered last
    UpdateState state = UpdateState::upToDate;
    std::optional<std::string> detail;
    std::optional<Timestamp> lastChecked;  // when the feed last answered or failed
  };

  struct Settings {
    std::string appVersion;
    std::string deviceId;  // the install identity
    // Whether file addresses are accepted; by default what the build allows.
    bool acceptFileUrls = fileUrlsAllowedByBuild();
  };

  // Without a download function, defaultDownload().
  AdapterUpdater(std::shared_ptr<ApiServer> server, AppPaths paths, Settings settings,
                 EngineProvider engine, std::shared_ptr<const AppClock> clock,
                 Download download = {});

  UpdateComponentStatus status() const override;
  void check() override;
  std::string install() override;
  std::optional<Timestamp> lastCheckedAt() const override;

  // Reads file addresses from disk and fetches the others with a GET through
  // `http`; a reply whose status is not 2xx throws instead of giving its body.
  static Download defaultDownload(HttpClient http = HttpClient());
  // True in builds made with LW_ADAPTER_FILE_URLS (development and test builds).
  static bool fileUrlsAllowedByBuild();

 private:
  std::string currentAdaptersVersion() const;
  void downloadInto(const AdapterRelease& release, const std::string& folder) const;
  void checkAddress(const std::string& url) const;

  std::shared_ptr<ApiServer> server_;
  AppPaths paths_;
  Settings settings_;
  EngineProvider engine_;
  std::shared_ptr<const AppClock> clock_;
  Download download_;
  Locked<State> state_;
  std::mutex installing_;  // serialises installs; held across the whole install
};

}  // namespace larkwell
