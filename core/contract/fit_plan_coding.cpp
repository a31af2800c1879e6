// The coding tables of the fit plan records, built once for the whole program.
#include "core/contract/fit_plan.h"

namespace larkwell {

LW_CODING_DEFINE(FitAction, FitMode, FitItemKind, FitSourceKind, PadBackground, FitRect, FitSize,
                 FitItem, FitPlan, FitSourceInput);

}  // namespace larkwell
