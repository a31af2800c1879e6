// The coding tables of the account records, built once for the whole program.
#include "core/contract/account.h"
#include "core/contract/account_browser.h"
#include "core/contract/account_params.h"
#include "core/contract/account_remote.h"

namespace larkwell {

// The list has to match the LW_CODING_EXTERN lists of the four headers included above: 5 names
// from account.h, 4 from account_browser.h, 13 from account_params.h and 2 from account_remote.h.
// A type added to one of those belongs here too.
LW_CODING_DEFINE(AccountStatus, AccountApiCheck, AccountApi, Account, AccountRef, BrowserFamily,
                 BrowserInfo, SessionState, SessionCheckResult, AccountsListParams,
                 AccountsListResult, AccountsGetParams, AccountsAddParams, AccountsRemoveParams,
                 AccountsRemoveResult, AccountsUpdateRateCapsParams, AccountsCheckSessionParams,
                 AccountsResumeParams, AccountsRequestSignInParams, AccountsRequestSignInResult,
                 AccountsLatestPostsParams, AccountsLatestPostsResult, RemotePost, RemoteProfile);

}  // namespace larkwell
