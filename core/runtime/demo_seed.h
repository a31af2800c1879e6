#pragma once
// DemoSeed: fills an empty library with a complete, self-consistent demo
// workspace in one write transaction: a brand context, five connected
// accounts (one per offered network), five tracked accounts, twelve swipes
// with outlier scores, four hooks, a finished research run, a brief with three
// findings, five ideas, twenty posts from twelve days back to fifteen days
// ahead in every status but publishing (with targets and approvals), and one
// audit record. Every time is relative to the service clock's now.
//
// Nothing in the framework calls it by itself; the demo seeding tool does,
// on the user's request.

#include <string_view>

#include "core/foundation/calendar.h"
#include "core/service/core_service.h"

namespace larkwell::DemoSeed {

// The product's web address, named in the brand context and the launch post.
inline constexpr std::string_view kProductUrl = "https://larkwell.app";

// Seeds the service's store when it holds no posts and no accounts, or always
// with `force` (a second set beside the first, with new identifiers, and the
// brand context replaced). Returns whether it wrote. After the commit it
// emits posts, accounts, research, approvals and runs changes, in that order.
// Throws the store's error; a failure writes nothing and emits nothing.
// Post times are local times of `calendar`, by default the process's zone.
bool seed(CoreService& into, bool force);
bool seed(CoreService& into, bool force, const CalendarContext& calendar);

}  // namespace larkwell::DemoSeed
