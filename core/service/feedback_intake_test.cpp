/*
 * Tests how sendFeedback takes in a report: it checks the text, looks for a duplicate, applies the
 * agent limits, then either uploads at once or leaves the report waiting for the user. The tests
 * drive a real service against a fake server and a test clock, and judge it by the returned
 * outcome, the received uploads and the stored state. The feedback log is the state most of them
 * share, since both the duplicate check and the limits read it, so tests that need a certain
 * history write it directly before sending.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/service/service_test_support.h"
#include "core/service/system_test_support.h"
#include "core/store/kv_keys.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using Entry = FeedbackLogEntry;
using testing::FakeApiServer;

struct FeedbackIntakeTest : ::testing::Test, testing::ServiceFixture {
  FeedbackIntakeTest() { service->setProductServer(server); }
  // Turns diagnostics off unless asked, which differs from the default of SendFeedbackParams; a
  // test that needs the default must build its own value.
  SendFeedbackParams params(std::string message, bool withDiagnostics = false) {
    SendFeedbackParams p;
    p.kind = FeedbackKind::bug;
    p.message = std::move(message);
    p.includeDiagnostics = withDiagnostics;
    return p;
  }
  // `count` log entries of the origin, each `age` old.
  void addLog(int count, std::chrono::seconds age, FeedbackOrigin origin = FeedbackOrigin::agent) {
    auto log = kv<std::vector<Entry>>(KvKeys::feedbackLog).value_or(std::vector<Entry>{});
    // The key number comes from the log's current length, so entries of a second call continue the
    // series: after nine entries the next key is "key9", and no two entries look like duplicates.
    for (int i = 0; i < count; ++i)
      log.push_back({clock.now() - age, origin, "key" + std::to_string(log.size())});
    setKv(log, KvKeys::feedbackLog);
  }
  // Writes one byte and then stretches the file to the wanted size, so a file of 10 MB needs no
  // such buffer in memory.
  fs::path file(const std::string& name, uintmax_t size) {
    const fs::path p = dir.path() / name;
    std::ofstream(p).put('x');
    fs::resize_file(p, size);
    return p;
  }
  // Gives the text of the CoreError, or "no error" when the report was accepted. Other exceptions
  // pass through and fail the test.
  std::string errorOf(const SendFeedbackParams& p) {
    try {
      service->sendFeedback(p, Actor::agent);
    } catch (const CoreError& e) {
      return e.message();
    }
    return "no error";
  }
  std::shared_ptr<FakeApiServer> server = std::make_shared<FakeApiServer>();
};

TEST_F(FeedbackIntakeTest, MessageIsCheckedAndKeptAsReceived) {
  EXPECT_EQ(errorOf(params(" \n\t ")), "message must not be empty.");
  EXPECT_EQ(errorOf(params(std::string(5001, 'm'))), "message is longer than 5000 characters.");
  // 4999 letters and two spaces make 5001 characters, so the length is measured before any
  // trimming.
  EXPECT_EQ(errorOf(params(" " + std::string(4999, 'm') + " ")),
            "message is longer than 5000 characters.");
  EXPECT_EQ(service->sendFeedback(params(std::string(5000, 'm')), Actor::agent).outcome,
            FeedbackOutcome::sent);
  service->sendFeedback(params("  padded  "), Actor::agent);
  EXPECT_EQ(server->received().back().message, "  padded  ");
  // No install id was set in this test, so the upload carries the fallback.
  EXPECT_EQ(server->received().back().installId, "unknown_install");
}

TEST_F(FeedbackIntakeTest, DuplicateKeyIgnoresCaseAndWhiteSpace) {
  // The capitals, the double space, the line break followed by a no-break space, and the trailing
  // space all normalize away, leaving "hello wide world".
  const std::string key = CoreService::dedupeKey(FeedbackKind::bug, "Hello  WIDE\n\u00a0world ");
  // The literal pins the key's exact form. Keys are stored in the log, so a changed computation
  // would no longer match entries written earlier.
  EXPECT_EQ(key, "612318a4894909e1295669365b8ac9c8");
  EXPECT_EQ(CoreService::dedupeKey(FeedbackKind::bug, "hello wide world"), key);
  EXPECT_NE(CoreService::dedupeKey(FeedbackKind::idea, "hello wide world"), key);
}

TEST_F(FeedbackIntakeTest, SameReportIsRefusedAsDuplicateEvenAfterDismissal) {
  service->preferencesUpdate({.askBeforeFeedback = true}, Actor::user);
  const FeedbackResult waiting = service->sendFeedback(params("It broke"), Actor::agent);
  EXPECT_EQ(waiting.outcome, FeedbackOutcome::awaitingUser);
  // Dismissal takes the report off the wait list but leaves its log entry, and that entry is what
  // makes the next call a duplicate, even for the user.
  service->feedbackDismiss({service->feedbackQueue().awaitingUser.at(0).id});
  const FeedbackResult again = service->sendFeedback(params("it  BROKE"), Actor::user);
  EXPECT_EQ(again.outcome, FeedbackOutcome::duplicate);
  EXPECT_EQ(again.message, "The same report was already sent today.");
  EXPECT_FALSE(again.reference);
}

TEST_F(FeedbackIntakeTest, AgentLimitsAtTheirEdges) {
  const std::string refused =
      "10 automatic reports an hour and 15 a day were already sent. Mention the issue to the user "
      "instead.";
  struct Case {
    std::string name;
    std::vector<std::pair<int, std::chrono::seconds>> log;  // count, age
    bool limited;
  };
  // A window counts entries strictly younger than its length, and a report is refused once the
  // count has reached the limit. Nine entries in the hour plus five exactly an hour old make 14 in
  // the day, so one more still passes; 15 entries one second short of a day do not.
  const std::vector<Case> cases = {
      {"nine in the hour", {{9, 10s}}, false},
      {"ten in the hour", {{10, 1h - 1s}}, true},
      {"ten just outside the hour", {{10, 1h}}, false},
      {"fourteen in the day", {{9, 1h - 1s}, {5, 1h}}, false},
      {"fifteen in the day", {{15, 24h - 1s}}, true},
      // Entries a day old no longer count, although no append pruned them.
      {"fifteen a day old", {{15, 24h}}, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty log, because the report sent by the case before may have
    // added an entry of its own.
    setKvBytes("[]", KvKeys::feedbackLog);
    for (const auto& [count, age] : c.log) addLog(count, age);
    const FeedbackResult r = service->sendFeedback(params("report for " + c.name), Actor::agent);
    EXPECT_EQ(r.outcome == FeedbackOutcome::rateLimited, c.limited) << c.name;
    if (c.limited) {
      EXPECT_EQ(r.message, refused) << c.name;
    }
  }
  // The user is never limited, and a duplicate wins over a limit.
  setKvBytes("[]", KvKeys::feedbackLog);
  // Twenty fresh entries exceed both limits, so neither outcome below can come from room left in a
  // window.
  addLog(20, 10s);
  EXPECT_EQ(service->sendFeedback(params("from the user"), Actor::user).outcome,
            FeedbackOutcome::sent);
  EXPECT_EQ(service->sendFeedback(params("from the user"), Actor::agent).outcome,
            FeedbackOutcome::duplicate);
}

TEST_F(FeedbackIntakeTest, AttachmentsAreCheckedAndMakeTheReportWait) {
  fs::create_directory(dir.path() / "folder");
  SendFeedbackParams p = params("with a folder");
  p.attachments = {(dir.path() / "folder").string()};
  // The error gives only the file name, not the directory it was in.
  EXPECT_EQ(errorOf(p), "Attachment not found or not a file: folder.");
  // One byte more than 10 * 1024 * 1024; the file of exactly 10'485'760 bytes below is accepted.
  p.attachments = {file("big.log", 10'485'761).string()};
  EXPECT_EQ(errorOf(p), "big.log is larger than 10 MB.");
  EXPECT_TRUE(service->feedbackLog().empty());  // refused reports are not counted

  const fs::path exact = file("Shot.PNG", 10'485'760);
  const fs::path odd = file("trace.qqq", 3);
  // The link has another extension than its target, which shows that name and type are taken from
  // the path as given: link.txt is text/plain, although trace.qqq itself has no known type.
  fs::create_symlink(odd, dir.path() / "link.txt");
  p.attachments = {exact.string(), (dir.path() / "link.txt").string()};
  std::vector<FeedbackDraft> requested;
  service->setFeedbackWindowRequest([&](const FeedbackDraft& d) { requested.push_back(d); });
  const FeedbackResult r = service->sendFeedback(p, Actor::agent);
  EXPECT_EQ(r.outcome, FeedbackOutcome::awaitingUser);
  EXPECT_EQ(
      r.message,
      "Files and screenshots are sent only after the user presses Send. It waits in the app's "
      "Send Feedback window.");

  const auto waiting = service->feedbackQueue().awaitingUser;
  ASSERT_EQ(waiting.size(), 1u);
  // The window callback receives the same draft that was stored, once, so the window can show it
  // without reading the queue again.
  ASSERT_EQ(requested, waiting);
  const FeedbackDraft& d = waiting[0];
  EXPECT_TRUE(d.id.starts_with("fbk_"));
  EXPECT_EQ(d.origin, FeedbackOrigin::agent);
  EXPECT_FALSE(d.includeDiagnostics);
  ASSERT_EQ(d.files.size(), 2u);
  EXPECT_EQ(d.files[0].mime, "image/png");
  EXPECT_EQ(d.files[0].bytes, 10'485'760);
  EXPECT_EQ(d.files[1].name, "link.txt");
  EXPECT_EQ(d.files[1].mime, "text/plain");
  EXPECT_EQ(service->feedbackFile(odd.string()).mime, "application/octet-stream");

  const auto events = recorder.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, CoreEventKind::feedbackChanged);
  EXPECT_EQ(events.back().ids, std::vector<std::string>{d.id});
  const auto ops = operations("feedback.awaiting");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].detail, "A bug report waits for your Send");
  EXPECT_EQ(ops[0].actor, Actor::agent);
  // While the report waits, nothing has gone to the server.
  EXPECT_TRUE(server->received().empty());
}

TEST_F(FeedbackIntakeTest, ReviewFirstAndScreenshotWait) {
  SendFeedbackParams shot = params("see my screen");
  // The screenshot flag alone makes the report wait; the preference to ask first is set only
  // afterwards, and it gives a different message.
  shot.screenshot = true;
  EXPECT_EQ(service->sendFeedback(shot, Actor::agent).outcome, FeedbackOutcome::awaitingUser);
  service->preferencesUpdate({.askBeforeFeedback = true}, Actor::user);
  EXPECT_EQ(service->sendFeedback(params("plain"), Actor::agent).message,
            "The user asked to review reports first. It waits in the app's Send Feedback window.");
  // New drafts are appended, so the latest one is at the back, behind the screenshot report.
  EXPECT_EQ(service->feedbackQueue().awaitingUser.back().message, "plain");
}

TEST_F(FeedbackIntakeTest, AtOnceTheUploadCarriesDiagnosticsAndIsRecorded) {
  service->setInstallId("ins_1234");
  // Built without params() so that includeDiagnostics keeps its default, which the upload below
  // shows to be on.
  SendFeedbackParams p;
  p.kind = FeedbackKind::idea;
  p.message = "An idea";
  p.contactEmail = "me@example.org";
  // The answer must be queued before the report is sent, as the upload happens within
  // sendFeedback.
  server->queue(FakeApiServer::answers(FeedbackUploadOutcome::sent, "R-1"));
  const FeedbackResult r = service->sendFeedback(p, Actor::agent);
  EXPECT_EQ(r.outcome, FeedbackOutcome::sent);
  EXPECT_EQ(r.reference, "R-1");
  const auto received = server->received();
  ASSERT_EQ(received.size(), 1u);
  const FeedbackUpload& u = received[0];
  EXPECT_EQ(u.installId, "ins_1234");
  EXPECT_EQ(u.origin, FeedbackOrigin::agent);
  EXPECT_EQ(u.contactEmail, "me@example.org");
  EXPECT_EQ(u.dedupeKey, CoreService::dedupeKey(FeedbackKind::idea, "An idea"));
  EXPECT_EQ(u.appVersion, "0.0.0-test");
  EXPECT_EQ(u.createdAt, clock.now());
  EXPECT_FALSE(u.attachments);
  ASSERT_TRUE(u.diagnostics);
  // The diagnostics travel as JSON text inside the upload, so they are decoded separately.
  EXPECT_EQ(JSONCoding::decode<Diagnostics>(*u.diagnostics).appVersion, "0.0.0-test");

  ASSERT_EQ(analytics->captured().size(), 1u);
  EXPECT_EQ(analytics->captured()[0].event, "feedback_sent");
  // The whole property map is compared, so an added property, such as the message or the contact
  // address, would fail here.
  EXPECT_EQ(analytics->captured()[0].properties,
            (AnalyticsProperties{{"kind", "idea"},
                                 {"origin", "agent"},
                                 {"outcome", "sent"},
                                 {"with_diagnostics", true},
                                 {"with_attachments", false}}));
}

}  // namespace
}  // namespace larkwell
