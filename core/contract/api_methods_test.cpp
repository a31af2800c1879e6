/*
 * Holds the method table against a hand-written copy of the published interface, so a change to a
 * name, its position or its exposure to agents has to be made in both places. The copy is compared
 * row by row, and the same loop sends each row through the look-up functions to show that they
 * agree with the table. The remaining tests cover what that loop cannot: texts that must not
 * match, the rewriting of names for agent tools, and the order check offered to other tables.
 */
#include "core/contract/api_methods.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace larkwell {
namespace {

// One published method: its exact wire name, and whether agents may call it.
struct Expected {
  const char* wire;
  bool agents;
};

// The interface's method list as published to agents, in order.
const std::vector<Expected> kPublished = {
    {"system.status", true},
    {"context.get", true},
    {"context.update", true},
    {"plan.get", true},
    {"plan.save", true},
    {"plan.updateItem", true},
    {"activity.list", true},
    {"accounts.list", true},
    {"accounts.get", true},
    {"accounts.requestSignIn", true},
    {"accounts.latestPosts", true},
    {"accounts.add", false},
    {"accounts.remove", false},
    {"accounts.updateRateCaps", false},
    {"accounts.checkSession", false},
    {"accounts.resume", false},
    {"accounts.apiCheck", true},
    {"accounts.apiConfigure", false},
    {"accounts.apiUseLarkwellApp", false},
    {"accounts.apiConnect", false},
    {"accounts.apiFinish", false},
    {"accounts.apiDisconnect", false},
    {"accounts.apiAcknowledgePrice", false},
    {"media.list", true},
    {"media.import", true},
    {"drafts.create", true},
    {"drafts.update", true},
    {"drafts.list", true},
    {"drafts.get", true},
    {"schedule.proposeTime", true},
    {"posts.list", true},
    {"posts.get", true},
    {"posts.preview", true},
    {"posts.checkLimits", true},
    {"apps.list", true},
    {"approvals.listPending", true},
    {"posts.create", false},
    {"posts.edit", false},
    {"posts.reschedule", false},
    {"posts.delete", false},
    {"posts.retry", false},
    {"posts.deleteRemote", false},
    {"approvals.approve", false},
    {"approvals.reject", false},
    {"research.accounts.list", true},
    {"research.accounts.track", true},
    {"research.accounts.update", true},
    {"research.accounts.untrack", true},
    {"research.accounts.refresh", true},
    {"research.swipes.list", true},
    {"research.swipes.get", true},
    {"research.swipes.save", true},
    {"research.swipes.update", true},
    {"research.swipes.remove", true},
    {"research.hooks.list", true},
    {"research.hooks.save", true},
    {"research.hooks.update", true},
    {"research.hooks.remove", true},
    {"research.briefs.list", true},
    {"research.briefs.get", true},
    {"research.briefs.create", true},
    {"research.briefs.update", true},
    {"research.briefs.addFinding", true},
    {"research.briefs.remove", true},
    {"research.briefs.markRead", false},
    {"research.ideas.list", true},
    {"research.ideas.propose", true},
    {"research.ideas.update", true},
    {"research.ideas.setStatus", false},
    {"research.runs.start", true},
    {"research.runs.log", true},
    {"research.runs.finish", true},
    {"research.runs.list", true},
    {"research.runs.get", true},
    {"research.runs.cancel", false},
    {"doctor", true},
    {"update.status", true},
    {"sendFeedback", true},
    {"feedback.preview", false},
    {"feedback.submit", false},
    {"feedback.dismiss", false},
    {"feedback.queue", false},
    {"diagnostics.build", false},
    {"preferences.get", false},
    {"preferences.update", false},
};

TEST(CoreMethodName, TableMatchesThePublishedList) {
  // ASSERT rather than EXPECT, because the loop indexes both lists with the same i and must not
  // run past the shorter one.
  ASSERT_EQ(kCoreMethods.size(), kPublished.size());
  size_t open = 0;
  std::set<std::string_view> seen;
  for (size_t i = 0; i < kCoreMethods.size(); ++i) {
    const auto& row = kCoreMethods[i];
    SCOPED_TRACE(kPublished[i].wire);
    // coreMethodRow uses the enum value as an array index, so value and position have to be the
    // same number.
    EXPECT_EQ(static_cast<size_t>(row.method), i);
    EXPECT_EQ(row.wireName, kPublished[i].wire);
    EXPECT_EQ(isAgentExposed(row.method), kPublished[i].agents);
    EXPECT_EQ(coreMethodFromWire(row.wireName), row.method);
    EXPECT_EQ(methodWireName(row.method), row.wireName);
    // insert reports false for a name already present, which catches two methods sharing one wire
    // name.
    EXPECT_TRUE(seen.insert(row.wireName).second);
    open += row.agentExposed ? 1 : 0;
  }
  // The totals are written out as well, so opening a method to agents also means changing these
  // numbers: 56 open and 29 closed make 85.
  EXPECT_EQ(open, 56u);
  EXPECT_EQ(kCoreMethods.size() - open, 29u);
  EXPECT_EQ(kCoreMethods.back().wireName, "preferences.update");
}

TEST(CoreMethodName, LookUpIsExact) {
  EXPECT_EQ(coreMethodFromWire("drafts.create"), CoreMethodName::draftsCreate);
  EXPECT_EQ(coreMethodFromWire("sendFeedback"), CoreMethodName::sendFeedback);
  // Near misses by letter case, blanks, separator or a missing part, along with the empty text and
  // a name that is not in the table. All must give no method.
  for (const char* text : {"Drafts.create", "drafts.create ", " drafts.create", "drafts_create",
                           "drafts.Create", "", "drafts", "session.hello", "sendfeedback"})
    EXPECT_FALSE(coreMethodFromWire(text).has_value()) << '"' << text << '"';
}

// Pins exposure where open and closed methods sit side by side: researchBriefsRemove and
// researchIdeasList are the direct neighbours of the closed researchBriefsMarkRead, and
// sendFeedback comes just before the closed feedback group.
TEST(CoreMethodName, ExposureAroundTheClosedGroups) {
  EXPECT_TRUE(isAgentExposed(CoreMethodName::accountsApiCheck));
  for (auto m : {CoreMethodName::accountsApiConfigure, CoreMethodName::accountsApiUseLarkwellApp,
                 CoreMethodName::accountsApiConnect, CoreMethodName::accountsApiFinish,
                 CoreMethodName::accountsApiDisconnect, CoreMethodName::accountsApiAcknowledgePrice,
                 CoreMethodName::feedbackPreview, CoreMethodName::feedbackSubmit,
                 CoreMethodName::feedbackDismiss, CoreMethodName::feedbackQueue,
                 CoreMethodName::researchBriefsMarkRead})
    EXPECT_FALSE(isAgentExposed(m)) << methodWireName(m);
  EXPECT_TRUE(isAgentExposed(CoreMethodName::researchBriefsRemove));
  EXPECT_TRUE(isAgentExposed(CoreMethodName::researchIdeasList));
  EXPECT_TRUE(isAgentExposed(CoreMethodName::sendFeedback));
}

TEST(CoreMethodName, AgentToolNameReplacesOnlyDots) {
  EXPECT_EQ(agentToolName("drafts.create"), "drafts_create");
  EXPECT_EQ(agentToolName("research.briefs.addFinding"), "research_briefs_addFinding");
  EXPECT_EQ(agentToolName("sendFeedback"), "sendFeedback");
  // Each dot is replaced on its own, so two in a row give two underscores, and the capital stays.
  EXPECT_EQ(agentToolName("A..b"), "A__b");
  EXPECT_EQ(agentToolName(""), "");
}

TEST(CoreMethodName, AgentToolSnakeNameLowersInnerCapitals) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"drafts.create", "drafts_create"},
      {"accounts.requestSignIn", "accounts_request_sign_in"},
      {"research.briefs.addFinding", "research_briefs_add_finding"},
      {"sendFeedback", "send_feedback"},
      {"doctor", "doctor"},
      {"", ""},
  };
  for (const auto& [method, tool] : cases) EXPECT_EQ(agentToolSnakeName(method), tool) << method;
}

// The smallest kind of row the order check accepts: it reads only the method member, and extra
// shows that other members are ignored.
struct DispatchRow {
  CoreMethodName method;
  int extra;
};

TEST(CoreMethodName, OrderCheckForTablesThatFollowIt) {
  // The size is part of the type and has to equal the number of methods. With any other size the
  // order check returns false before it looks at a row.
  std::array<DispatchRow, 85> rows{};
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = {kCoreMethods[i].method, 0};
  EXPECT_TRUE(followsCoreMethodOrder(rows));
  // Swapping plan.get and plan.save keeps the same set of methods, so only their order can make
  // the check fail.
  std::swap(rows[3], rows[4]);
  EXPECT_FALSE(followsCoreMethodOrder(rows));
  // The zeroed row holds enum value 0, which is the correct first method, so it is the length
  // alone that fails here.
  EXPECT_FALSE(followsCoreMethodOrder(std::array<DispatchRow, 1>{}));
}

}  // namespace
}  // namespace larkwell
