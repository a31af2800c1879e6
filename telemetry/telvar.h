#pragma once
// Telvar: the telemetry kit's public face. start() builds the process's one
// kit client and wires its sources (crash reporter, lifecycle, session replay);
// every other operation hands its work to that client's serial queue and does
// nothing before start. Queued operations return at once and run in the order
// of the calls; the waiting reads (isOptedOut, distinctId, deviceId,
// sessionId, syncIdentity) wait for the queue and must never be made from work
// running on it. The one instance of the process is shared(); tests make their
// own.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/capture_sources.h"
#include "telemetry/kit_client.h"
#include "telemetry/lifecycle.h"
#include "telemetry/telvar_config.h"

namespace larkwell::telvar {

class Telvar {
 public:
  using Tags = std::map<std::string, std::string>;

  struct Options {
    // The sender of the client start() builds; absent: an HttpSender.
    std::shared_ptr<Sender> sender;
    Client::Options client;
  };

  explicit Telvar(Options options = {});
  ~Telvar();
  Telvar(const Telvar&) = delete;
  Telvar& operator=(const Telvar&) = delete;

  // The process's kit, which lives until the process ends, with the crash
  // reporter (CrashReporter) registered; kits made by tests have none.
  static Telvar& shared();

  static constexpr const char* version = kSdkVersion;
  static constexpr const char* sdkName = kSdkName;

  // Sources to wire at start; registering after start changes nothing.
  void setCrashReporting(std::shared_ptr<CrashReporting> reporter);
  void setReplayStarter(ReplayStarter starter);

  // Builds and wires the kit once; a second start is ignored with its settings.
  void start(Config config);
  bool isStarted() const;

  void capture(const std::string& event, const Json& props = Json::object(),
               const std::optional<Json>& set = std::nullopt,
               const std::optional<Json>& setOnce = std::nullopt);
  void screen(const std::string& name, const Json& props = Json::object());
  void identify(const std::string& distinctId, const std::optional<Json>& set = std::nullopt,
                const std::optional<Json>& setOnce = std::nullopt);
  void alias(const std::string& alias);
  void reset();
  void registerProps(const Json& props);
  void unregister(const std::string& key);
  void group(const std::string& type, const std::string& key,
             const std::optional<Json>& props = std::nullopt);
  void optIn();
  void optOut();

  bool isOptedOut();
  std::optional<std::string> distinctId();
  std::optional<std::string> deviceId();
  std::optional<std::string> sessionId();
  void syncIdentity(const std::string& distinctId, const std::optional<std::string>& deviceId,
                    const std::optional<std::string>& sessionId, bool identified);

  // An error item with the error's values, the caller's stack and the
  // client's tags, user, breadcrumbs and contexts.
  void captureError(const std::exception& error, Level level,
                    const std::optional<Json>& props = std::nullopt,
                    const std::optional<Tags>& tags = std::nullopt,
                    const std::optional<std::vector<std::string>>& fingerprint = std::nullopt);
  void captureMessage(const std::string& message, Level level,
                      const std::optional<Json>& props = std::nullopt,
                      const std::optional<Tags>& tags = std::nullopt);
  void breadcrumb(const std::string& message, const std::string& category, Level level,
                  const std::string& type, const std::optional<Json>& data = std::nullopt);
  void addExceptionStep(const std::string& message,
                        const std::optional<Json>& props = std::nullopt);
  void setUser(const std::optional<std::string>& id, const std::optional<std::string>& email,
               const std::optional<std::string>& username);
  void setTag(const std::string& name, const std::optional<std::string>& value);
  void setContext(const std::string& name, const std::optional<Json>& value);
  void releaseLaunchEvents();
  void handleOpenURL(const std::string& url, const std::optional<std::string>& referrer);
  // Runs `completion` when the upload run it starts ends; before start, at
  // once on the caller's thread.
  void flush(std::function<void()> completion = {});

  // The application's lifecycle notices.
  void applicationDidBecomeActive();
  void applicationWillResignActive();
  // Records the background step and uploads what is queued, waiting at most
  // 2 seconds; the application calls it as it quits, after the runtime stops.
  void applicationWillTerminate();

 private:
  Client* client() const;
  void run(std::function<void(Client&)> body);

  const Options options_;
  mutable std::mutex lock_;
  std::shared_ptr<CrashReporting> crash_;
  ReplayStarter replayStarter_;
  // Set once by start, under the lock. The lifecycle observer and replay are
  // released before the client they use.
  std::unique_ptr<Client> client_;
  std::shared_ptr<ReplayCapture> replay_;
  std::unique_ptr<Lifecycle> lifecycle_;
};

}  // namespace larkwell::telvar
