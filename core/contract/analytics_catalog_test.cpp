/*
 * Exercises the analytics catalog from names to verdicts: the wire names of the events, the tables
 * that list each event's sources and properties, and the validator that holds one event against
 * those tables. The validator returns its findings as a list of texts, so an accepted event is one
 * with an empty list. A table of cases drives most of the validator checks. The last two tests are
 * about lifetime instead of content: the tables are shared by the whole process, so concurrent
 * readers must see one copy, and it must stay readable while the process exits.
 */
#include "core/contract/analytics_catalog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace larkwell {
namespace {

using Props = std::map<std::string, AnalyticsValue>;
using Problems = std::vector<std::string>;

// Wire names match exactly: the leading $ is part of the exception event's name, and upper case is
// refused.
TEST(AnalyticsCatalog, EventNames) {
  EXPECT_EQ(enumFromWire<AnalyticsEvent>("$exception"), AnalyticsEvent::exception);
  EXPECT_FALSE(enumFromWire<AnalyticsEvent>("exception").has_value());
  EXPECT_FALSE(enumFromWire<AnalyticsEvent>("APP_LAUNCHED").has_value());
  EXPECT_EQ(wireString(AnalyticsEvent::integrityFailed), "integrity_failed");
  EXPECT_EQ(wireString(AnalyticsEvent::serverInstallMatched), "server_install_matched");
  const auto all = allCases<AnalyticsEvent>();
  // The count and both ends of the enum are pinned, so adding an event means raising this number,
  // and an event placed after exception fails the check on the last one.
  EXPECT_EQ(all.size(), 32u);
  EXPECT_EQ(all.front(), AnalyticsEvent::appInstalled);
  EXPECT_EQ(all.back(), AnalyticsEvent::exception);
}

// Walks the enum and looks each event up in the map, so an event without an entry is reported by
// its wire name. The equal sizes then leave no room for surplus entries.
TEST(AnalyticsCatalog, EveryEventHasAnEntryWithSources) {
  const auto& events = AnalyticsCatalog::events();
  EXPECT_EQ(events.size(), allCases<AnalyticsEvent>().size());
  for (auto event : allCases<AnalyticsEvent>()) {
    const auto it = events.find(event);
    // ASSERT ends the test here, because the next line would otherwise dereference end().
    ASSERT_NE(it, events.end()) << wireString(event);
    EXPECT_FALSE(it->second.sources.empty()) << wireString(event);
  }
  EXPECT_EQ(AnalyticsCatalog::common().size(), 7u);
  EXPECT_TRUE(events.at(AnalyticsEvent::appLaunched).props.empty());
  EXPECT_EQ(events.at(AnalyticsEvent::pageView).props.size(), 10u);
  EXPECT_EQ(events.at(AnalyticsEvent::exception).sources,
            (std::vector<std::string>{"app", "mcp", "engine", "website", "server"}));
  // Compares the whole entry, so a second source or a further allowed value beside "peer" would
  // fail as well.
  EXPECT_EQ(events.at(AnalyticsEvent::integrityFailed),
            (AnalyticsEventSpec{{"app"}, {{"check", AnalyticsPropKind::oneOf({"peer"})}}}));
}

// Two kinds are equal only when the case and everything it carries agree: the length limit, the
// pattern, and for oneOf also the order of the values.
TEST(AnalyticsCatalog, KindsCompareByCaseAndPayload) {
  const auto slug = std::string("^[a-z0-9][a-z0-9_.-]*$");
  EXPECT_NE(AnalyticsPropKind::string(40, slug), AnalyticsPropKind::string(40));
  EXPECT_NE(AnalyticsPropKind::string(40), AnalyticsPropKind::string(41));
  EXPECT_EQ(AnalyticsPropKind::string(40, slug), AnalyticsPropKind::string(40, slug));
  EXPECT_NE(AnalyticsPropKind::oneOf({"a", "b"}), AnalyticsPropKind::oneOf({"b", "a"}));
  EXPECT_NE(AnalyticsPropKind::number(), AnalyticsPropKind::boolean());
}

// Each literal must land in the matching alternative. The first check matters because C++ converts
// a string literal to bool more readily than to std::string, which could turn "x" into a flag.
TEST(AnalyticsCatalog, ValuesFromLiterals) {
  EXPECT_NE(AnalyticsValue("x").text(), nullptr);
  EXPECT_NE(AnalyticsValue(3).number(), nullptr);
  EXPECT_NE(AnalyticsValue(2.5).number(), nullptr);
  EXPECT_NE(AnalyticsValue(true).flag(), nullptr);
  // Whole and fractional literals share one number form, so 1 equals 1.0, while the text "1" stays
  // different from the number 1.
  EXPECT_EQ(AnalyticsValue(1), AnalyticsValue(1.0));
  EXPECT_NE(AnalyticsValue("1"), AnalyticsValue(1));
}

// One row of the validation table. The name is printed when the row fails, and expected holds the
// complete list of problems in order, empty for an accepted event.
struct Case {
  const char* name;
  AnalyticsEvent event;
  Props props;
  const char* source;
  Problems expected;
};

TEST(AnalyticsCatalog, ValidationTable) {
  const std::string id64(64, 'a');
  // Three emoji joined by two zero-width joiners: five code points and 18 bytes in UTF-8. Forty of
  // them make 720 bytes yet count as 40 characters, so a limit measured in bytes or code points
  // would refuse the text that the os row expects to pass.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character
  std::string fortyFamilies;
  for (int i = 0; i < 40; ++i) fortyFamilies += family;
  // This ending is expected for a wrong type, a value outside a list or a text that is too long. A
  // text of the right type and length that fails its pattern gets "is not an allowed string"
  // instead. The 41 capitals below break both the length and the pattern, and only the first text
  // is expected.
  const std::string notAllowed = " has a value the catalog does not allow";

  // Boundary values come in pairs, such as a click id of 64 characters that passes and one of 65
  // that fails. Most rows give only the property under test, which works because a property left
  // out is not reported as a problem.
  const Case cases[] = {
      {"launch with the common properties",
       AnalyticsEvent::appLaunched,
       {{"source", "app"},
        {"app_version", "1.2.0"},
        {"environment", "production"},
        {"os", "Debian GNU/Linux 12"},
        {"arch", "x86_64"},
        {"is_internal", false},
        {"$session_id", "s_1-A"}},
       "app",
       {}},
      {"launch allows only the common ones",
       AnalyticsEvent::appLaunched,
       {{"step", "welcome"}},
       "app",
       {"property step is not allowed on app_launched"}},
      {"staging is not an environment",
       AnalyticsEvent::appLaunched,
       {{"environment", "staging"}},
       "app",
       {"environment" + notAllowed}},
      {"os counts user-perceived characters",
       AnalyticsEvent::appLaunched,
       {{"os", fortyFamilies}},
       "app",
       {}},
      {"os one character too long",
       AnalyticsEvent::appLaunched,
       {{"os", fortyFamilies + "x"}},
       "app",
       {"os" + notAllowed}},
      {"refused peer", AnalyticsEvent::integrityFailed, {{"check", "peer"}}, "app", {}},
      {"refused peer with another check",
       AnalyticsEvent::integrityFailed,
       {{"check", "code"}},
       "app",
       {"check" + notAllowed}},
      {"feedback outcome in snake case",
       AnalyticsEvent::feedbackSent,
       {{"kind", "bug"},
        {"origin", "agent"},
        {"outcome", "awaiting_user"},
        {"with_diagnostics", true},
        {"with_attachments", false}},
       "app",
       {}},
      {"feedback outcome in camel case",
       AnalyticsEvent::feedbackSent,
       {{"outcome", "awaitingUser"}},
       "app",
       {"outcome" + notAllowed}},
      {"oneOf keeps letter case",
       AnalyticsEvent::postScheduled,
       {{"network", "X"}},
       "app",
       {"network" + notAllowed}},
      {"text for a number",
       AnalyticsEvent::postApproved,
       {{"count", "3"}},
       "app",
       {"count" + notAllowed}},
      {"flag for a number",
       AnalyticsEvent::postApproved,
       {{"count", true}},
       "app",
       {"count" + notAllowed}},
      {"number for a flag",
       AnalyticsEvent::feedbackSent,
       {{"with_diagnostics", 1}},
       "app",
       {"with_diagnostics" + notAllowed}},
      {"number for a text",
       AnalyticsEvent::appInstalled,
       {{"source_label", 7}},
       "app",
       {"source_label" + notAllowed}},
      {"slug", AnalyticsEvent::appInstalled, {{"source_label", "newsletter_2026.v-1"}}, "app", {}},
      {"slug with a capital",
       AnalyticsEvent::appInstalled,
       {{"source_label", "newsLetter"}},
       "app",
       {"source_label is not an allowed string"}},
      {"slug starting with a dash",
       AnalyticsEvent::appInstalled,
       {{"source_label", "-news"}},
       "app",
       {"source_label is not an allowed string"}},
      {"slug with a final line break",
       AnalyticsEvent::appInstalled,
       {{"source_label", "news\n"}},
       "app",
       {"source_label is not an allowed string"}},
      {"slug too long is not pattern-checked",
       AnalyticsEvent::appInstalled,
       {{"source_label", std::string(41, 'A')}},
       "app",
       {"source_label" + notAllowed}},
      {"click id of 64", AnalyticsEvent::pageView, {{"click_id", id64}}, "website", {}},
      {"click id of 65",
       AnalyticsEvent::pageView,
       {{"click_id", id64 + "a"}},
       "website",
       {"click_id" + notAllowed}},
      {"click id with a space",
       AnalyticsEvent::pageView,
       {{"click_id", "ab cd"}},
       "website",
       {"click_id is not an allowed string"}},
      {"server feedback",
       AnalyticsEvent::serverFeedbackReceived,
       {{"appVersion", "1.2.0+build.7"}, {"app_version", "1.2.0 (7)"}, {"reference", "LW-A_1-Z"}},
       "server",
       {}},
      {"reference in lower case",
       AnalyticsEvent::serverFeedbackReceived,
       {{"reference", "lw-a1"}},
       "server",
       {"reference is not an allowed string"}},
      {"reference prefix alone",
       AnalyticsEvent::serverFeedbackReceived,
       {{"reference", "LW-"}},
       "server",
       {"reference is not an allowed string"}},
      {"appVersion only on server feedback",
       AnalyticsEvent::feedbackSent,
       {{"appVersion", "1.2.0"}},
       "app",
       {"property appVersion is not allowed on feedback_sent"}},
      {"engine event from the app, unknown property",
       AnalyticsEvent::engineStarted,
       {{"colour", "red"}},
       "app",
       {"event engine_started is not allowed from app",
        "property colour is not allowed on engine_started"}},
      {"update events from the engine",
       AnalyticsEvent::updateEvent,
       {{"component", "adapters"}, {"kind", "installed"}},
       "engine",
       {}},
      {"exception",
       AnalyticsEvent::exception,
       {{"exception_type", "CoreError"}, {"exception_message", "m"}, {"handled", true}},
       "mcp",
       {}},
  };
  // The lists are compared element by element, so order counts: for engine_started sent from the
  // app, the problem with the source comes before the one with the unknown property.
  for (const auto& c : cases)
    EXPECT_EQ(AnalyticsValidator::problems(c.event, c.props, c.source), c.expected) << c.name;
}

TEST(AnalyticsCatalog, ConcurrentFirstReadsSeeOneTable) {
  // Sized before the threads start, so each thread writes its own slot and the vector never
  // reallocates under them. No lock is needed.
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      seen[i] = &AnalyticsCatalog::events();
      EXPECT_TRUE(AnalyticsValidator::problems(AnalyticsEvent::appInstalled,
                                               {{"source_label", "web"}}, "app")
                      .empty());
    });
  // Joining first makes the writes to seen visible here. Equal addresses then show that every
  // thread was given the same table.
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, seen.front());
}

// A process that ends through exit() while a thread still checks events (an
// agent's request when a library exits the process) keeps the tables readable
// to the end: the thread never reads a destroyed table.
TEST(AnalyticsCatalog, TablesOutliveExitUnderAReader) {
  // The block runs in a child process, and the parent checks its exit code. std::exit does not
  // unwind the block, so the local flag that the detached thread holds by reference stays alive.
  EXPECT_EXIT(
      {
        std::atomic<bool> checked{false};
        std::thread([&checked] {
          for (;;) {
            const auto problems = AnalyticsValidator::problems(
                AnalyticsEvent::mcpToolCalled,
                {{"tool", "drafts_create"}, {"outcome", "ok"}, {"client", "codex"}}, "mcp");
            // _Exit leaves at once with code 2 and runs no destructors, so a wrong verdict cannot
            // be mistaken for the expected code 0.
            if (!problems.empty()) std::_Exit(2);
            // Set only after a full check, so the main thread calls exit when the tables are built
            // and the reader is already looping.
            checked = true;
          }
        }).detach();
        while (!checked) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace larkwell
