#pragma once
// The vocabulary of the conversation with the publishing engine: the names of the
// nineteen methods the framework may call, the one notification the engine
// sends, and the two small records several methods share. The protocol version
// is `ContractVersion::engineProtocol` (vocabulary.h). Messages travel as
// compact JSON-RPC 2.0 objects, one per line, through the engine client.
//
// Method table (parameters -> result):
//   engine.hello          EngineHelloParams             -> EngineHelloResult
//   engine.configure      EngineConfigureParams         -> EngineConfigureResult
//   engine.ping           EngineEmptyParams             -> EnginePingResult
//   engine.shutdown       EngineEmptyParams             -> EngineOk
//   session.openSignIn    EngineAccountParams           -> EngineOk
//   session.check         EngineAccountParams           -> SessionCheckResult
//   session.closeBrowser  (no fixed shape; never sent)
//   op.publish            EnginePublishParams           -> EngineOperationResult
//   op.readLatest         EngineReadLatestParams        -> EngineReadLatestResult
//   op.readAccount        EngineReadAccountParams       -> EngineReadAccountResult
//   op.delete             EngineDeleteParams            -> EngineOperationResult
//   fixture.configure     FixtureSwitches               -> EngineOk
//   adapters.install      EngineAdaptersInstallParams   -> EngineAdaptersInstallResult
//   api.authorizeStart    EngineApiAuthorizeStartParams -> EngineApiAuthorizeStartResult
//   api.authorizeFinish   EngineApiAuthorizeFinishParams-> EngineApiAuthorizeFinishResult
//   api.check             EngineApiCheckParams          -> EngineApiCheckResult
//   api.limits            EngineApiCheckParams          -> EngineApiLimitsResult
//   api.creatorInfo       EngineApiCheckParams          -> EngineApiCreatorInfoResult
//   post.check            EnginePostCheckParams         -> TargetCheck
// Notification, engine to framework: "engine.event" with an EngineEvent.

#include <string_view>

#include "core/contract/vocabulary.h"
#include "core/foundation/json.h"

namespace larkwell {

// The method names keep their inner capitals; they are not snake case. Lookup
// (enumFromWire) is exact and case-sensitive.
enum class EngineMethodName {
  engineHello,
  engineConfigure,
  enginePing,
  engineShutdown,
  sessionOpenSignIn,
  sessionCheck,
  sessionCloseBrowser,
  opPublish,
  opReadLatest,
  opReadAccount,
  opDelete,
  fixtureConfigure,
  adaptersInstall,
  apiAuthorizeStart,
  apiAuthorizeFinish,
  apiCheck,
  apiLimits,
  apiCreatorInfo,
  postCheck,
};
LW_ENUM_STRINGS(EngineMethodName, "engine.hello", "engine.configure", "engine.ping",
                "engine.shutdown", "session.openSignIn", "session.check", "session.closeBrowser",
                "op.publish", "op.readLatest", "op.readAccount", "op.delete", "fixture.configure",
                "adapters.install", "api.authorizeStart", "api.authorizeFinish", "api.check",
                "api.limits", "api.creatorInfo", "post.check");

// The name of the engine's one notification; not a method name.
inline constexpr std::string_view kEngineEventNotification = "engine.event";

// The prefix of every engine operation identifier ("opr_" and 20 hex digits).
inline constexpr std::string_view kEngineOperationIdPrefix = "opr";

// The parameters of methods that need none: encodes as {} and accepts any JSON.
struct EngineEmptyParams {
  LW_EMPTY_RECORD(EngineEmptyParams);
};

// The result of methods that return no data. A reply is a success whatever the
// value of `ok`; a reply without "ok" does not decode.
struct EngineOk {
  bool ok = true;
  LW_RECORD(EngineOk, ok);
};

// An optional flag that the protocol sends only as true: when off, the key is
// left out; a received false reads as off. Used where a message must never carry
// the value false.
class TrueFlag {
 public:
  using value_type = bool;
  TrueFlag() = default;
  TrueFlag(bool on) : on_(on) {}  // NOLINT(google-explicit-constructor): reads as a bool

  explicit operator bool() const { return on_; }
  bool operator*() const { return on_; }
  bool& operator*() { return on_; }
  void reset() { on_ = false; }
  bool& emplace() { return on_; }

  friend bool operator==(const TrueFlag&, const TrueFlag&) = default;

 private:
  bool on_ = false;
};

namespace coding {
// A record field of type TrueFlag behaves like an optional that is present only
// when on.
template <>
struct IsOptional<TrueFlag> : std::true_type {};
}  // namespace coding

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(EngineMethodName, EngineEmptyParams, EngineOk);

}  // namespace larkwell
