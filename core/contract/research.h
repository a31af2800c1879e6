#pragma once
// The whole research vocabulary in one include: tracked accounts and their
// refresh, the swipe file, hooks, briefs with findings, ideas and research runs.

#include "core/contract/research_accounts.h"
#include "core/contract/research_briefs.h"
#include "core/contract/research_hooks.h"
#include "core/contract/research_ideas.h"
#include "core/contract/research_refresh.h"
#include "core/contract/research_runs.h"
#include "core/contract/research_swipes.h"
