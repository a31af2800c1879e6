/*
 * Supplies the fallback behaviour for an engine that overrides only the required operations. Five
 * of the seven fallbacks throw a CoreError with engineUnavailable and a fixed message, while the
 * limits and creator-info fallbacks return value-initialized results, so their callers get an
 * answer instead of an exception.
 */
#include "core/engine/engine_controlling.h"

#include "core/contract/core_error.h"
#include "core/engine/engine_methods.h"

namespace larkwell {

namespace {
// Because this is marked noreturn, the fallbacks that call it can end without a return statement
// although they declare a result.
[[noreturn]] void unavailable(const char* message) {
  throw CoreError(RpcErrorCode::engineUnavailable, message, std::nullopt);
}
constexpr const char* kNoDeveloperApp = "This engine has no developer-app support.";
}  // namespace

EngineReadLatestResult EngineControlling::readLatest(const EngineReadLatestParams&) {
  unavailable("This engine cannot read latest posts.");
}

EngineApiAuthorizeStartResult EngineControlling::apiAuthorizeStart(
    const EngineApiAuthorizeStartParams&) {
  unavailable(kNoDeveloperApp);
}

EngineApiAuthorizeFinishResult EngineControlling::apiAuthorizeFinish(
    const EngineApiAuthorizeFinishParams&) {
  unavailable(kNoDeveloperApp);
}

EngineApiCheckResult EngineControlling::apiCheck(const EngineApiCheckParams&) {
  unavailable(kNoDeveloperApp);
}

EngineApiLimitsResult EngineControlling::apiLimits(const EngineApiCheckParams&) {
  return EngineApiLimitsResult{};
}

EngineApiCreatorInfoResult EngineControlling::apiCreatorInfo(const EngineApiCheckParams&) {
  return EngineApiCreatorInfoResult{};
}

TargetCheck EngineControlling::checkPost(const EnginePostCheckParams&) {
  unavailable("This engine cannot check posts.");
}

}  // namespace larkwell
