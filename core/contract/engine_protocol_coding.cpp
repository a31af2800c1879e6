// The coding tables of the engine protocol records, built once for the whole program.
#include "core/contract/engine_protocol.h"
#include "core/contract/engine_protocol_adapters.h"
#include "core/contract/engine_protocol_developer_app.h"
#include "core/contract/engine_protocol_events.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/engine_protocol_publish.h"
#include "core/contract/engine_protocol_session.h"
#include "core/contract/engine_protocol_startup.h"

namespace larkwell {

// Each type with an LW_CODING_EXTERN entry in the engine protocol headers needs its entry here
// too, because those headers leave the building of the tables to this list. The names from the
// general, adapters, developer-app, events and health headers stand in the same order as in their
// own lists, which makes the two easy to compare when a record is added. EngineHealth is listed
// although it is never sent to the engine. TrueFlag is in neither list: it is a field type that
// behaves like an optional bool, not a record.
LW_CODING_DEFINE(EngineMethodName, EngineEmptyParams, EngineOk, AdapterFeedRequest,
                 AdapterFeedOutcome, AdapterRelease, AdapterFeedResponse,
                 EngineAdaptersInstallParams, EngineAdaptersInstallResult,
                 EngineApiAuthorizeStartParams, EngineApiAuthorizeStartResult,
                 EngineApiAuthorizeFinishParams, EngineApiAuthorizeFinishResult,
                 EngineApiCheckParams, EngineApiCheckResult, EngineApiLimitsResult,
                 EngineApiCreatorInfoResult, EngineEventKind, RateSignalScope, RateQuotaScope,
                 RateBlockSignal, RateQuotaSignal, EngineEvent, EngineState, EngineHealth,
                 OutcomeClass, LadderAction, MediaInputKind, MediaInput, MediaHost,
                 EnginePublishParams, EngineOperationResult, EngineAccountParams,
                 EngineDeleteParams, EngineReadLatestParams, EngineReadLatestResult,
                 EngineReadAccountParams, EngineReadAccountResult, EnginePostCheckParams,
                 EngineHelloParams, EngineHelloResult, DisplayMode, AdaptersSource, EngineTelemetry,
                 EngineConfigureParams, EngineConfigureResult, EnginePingResult, FixtureSwitches);

}  // namespace larkwell
