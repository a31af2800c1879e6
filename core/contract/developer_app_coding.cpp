// The coding tables of the developer app records, built once for the whole program.
#include "core/contract/developer_app.h"
#include "core/contract/developer_app_check.h"
#include "core/contract/developer_app_params.h"
#include "core/contract/developer_app_usage.h"

namespace larkwell {

// The names are those of the LW_CODING_EXTERN lists in the four included headers, in the same
// order. A type added to one of those lists needs its entry here too, because the header only
// declares that its table is defined elsewhere.
LW_CODING_DEFINE(ApiAuthKind, ApiApp, ApiTokens, ApiPage, ApiIdentity, ApiCredentials,
                 ApiConnectStart, StoredApiTokens, ApiCheckMode, ApiCheckStepId, ApiCheckStep,
                 ApiPriceState, ApiCheckResult, AccountsApiCheckParams, AccountsApiConfigureParams,
                 AccountsApiUseLarkwellAppParams, AccountsApiConnectParams, AccountsApiFinishParams,
                 AccountsApiDisconnectParams, AccountsApiAcknowledgePriceParams, AppsListParams,
                 DeveloperAppCounterScope, DeveloperAppBlockScope, DeveloperAppAccount,
                 DeveloperAppCounter, DeveloperAppBlock, DeveloperAppUsage, AppsListResult);

}  // namespace larkwell
