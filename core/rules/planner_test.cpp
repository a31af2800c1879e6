/*
 * Checks the planner against small hand-built adapter lists and against the catalogue's own
 * declarations. A table of cases covers the choice of method and schedule mode, and short tests
 * cover what must not influence it and when the computer has to be awake. The last test follows
 * method states from capabilities to the notes shown to people.
 */
#include "core/rules/planner.h"

#include <gtest/gtest.h>

#include "core/rules/network_catalog.h"

namespace larkwell {
namespace {

using M = ConnectionMethod;
using Op = AdapterOperation;

// Uses one list for both declared and implemented operations, so a case states just what works. A
// capability that is announced but not implemented has to be written out in full.
MethodCapability cap(M method, std::vector<Op> implemented) {
  return MethodCapability{method, Stability::experimental, implemented, implemented};
}

AdapterInfo adapter(Network network, std::vector<MethodCapability> capabilities) {
  AdapterInfo a;
  a.network = network;
  a.capabilities = std::move(capabilities);
  return a;
}

// Equal to what the planner returns when nothing can publish: still app held, with no method.
const TargetPlan kNone{ScheduleMode::appHeld, std::nullopt, false};

TEST(Planner, Plans) {
  struct Case {
    const char* name;
    Network network;
    std::vector<AdapterInfo> adapters;
    bool developerApp;
    TargetPlan expected;
  };
  // The first two cases find publish declared in the catalogue but not implemented, hence no plan.
  // In the last case the Instagram adapter is skipped and the first X adapter is used, which can
  // only publish; had the second X adapter counted, the plan would be native.
  const std::vector<Case> cases = {
      {"no adapters, real network", Network::x, {}, false, kNone},
      {"no adapters, developer app", Network::tiktok, {}, true, kNone},
      {"no adapters, fixture schedules natively in page",
       Network::fixture,
       {},
       false,
       {ScheduleMode::native, M::inPage, true}},
      {"adapter with no capabilities replaces the catalogue",
       Network::fixture,
       {adapter(Network::fixture, {})},
       false,
       kNone},
      {"native schedule wins over an earlier publisher",
       Network::x,
       {adapter(Network::x, {cap(M::webUi, {Op::publish}), cap(M::inPage, {Op::nativeSchedule})})},
       false,
       {ScheduleMode::native, M::inPage, true}},
      {"publish only gives app held",
       Network::threads,
       {adapter(Network::threads,
                {cap(M::inPage, {Op::readLatest}), cap(M::webUi, {Op::publish})})},
       false,
       {ScheduleMode::appHeld, M::webUi, true}},
      {"official api ignored without developer app",
       Network::x,
       {adapter(Network::x, {cap(M::officialApi, {Op::publish, Op::nativeSchedule})})},
       false,
       kNone},
      {"developer app publishes through official api",
       Network::x,
       {adapter(Network::x,
                {cap(M::webUi, {Op::nativeSchedule}), cap(M::officialApi, {Op::publish})})},
       true,
       {ScheduleMode::appHeld, M::officialApi, true}},
      {"developer app that only schedules cannot publish, web ui not tried",
       Network::facebook,
       {adapter(Network::facebook,
                {cap(M::webUi, {Op::publish}), cap(M::officialApi, {Op::nativeSchedule})})},
       true,
       kNone},
      {"only the first adapter for a network counts",
       Network::x,
       {adapter(Network::instagram, {cap(M::webUi, {Op::nativeSchedule})}),
        adapter(Network::x, {cap(M::webUi, {Op::publish})}),
        adapter(Network::x, {cap(M::webUi, {Op::nativeSchedule})})},
       false,
       {ScheduleMode::appHeld, M::webUi, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Planner::plan(c.network, c.adapters, c.developerApp), c.expected) << c.name;
  }
}

// The method is marked stable and lists both publishing operations, yet its implemented list is
// empty, so neither pass of the planner accepts it.
TEST(Planner, OperationsAndStabilityDoNotDecide) {
  // Planned operations without implementation give nothing.
  MethodCapability announced{M::webUi, Stability::stable, {Op::publish, Op::nativeSchedule}, {}};
  EXPECT_EQ(Planner::plan(Network::x, {adapter(Network::x, {announced})}, false), kNone);
}

TEST(Planner, NeedsMacAwakeOnlyForAppHeldPlans) {
  // A plan that cannot publish also answers true, because the answer depends on the schedule mode
  // and not on canPublish.
  EXPECT_TRUE(kNone.needsMacAwake());
  EXPECT_TRUE((TargetPlan{ScheduleMode::appHeld, M::webUi, true}).needsMacAwake());
  EXPECT_FALSE((TargetPlan{ScheduleMode::native, M::inPage, true}).needsMacAwake());
}

TEST(Planner, MethodStatesFromCatalogueAndAdapters) {
  for (Network n : allCases<Network>()) {
    // Without adapters the states come from the catalogue, so their number must match its list.
    // Only the fixture network has implemented operations there, which is why every other state is
    // unavailable and reads "Coming soon".
    const auto states = Planner::methodStates(n, {});
    ASSERT_EQ(states.size(), NetworkCatalog::declaredCapabilities(n).size()) << wireString(n);
    for (const auto& s : states) {
      if (n == Network::fixture) {
        EXPECT_TRUE(s.available);
        EXPECT_FALSE(s.note);
      } else {
        EXPECT_FALSE(s.available) << wireString(n);
        EXPECT_EQ(s.note, "Coming soon") << wireString(n);
        EXPECT_EQ(s.implemented, std::vector<Op>{}) << wireString(n);
      }
    }
  }

  // Four capabilities on one network, each leading to a different note. The two official API
  // entries differ in their implemented lists, which shows that each entry is judged by itself and
  // that a repeated method is not merged.
  const std::vector<AdapterInfo> adapters = {adapter(
      Network::tiktok, {cap(M::inPage, {Op::sessionCheck}), cap(M::webUi, {Op::readLatest}),
                        cap(M::officialApi, {Op::publish}),
                        MethodCapability{M::officialApi, Stability::stable, {Op::publish}, {}}})};
  const auto states = Planner::methodStates(Network::tiktok, adapters);
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[0].note, "Sign-in only for now; posting through the website comes in an update");
  EXPECT_FALSE(states[1].note);
  EXPECT_EQ(states[2].note, "TikTok's API (Settings > Accounts > TikTok connection)");
  EXPECT_EQ(states[3].note, "Coming soon");
  // Stability is carried over from the capability even though nothing in it is implemented.
  EXPECT_EQ(states[3].stability, Stability::stable);
  // The same official API capability on X gets the developer app wording instead of TikTok's.
  EXPECT_EQ(Planner::methodStates(Network::x,
                                  {adapter(Network::x, {cap(M::officialApi, {Op::publish})})})[0]
                .note,
            "Your own developer app (Settings > Accounts > Developer app)");
  // An adapter with an empty list replaces the catalogue's three declared methods for X, so no
  // states are left.
  EXPECT_TRUE(Planner::methodStates(Network::x, {adapter(Network::x, {})}).empty());
}

}  // namespace
}  // namespace larkwell
