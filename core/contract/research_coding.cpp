// The coding tables of the research records, built once for the whole program.
#include "core/contract/research_accounts.h"
#include "core/contract/research_briefs.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/contract/research_refresh.h"
#include "core/contract/research_runs.h"
#include "core/contract/research_swipes.h"

namespace larkwell {

// The names follow the headers' LW_CODING_EXTERN lists, header by header in include order:
// accounts, briefs, hooks, ideas, refresh, runs, swipes. A type added to one of those lists has to
// be added here as well, since the header only announces its tables and leaves building them to
// this one place. Enumerations and nested records need their own entries too: FindingKind and
// FindingInput stand beside ResearchBriefsCreateParams, which carries them.
// ResearchAccountsRefreshResult sits after ResearchPost, apart from the other account types,
// because it belongs to research_refresh.h.
LW_CODING_DEFINE(
    BaselineMetric, TrackedAccountRole, TrackedAccount, ResearchAccountsListParams,
    ResearchAccountsListResult, ResearchAccountsTrackParams, ResearchAccountsUpdateParams,
    ResearchAccountsUntrackParams, ResearchAccountsUntrackResult, ResearchAccountsRefreshParams,
    FindingKind, BriefFunnel, Finding, FindingInput, Brief, ResearchBriefsListParams,
    ResearchBriefsListResult, ResearchBriefsGetParams, ResearchBriefsCreateParams,
    ResearchBriefsUpdateParams, ResearchBriefsAddFindingParams, ResearchBriefsRemoveParams,
    ResearchBriefsRemoveResult, ResearchBriefsMarkReadParams, Hook, ResearchHooksListParams,
    ResearchHooksListResult, ResearchHooksSaveParams, ResearchHooksUpdateParams,
    ResearchHooksRemoveParams, ResearchHooksRemoveResult, IdeaStatus, Idea, ResearchIdeasListParams,
    ResearchIdeasListResult, ResearchIdeasProposeParams, ResearchIdeasUpdateParams,
    ResearchIdeasSetStatusParams, ResearchPost, ResearchAccountsRefreshResult, RunStatus,
    RunFinishStatus, RunStep, Run, ResearchRunsStartParams, ResearchRunsLogParams,
    ResearchRunsFinishParams, ResearchRunsCancelParams, ResearchRunsListParams,
    ResearchRunsListResult, ResearchRunsGetParams, SwipeItem, ResearchSwipesListParams,
    ResearchSwipesListResult, ResearchSwipesGetParams, ResearchSwipesSaveParams,
    ResearchSwipesUpdateParams, ResearchSwipesRemoveParams, ResearchSwipesRemoveResult);

}  // namespace larkwell
