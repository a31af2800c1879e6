#pragma once
// The telemetry kit's settings: one plain value that the kit's start receives
// and hands to its client, with the defaults every part of the kit reads. The
// telemetry sink builds it from the analytics settings.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell::telvar {

// Severity of error items and breadcrumbs; travels as its name.
enum class Level { fatal, error, warning, info, debug };
const char* levelName(Level level);

// Which events ask the service not to process a person profile: `never` every
// event, `identifiedOnly` those sent while the user is not identified, `always`
// none.
enum class PersonProfiles { always, identifiedOnly, never };

// Session replay settings; the recorder itself is registered by the
// application, since it needs the window system.
struct ReplayConfig {
  bool enabled = false;
  double sampleRate = 1.0;
  bool maskAllTextInputs = false;
  bool maskAllImages = false;
  bool maskSandboxedViews = true;
  bool captureTouches = true;
  double throttleDelay = 1.0;  // seconds
  double jpegQuality = 0.3;
  int64_t maxFrameBytes = 512000;
  int64_t maxQueueBytes = 20000000;  // bytes, not MiB
};

struct Config {
  Config(std::string key, std::string host, std::optional<std::string> service = std::nullopt)
      : key(std::move(key)), host(std::move(host)), service(std::move(service)) {}

  std::string key;   // the project key, sent as the bearer credential of every upload
  std::string host;  // base address of the ingestion service; batches go to host/v1/batch
  // Stamped on every item; the kit's start fills in Context::defaultRelease() when absent.
  std::optional<std::string> release;
  std::string environment = "production";
  std::optional<std::string> service;  // resolved by Service::resolve
  double sampleRate = 1.0;             // share of error items kept; the rest count "sampled"
  int64_t flushAt = 20;                // queued items at which the client flushes at once
  double flushInterval = 30.0;         // seconds between timer flushes
  int64_t maxQueue = 1000;             // ordinary items the disk queue keeps (at least 1)
  int64_t maxBatch = 50;               // items per upload, clamped to 1...100
  bool crashReporting = true;
  bool hangReporting = false;
  bool metricKit = true;  // system diagnostic payloads; nothing on Linux delivers them
  bool captureLifecycleEvents = true;
  Json superProperties = Json::object();   // registered when the client is created
  double launchEventsWait = 2.0;           // seconds launch events may be held back
  std::vector<std::string> inAppIncludes;  // image names that count as the program's own
  bool optOut = false;                     // the opt-out of a first run, before any stored choice
  bool errorsIgnoreConsent = false;        // error items are queued even while opted out
  // Last chance to change an item, or drop it (counted "before_send") by
  // returning none. Runs on the client's queue.
  std::function<std::optional<Json>(Json)> beforeSend;
  // The kit's folder; none: Context::defaultDirectory().
  std::optional<std::filesystem::path> storageDirectory;
  PersonProfiles personProfiles = PersonProfiles::always;
  ReplayConfig replay;
  // The host sets distinct id and session through syncIdentity; a session it
  // set is then never rotated by time.
  bool hostManagedIdentity = false;
  bool adServicesAttribution = false;
  bool debug = false;  // the kit's "[telvar] ..." diagnostic lines on standard error
};

}  // namespace larkwell::telvar
