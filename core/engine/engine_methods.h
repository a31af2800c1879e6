#pragma once
// The engine protocol's one table: each method the framework sends is one row
// with its parameter and result records, its time limit, whether it makes the
// engine busy, and how its errors map. The supervisor's operations are one call
// on their row; nothing about a method is written anywhere else.
//
// Time limits are plain durations; the engine's timing scale does not change
// them. "session.closeBrowser" has no row: no operation sends it.

#include <chrono>

#include "core/contract/account_browser.h"
#include "core/contract/checks.h"
#include "core/contract/engine_protocol.h"
#include "core/contract/engine_protocol_adapters.h"
#include "core/contract/engine_protocol_developer_app.h"
#include "core/contract/engine_protocol_publish.h"
#include "core/contract/engine_protocol_session.h"
#include "core/contract/engine_protocol_startup.h"
#include "core/foundation/method_row.h"

namespace larkwell {

// What an error answer of the engine becomes.
enum class RemoteErrorRule {
  passOn,         // the client's remote error, unchanged
  invalidParams,  // CoreError invalidParams with the engine's message
  invalidState,   // CoreError invalidState with the engine's message
};

// What a call to an engine that is not running (or stopped reading) becomes.
enum class StoppedEngineRule {
  passOn,             // the client's notRunning error, unchanged
  engineUnavailable,  // CoreError engineUnavailable "The browser engine is not running."
};

template <class P, class R>
struct EngineMethod : MethodRow<EngineMethodName, P, R> {
  std::chrono::seconds timeLimit{0};
  // Counted in the supervisor's busy count while in flight.
  bool busy = false;
  RemoteErrorRule remoteError = RemoteErrorRule::passOn;
  StoppedEngineRule stoppedEngine = StoppedEngineRule::passOn;
  // A wait that the parameters name, added to the time limit.
  std::chrono::seconds (*paramsWait)(const P&) = nullptr;

  std::chrono::milliseconds timeLimitFor(const P& params) const {
    return paramsWait ? timeLimit + paramsWait(params) : timeLimit;
  }
};

namespace EngineMethods {

// Seconds from outside input, cut to a century either way so that the time
// limit's arithmetic cannot overflow.
constexpr std::chrono::seconds boundedSeconds(int64_t seconds) {
  constexpr int64_t kCentury = int64_t{100} * 365 * 24 * 3600;
  return std::chrono::seconds(seconds < -kCentury  ? -kCentury
                              : seconds > kCentury ? kCentury
                                                   : seconds);
}

using namespace std::chrono_literals;
using N = EngineMethodName;
constexpr RemoteErrorRule kPassOn = RemoteErrorRule::passOn;
constexpr StoppedEngineRule kUnavailable = StoppedEngineRule::engineUnavailable;

// Start-up and life.
inline constexpr EngineMethod<EngineHelloParams, EngineHelloResult> hello{{N::engineHello}, 30s};
inline constexpr EngineMethod<EngineConfigureParams, EngineConfigureResult> configure{
    {N::engineConfigure}, 60s};
inline constexpr EngineMethod<EngineEmptyParams, EnginePingResult> ping{{N::enginePing}, 10s};
inline constexpr EngineMethod<EngineEmptyParams, EngineOk> shutdown{{N::engineShutdown}, 10s};

// Operations.
inline constexpr EngineMethod<EngineAccountParams, EngineOk> openSignIn{{N::sessionOpenSignIn},
                                                                        60s};
inline constexpr EngineMethod<EngineAccountParams, SessionCheckResult> checkSession{
    {N::sessionCheck}, 120s};
inline constexpr EngineMethod<EnginePublishParams, EngineOperationResult> publish{
    {N::opPublish}, 900s, true, kPassOn, kUnavailable};
inline constexpr EngineMethod<EngineReadAccountParams, EngineReadAccountResult> readAccount{
    {N::opReadAccount}, 300s, true, kPassOn, kUnavailable};
inline constexpr EngineMethod<EngineDeleteParams, EngineOperationResult> deletePost{
    {N::opDelete}, 600s, true, kPassOn, kUnavailable};
inline constexpr EngineMethod<FixtureSwitches, EngineOk> configureFixture{{N::fixtureConfigure},
                                                                          30s};
inline constexpr EngineMethod<EngineAdaptersInstallParams, EngineAdaptersInstallResult>
    installAdapters{{N::adaptersInstall}, 120s};
inline constexpr EngineMethod<EngineReadLatestParams, EngineReadLatestResult> readLatest{
    {N::opReadLatest}, 300s, true, kPassOn, kUnavailable};
inline constexpr EngineMethod<EngineApiAuthorizeStartParams, EngineApiAuthorizeStartResult>
    apiAuthorizeStart{{N::apiAuthorizeStart}, 30s, false, RemoteErrorRule::invalidParams};
// The engine's own wait plus a minute, so the engine reports its time-out first.
inline constexpr EngineMethod<EngineApiAuthorizeFinishParams, EngineApiAuthorizeFinishResult>
    apiAuthorizeFinish{
        {N::apiAuthorizeFinish},
        60s,
        false,
        RemoteErrorRule::invalidState,
        StoppedEngineRule::passOn,
        [](const EngineApiAuthorizeFinishParams& p) { return boundedSeconds(p.timeoutSeconds); }};
inline constexpr EngineMethod<EngineApiCheckParams, EngineApiCheckResult> apiCheck{{N::apiCheck},
                                                                                   120s};
inline constexpr EngineMethod<EngineApiCheckParams, EngineApiLimitsResult> apiLimits{{N::apiLimits},
                                                                                     60s};
inline constexpr EngineMethod<EngineApiCheckParams, EngineApiCreatorInfoResult> apiCreatorInfo{
    {N::apiCreatorInfo}, 60s};
inline constexpr EngineMethod<EnginePostCheckParams, TargetCheck> checkPost{
    {N::postCheck}, 20s, false, kPassOn, kUnavailable};

}  // namespace EngineMethods

}  // namespace larkwell
