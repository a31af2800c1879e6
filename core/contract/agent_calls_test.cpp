/*
 * Checks the JSON form of DiagnosticCall and the behaviour of AgentCallLog: recording, the cap of
 * fifty, the cutting and scrubbing of unknown method texts, and appends from several threads. The
 * golden tests pin encoded text and decode failures. The log tests give calls small numbers as
 * time or duration, so a surviving entry shows which append it came from.
 */
#include "core/contract/agent_calls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/contract/contract_test_support.h"
#include "core/foundation/unicode.h"

namespace larkwell {
namespace {

using namespace testing;

TEST(DiagnosticCall, Golden) {
  // A duration of 0 is still written, while the absent error code leaves its key out, so zero and
  // absent stay distinct.
  expectGolden(DiagnosticCall{"drafts_create", "ok", at("2026-11-24T09:30:00Z"), 0, std::nullopt},
               R"({"at":"2026-11-24T09:30:00.000Z","duration_ms":0,"outcome":"ok",)"
               R"("tool":"drafts_create"})");
  expectGolden(DiagnosticCall{"posts_get", "notFound", at("2026-11-24T09:30:00Z"), 5, 1002},
               R"({"at":"2026-11-24T09:30:00.000Z","duration_ms":5,"error_code":1002,)"
               R"("outcome":"notFound","tool":"posts_get"})");
  expectGolden(DiagnosticCall{"doctor", "ok", at("2026-11-24T09:30:00Z"), {}, {}},
               R"({"at":"2026-11-24T09:30:00.000Z","outcome":"ok","tool":"doctor"})");
  // durationMs and errorCode are not the record's keys, so they are ignored and both fields stay
  // empty; only duration_ms and error_code fill them.
  EXPECT_EQ(JSONCoding::decode<DiagnosticCall>(
                R"({"tool":"doctor","outcome":"ok","at":"2026-11-24T09:30:00Z",)"
                R"("durationMs":4,"errorCode":1002})"),
            (DiagnosticCall{"doctor", "ok", at("2026-11-24T09:30:00Z"), {}, {}}));
  expectFailure<DiagnosticCall>(R"({"tool":"doctor","outcome":"ok","at":"9:30"})",
                                DecodeErrorKind::dataCorrupted, "at");
  // A quoted number is not converted: "4" fails as a type mismatch.
  expectFailure<DiagnosticCall>(
      R"({"tool":"doctor","outcome":"ok","at":"2026-11-24T09:30:00Z","duration_ms":"4"})",
      DecodeErrorKind::typeMismatch, "duration_ms");
}

TEST(AgentCallLog, RecordsToolOutcomeAndDuration) {
  AgentCallLog log;
  log.record("research.swipes.save", "ok", 0, std::nullopt, Timestamp{1});
  log.record("research.briefs.addFinding", "invalidParams", 3, -32602, Timestamp{2});
  log.record("sendFeedback", "ok", 7, std::nullopt, Timestamp{3});
  EXPECT_EQ(log.calls(),
            (std::vector<DiagnosticCall>{
                {"research_swipes_save", "ok", Timestamp{1}, 0, std::nullopt},
                {"research_briefs_addFinding", "invalidParams", Timestamp{2}, 3, -32602},
                {"sendFeedback", "ok", Timestamp{3}, 7, std::nullopt}}));
}

TEST(AgentCallLog, KeepsTheFiftyNewest) {
  AgentCallLog log;
  // Durations run from 1 to 51. The last append takes the size past 50, so the entry with duration
  // 1 is dropped and 2 becomes the front.
  for (int i = 1; i <= 51; ++i) log.record("doctor", "ok", i, std::nullopt, Timestamp{i});
  const auto calls = log.calls();
  ASSERT_EQ(calls.size(), 50u);
  EXPECT_EQ(calls.front().durationMs, 2);
  EXPECT_EQ(calls.back().durationMs, 51);
}

TEST(AgentCallLog, UnknownMethodTextsAreCut) {
  EXPECT_EQ(AgentCallLog::toolName("drafts.create"), "drafts_create");
  EXPECT_EQ(AgentCallLog::toolName("no.such.Method"), "no_such_Method");
  const std::string hundred(100, 'm');
  EXPECT_EQ(AgentCallLog::toolName(hundred), hundred);
  // The text has 103 characters, so the cut removes "x.y" and adds one ellipsis; exactly 100, as
  // above, stays whole.
  EXPECT_EQ(AgentCallLog::toolName(hundred + "x.y"), hundred + "\u2026");
  const std::string huge = "a." + std::string(1 << 20, 'b');
  const auto tool = AgentCallLog::toolName(huge);
  // 100 kept characters plus the ellipsis.
  EXPECT_EQ(Unicode::graphemeCount(tool), 101u);
  EXPECT_EQ(tool.substr(0, 3), "a_b");
}

TEST(AgentCallLog, DiagnosticsCopyScrubsUnknownToolsOnly) {
  AgentCallLog log;
  log.record("research.accounts.refresh", "ok", 1, std::nullopt, Timestamp{1});
  log.record("lookup token=abc in /home/alice/notes", "methodNotFound", 0, -32601, Timestamp{2});
  const auto calls = log.callsForDiagnostics(std::string("/home/alice"));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].tool, "research_accounts_refresh");
  EXPECT_EQ(calls[1].tool, "lookup token=<redacted> in ~/<path>");
  // Scrubbing changed only the returned copy; the log keeps the recorded text.
  EXPECT_EQ(log.calls()[1].tool, "lookup token=abc in /home/alice/notes");
}

TEST(AgentCallLog, ConcurrentAppendsKeepFiftyInLockOrder) {
  AgentCallLog log;
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kEach; ++i)
        log.record("thread." + std::to_string(t), "ok", i, std::nullopt, Timestamp{i});
    });
  for (auto& th : threads) th.join();
  const auto calls = log.calls();
  // 8 threads times 200 calls make 1600 appends, of which 50 remain.
  ASSERT_EQ(calls.size(), AgentCallLog::kCapacity);
  // Each thread's calls keep their own order, and the newest of each survive.
  std::map<std::string, int64_t> last;
  for (const auto& call : calls) {
    const auto it = last.find(call.tool);
    if (it != last.end()) {
      EXPECT_GT(*call.durationMs, it->second) << call.tool;
    }
    last[call.tool] = *call.durationMs;
  }
  bool someThreadFinishedLast = false;
  // The very last append is some thread's call with i = 199, and it sits at the back of the log,
  // so at least one thread's last seen duration is 199. Which thread that is depends on
  // scheduling.
  for (const auto& [tool, d] : last)
    someThreadFinishedLast = someThreadFinishedLast || d == kEach - 1;
  EXPECT_TRUE(someThreadFinishedLast);
}

}  // namespace
}  // namespace larkwell
