#pragma once
// The messages that open every run of the engine ("engine.hello",
// "engine.configure"), the liveness probe ("engine.ping") and the switches of the
// fixture network ("fixture.configure").

#include <optional>
#include <string>
#include <vector>

#include "core/contract/account_browser.h"
#include "core/contract/engine_protocol.h"
#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/network_adapter.h"
#include "core/foundation/json.h"

namespace larkwell {

struct EngineHelloParams {
  std::string appVersion;
  LW_RECORD(EngineHelloParams, appVersion);
};

struct EngineHelloResult {
  std::string engineVersion;
  int64_t protocolVersion = 0;  // read, never compared with ours
  std::string platform;
  std::vector<BrowserInfo> browsers;
  LW_RECORD(EngineHelloResult, engineVersion, protocolVersion, platform, browsers);
};

// Whether the engine shows its browser windows.
LW_ENUM(DisplayMode, headless, window);

// Whether the loaded adapters are the engine's built-in set or an installed
// bundle.
LW_ENUM(AdaptersSource, builtin, bundle);

// The install's telemetry settings, as the telemetry settings file holds them.
struct EngineTelemetry {
  std::string installId;
  bool enabled = false;
  LW_RECORD(EngineTelemetry, installId, enabled);
};

// The parameters of "engine.configure". The framework always sends adaptersDir,
// stateDir and telemetry, sends fixture only as true, and leaves
// adapterPublicKeys, browserPath, operationTimeoutSeconds and deviceId out.
struct EngineConfigureParams {
  std::string profilesRoot;
  std::optional<std::string> adaptersDir;
  std::optional<std::vector<std::string>> adapterPublicKeys;
  std::optional<std::string> browserPath;
  DisplayMode display = DisplayMode::window;
  std::optional<double> timingScale;
  std::optional<int64_t> operationTimeoutSeconds;
  TrueFlag fixture;  // never sent as false
  std::optional<std::string> stateDir;
  std::optional<std::string> deviceId;
  std::optional<EngineTelemetry> telemetry;
  LW_RECORD(EngineConfigureParams, profilesRoot, adaptersDir, adapterPublicKeys, browserPath,
            display, timingScale, operationTimeoutSeconds, fixture, stateDir, deviceId, telemetry);
};

struct EngineConfigureResult {
  std::optional<BrowserInfo> browser;  // absent when the engine found none
  std::string adaptersVersion;
  AdaptersSource adaptersSource = AdaptersSource::builtin;
  std::vector<AdapterInfo> adapters;
  std::optional<std::string> fixtureBaseUrl;
  LW_RECORD(EngineConfigureResult, browser, adaptersVersion, adaptersSource, adapters,
            fixtureBaseUrl);
};

// A decoded ping result means the engine is alive; the values are not read.
struct EnginePingResult {
  double uptimeSeconds = 0;
  int64_t activeOperations = 0;
  int64_t openBrowsers = 0;
  LW_RECORD(EnginePingResult, uptimeSeconds, activeOperations, openBrowsers);
};

// The outcome classes the fixture network reports, per kind of operation.
struct FixtureSwitches {
  OutcomeClass inPage = OutcomeClass::ok;
  OutcomeClass webUi = OutcomeClass::ok;
  OutcomeClass read = OutcomeClass::ok;
  LW_RECORD(FixtureSwitches, inPage, webUi, read);
};

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(EngineHelloParams, EngineHelloResult, DisplayMode, AdaptersSource, EngineTelemetry,
                 EngineConfigureParams, EngineConfigureResult, EnginePingResult, FixtureSwitches);

}  // namespace larkwell
