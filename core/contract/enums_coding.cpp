// The coding tables of the enums records, built once for the whole program.
#include "core/contract/enums.h"
#include "core/contract/events.h"

namespace larkwell {

LW_CODING_DEFINE(Actor, PostFormat, PostType, PublishMode, Network, CoreEventKind, CoreEvent);

}  // namespace larkwell
