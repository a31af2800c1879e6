#pragma once
// EngineControlling: the one interface through which the service, the scheduler
// and the runtime reach the publishing engine. EngineSupervisor implements it;
// the service holds it as an optional reference attached by the runtime.
//
// The operations block the calling thread until the engine answers, the call's
// own time limit passes or the engine exits; they may be called from any thread
// and several at once. The three properties never wait and never fail.
//
// Seven operations have defaults for an engine without the matching support:
// they fail with engineUnavailable or answer with an empty result.

#include <string>
#include <vector>

namespace larkwell {

// The records are declared here only; a caller includes the headers of the
// records it builds or reads (core/engine/engine_methods.h has them all).
struct AdapterInfo;
struct EngineAccountParams;
struct EngineAdaptersInstallResult;
struct EngineApiAuthorizeFinishParams;
struct EngineApiAuthorizeFinishResult;
struct EngineApiAuthorizeStartParams;
struct EngineApiAuthorizeStartResult;
struct EngineApiCheckParams;
struct EngineApiCheckResult;
struct EngineApiCreatorInfoResult;
struct EngineApiLimitsResult;
struct EngineDeleteParams;
struct EngineHealth;
struct EngineOperationResult;
struct EnginePostCheckParams;
struct EnginePublishParams;
struct EngineReadAccountParams;
struct EngineReadAccountResult;
struct EngineReadLatestParams;
struct EngineReadLatestResult;
struct FixtureSwitches;
struct SessionCheckResult;
struct TargetCheck;

class EngineControlling {
 public:
  virtual ~EngineControlling() = default;

  virtual EngineHealth health() const = 0;
  // The adapters of the last successful configure; empty before it.
  virtual std::vector<AdapterInfo> adapters() const = 0;
  // True while a publish, delete or read is in flight.
  virtual bool isBusy() const = 0;

  virtual void openSignIn(const EngineAccountParams& params) = 0;
  virtual SessionCheckResult checkSession(const EngineAccountParams& params) = 0;
  virtual EngineOperationResult publish(const EnginePublishParams& params) = 0;
  virtual EngineReadAccountResult readAccount(const EngineReadAccountParams& params) = 0;
  virtual EngineOperationResult deletePost(const EngineDeleteParams& params) = 0;
  virtual void configureFixture(const FixtureSwitches& switches) = 0;
  virtual EngineAdaptersInstallResult installAdapters(const std::string& sourceDir) = 0;

  // Defaults: "This engine cannot read latest posts."
  virtual EngineReadLatestResult readLatest(const EngineReadLatestParams& params);
  // Defaults: "This engine has no developer-app support."
  virtual EngineApiAuthorizeStartResult apiAuthorizeStart(
      const EngineApiAuthorizeStartParams& params);
  virtual EngineApiAuthorizeFinishResult apiAuthorizeFinish(
      const EngineApiAuthorizeFinishParams& params);
  virtual EngineApiCheckResult apiCheck(const EngineApiCheckParams& params);
  // Defaults: available false and nothing else.
  virtual EngineApiLimitsResult apiLimits(const EngineApiCheckParams& params);
  virtual EngineApiCreatorInfoResult apiCreatorInfo(const EngineApiCheckParams& params);
  // Default: "This engine cannot check posts."
  virtual TargetCheck checkPost(const EnginePostCheckParams& params);
};

}  // namespace larkwell
